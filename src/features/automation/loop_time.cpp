/*
 * Supplies the system clock and an interruptible pause for the automatic loops.
 */
#include "features/automation/loop_time.hpp"

#include <chrono>

namespace automation {

LoopTime LoopTime::system() {
    LoopTime t;
    t.now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    t.sleep = [](Lock& lock, std::condition_variable_any& wake, int64_t seconds, const std::function<bool()>& woken) {
        // With a predicate, wait_for returns at once if woken() already holds and ignores spurious
        // wake-ups.
        if (seconds > 0) wake.wait_for(lock, std::chrono::seconds(seconds), woken);
    };
    return t;
}

}  // namespace automation
