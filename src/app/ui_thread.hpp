#pragma once
// The one way background work touches the user interface: UiThread::sync(fn) runs fn on the UI
// thread and returns when it has run. Called on the UI thread it runs fn at once. Calls from
// other threads are serialised by one process-wide lock. The toolkit supplies the Backend; with
// none installed the calling thread counts as the UI thread (the core's tests run that way).
// An exception thrown by fn is carried back to the caller.
//
// UiThread::post(fn) is the same without the wait, for work that only shows something: fn is queued
// on the UI thread, in the order posted, also when posted there. With no toolkit, or a backend
// without a queue of its own (tests), it runs at once, as sync would run it.
#include <cstdint>
#include <functional>

namespace app {

class UiThread {
public:
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual bool onUiThread() const = 0;
        // Called off the UI thread, with the process-wide lock held: run fn there and wait.
        virtual void runAndWait(const std::function<void()>& fn) = 0;
        // Run fn on the UI thread later, from any thread. A backend without a queue of its own runs
        // it as sync does (this default); one with a queue says so in queues().
        virtual void post(std::function<void()> fn);
        virtual bool queues() const { return false; }
        // As post, but after the events already waiting there (timers and painting first).
        virtual void postAfterEvents(std::function<void()> fn) { post(std::move(fn)); }
    };

    static void setBackend(Backend* backend);
    static bool isUiThread();
    static void sync(const std::function<void()>& fn);
    static void post(std::function<void()> fn);
    // As post, but the UI thread first serves the events already waiting (a long job done in
    // slices lets the window run between them).
    static void postAfterEvents(std::function<void()> fn);
    // Whether post queues (a toolkit's event loop runs in between) rather than running at once.
    static bool queues();
    // The calls of sync so far that waited for the UI thread (the benchmarks count them).
    static uint64_t blockingCalls();
};

}  // namespace app
