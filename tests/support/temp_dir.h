// A fresh temporary folder, made the current folder for the test's life.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Whole content of a file in it ("" when missing).
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;
    bool exists(const std::string& name) const;
    // Names of every file in it, sorted.
    std::string listing() const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace test_support
