#include "console/units.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "console/record_text.h"
#include "console/stop.h"

namespace console {
namespace {

// Temporaries that exist or are about to, visible to a signal handler. A
// slot is claimed (state 1), its name written, then published (state 2)
// before the temporary is created; it is freed (state 0) only once the
// temporary has been renamed or removed. The handler removes every
// published name, so no temporary exists that it does not know; a name it
// removes that does not exist (yet, or any more) costs nothing.
struct TempSlot {
    std::atomic<int> state{0};
    char path[4096];
};
std::array<TempSlot, 128> g_temps;
std::atomic<unsigned> g_temp_seq{0};
std::atomic<detail::TempMomentHook> g_temp_hook{nullptr};

void at_moment(detail::TempMoment m, const std::string& temp) {
    if (const auto hook = g_temp_hook.load()) hook(m, temp);
}

int claim_temp_slot() {
    for (std::size_t k = 0; k < g_temps.size(); ++k) {
        int expected = 0;
        if (g_temps[k].state.compare_exchange_strong(expected, 1)) return static_cast<int>(k);
    }
    return -1;
}

// Publishes path in slot k (which the caller holds).
void publish_temp(int k, const std::string& path) {
    TempSlot& slot = g_temps[static_cast<std::size_t>(k)];
    slot.state.store(1);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
}

void free_temp_slot(int k) {
    if (k >= 0) g_temps[static_cast<std::size_t>(k)].state.store(0);
}

constexpr const char* kTempSuffix = ".brisk-tmp";
// Names tried for one temporary before the output counts as not creatable.
constexpr int kTempNameTries = 1000;

std::string temp_name_for(const std::string& name) {
    const auto slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string tag = ".~" + std::to_string(::getpid()) + "-" +
                            std::to_string(g_temp_seq.fetch_add(1)) + kTempSuffix;
    // Keep the name within the file system's limit of 255 bytes.
    return dir + (base.size() + tag.size() <= 255 ? base : std::string()) + tag;
}

// What is left of a file whose writing failed: the log is written in place,
// a result file keeps its previous version when it has one.
[[noreturn]] void write_failed(const std::string& name, int err, bool in_place) {
    struct stat st {};
    const char* left = in_place ? "the log keeps the lines written before the error."
                       : ::lstat(name.c_str(), &st) == 0
                           ? "the previous version of the file is kept."
                           : "the file is not written.";
    stop("Error writing file " + name + ": " + reason_text(err) + ". The run ends; " + left, false,
         kExitFatal);
}

// Records go only to a unit open for output; anything else is a programming
// error that ends the run. what: "a record was" or "records were".
[[noreturn]] void not_an_output(const std::string& name, const char* what) {
    stop("Internal error: " + std::string(what) + " written to " +
             (name.empty() ? std::string("a unit that is not open") : "input file " + name) + ".",
         false, kExitFatal);
}

}  // namespace

std::string reason_text(int err) {
    std::string r = std::strerror(err);
    if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z' && !(r.size() > 1 && r[1] >= 'A' && r[1] <= 'Z'))
        r[0] = static_cast<char>(r[0] - 'A' + 'a');
    return r;
}

int NewFile::create(std::string_view name) {
    discard();
    name_ = std::string(name);
    slot_ = claim_temp_slot();
    if (slot_ < 0) return EMFILE;
    int err = 0;
    for (int k = 0; k < kTempNameTries; ++k) {
        temp_ = temp_name_for(name_);
        if (temp_.size() >= sizeof(TempSlot::path)) {
            err = ENAMETOOLONG;
            break;
        }
        publish_temp(slot_, temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            at_moment(detail::TempMoment::created, temp_);
            return 0;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    free_temp_slot(slot_);
    slot_ = -1;
    temp_.clear();
    return err;
}

int NewFile::rename_onto_name() {
    if (slot_ < 0) return EBADF;
    at_moment(detail::TempMoment::before_rename, temp_);
    if (::rename(temp_.c_str(), name_.c_str()) != 0) {
        const int err = errno;
        discard();
        return err;
    }
    at_moment(detail::TempMoment::renamed, temp_);
    free_temp_slot(slot_);
    slot_ = -1;
    temp_.clear();
    return 0;
}

int NewFile::close_fd() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r != 0 && errno != EINTR ? errno : 0;
}

void NewFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (slot_ < 0) return;
    at_moment(detail::TempMoment::before_unlink, temp_);
    ::unlink(temp_.c_str());
    free_temp_slot(slot_);
    slot_ = -1;
    temp_.clear();
}

std::FILE* NewFile::open_stream() {
    if (fd_ < 0) return nullptr;
    stream_error_ = 0;
    cookie_io_functions_t io{};
    io.write = [](void* c, const char* buf, std::size_t size) -> ssize_t {
        auto* f = static_cast<NewFile*>(c);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(f->fd_, buf + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (f->stream_error_ == 0) f->stream_error_ = errno;
                return 0;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(done);
    };
    io.seek = [](void* c, off64_t* offset, int whence) -> int {
        auto* f = static_cast<NewFile*>(c);
        const off_t at = ::lseek(f->fd_, static_cast<off_t>(*offset), whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    };
    io.close = [](void*) -> int { return 0; };
    return ::fopencookie(this, "w", io);
}

struct File::Impl {
    enum class Mode { input, output } mode = Mode::input;
    // Input: the cleaned lines, one after another, and where each starts.
    std::string data;
    std::vector<std::size_t> starts;  // line k: data[starts[k], starts[k+1])
    std::size_t next = 0;             // the next line to read
    bool at_end = false;              // the last read met the end of the file
    // Output.
    NewFile out;
    bool in_place = false;  // the log: renamed onto its name when opened
    bool flush_each = false;
    bool open_line = false;  // a "$" record waits for the rest of its line
    std::string buf;

    std::size_t lines() const { return starts.empty() ? 0 : starts.size() - 1; }

    void load(std::string_view raw) {
        data.clear();
        data.reserve(raw.size() + raw.size() / 16);
        starts.clear();
        std::size_t i = 0;
        while (i < raw.size()) {
            starts.push_back(data.size());
            const std::size_t rec_start = data.size();
            std::size_t j = i;
            while (j < raw.size() && raw[j] != '\n' && raw[j] != '\r') ++j;
            const std::string_view line = raw.substr(i, j - i);
            if (detail::needs_cleaning(line)) detail::append_clean(line, data, rec_start);
            else data.append(line);
            if (j < raw.size() && raw[j] == '\r') {
                ++j;
                if (j < raw.size() && raw[j] == '\n') ++j;
            } else if (j < raw.size()) {
                ++j;
            }
            i = j;
        }
        starts.push_back(data.size());
        next = 0;
        at_end = false;
    }

    // Bytes were appended to buf; line_open: the last record awaits the rest
    // of its line. The log is flushed at every line end, any output once its
    // buffer is large.
    void appended(bool line_open, const std::string& name) {
        open_line = line_open;
        if ((flush_each && !open_line) || buf.size() >= (1u << 16)) flush(name);
    }

    void flush(const std::string& name) {
        std::size_t done = 0;
        while (done < buf.size()) {
            const ssize_t n = ::write(out.fd(), buf.data() + done, buf.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                abandon();
                write_failed(name, err, in_place);
            }
            done += static_cast<std::size_t>(n);
        }
        buf.clear();
    }

    // Drops an output without keeping anything of it that is not yet on
    // its name.
    void abandon() {
        out.discard();
        buf.clear();
    }
};

File::File() = default;

File::~File() {
    // Not closed by its owner: an unfinished output is not kept, and a
    // pending deletion is not carried out (the previous version stays).
    discard();
}

void File::discard() {
    if (!impl_) return;
    if (impl_->mode == Impl::Mode::output && !impl_->in_place) {
        impl_->abandon();
        impl_.reset();
        name_.clear();
        return;
    }
    try {
        close(true);
    } catch (const StopRun&) {
        // the log could not be completed; nothing more can be done here
    }
}

void File::settle_pending_delete(std::string_view reopened_name) {
    if (pending_delete_.empty()) return;
    if (reopened_name != pending_delete_) ::unlink(pending_delete_.c_str());
    pending_delete_.clear();
}

bool File::is_open() const { return impl_ != nullptr; }
bool File::is_input() const { return impl_ && impl_->mode == Impl::Mode::input; }
bool File::is_output() const { return impl_ && impl_->mode == Impl::Mode::output; }
int File::line_number() const { return is_input() ? static_cast<int>(impl_->next) : 0; }

bool File::open_old(std::string_view name) {
    if (name.empty()) return false;
    const std::string n(name);
    for (int u = 1; u <= 99; ++u)  // a file closed with deletion counts as gone
        if (unit(u).pending_delete_ == n) unit(u).settle_pending_delete({});
    const int fd = ::open(n.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string raw;
    raw.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == raw.size()) raw.resize(raw.size() + 65536);  // a file that grew
        const ssize_t r = ::read(fd, raw.data() + got, raw.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    raw.resize(got);
    close(true);
    settle_pending_delete({});
    impl_ = std::make_unique<Impl>();
    impl_->mode = Impl::Mode::input;
    impl_->load(raw);
    name_ = n;
    return true;
}

bool File::open_unknown(std::string_view name, bool flush_each_record) {
    open_failure_.clear();
    if (name.empty()) {
        open_failure_ = "no name";
        return false;
    }
    const std::string n(name);
    close(true);
    struct stat st {};
    const bool exists = ::lstat(n.c_str(), &st) == 0;
    // The log is refused anything but a regular file at its name (a link, a
    // FIFO, a device, a folder); a result file replaces a link, as the rename
    // does, but not a folder.
    if (exists && (flush_each_record ? !S_ISREG(st.st_mode) : S_ISDIR(st.st_mode))) {
        open_failure_ = flush_each_record ? "not a regular file" : reason_text(EISDIR);
        return false;
    }
    if (exists && S_ISREG(st.st_mode) && ::access(n.c_str(), W_OK) != 0) {
        open_failure_ = reason_text(errno);
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->mode = Impl::Mode::output;
    impl->flush_each = flush_each_record;
    impl->in_place = flush_each_record;
    int err = impl->out.create(n);
    // The log goes onto its name at once and is written there from now on.
    if (err == 0 && impl->in_place) err = impl->out.rename_onto_name();
    if (err != 0) {
        open_failure_ = reason_text(err);
        return false;
    }
    impl->buf.reserve(1 << 16);
    settle_pending_delete(n);
    // Another unit's pending deletion of this name is superseded too.
    for (int u = 1; u <= 99; ++u)
        if (&unit(u) != this && unit(u).pending_delete_ == n) unit(u).pending_delete_.clear();
    impl_ = std::move(impl);
    name_ = n;
    return true;
}

void File::close(bool keep) {
    if (!impl_) return;
    std::unique_ptr<Impl> impl = std::move(impl_);
    const std::string name = name_;
    name_.clear();
    if (impl->mode == Impl::Mode::input) {
        if (!keep) ::unlink(name.c_str());
        return;
    }
    if (!keep) {
        impl->abandon();
        if (impl->in_place) ::unlink(name.c_str());
        else pending_delete_ = name;
        return;
    }
    if (impl->open_line) impl->buf += '\n';  // every record ends with a line feed
    impl->flush(name);
    int err = impl->out.close_fd();
    if (err == 0 && !impl->in_place) err = impl->out.rename_onto_name();
    if (err != 0) {
        impl->abandon();
        write_failed(name, err, impl->in_place);
    }
}

void File::rewind() {
    if (!impl_) return;
    if (impl_->mode == Impl::Mode::input) {
        impl_->next = 0;
        impl_->at_end = false;
        return;
    }
    impl_->buf.clear();
    impl_->open_line = false;
    if (::ftruncate(impl_->out.fd(), 0) != 0 || ::lseek(impl_->out.fd(), 0, SEEK_SET) != 0) {
        const int err = errno;
        const std::string name = name_;
        const bool in_place = impl_->in_place;
        impl_->abandon();
        impl_.reset();
        write_failed(name, err, in_place);
    }
}

void File::backspace() {
    if (!impl_ || impl_->mode != Impl::Mode::input) return;
    if (impl_->at_end) {
        impl_->at_end = false;  // the next read meets the end again
    } else if (impl_->next > 0) {
        --impl_->next;
    }
}

void File::put_record(std::string_view text, bool end_line) {
    if (!is_output()) not_an_output(name_, "a record was");
    Impl& f = *impl_;
    f.buf.append(text);
    if (end_line) f.buf += '\n';
    f.appended(!end_line, name_);
}

void File::put_block(const RecordBlock& block) {
    if (block.empty()) return;
    if (!is_output()) not_an_output(name_, "records were");
    impl_->buf.append(block.bytes());
    impl_->appended(block.ends_open(), name_);
}

void RecordBlock::put_record(std::string_view text, bool end_line) {
    bytes_.append(text);
    if (end_line) bytes_ += '\n';
    open_ = !end_line;
}

ReadStatus File::next_record(std::string_view& line) {
    if (!impl_ || impl_->mode != Impl::Mode::input) return ReadStatus::error;
    Impl& f = *impl_;
    if (f.next >= f.lines()) {
        f.at_end = true;
        return ReadStatus::end_of_file;
    }
    line = std::string_view(f.data).substr(f.starts[f.next], f.starts[f.next + 1] - f.starts[f.next]);
    ++f.next;
    f.at_end = false;
    return ReadStatus::ok;
}

bool file_exists(std::string_view name) {
    if (name.empty()) return false;
    const std::string n(name);
    for (int u = 1; u <= 99; ++u)
        if (unit(u).pending_delete() == n) return false;
    struct stat st {};
    return ::stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

File& unit(int n) {
    static std::array<File, 100> table;  // the platform's unit table
    if (n < 1 || n > 99) throw std::out_of_range("unit number " + std::to_string(n) + " outside 1..99");
    return table[static_cast<std::size_t>(n)];
}

void close_all_units(bool keep_results) {
    std::string failure;
    for (int u = 1; u <= 99; ++u) {
        File& f = unit(u);
        try {
            if (keep_results) f.close(true);
            else f.discard();
        } catch (const StopRun& s) {
            if (failure.empty()) failure = s.message;
        }
        if (keep_results) f.settle_pending_delete({});
        else f.forget_pending_delete();
    }
    if (!failure.empty()) stop(failure, false, kExitFatal);
}

void remove_stray_temporaries() {
    DIR* d = ::opendir(".");
    if (d == nullptr) return;
    const std::string suffix = kTempSuffix;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto t = n.rfind(".~");
        if (t == std::string::npos) continue;
        const std::size_t dash = n.find('-', t + 2);
        if (dash == std::string::npos) continue;
        long pid = 0;
        bool digits = dash > t + 2;
        for (std::size_t k = t + 2; k < dash && digits; ++k) {
            if (n[k] < '0' || n[k] > '9') digits = false;
            else pid = pid * 10 + (n[k] - '0');
            if (pid > 1L << 30) digits = false;
        }
        if (!digits || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) ::unlink(n.c_str());
    }
    ::closedir(d);
}

void check_file_read(ReadStatus s, int unit_no) {
    if (s == ReadStatus::ok) return;
    const File& f = unit(unit_no);
    const std::string name = f.name().empty() ? "unit " + std::to_string(unit_no) : f.name();
    if (s == ReadStatus::end_of_file)
        stop("Run-time error: unexpected end of file " + name + ".", true, kExitFatal);
    stop("Run-time error: line " + std::to_string(f.line_number()) + " of file " + name +
             " could not be read.",
         true, kExitFatal);
}

namespace {

// The units whose records the calling thread keeps aside (UnitCapture).
struct Redirect {
    int unit_no;
    LineSink* sink;
};
constexpr int kMaxRedirects = 8;
thread_local Redirect t_redirects[kMaxRedirects];
thread_local int t_nredirects = 0;

LineSink& output_of(int unit_no) {
    for (int k = t_nredirects - 1; k >= 0; --k)
        if (t_redirects[k].unit_no == unit_no) return *t_redirects[k].sink;
    return unit(unit_no);
}

}  // namespace

UnitCapture::UnitCapture(int unit_no, LineSink& store) {
    if (t_nredirects == kMaxRedirects) throw std::logic_error("too many unit captures at once");
    t_redirects[t_nredirects++] = {unit_no, &store};
}

UnitCapture::~UnitCapture() { --t_nredirects; }

WriteStatus write(int unit_no, const Format& fmt, std::initializer_list<OutItem> items) {
    return write(output_of(unit_no), fmt, items);
}
ReadStatus read(int unit_no, const Format& fmt, std::initializer_list<InItem> items) {
    return read(unit(unit_no), fmt, items);
}
ReadStatus read_list(int unit_no, std::initializer_list<InItem> items) {
    return read_list(unit(unit_no), items);
}
WriteStatus write_list(int unit_no, std::initializer_list<OutItem> items) {
    return write_list(output_of(unit_no), items);
}

namespace detail {
void discard_temporaries_on_signal() noexcept {
    for (auto& s : g_temps)
        if (s.state.load() == 2) ::unlink(s.path);
}

void set_temp_moment_hook(TempMomentHook hook) { g_temp_hook.store(hook); }
}  // namespace detail

void open_result_file(int unit_no, std::string_view name) {
    if (!unit(unit_no).open_unknown(name))
        stop(" The file " + std::string(name) + " cannot be opened for writing (" +
                 unit(unit_no).open_failure() + ").",
             true, kExitFatal);
}

}  // namespace console
