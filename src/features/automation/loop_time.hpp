#pragma once
// The clock and the pause of the automatic loops. The program's are the system clock and a
// condition-variable wait; tests pass their own, so limits, pauses and stops run without real waiting.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "features/home/account.hpp"

namespace automation {

struct LoopTime {
    using Lock = std::unique_lock<home::HomeDataLock>;
    // Now, Unix seconds.
    std::function<int64_t()> now;
    // Waits `seconds` (no wait when not positive) or until woken() turns true, whichever comes first;
    // `lock` is released while waiting and held again on return. `wake` is notified whenever woken()
    // may have turned true.
    std::function<void(Lock& lock, std::condition_variable_any& wake, int64_t seconds,
                       const std::function<bool()>& woken)>
        sleep;

    static LoopTime system();
};

}  // namespace automation
