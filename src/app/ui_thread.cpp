/*
 * Routes functions to the UI thread through the installed backend, or runs them on the caller when
 * there is none. sync waits for the result, with callers from other threads taking turns on one
 * lock. post and postAfterEvents leave queueing to the backend, whose default post uses the same
 * lock and runAndWait.
 */
#include "app/ui_thread.hpp"

#include <atomic>
#include <exception>
#include <mutex>

namespace app {

namespace {
std::atomic<UiThread::Backend*> currentBackend{nullptr};
std::atomic<uint64_t> blocking{0};
// Recursive: with a backend that runs calls on the calling thread (tests), a call made inside
// another is already the UI thread's.
std::recursive_mutex& syncLock() {
    static auto* mu = new std::recursive_mutex;  // outlives every thread still running at exit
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
    blocking.fetch_add(1, std::memory_order_relaxed);
    std::exception_ptr failure;
    {
        // Held until fn has run, so a second thread's call starts only after this one is finished.
        std::lock_guard lock(syncLock());
        b->runAndWait([&] {
            // Caught here so that the exception does not unwind through the backend; it is
            // rethrown on the calling thread once the lock is released.
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    if (failure) std::rethrow_exception(failure);
}

void UiThread::Backend::post(std::function<void()> fn) {
    std::lock_guard lock(syncLock());
    // runAndWait is meant for callers off the UI thread, so a call made there runs fn directly.
    if (onUiThread()) fn();
    else runAndWait(fn);
}

void UiThread::post(std::function<void()> fn) {
    Backend* b = currentBackend.load();
    if (!b) {
        fn();
        return;
    }
    b->post(std::move(fn));
}

void UiThread::postAfterEvents(std::function<void()> fn) {
    Backend* b = currentBackend.load();
    if (!b) {
        fn();
        return;
    }
    b->postAfterEvents(std::move(fn));
}

bool UiThread::queues() {
    Backend* b = currentBackend.load();
    return b && b->queues();
}

uint64_t UiThread::blockingCalls() { return blocking.load(std::memory_order_relaxed); }

}  // namespace app
