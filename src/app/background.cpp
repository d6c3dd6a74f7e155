/*
 * Runs each task on the shared worker pool and keeps an atomic count, raised before submission so
 * queued tasks count too.
 */
#include "app/background.hpp"

#include <atomic>

#include "app/worker_pool.hpp"

namespace app {

namespace {
std::atomic<int> running{0};
}

void runInBackground(std::function<void()> task) {
    running.fetch_add(1);
    WorkerPool::shared().submit([task = std::move(task)] {
        try {
            task();
        } catch (...) {}
        running.fetch_sub(1);
    });
}

int runningBackgroundTasks() { return running.load(); }

}  // namespace app
