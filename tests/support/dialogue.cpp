/*
 * Forks the program under test into a scratch folder, feeds it scripted input and gathers what it
 * leaves behind. The program works in a subfolder named run, while its redirected streams sit one
 * level up, so they never appear among its own files. The parent polls until the child ends or
 * overstays its limit, and only then reads the streams, compares the folder with what was given
 * and deletes the whole tree.
 */
#include "tests/support/dialogue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spill(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

std::string fixture(const std::string& name) { return slurp(fs::path(BRISK_TEST_DATA) / name); }

DialogueResult run_dialogue(const Dialogue& d) {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string, which then holds the
    // real path.
    std::string tmpl = (fs::temp_directory_path() / "brisk-dialogue-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path base = tmpl;
    const fs::path work = base / "run";
    fs::create_directory(work);

    std::map<std::string, std::string> given = d.files;
    // A fixture replaces an entry of the same name in files. The merged map is kept, because the
    // comparison after the run needs the original contents.
    for (const auto& f : d.fixtures) given[f] = fixture(f);
    for (const auto& [name, content] : given) spill(work / name, content);
    spill(base / "stdin", d.input);

    const bool interrupt = !d.interrupt_when.empty();
    int in_pipe[2] = {-1, -1};
    if (interrupt && ::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(work.c_str()) != 0) ::_exit(127);
        int in = interrupt ? in_pipe[0] : ::open((base / "stdin").c_str(), O_RDONLY);
        const int out = ::open((base / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((base / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The child drops its copy of the write end, so that the parent alone decides when the
        // input ends.
        if (interrupt) ::close(in_pipe[1]);
        // Scripted runs answer every chart at its plot options menu; a screen
        // window would wait for a key nobody presses, unless the caller
        // presses it.
        if (d.display.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", d.display.c_str(), 1);
        ::execl(BRISK_EXE, BRISK_EXE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (interrupt) {
        ::close(in_pipe[0]);
        const char* p = d.input.data();
        std::size_t left = d.input.size();
        while (left > 0) {  // small scripts: the pipe buffer takes them whole
            const ssize_t n = ::write(in_pipe[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    DialogueResult r;
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(d.hang_guard_seconds);
    bool interrupted = false;
    int wstatus = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) break;
        // The output file is read afresh on each pass, and the flag makes sure that SIGINT is sent
        // only once.
        if (interrupt && !interrupted && slurp(base / "stdout").find(d.interrupt_when) != std::string::npos) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // The blocking wait that follows reaps the child and fills wstatus, so a killed run
            // reports 128 + 9 = 137.
            r.killed = true;
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Held open until the child is gone, so that it waits for more input instead of meeting end of
    // file before the signal.
    if (interrupt) ::close(in_pipe[1]);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);

    r.transcript = slurp(base / "stdout");
    r.errors = slurp(base / "stderr");
    for (const auto& e : fs::directory_iterator(work)) {
        const std::string name = e.path().filename().string();
        r.listing.push_back(name);
        if (!e.is_regular_file()) continue;
        const std::string content = slurp(e.path());
        const auto g = given.find(name);
        // A given file left untouched is skipped here; one the program deleted shows only by its
        // absence from listing.
        if (g == given.end() || g->second != content) r.files[name] = content;
    }
    std::sort(r.listing.begin(), r.listing.end());
    std::error_code ec;
    fs::remove_all(base, ec);
    return r;
}

}  // namespace test_support
