// The worker pool and the count of CPUs the process may use.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/workers.h"
#include "engine/varnoch.h"

namespace {

using console::WorkerPool;

// Confines the calling thread to the first n CPUs it may use while it lives.
class Confined {
public:
    // Passing 0 as the pid makes the calls act on the calling thread. The loop walks the CPU
    // numbers upward and copies set bits until n are taken: a mask of CPUs 2, 5 and 7 with n = 2
    // becomes 2 and 5. With fewer than n allowed, the new mask equals the old one.
    explicit Confined(int n) {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c)
            if (CPU_ISSET(c, &before_)) {
                CPU_SET(c, &some);
                ++taken;
            }
        ok_ = sched_setaffinity(0, sizeof some, &some) == 0;
    }
    // Acts on the thread that runs the destructor, so an object must end on the thread that made
    // it. Nested objects unwind in turn: the inner one restores the mask set by the outer one.
    ~Confined() { sched_setaffinity(0, sizeof before_, &before_); }
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

int allowed_cpus() {
    cpu_set_t s;
    sched_getaffinity(0, sizeof s, &s);
    return CPU_COUNT(&s);
}

TEST(UsableCpus, FollowsTheAffinityMask) {
    if (allowed_cpus() < 2) GTEST_SKIP() << "needs two CPUs";
    // Taken before the mask shrinks: the two-CPU expectations use the smaller of this and 2, so a
    // process whose count is already 1 still passes.
    const int unconfined = console::usable_cpus();
    Confined two(2);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(console::usable_cpus(), std::min(2, unconfined));
    {
        Confined one(1);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(console::usable_cpus(), 1);
        // The engine's working storage takes its workers from the same count.
        engine::Work work;
        EXPECT_EQ(work.threads(), 1);
    }
    // The inner object is gone and the two-CPU mask is back, so a newly built Work must follow the
    // larger count again.
    engine::Work work;
    EXPECT_EQ(work.threads(), std::min(2, unconfined));
}

// Every pass of the program (the engine's series loop, robsum's own pool)
// takes its thread count here: a count asked for, or the usable CPUs, never
// more than the cap.
TEST(ThreadCount, AskedOrUsableCpusUpToTheCap) {
    struct Case {
        int asked;
        int threads;
    };
    const int usable = std::min(console::usable_cpus(), console::max_threads);
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{console::max_threads, console::max_threads},
                          Case{console::max_threads + 1, console::max_threads}, Case{1000, 16},
                          Case{0, usable}, Case{-2, usable}})
        EXPECT_EQ(console::thread_count(c.asked), c.threads) << c.asked;
}

TEST(UsableCpus, QuotaFilesRoundUpToWholeCpus) {
    struct Case {
        const char* cpu_max;
        std::optional<int> cpus;
    };
    // The quota is divided by the period and rounded up: 150000 / 100000 = 1.5 gives 2, and 0.5
    // gives 1. A quota that is a word, empty or zero gives no count.
    for (const Case& c : {Case{"max 100000\n", std::nullopt}, Case{"150000 100000\n", 2},
                          Case{"50000 100000", 1}, Case{"400000 100000\n", 4},
                          Case{"100000 100000", 1}, Case{"", std::nullopt},
                          Case{"lots 100000", std::nullopt}, Case{"0 100000", std::nullopt}})
        EXPECT_EQ(console::cpus_of_cpu_max(c.cpu_max), c.cpus) << c.cpu_max;
    struct V1 {
        const char* quota;
        const char* period;
        std::optional<int> cpus;
    };
    // Here -1 stands for no limit and gives no count, as an empty quota does; 2.5 periods round up
    // to 3 and 0.2 to 1.
    for (const V1& c : {V1{"-1\n", "100000\n", std::nullopt}, V1{"250000\n", "100000\n", 3},
                        V1{"20000", "100000", 1}, V1{"", "100000", std::nullopt}})
        EXPECT_EQ(console::cpus_of_cfs_quota(c.quota, c.period), c.cpus) << c.quota;
}

TEST(WorkerPool, EveryTaskRunsOnceOnThreadsKeptForThePoolsLife) {
    WorkerPool pool(4);
    ASSERT_EQ(pool.size(), 4);
    std::mutex mu;
    // Kernel thread ids: a thread started after another was joined often
    // gets that one's std::thread::id again, but a kernel id of its own.
    std::set<pid_t> seen;
    for (int pass = 0; pass < 50; ++pass) {
        std::vector<std::atomic<int>> runs(4);
        // Starts false in each pass, so the check below also fails if task 0 did not run at all.
        std::atomic<bool> zero_here{false};
        const auto caller = std::this_thread::get_id();
        pool.run(4, [&](int t) {
            runs[static_cast<std::size_t>(t)].fetch_add(1);
            if (t == 0) zero_here = std::this_thread::get_id() == caller;
            // Tasks may run at the same time and std::set has no locking of its own.
            std::lock_guard<std::mutex> lock(mu);
            seen.insert(gettid());
        });
        for (int t = 0; t < 4; ++t) EXPECT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << t;
        EXPECT_TRUE(zero_here);
    }
    // Fifty passes, no thread started for any of them.
    EXPECT_LE(seen.size(), 4u);
}

TEST(WorkerPool, FewerTasksThanWorkersAndAPassInsideAPass) {
    WorkerPool pool(3);
    std::atomic<int> ran{0}, inner{0};
    // The sum shows which inner tasks ran, not just how many: task 0 adds 1, while tasks 0, 1 and
    // 2 together would add 1 + 11 + 21 = 33.
    pool.run(2, [&](int t) {
        ++ran;
        if (t == 0) pool.run(3, [&](int u) { inner += 1 + 10 * u; });
    });
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(inner.load(), 1);  // the inner pass ran its task 0 alone
    WorkerPool single(1);
    EXPECT_EQ(single.size(), 1);
    int n = 0;
    // A plain int is enough because a pool of one runs a single task. Eight are asked for, but n
    // ends at 1; all eight would give 8 + 28 = 36.
    single.run(8, [&](int t) { n += 1 + t; });
    EXPECT_EQ(n, 1);
}

TEST(WorkerPool, AFailureIsRethrownAfterEveryTaskReturned) {
    WorkerPool pool(4);
    // Task 0 runs on the caller's own thread, as tested above, so its exception takes a different
    // way out from that of task 2.
    for (int failing : {0, 2}) {
        std::atomic<int> returned{0};
        try {
            pool.run(4, [&](int t) {
                if (t == failing) throw std::runtime_error("task " + std::to_string(t));
                // Keeps the other tasks busy after the throw, so a run() that came back early
                // would be caught with fewer than three returned.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++returned;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "task " + std::to_string(failing));
        }
        EXPECT_EQ(returned.load(), 3);
        // The pool goes on working.
        std::atomic<int> after{0};
        pool.run(4, [&](int) { ++after; });
        EXPECT_EQ(after.load(), 4);
    }
}

}  // namespace
