/*
 * Exercises a pool that runs submitted tasks on worker threads. Each test raises a wait group
 * before the matching submit, lowers it inside the task and blocks on it, so the checks come after
 * the awaited work. The cases cover running at once up to the capacity, queueing beyond it, reuse
 * and expiry of idle workers, and a task that throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/worker_pool.hpp"

using namespace std::chrono_literals;

TEST(WorkerPool, RunsEveryTaskAndTheWaitGroupSeesThemAll) {
    app::WorkerPool pool;
    app::WaitGroup wg;
    std::atomic<int> sum{0};
    for (int i = 1; i <= 500; ++i) {
        wg.add();
        pool.submit([&, i] {
            sum += i;
            wg.done();
        });
    }
    wg.wait();
    EXPECT_EQ(sum.load(), 500 * 501 / 2);
}

TEST(WorkerPool, TasksRunConcurrentlyUpToCapacity) {
    // Three tasks that each wait for the other two can only finish if they run at once.
    app::WorkerPool pool(3);
    app::WaitGroup started, finished;
    started.add(3);
    finished.add(3);
    for (int i = 0; i < 3; ++i)
        pool.submit([&] {
            started.done();
            started.wait();
            finished.done();
        });
    finished.wait();
    EXPECT_LE(pool.workers(), 3u);
}

TEST(WorkerPool, QueuedTasksWaitForAFreeWorkerWhenFull) {
    app::WorkerPool pool(1);
    std::atomic<int> running{0}, maxRunning{0};
    app::WaitGroup wg;
    for (int i = 0; i < 20; ++i) {
        wg.add();
        pool.submit([&] {
            int now = ++running;
            int prev = maxRunning.load();
            // Raises the recorded peak without overwriting a higher one: a failed exchange reloads
            // prev, and the loop ends once prev has reached now.
            while (now > prev && !maxRunning.compare_exchange_weak(prev, now)) {}
            std::this_thread::sleep_for(1ms);
            --running;
            wg.done();
        });
    }
    wg.wait();
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(WorkerPool, IdleWorkersAreReusedThenExpire) {
    app::WorkerPool pool(app::WorkerPool::kDefaultCapacity, 200ms);
    for (int round = 0; round < 5; ++round) {
        app::WaitGroup wg;
        wg.add();
        pool.submit([&] { wg.done(); });
        wg.wait();
        // Let the worker get back to waiting before the next task arrives.
        for (int i = 0; i < 1000 && pool.idle() == 0; ++i) std::this_thread::sleep_for(1ms);
        // One worker serves every sequential task.
        EXPECT_EQ(pool.workers(), 1u);
    }
    // Polls for about two seconds at most (100 times 20 ms), ten times the 200 ms idle limit, so a
    // slow machine has room.
    for (int i = 0; i < 100 && pool.workers() > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pool.workers(), 0u);
    app::WaitGroup wg;
    wg.add();
    pool.submit([&] { wg.done(); });
    wg.wait();
}

TEST(WorkerPool, AThrowingTaskDoesNotKillTheWorker) {
    app::WorkerPool pool(1);
    app::WaitGroup wg;
    wg.add();
    // Not counted in wg because it never reaches a done(); the wait below ends only if the second
    // task still runs.
    pool.submit([] { throw std::runtime_error("boom"); });
    pool.submit([&] { wg.done(); });
    wg.wait();
    SUCCEED();
}
