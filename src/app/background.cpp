#include "app/background.hpp"

#include <atomic>
#include <thread>

namespace app {

namespace {
std::atomic<int> running{0};
}

void runInBackground(std::function<void()> task) {
    running.fetch_add(1);
    std::thread([task = std::move(task)] {
        try {
            task();
        } catch (...) {
        }
        running.fetch_sub(1);
    }).detach();
}

int runningBackgroundTasks() { return running.load(); }

}  // namespace app
