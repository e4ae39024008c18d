// Worker threads for the run's parallel passes, and how many CPUs the
// process may use.
//
// A WorkerPool starts its threads once and keeps them for its lifetime; each
// parallel pass hands them a task instead of starting threads of its own.
// The owner (the engine's working storage, for a run) creates it and lends
// it to the routines that spread work over it.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace console {

// CPUs this process may run on: those of its affinity mask, fewer when a
// cgroup CPU quota (v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us) of
// its own group or a group above it allows less; at least 1.
int usable_cpus();

// The most threads a parallel pass of the program is given: on the largest
// sets more cost more in start-up and merging than they save.
inline constexpr int max_threads = 16;

// The threads of a pass asked for with threads: that many when positive,
// usable_cpus() otherwise, at most max_threads.
int thread_count(int threads);

// The CPUs a quota allows, rounded up: cgroup v2 "cpu.max" content
// ("max 100000" or "<quota> <period>"); nothing for "max" or a line that
// does not read.
std::optional<int> cpus_of_cpu_max(std::string_view content);
// The same for cgroup v1: cpu.cfs_quota_us (-1: none) and cpu.cfs_period_us.
std::optional<int> cpus_of_cfs_quota(std::string_view quota, std::string_view period);

class WorkerPool {
public:
    // workers: the threads a pass may use, the calling thread included;
    // 0 takes usable_cpus(). workers - 1 threads are started (none for 1).
    explicit WorkerPool(int workers = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return size_; }

    // Runs task(0) on the calling thread and task(1) .. task(n - 1) on the
    // pool's threads (n is capped at size()), and returns when every one has
    // returned. The tasks share their work out among themselves (a counter
    // they take items from), and task(0) alone must be able to finish it:
    // a pass begun while the pool is busy (a pass inside a pass) runs
    // task(0) only. An exception of any task is rethrown here once all have
    // returned (the first one, task 0's before the others').
    void run(int n, const std::function<void(int)>& task);

private:
    void loop(int index);

    int size_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mu_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* task_ = nullptr;
    int active_ = 0;          // tasks of the current pass, task 0 included
    int pending_ = 0;         // pool threads of the pass not yet returned
    unsigned generation_ = 0; // raised by every pass
    bool busy_ = false;
    bool quit_ = false;
    std::exception_ptr failure_;
};

}  // namespace console
