// The job scheduler of the pool refresh: runs at once and then every period, runs overlap rather
// than queue, removal stops new runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/scheduler.hpp"

using namespace std::chrono_literals;

namespace {

// Waits (up to a generous limit) until cond holds.
template <class F>
bool eventually(F cond) {
    for (int i = 0; i < 4000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return cond();
}

}  // namespace

TEST(Scheduler, RunsAtOnceThenRepeatedlyUntilRemoved) {
    app::Scheduler s;
    std::atomic<int> a{0}, b{0};
    auto ida = s.every(std::chrono::hours(1), [&] { ++a; });
    s.every(10ms, [&] { ++b; });
    EXPECT_TRUE(eventually([&] { return a.load() == 1; }));  // at once, though the period is an hour
    EXPECT_TRUE(eventually([&] { return b.load() >= 3; }));
    EXPECT_EQ(s.jobCount(), 2u);
    EXPECT_TRUE(s.remove(ida));
    EXPECT_FALSE(s.remove(ida));
    s.removeAll();
    EXPECT_EQ(s.jobCount(), 0u);
    s.waitForRuns();
    int after = b.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(b.load(), after);
    EXPECT_EQ(a.load(), 1);
}

TEST(Scheduler, ASlowRunDoesNotHoldBackTheNextOne) {
    app::Scheduler s;
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> started{0};
    s.every(5ms, [&] {
        ++started;
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return release; });
    });
    // Further runs start while the first ones are still blocked.
    EXPECT_TRUE(eventually([&] { return started.load() >= 3; }));
    EXPECT_GE(s.runsUnderWay(), 2u);
    s.removeAll();
    {
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
    s.waitForRuns();
    EXPECT_EQ(s.runsUnderWay(), 0u);
}

TEST(Scheduler, AFailingRunLeavesTheJob) {
    std::atomic<int> runs{0};
    {
        app::Scheduler s;
        s.every(5ms, [&] {
            ++runs;
            throw std::runtime_error("boom");
        });
        EXPECT_TRUE(eventually([&] { return runs.load() >= 3; }));
        EXPECT_EQ(s.jobCount(), 1u);
    }  // the destructor waits for the runs under way
    int after = runs.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runs.load(), after);
}
