// Test helpers of the series readers: a scripted console and files in a
// fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "console/console.h"
#include "console/stop.h"
#include "console/units.h"
#include "tests/support/scripted_console.h"

namespace series_test {

// The console for the lifetime of the object, answers echoed after their
// prompts as in a piped run.
class ScriptedConsole : public test_support::ScriptedConsole {
public:
    explicit ScriptedConsole(std::string input = {})
        : test_support::ScriptedConsole(std::move(input), true) {}
};

// A fresh folder per test; files written there byte for byte.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("brisk_series_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempFolder() {
        console::close_all_units();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path dir_;
};

inline std::string data_file(const std::string& name) { return std::string(BRISK_TEST_DATA) + "/" + name; }

}  // namespace series_test
