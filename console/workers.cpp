/*
 * Works out how many CPUs the process may use, and keeps threads that run tasks in passes. The CPU
 * count comes from the affinity mask and is lowered by the tightest cgroup quota that can be read.
 * A pass is published under mu_ by raising generation_. Threads asleep on wake_ compare it with
 * the value they last saw, run their own index and count pending_ down, and the caller waits on
 * finished_ until it reaches zero.
 */
#include "console/workers.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace console {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be one number: "100000" with a line feed reads, while "12x", an
// empty text or a value too large for long long gives nothing.
std::optional<long long> to_number(std::string_view s) {
    s = trim(s);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Rounds up, so part of a CPU counts as one: 150000 over 100000 gives 249999 / 100000 = 2. A quota
// of zero or less, such as the -1 of cgroup v1, gives nothing.
std::optional<int> cpus_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

int affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        // hardware_concurrency may return 0 when the number is not known, hence the 1.
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? static_cast<int>(n) : 1;
    }
    return std::max(1, CPU_COUNT(&set));
}

// best becomes the smaller of the two where q holds a count.
void keep_smaller(std::optional<int>& best, std::optional<int> q) {
    if (q) best = best ? std::min(*best, *q) : *q;
}

// The smallest quota of the group and the groups above it: folders from
// root + group up to root.
template <class Quota>
std::optional<int> smallest_up_from(const std::string& root, std::string group, Quota quota) {
    std::optional<int> best;
    for (;;) {
        // From "/a/b" the folders tried are root/a/b, root/a and root itself; the cut at a leading
        // slash leaves the empty group, which ends the loop after one more look.
        keep_smaller(best, quota(root + group));
        if (group.empty() || group == "/") break;
        const auto slash = group.find_last_of('/');
        group = slash == std::string::npos || slash == 0 ? std::string() : group.substr(0, slash);
    }
    return best;
}

std::optional<int> quota_cpus() {
    const std::string groups = read_file("/proc/self/cgroup");
    std::istringstream lines(groups);
    std::string line;
    std::optional<int> best;
    while (std::getline(lines, line)) {
        // "id:controllers:path"
        const auto a = line.find(':');
        const auto b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (controllers.empty()) {  // v2, mounted alone or beside v1 (hybrid)
            // A mount that does not exist reads as empty text and so yields no quota, which lets
            // both places be tried.
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                keep_smaller(best, smallest_up_from(mount, path, [](const std::string& dir) {
                    return cpus_of_cpu_max(read_file(dir + "/cpu.max"));
                }));
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        bool cpu = false;
        // Names are compared whole, since cpuset and cpuacct also begin with cpu.
        while (std::getline(names, name, ','))
            if (name == "cpu") cpu = true;
        if (!cpu) continue;
        for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
            keep_smaller(best, smallest_up_from(mount, path, [](const std::string& dir) {
                return cpus_of_cfs_quota(read_file(dir + "/cpu.cfs_quota_us"),
                                         read_file(dir + "/cpu.cfs_period_us"));
            }));
        }
    }
    return best;
}

}  // namespace

std::optional<int> cpus_of_cpu_max(std::string_view content) {
    content = trim(content);
    const auto space = content.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota = content.substr(0, space);
    if (quota == "max") return std::nullopt;
    const auto q = to_number(quota), p = to_number(content.substr(space + 1));
    if (!q || !p) return std::nullopt;
    return cpus_of(*q, *p);
}

std::optional<int> cpus_of_cfs_quota(std::string_view quota, std::string_view period) {
    const auto q = to_number(quota), p = to_number(period);
    if (!q || !p) return std::nullopt;
    return cpus_of(*q, *p);
}

int usable_cpus() {
    int n = affinity_cpus();
    if (const auto q = quota_cpus()) n = std::min(n, *q);
    return std::max(1, n);
}

int thread_count(int threads) {
    return std::clamp(threads > 0 ? threads : usable_cpus(), 1, max_threads);
}

WorkerPool::WorkerPool(int workers) : size_(workers > 0 ? workers : usable_cpus()) {
    threads_.reserve(static_cast<std::size_t>(size_ - 1));
    for (int t = 1; t < size_; ++t) {
        try {
            threads_.emplace_back([this, t] { loop(t); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the passes share their work among those there are
        }
    }
    // loop never reads size_, so setting it after the threads have started needs no lock.
    size_ = static_cast<int>(threads_.size()) + 1;
}

WorkerPool::~WorkerPool() {
    {
        // Set under the lock, so a thread between testing its condition and going to sleep cannot
        // miss the notification.
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::loop(int index) {
    // Equal to the initial generation_, so a thread that gets going only after the first pass was
    // published still joins it.
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        // A thread left out of this pass has noted its generation and goes back to sleep; pending_
        // does not count it.
        if (index >= active_) continue;
        const std::function<void(int)>* task = task_;
        // Tasks run without the lock, so they overlap, and one of them may itself call run.
        lock.unlock();
        std::exception_ptr failed;
        try {
            (*task)(index);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        if (failed && !failure_) failure_ = failed;
        if (--pending_ == 0) finished_.notify_one();
    }
}

void WorkerPool::run(int n, const std::function<void(int)>& task) {
    n = std::clamp(n, 1, size_);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (busy_) n = 1;  // a pass inside a pass: the caller's thread alone
        if (n > 1) {
            busy_ = true;
            task_ = &task;
            active_ = n;
            pending_ = n - 1;
            failure_ = nullptr;
            ++generation_;
        }
    }
    if (n == 1) {
        task(0);
        return;
    }
    wake_.notify_all();
    std::exception_ptr mine;
    // An exception is held back here because the pool threads may still be using task, which
    // belongs to the caller.
    try {
        task(0);
    } catch (...) {
        mine = std::current_exception();
    }
    std::exception_ptr theirs;
    {
        std::unique_lock<std::mutex> lock(mu_);
        finished_.wait(lock, [&] { return pending_ == 0; });
        theirs = failure_;
        // The pass is cleared away before anything is rethrown, so the pool can take another one
        // after a failure.
        failure_ = nullptr;
        task_ = nullptr;
        active_ = 0;
        busy_ = false;
    }
    if (mine) std::rethrow_exception(mine);
    if (theirs) std::rethrow_exception(theirs);
}

}  // namespace console
