// Files by unit number: 9 the log, 10 the data file (later the spectra),
// 11 the censored-data and chronology files, 30-32 the engine's series
// files, 33 the RBAR tables, 70 the pith-offset file (later the regional
// curves).
//
// Names are taken as typed, relative to the current folder. An input file
// ("OLD") is read whole when opened, so rewind and stepping back over the
// last line cost nothing; its lines end with a line feed, a carriage return
// with a line feed, or a lone carriage return (older Mac files), and every
// tab is expanded to the next multiple of 8 columns. An output file
// ("UNKNOWN") always starts empty and is written under a temporary name in
// the same folder (name.~<process>-<n>.brisk-tmp), renamed onto its name
// when closed: a run that stops leaves each result file complete or as its
// previous complete version. Closing with deletion discards what was
// written, and the file counts as gone at once (file_exists, open_old); it
// is removed from the disk when the unit is opened on another name or the
// run ends normally. Opened again for writing under the same name (the
// open, close-with-delete, open sequence that starts a file empty) it is
// replaced at the next close, so an abrupt end in between still leaves the
// previous complete version.
// A temporary is always created as a new file (a name already taken, by a
// file or a link, passes to the next number), so a link planted at its
// predictable name is never followed. Its name is known to the interrupt
// handler from before it is created until after it is renamed or removed,
// so an interrupt never leaves one behind.
// The log (flush_each_record) is created the same way and renamed onto its
// name as soon as it is open, then written in place and flushed after every
// record, so it is complete whichever way the run ends. Whatever stood at
// its name is replaced, never written through: a hard link keeps its old
// content. A name held by anything but a regular file (a link, a FIFO, a
// device, a folder) is refused, so the open never blocks.
//
// A failed write (a full disk) ends the run with a message naming the file,
// the reason and what is left of it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace console {

// True for an existing regular file (the existence test before "OLD").
bool file_exists(std::string_view name);

// The system's reason for an error number, as words for a message
// ("permission denied").
std::string reason_text(int err);

// A new file written under a temporary name beside its name
// (name.~<process>-<n>.brisk-tmp, created with O_CREAT|O_EXCL|O_NOFOLLOW)
// and renamed onto its name once complete: the one temporary-file scheme of
// every file the program writes. Until rename_onto_name or discard has
// finished, the interrupt handler knows the temporary and removes it.
class NewFile {
public:
    NewFile() = default;
    // A temporary not yet renamed is removed.
    ~NewFile() { discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Each call below returns 0, or the system's error number when it
    // failed (reason_text gives the words).
    // Creates the temporary for name (a missing folder, no permission, no
    // space: it fails).
    [[nodiscard]] int create(std::string_view name);
    // The open descriptor (-1 when there is none).
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // Renames the temporary onto its name; the descriptor stays open and
    // now writes the file of that name. When the rename fails the
    // temporary is removed.
    [[nodiscard]] int rename_onto_name();
    // Closes the descriptor (an error means written data may be lost).
    [[nodiscard]] int close_fd();
    // Closes the descriptor and removes a temporary not yet renamed.
    void discard();
    // A stdio stream on the descriptor (seeking included), for a library
    // that writes through one; closing it leaves the descriptor open. The
    // first write through it that fails sets stream_error(). nullptr when
    // there is no descriptor or no stream can be made.
    std::FILE* open_stream();
    int stream_error() const { return stream_error_; }

private:
    std::string name_;
    std::string temp_;
    int fd_ = -1;
    int stream_error_ = 0;
    int slot_ = -1;  // the interrupt handler's entry for temp_
};

class RecordBlock;

class File : public LineSink, public LineSource {
public:
    File();
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Open for reading; false (with no change) when it is not a readable
    // regular file. Opening a connected unit closes it first.
    [[nodiscard]] bool open_old(std::string_view name);
    // Open for writing from empty; false when it cannot be created (a
    // missing folder, a folder of that name, no permission), with the
    // reason in open_failure().
    [[nodiscard]] bool open_unknown(std::string_view name, bool flush_each_record = false);
    // Why the last open_unknown failed ("permission denied", "not a
    // regular file").
    const std::string& open_failure() const { return open_failure_; }
    // Close; keep=false deletes the file (and any temporary; see above).
    void close(bool keep = true);
    // Close without keeping an output's records: the result file keeps its
    // previous version (the log, written in place, is closed as it stands).
    void discard();
    // Input: back to the first line. Output: start empty again.
    void rewind();
    // Step back over the record last read; at the end of the file the next
    // read stays at the end.
    void backspace();
    bool is_open() const;
    bool is_input() const;
    bool is_output() const;
    // Number of records read so far from an input (the current line number).
    int line_number() const;
    const std::string& name() const { return name_; }

    void put_record(std::string_view text, bool end_line) override;
    // The records of a block, as if each had been put in turn.
    void put_block(const RecordBlock& block);
    [[nodiscard]] ReadStatus next_record(std::string_view& line) override;

    // The deletion a close with keep=false left pending (see above).
    const std::string& pending_delete() const { return pending_delete_; }

    // Carries out a pending deletion unless the name is being reopened;
    // forget_pending_delete drops it (the file stays).
    void settle_pending_delete(std::string_view reopened_name);
    void forget_pending_delete() { pending_delete_.clear(); }

private:
    std::string name_;
    std::string pending_delete_;
    std::string open_failure_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens a result file on the unit from empty; one that cannot be created
// stops the run with " The file NAME cannot be opened for writing (REASON)."
// and a pause.
void open_result_file(int unit_no, std::string_view name);

// The unit table: unit(n) for 1 <= n <= 99.
File& unit(int n);
// Close every unit. keep_results true (a normal end): outputs are renamed
// onto their names and pending deletions done. false (a run that stops):
// unfinished outputs are discarded so each result file keeps its previous
// complete version; the log, written in place, is closed as it stands.
void close_all_units(bool keep_results = true);

// Removes temporaries left in the current folder by runs that no longer
// exist (a power cut, a kill); those of live runs are left alone.
void remove_stray_temporaries();

// For reads whose failure has no recovery of their own: ok returns; an
// error or end of file ends the run with a message naming the file and line.
void check_file_read(ReadStatus s, int unit_no);

// Records kept as the bytes a file will hold: each record's text and its
// line feed (none after a record left open by "$") appended to one buffer.
// Emptying it keeps its storage, so a block reused for the same work
// allocates nothing once it has grown; File::put_block writes it.
class RecordBlock : public LineSink {
public:
    void put_record(std::string_view text, bool end_line) override;
    std::string_view bytes() const { return bytes_; }
    bool ends_open() const { return open_; }  // the last record awaits its line end
    bool empty() const { return bytes_.empty(); }
    void clear() {
        bytes_.clear();
        open_ = false;
    }

private:
    std::string bytes_;
    bool open_ = false;
};

// While it lives, records the calling thread writes to unit_no (through
// write and write_list below) go to store instead, in the order written;
// the caller hands them on to the unit later (a RecordBlock to
// File::put_block), so work spread over threads can format its records at
// the same time and still leave every file in the order of a one-by-one
// run. Scopes nest; the innermost capture of a unit wins.
class UnitCapture {
public:
    UnitCapture(int unit_no, LineSink& store);
    ~UnitCapture();
    UnitCapture(const UnitCapture&) = delete;
    UnitCapture& operator=(const UnitCapture&) = delete;
};

// Formatted and free-form I/O on a unit.
WriteStatus write(int unit_no, const Format& fmt, std::initializer_list<OutItem> items = {});
[[nodiscard]] ReadStatus read(int unit_no, const Format& fmt, std::initializer_list<InItem> items);
[[nodiscard]] ReadStatus read_list(int unit_no, std::initializer_list<InItem> items);
WriteStatus write_list(int unit_no, std::initializer_list<OutItem> items);

namespace detail {
// Async-signal-safe: removes every temporary that exists (or may exist: a
// name is known from just before its creation to just after its rename).
void discard_temporaries_on_signal() noexcept;

// For tests: the moments around a temporary's system calls where an
// interrupt could fall. The hook (nullptr: none) is called at each.
enum class TempMoment { created, before_rename, renamed, before_unlink };
using TempMomentHook = void (*)(TempMoment, const std::string& temp);
void set_temp_moment_hook(TempMomentHook hook);
}  // namespace detail

}  // namespace console
