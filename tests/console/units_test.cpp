// Files by unit number: reading whole files, stepping back, writing under a
// temporary name, the open / close-with-delete / open sequence.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "console/format.h"
#include "console/stop.h"
#include "console/text.h"
#include "console/units.h"
#include "tests/support/interrupt.h"
#include "tests/support/temp_dir.h"

using console::File;
using console::Format;
using console::ReadStatus;
using console::Text;
using test_support::TempDir;

namespace {

const Format kLine = Format::parse("(a)");

std::string next_line(File& f) {
    Text t(40);
    const ReadStatus s = console::read(f, kLine, {t});
    if (s == ReadStatus::end_of_file) return "<eof>";
    if (s == ReadStatus::error) return "<error>";
    return std::string(t.trimmed());
}

class Units : public ::testing::Test {
protected:
    void TearDown() override { console::close_all_units(false); }
    TempDir dir;
};

TEST_F(Units, OldFilesNeedAnExistingRegularFile) {
    File f;
    EXPECT_FALSE(f.open_old("missing.rwl"));
    EXPECT_FALSE(console::file_exists("missing.rwl"));
    std::filesystem::create_directory("sub");
    EXPECT_FALSE(console::file_exists("sub"));
    EXPECT_FALSE(f.open_old("sub"));
    EXPECT_FALSE(f.open_old(""));
    EXPECT_FALSE(f.is_open());
}

TEST_F(Units, LineEndsTabsAndAMissingLastLineFeed) {
    dir.write("d.txt", "dos\r\nmac\rtab\tx\n\nab\tc\tdefghijk\tl\nlast");
    File f;
    ASSERT_TRUE(f.open_old("d.txt"));
    EXPECT_EQ(next_line(f), "dos");
    EXPECT_EQ(next_line(f), "mac");
    EXPECT_EQ(next_line(f), "tab     x");  // the tab reaches column 9
    EXPECT_EQ(next_line(f), "");
    EXPECT_EQ(next_line(f), "ab      c       defghijk        l");
    EXPECT_EQ(next_line(f), "last");
    EXPECT_EQ(next_line(f), "<eof>");
}

TEST_F(Units, StepBackAndRewind) {
    dir.write("s.txt", "one\ntwo\n");
    File f;
    ASSERT_TRUE(f.open_old("s.txt"));
    EXPECT_EQ(next_line(f), "one");
    f.backspace();
    EXPECT_EQ(next_line(f), "one");
    EXPECT_EQ(next_line(f), "two");
    EXPECT_EQ(next_line(f), "<eof>");
    f.backspace();  // at the end: the next read meets the end again
    EXPECT_EQ(next_line(f), "<eof>");
    f.backspace();
    f.backspace();  // a second step back goes over the last line
    EXPECT_EQ(next_line(f), "two");
    f.rewind();
    EXPECT_EQ(next_line(f), "one");
    File empty;
    dir.write("e.txt", "");
    ASSERT_TRUE(empty.open_old("e.txt"));
    EXPECT_EQ(next_line(empty), "<eof>");
    empty.backspace();
    EXPECT_EQ(next_line(empty), "<eof>");
}

TEST_F(Units, ResultFilesAppearWholeWhenClosed) {
    dir.write("out.txt", "an older and much longer version\nof the file\n");
    File& u = console::unit(33);
    ASSERT_TRUE(u.open_unknown("out.txt"));
    ASSERT_EQ(console::write(33, Format::parse("(i4)"), {12}), console::WriteStatus::ok);
    EXPECT_EQ(dir.read("out.txt"), "an older and much longer version\nof the file\n");
    u.close();
    EXPECT_EQ(dir.read("out.txt"), "  12\n");  // from empty: no stale tail
    EXPECT_EQ(dir.listing(), "out.txt\n");     // no temporary left
}

TEST_F(Units, AStopLeavesThePreviousVersionOfAnUnfinishedResult) {
    dir.write("r.txt", "complete\n");
    ASSERT_TRUE(console::unit(30).open_unknown("r.txt"));
    (void)console::write(30, Format::parse("('half')"));
    ASSERT_TRUE(console::unit(9).open_unknown("log.txt", true));
    (void)console::write(9, Format::parse("('logged')"));
    EXPECT_EQ(dir.read("log.txt"), "logged\n");  // the log is flushed at once
    console::close_all_units(false);
    EXPECT_EQ(dir.read("r.txt"), "complete\n");
    EXPECT_EQ(dir.read("log.txt"), "logged\n");
    EXPECT_EQ(dir.listing(), "log.txt\nr.txt\n");
}

TEST_F(Units, OpenCloseWithDeleteOpenStartsTheFileEmpty) {
    dir.write("sf.txt", "iteration 1\n");
    File& u = console::unit(31);
    ASSERT_TRUE(u.open_unknown("sf.txt"));
    u.close(false);
    ASSERT_TRUE(u.open_unknown("sf.txt"));
    EXPECT_EQ(dir.read("sf.txt"), "iteration 1\n");  // an abrupt end here keeps it
    (void)console::write(31, Format::parse("('iteration 2')"));
    u.close();
    EXPECT_EQ(dir.read("sf.txt"), "iteration 2\n");
    // Deleted and not rewritten: gone for the program at once, removed
    // from the disk when the unit moves on to another name.
    ASSERT_TRUE(u.open_unknown("sf.txt"));
    u.close(false);
    EXPECT_FALSE(console::file_exists("sf.txt"));
    EXPECT_TRUE(dir.exists("sf.txt"));
    ASSERT_TRUE(u.open_unknown("other.txt"));
    EXPECT_FALSE(dir.exists("sf.txt"));
    // Opening a deleted file for reading finds it gone.
    dir.write("in.txt", "x\n");
    ASSERT_TRUE(u.open_old("in.txt"));
    ASSERT_TRUE(console::unit(32).open_unknown("in2.txt"));
    console::unit(32).close(false);
    EXPECT_FALSE(console::unit(10).open_old("in2.txt"));
    u.close(false);  // an input closed with deletion goes at once
    EXPECT_FALSE(dir.exists("in.txt"));
}

TEST_F(Units, ReopeningAConnectedUnitClosesItFirst) {
    File& u = console::unit(11);
    ASSERT_TRUE(u.open_unknown("a.txt"));
    (void)console::write(11, Format::parse("('a')"));
    ASSERT_TRUE(u.open_unknown("b.txt"));
    EXPECT_EQ(dir.read("a.txt"), "a\n");
    // An open prompt-style record still ends with a line feed.
    (void)console::write(11, Format::parse("('b',$)"));
    u.close();
    EXPECT_EQ(dir.read("b.txt"), "b\n");
}

TEST_F(Units, OutputsThatCannotBeCreated) {
    File f;
    EXPECT_FALSE(f.open_unknown("no/such/folder/x.txt"));
    std::filesystem::create_directory("sub");
    EXPECT_FALSE(f.open_unknown("sub"));
    EXPECT_FALSE(f.open_unknown(""));
    EXPECT_THROW(console::unit(12).put_record("x", true), console::StopRun);
}

// The number the next temporary of this process will carry: a probe
// output's temporary shows the current one.
long next_temp_number() {
    File probe;
    EXPECT_TRUE(probe.open_unknown("probe.txt"));
    long n = -1;
    const std::string tag = "probe.txt.~" + std::to_string(::getpid()) + "-";
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (const std::string name = e.path().filename().string(); name.rfind(tag, 0) == 0)
            n = std::stol(name.substr(tag.size()));
    probe.discard();
    return n + 1;
}

// Links planted where the run will write, pointing at a file with content
// or at a name that does not exist yet: neither target is ever written.
TEST_F(Units, LinksPlantedAtTemporaryAndLogNamesAreNotFollowed) {
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "link to a file" : "dangling link");
        TempDir local;
        if (target_exists) local.write("victim.txt", "precious\n");
        const long next = next_temp_number();
        ASSERT_GE(next, 1);
        for (long k = next; k < next + 3; ++k)
            std::filesystem::create_symlink(
                "victim.txt", "out.txt.~" + std::to_string(::getpid()) + "-" + std::to_string(k) + ".brisk-tmp");
        std::filesystem::create_symlink("victim.txt", "log.txt");

        File& u = console::unit(33);
        ASSERT_TRUE(u.open_unknown("out.txt"));
        ASSERT_EQ(console::write(33, Format::parse("(i4)"), {12}), console::WriteStatus::ok);
        u.close();
        EXPECT_EQ(local.read("out.txt"), "  12\n");
        EXPECT_FALSE(std::filesystem::is_symlink("out.txt"));

        EXPECT_FALSE(console::unit(9).open_unknown("log.txt", true));
        EXPECT_TRUE(std::filesystem::is_symlink("log.txt"));

        // The log is created under a temporary name too.
        const long log_next = next_temp_number();
        for (long k = log_next; k < log_next + 3; ++k)
            std::filesystem::create_symlink(
                "victim.txt", "log2.txt.~" + std::to_string(::getpid()) + "-" + std::to_string(k) + ".brisk-tmp");
        ASSERT_TRUE(console::unit(9).open_unknown("log2.txt", true));
        (void)console::write(9, Format::parse("('logged')"));
        console::unit(9).close();
        EXPECT_EQ(local.read("log2.txt"), "logged\n");
        EXPECT_FALSE(std::filesystem::is_symlink("log2.txt"));

        EXPECT_EQ(local.exists("victim.txt"), target_exists);
        EXPECT_EQ(local.read("victim.txt"), target_exists ? "precious\n" : "");
    }
}

// Whatever stands at the log's name is replaced, never written through,
// and anything but a regular file is refused at once, with the reason.
TEST_F(Units, TheLogIsAlwaysANewRegularFile) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool opens;
        const char* failure;
    };
    const Case cases[] = {
        {"Missing", [] {}, true, ""},
        {"RegularFile", [] { std::ofstream("log.txt") << "old log\n"; }, true, ""},
        {"HardLink",
         [] {
             std::ofstream("keep.txt") << "kept\n";
             std::filesystem::create_hard_link("keep.txt", "log.txt");
         },
         true, ""},
        {"Fifo", [] { ASSERT_EQ(::mkfifo("log.txt", 0666), 0); }, false, "not a regular file"},
        {"Folder", [] { std::filesystem::create_directory("log.txt"); }, false,
         "not a regular file"},
        {"LinkToADevice", [] { std::filesystem::create_symlink("/dev/null", "log.txt"); }, false,
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir local;
        c.plant();
        File& log = console::unit(9);
        // A FIFO opened for writing would wait for a reader: this returns.
        ASSERT_EQ(log.open_unknown("log.txt", true), c.opens);
        EXPECT_EQ(log.open_failure(), c.failure);
        if (!c.opens) continue;
        // On its name as soon as it is open, empty, and written in place.
        EXPECT_EQ(local.read("log.txt"), "");
        (void)console::write(9, Format::parse("('new log')"));
        EXPECT_EQ(local.read("log.txt"), "new log\n");
        if (local.exists("keep.txt")) EXPECT_EQ(local.read("keep.txt"), "kept\n");
        log.close();
        EXPECT_EQ(local.listing(), local.exists("keep.txt") ? "keep.txt\nlog.txt\n" : "log.txt\n");
    }
}

// Runs body in a child process whose file size is limited to 8 bytes, so a
// longer write fails as on a full disk; the message of the stop it ends
// with.
std::string stop_message_with_small_disk(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        std::string msg = "<no stop>";
        try {
            body();
        } catch (const console::StopRun& s) {
            msg = s.message;
        }
        (void)!::write(fds[1], msg.data(), msg.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string msg;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return msg;
}

TEST_F(Units, AFailedWriteSaysWhatIsLeftOfTheFile) {
    const Format kLong = Format::parse("('a record longer than the disk allows')");
    struct Case {
        const char* name;
        const char* previous;  // nullptr: none
        bool log;
        const char* ending;
    };
    const Case cases[] = {
        {"ResultWithPreviousVersion", "old\n", false, "the previous version of the file is kept."},
        {"ResultWithout", nullptr, false, "the file is not written."},
        {"Log", "old\n", true, "the log keeps the lines written before the error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir local;
        if (c.previous) local.write("f.txt", c.previous);
        const std::string msg = stop_message_with_small_disk([&] {
            if (!console::unit(30).open_unknown("f.txt", c.log)) return;
            (void)console::write(30, kLong);
            console::unit(30).close();
        });
        EXPECT_EQ(msg, "Error writing file f.txt: file too large. The run ends; " +
                           std::string(c.ending));
        if (!c.log) EXPECT_EQ(local.read("f.txt"), c.previous ? c.previous : "");
        EXPECT_EQ(local.listing(), c.previous || c.log ? "f.txt\n" : "");
    }
}

TEST_F(Units, OutputsThatCannotBeCreatedSayWhy) {
    std::filesystem::create_directory("ro");
    dir.write("ro/x.txt", "x\n");
    std::filesystem::permissions("ro/x.txt", std::filesystem::perms::owner_read);
    std::filesystem::create_directory("sub");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"no/such/folder/x.txt", "no such file or directory"},
        {"sub", "is a directory"},
        {"ro/x.txt", ::geteuid() == 0 ? "" : "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.reason == '\0') continue;  // root may write anything
        File f;
        EXPECT_FALSE(f.open_unknown(c.name));
        EXPECT_EQ(f.open_failure(), c.reason);
        try {
            console::open_result_file(31, c.name);
            ADD_FAILURE() << "the run went on";
        } catch (const console::StopRun& s) {
            EXPECT_EQ(s.message, " The file " + std::string(c.name) +
                                     " cannot be opened for writing (" + c.reason + ").");
        }
    }
}

// An interrupt at any moment of a temporary's life: just after it is
// created, just before and after its rename, just before its removal. The
// run's own interrupt handler must find it and remove it, and leave each
// result file whole (its previous version, or the new one).
TEST_F(Units, AnInterruptAtAnyMomentLeavesNoTemporary) {
    using console::detail::TempMoment;
    struct Case {
        const char* name;
        TempMoment moment;
        bool log;
        const char* result;  // what out.txt holds afterwards
    };
    const Case cases[] = {
        {"ResultCreated", TempMoment::created, false, "previous\n"},
        {"ResultBeforeRename", TempMoment::before_rename, false, "previous\n"},
        {"ResultRenamed", TempMoment::renamed, false, "new\n"},
        {"ResultBeforeUnlink", TempMoment::before_unlink, false, "previous\n"},
        {"LogCreated", TempMoment::created, true, "previous\n"},
        {"LogBeforeRename", TempMoment::before_rename, true, "previous\n"},
        {"LogRenamed", TempMoment::renamed, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir local;
        local.write("out.txt", "previous\n");
        const int status = test_support::run_interrupted_at(c.moment, [&c] {
            if (!console::unit(30).open_unknown("out.txt", c.log) || c.log) return;
            (void)console::write(30, Format::parse("('new')"));
            if (c.moment == TempMoment::before_unlink) console::unit(30).close(false);
            console::unit(30).close();
        });
        EXPECT_EQ(status, 128 + SIGTERM) << "the interrupt did not come";
        EXPECT_EQ(local.listing(), "out.txt\n");
        EXPECT_EQ(local.read("out.txt"), c.result);
    }
}

TEST_F(Units, StrayTemporariesOfDeadRunsAreRemoved) {
    dir.write("x.txt.~999999999-0.brisk-tmp", "dead");     // no such process
    const std::string live = "y.txt.~1-0.brisk-tmp";         // process 1 exists
    const std::string mine = "z.txt.~" + std::to_string(::getpid()) + "-0.brisk-tmp";
    dir.write(live, "live");
    dir.write(mine, "mine");
    dir.write("notes.txt", "keep");
    console::remove_stray_temporaries();
    EXPECT_EQ(dir.listing(), "notes.txt\n" + live + "\n" + mine + "\n");
}

TEST_F(Units, ReadsByUnitNumberAndTheirFailures) {
    dir.write("v.txt", "1 2\nx\n");
    ASSERT_TRUE(console::unit(10).open_old("v.txt"));
    int a = 0, b = 0;
    ASSERT_EQ(console::read_list(10, {a, b}), ReadStatus::ok);
    EXPECT_EQ(b, 2);
    ReadStatus s = console::read_list(10, {a});
    EXPECT_EQ(s, ReadStatus::error);
    try {
        console::check_file_read(s, 10);
        FAIL();
    } catch (const console::StopRun& stop) {
        EXPECT_EQ(stop.message, "Run-time error: line 2 of file v.txt could not be read.");
    }
    EXPECT_EQ(console::read(20, kLine, {}), ReadStatus::error);  // not open
}

}  // namespace

TEST_F(Units, AResultFileThatCannotBeCreatedStopsTheRunNamingIt) {
    try {
        console::open_result_file(31, "no_such_folder/oak_STD_RAW_Data.txt");
        FAIL() << "the run went on";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, " The file no_such_folder/oak_STD_RAW_Data.txt cannot be opened for "
                             "writing (no such file or directory).");
        EXPECT_TRUE(s.pause);
        EXPECT_EQ(s.status, console::kExitFatal);
    }
    console::open_result_file(31, "oak_STD_RAW_Data.txt");
    EXPECT_TRUE(console::unit(31).is_open());
    console::unit(31).close(true);
}
