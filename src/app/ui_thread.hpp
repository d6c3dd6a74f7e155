#pragma once
// The one way background work touches the user interface: UiThread::sync(fn) runs fn on the UI
// thread and returns when it has run. Called on the UI thread it runs fn at once. Calls from
// other threads are serialised by one process-wide lock. The toolkit supplies the Backend; with
// none installed the calling thread counts as the UI thread (the core's tests run that way).
// An exception thrown by fn is carried back to the caller.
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
    };

    static void setBackend(Backend* backend);
    static bool isUiThread();
    static void sync(const std::function<void()>& fn);
};

}  // namespace app
