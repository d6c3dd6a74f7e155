#pragma once
// The process-wide pool on which per-wallet tasks run, and a wait group for a batch of them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace app {

class WorkerPool {
public:
    static constexpr size_t kDefaultCapacity = 2147483647;
    static constexpr std::chrono::milliseconds kDefaultIdleExpiry{10000};

    explicit WorkerPool(size_t capacity = kDefaultCapacity, std::chrono::milliseconds idleExpiry = kDefaultIdleExpiry);
    // Waits for queued and running tasks to finish, then for the workers to end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs the task on an idle worker, or on a new one while fewer than capacity exist, or as
    // soon as a worker becomes free. A task's exception is caught and dropped at the worker.
    void submit(std::function<void()> task);

    size_t workers() const;  // live worker threads
    size_t idle() const;     // of which waiting for work

    // The one pool of the process.
    static WorkerPool& shared();

private:
    void workerLoop();

    const size_t capacity_;
    const std::chrono::milliseconds idleExpiry_;
    mutable std::mutex mu_;
    std::condition_variable workAvailable_;
    std::condition_variable allExited_;
    std::deque<std::function<void()>> queue_;
    size_t workers_ = 0;
    size_t idle_ = 0;
    bool stopping_ = false;
};

// Counts outstanding tasks of a batch; wait() returns when all have called done().
class WaitGroup {
public:
    void add(int64_t n = 1);
    void done();
    void wait();

private:
    std::mutex mu_;
    std::condition_variable zero_;
    int64_t count_ = 0;
};

}  // namespace app
