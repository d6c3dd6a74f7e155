#include "app/ui_thread.hpp"

#include <atomic>
#include <exception>
#include <mutex>

namespace app {

namespace {
std::atomic<UiThread::Backend*> currentBackend{nullptr};
std::mutex& syncLock() {
    static auto* mu = new std::mutex;  // outlives every thread still running at exit
    return *mu;
}
}  // namespace

void UiThread::setBackend(Backend* backend) { currentBackend.store(backend); }

bool UiThread::isUiThread() {
    Backend* b = currentBackend.load();
    return !b || b->onUiThread();
}

void UiThread::sync(const std::function<void()>& fn) {
    Backend* b = currentBackend.load();
    if (!b || b->onUiThread()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    {
        std::lock_guard lock(syncLock());
        b->runAndWait([&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace app
