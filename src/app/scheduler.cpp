#include "app/scheduler.hpp"

#include <algorithm>
#include <memory>

namespace app {

Scheduler::Scheduler(WorkerPool& pool) : pool_(pool), timer_([this] { timerLoop(); }) {}

Scheduler::~Scheduler() {
    std::unique_lock lock(mu_);
    stopping_ = true;
    jobs_.clear();
    wake_.notify_all();
    lock.unlock();
    timer_.join();
    lock.lock();
    runsDone_.wait(lock, [this] { return running_ == 0; });
}

Scheduler::JobId Scheduler::every(std::chrono::milliseconds period, Job job) {
    std::lock_guard lock(mu_);
    if (period < std::chrono::milliseconds(1)) period = std::chrono::milliseconds(1);
    JobId id = nextId_++;
    jobs_.push_back(Entry{id, period, Clock::now(), std::make_shared<const Job>(std::move(job))});
    wake_.notify_all();
    return id;
}

bool Scheduler::remove(JobId id) {
    std::lock_guard lock(mu_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == jobs_.end()) return false;
    jobs_.erase(it);
    wake_.notify_all();
    return true;
}

void Scheduler::removeAll() {
    std::lock_guard lock(mu_);
    jobs_.clear();
    wake_.notify_all();
}

void Scheduler::waitForRuns() {
    std::unique_lock lock(mu_);
    runsDone_.wait(lock, [this] { return running_ == 0; });
}

size_t Scheduler::jobCount() const {
    std::lock_guard lock(mu_);
    return jobs_.size();
}

size_t Scheduler::runsUnderWay() const {
    std::lock_guard lock(mu_);
    return running_;
}

uint64_t Scheduler::runsStarted() const {
    std::lock_guard lock(mu_);
    return started_;
}

void Scheduler::startRun(std::shared_ptr<const Job> job) {
    ++running_;
    ++started_;
    try {
        pool_.submit([this, job = std::move(job)]() mutable {
            try {
                (*job)();
            } catch (...) {}
            job.reset();  // whatever the job holds is let go before the scheduler may end
            std::lock_guard lock(mu_);
            --running_;
            runsDone_.notify_all();
        });
    } catch (...) {  // the pool could not take it: this run is skipped, the next one comes on time
        --running_;
    }
}

void Scheduler::timerLoop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        Clock::time_point now = Clock::now();
        Clock::time_point soonest = Clock::time_point::max();
        for (Entry& e : jobs_) {
            if (e.next <= now) {
                startRun(e.job);
                // Fixed rate: the next start keeps its place in the schedule; starts missed while
                // the machine was busy are not made up.
                e.next += e.period;
                if (e.next <= now) e.next = now + e.period;
            }
            soonest = std::min(soonest, e.next);
        }
        if (soonest == Clock::time_point::max()) wake_.wait(lock);
        else wake_.wait_until(lock, soonest);
    }
}

}  // namespace app
