#include "app/worker_pool.hpp"

#include <thread>

namespace app {

WorkerPool::WorkerPool(size_t capacity, std::chrono::milliseconds idleExpiry)
    : capacity_(capacity == 0 ? 1 : capacity), idleExpiry_(idleExpiry) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(mu_);
    stopping_ = true;
    workAvailable_.notify_all();
    allExited_.wait(lock, [&] { return workers_ == 0; });
}

void WorkerPool::submit(std::function<void()> task) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
    // Idle workers that are already woken will take queued tasks in turn; start a new worker
    // only when there are more tasks than idle workers to take them.
    if (idle_ >= queue_.size()) {
        workAvailable_.notify_one();
        return;
    }
    if (workers_ < capacity_) {
        ++workers_;
        std::thread(&WorkerPool::workerLoop, this).detach();
    }
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mu_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            bool woke = workAvailable_.wait_for(lock, idleExpiry_, [&] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woke) break;  // idle too long
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own failures; nothing escapes a worker.
        }
        task = nullptr;  // release captures outside the lock
        lock.lock();
    }
    --workers_;
    if (workers_ == 0) allExited_.notify_all();
}

size_t WorkerPool::workers() const {
    std::lock_guard lock(mu_);
    return workers_;
}

size_t WorkerPool::idle() const {
    std::lock_guard lock(mu_);
    return idle_;
}

WorkerPool& WorkerPool::shared() {
    // Lives for the whole run: tasks still under way at exit end with the process.
    static auto* pool = new WorkerPool;
    return *pool;
}

void WaitGroup::add(int64_t n) {
    std::lock_guard lock(mu_);
    count_ += n;
    if (count_ <= 0) zero_.notify_all();
}

void WaitGroup::done() { add(-1); }

void WaitGroup::wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [&] { return count_ <= 0; });
}

}  // namespace app
