// Runs the built program as a user would, for whole-run benchmarks: in a
// fresh temporary folder holding the given files, with a scripted standard
// input, no display, and optionally confined to a number of CPUs. Reports
// the wall time, the time until the output first shows a given text, and
// the child's peak resident set size and CPU time.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace run_program {

struct Run {
    std::string exe;                            // the program
    std::map<std::string, std::string> files;   // written into the folder first
    std::string input;                          // the whole standard input
    int cpus = 0;                               // > 0: only that many of the allowed CPUs
    std::string marker;                         // time until the output shows this
};

struct Outcome {
    double wall_s = 0;     // start to exit
    double marker_s = -1;  // start to the marker's first appearance (-1: never)
    long peak_rss_kb = 0;  // the child's ru_maxrss
    double cpu_s = 0;      // the child's user and system CPU time
    int status = -1;       // exit status, 128 + n after signal n
    std::string output;    // standard output
};

// The first n CPUs of the calling process's affinity mask.
inline cpu_set_t first_cpus(int n) {
    cpu_set_t all, some;
    CPU_ZERO(&all);
    CPU_ZERO(&some);
    if (sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("sched_getaffinity");
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &some);
            ++taken;
        }
    return some;
}

inline Outcome run(const Run& r) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("brisk-bench-run-" + std::to_string(::getpid()) + "-" +
                          std::to_string(++serial));
    fs::create_directories(dir);
    for (const auto& [name, content] : r.files) std::ofstream(dir / name, std::ios::binary) << content;
    const fs::path in = dir / ".stdin";
    std::ofstream(in, std::ios::binary) << r.input;

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    const cpu_set_t mask = r.cpus > 0 ? first_cpus(r.cpus) : cpu_set_t{};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int fd = ::open(in.c_str(), O_RDONLY);
        if (fd < 0) ::_exit(126);
        ::dup2(fd, 0);
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(out[0]);
        if (r.cpus > 0 && sched_setaffinity(0, sizeof mask, &mask) != 0) ::_exit(126);
        ::unsetenv("DISPLAY");
        ::execl(r.exe.c_str(), r.exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    Outcome o;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        o.output.append(buf, static_cast<std::size_t>(n));
        if (o.marker_s < 0 && !r.marker.empty() && o.output.find(r.marker) != std::string::npos)
            o.marker_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count();
    }
    ::close(out[0]);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    o.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peak_rss_kb = ru.ru_maxrss;
    o.cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fs::remove_all(dir);
    return o;
}

}  // namespace run_program
