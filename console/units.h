// Files by unit number: 9 the log, 10 the data file (later the spectra),
// 11 the censored-data and chronology files, 30-32 the engine's series
// files, 33 the RBAR tables, 70 the pith-offset file (later the regional
// curves).
//
// Names are taken as typed, relative to the current folder. An input file
// ("OLD") is read whole when opened, so rewind and stepping back over the
// last line cost nothing. An output file ("UNKNOWN") always starts empty and
// is written under a temporary name in the same folder, renamed onto its
// name when closed: a run that stops leaves each result file complete or as
// its previous complete version. The log is flushed after every record.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace console {

// True for an existing regular file (the existence test before "OLD").
bool file_exists(std::string_view name);

class File : public LineSink, public LineSource {
public:
    File() = default;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Open for reading; false (with no change) when it is not a readable
    // regular file. Opening a connected unit closes it first.
    [[nodiscard]] bool open_old(std::string_view name);
    // Open for writing from empty; false when it cannot be created.
    [[nodiscard]] bool open_unknown(std::string_view name, bool flush_each_record = false);
    // Close; keep=false deletes the file (and any temporary).
    void close(bool keep = true);
    void rewind();
    // Step back over the record last read; at the end of the file the next
    // read stays at the end.
    void backspace();
    bool is_open() const;
    const std::string& name() const { return name_; }

    void put_record(std::string_view text, bool end_line) override;
    [[nodiscard]] ReadStatus next_record(std::string_view& line) override;

private:
    std::string name_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The unit table: unit(n) for 1 <= n <= 99.
File& unit(int n);
// Close every unit (the final stop): outputs renamed onto their names.
void close_all_units();

// Formatted and free-form I/O on a unit.
WriteStatus write(int unit_no, const Format& fmt, std::initializer_list<OutItem> items = {});
[[nodiscard]] ReadStatus read(int unit_no, const Format& fmt, std::initializer_list<InItem> items);
[[nodiscard]] ReadStatus read_list(int unit_no, std::initializer_list<InItem> items);

}  // namespace console
