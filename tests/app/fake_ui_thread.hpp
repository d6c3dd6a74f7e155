#pragma once
// A stand-in UI thread for the core's tests: one thread running posted functions in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/ui_thread.hpp"

class FakeUiThread : public app::UiThread::Backend {
public:
    FakeUiThread() : thread_([this] { loop(); }) { app::UiThread::setBackend(this); }
    ~FakeUiThread() override {
        app::UiThread::setBackend(nullptr);
        post(nullptr);
        thread_.join();
    }

    bool onUiThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

    void runAndWait(const std::function<void()>& fn) override {
        {
            std::lock_guard lock(mu_);
            ++pending_;
            if (pending_ > maxPending_) maxPending_ = pending_;
            ++requests_;
        }
        changed_.notify_all();
        std::promise<void> done;
        post([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
        std::lock_guard lock(mu_);
        --pending_;
    }

    // Runs fn on the UI thread as an event handler would, without waiting for it.
    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mu_);
            queue_.push_back(std::move(fn));
        }
        changed_.notify_all();
    }
    // Runs fn on the UI thread and waits.
    void run(const std::function<void()>& fn) {
        std::promise<void> done;
        post([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }
    // Waits until a background caller has asked the UI thread to run something (n requests in all).
    void waitForRequests(int n) {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return requests_ >= n; });
    }
    int maxPending() {
        std::lock_guard lock(mu_);
        return maxPending_;
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                changed_.wait(lock, [&] { return !queue_.empty(); });
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!fn) return;
            fn();
        }
    }

    std::mutex mu_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    int pending_ = 0, maxPending_ = 0, requests_ = 0;
    std::thread thread_;
};
