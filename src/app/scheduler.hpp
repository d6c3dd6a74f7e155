#pragma once
// A job scheduler: each job runs at once and then every period. The scheduler's own thread keeps
// the time; each run is handed to the worker pool, so a slow run neither delays nor cancels the
// next start (runs of one job may overlap). Jobs
// are removed one by one or all together; a run already started finishes on its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/worker_pool.hpp"

namespace app {

class Scheduler {
public:
    using Job = std::function<void()>;
    using JobId = uint64_t;
    using Clock = std::chrono::steady_clock;

    explicit Scheduler(WorkerPool& pool = WorkerPool::shared());
    // Stops starting runs and waits for the runs under way.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Adds a job that runs at once and then every `period` (a period below 1 ms counts as 1 ms).
    // An exception thrown by a run ends that run only.
    JobId every(std::chrono::milliseconds period, Job job);
    // Removes one job; false when it was not there.
    bool remove(JobId id);
    // Removes every job.
    void removeAll();

    // Waits until no run is under way (runs of remaining jobs may start again afterwards).
    void waitForRuns();

    size_t jobCount() const;
    // Runs started and not yet finished.
    size_t runsUnderWay() const;
    // How many runs have been started since the scheduler was made.
    uint64_t runsStarted() const;

private:
    struct Entry {
        JobId id;
        std::chrono::milliseconds period;
        Clock::time_point next;
        std::shared_ptr<const Job> job;
    };

    void timerLoop();
    void startRun(std::shared_ptr<const Job> job);  // mu_ held

    WorkerPool& pool_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable runsDone_;
    std::vector<Entry> jobs_;
    JobId nextId_ = 1;
    size_t running_ = 0;
    uint64_t started_ = 0;
    bool stopping_ = false;
    std::thread timer_;
};

}  // namespace app
