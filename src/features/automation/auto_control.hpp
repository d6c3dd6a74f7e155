#pragma once
// AutoControl: the controller of the 自动控盘 page and its two loops. 拉盘 buys with the wallets
// checked at its start while the home page's price is below its target; 出货 sells while the price
// is at or above its target. Each cycle gives a few wallets a random amount, trades them through
// the home page's batch trade and pauses a random number of seconds. One process-wide object;
// tests make their own with a fake market, their own clock and pause.
//
// Threads: Start/Stop and the handlers run on the UI thread; each running loop is one background
// task. The loops' configurations are guarded by the home data lock, which is never held across a
// trade or a UI round trip. The two loops' cycles take turns, so their trades never overlap. A stop wakes its loop from the pause; a start while the loop's task is
// still finishing a trade hands the new parameters to that task, so one loop never has two tasks.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "features/automation/auto_config.hpp"
#include "features/automation/auto_control_view.hpp"
#include "features/automation/auto_market.hpp"
#include "features/automation/loop_time.hpp"

namespace automation {

class AutoControl {
public:
    using TaskRunner = std::function<void(std::function<void()>)>;

    // The program's controller: the home controller's market, background tasks, the system clock.
    static AutoControl& shared();

    // A null market stands for the program's home controller; no runner for background tasks.
    explicit AutoControl(std::shared_ptr<AutoMarket> market = nullptr, TaskRunner tasks = {},
                         LoopTime time = LoopTime::system());
    // Stops both loops and waits for their tasks to end.
    ~AutoControl();
    AutoControl(const AutoControl&) = delete;
    AutoControl& operator=(const AutoControl&) = delete;

    void setView(AutoControlView* view) { view_ = view; }
    AutoControlView* view() const { return view_; }
    // Seeds the draws (tests); by default they are seeded with the clock.
    void seed(uint64_t value);

    // ---- event handlers (UI thread)
    // A loop's toggle went down (the user starts the loop) or up (the user or the loop stops it).
    void OnStartToggle(Loop loop, bool down);
    void OnAutoControl_SellModeChange();

    // UI thread. Reads and checks the loop's parameters, takes the checked wallets and starts the
    // loop; false after showing the message of the first failed check.
    bool StartBuy();
    bool StartSell();
    // Clears the loop's enable flag and wakes it; it ends once a trade under way has finished.
    void StopBuy();
    void StopSell();

    // ---- state
    bool enableBuy() const { return enabled(Loop::Buy); }
    bool enableSell() const { return enabled(Loop::Sell); }
    bool enabled(Loop loop) const;
    AutoConfig config(Loop loop) const;
    // Whether a task runs the loop, and how many tasks have been started for it so far.
    bool loopRunning(Loop loop) const;
    uint64_t tasksStarted(Loop loop) const;

    // ---- the loops and their cycles (background)
    void Buy() { run(Loop::Buy); }
    void Sell() { run(Loop::Sell); }
    // One cycle on the pool as read: the wallets and amounts of getBuyAccount / getSellAccount
    // traded in one batch, which this waits for. Nothing when no wallet qualifies.
    void toBuy(const home::PoolState& pool) { cycle(Loop::Buy, pool); }
    void toSell(const home::PoolState& pool) { cycle(Loop::Sell, pool); }
    // The wallets and amounts of one cycle: at most ThreadNum wallets, visited from CurrentIndex
    // round the list, each skipped when it does not qualify or is no longer in the home list.
    // Advances CurrentIndex and adds the amounts to TotalAmount.
    std::vector<home::SwapAccountInfo> getBuyAccount(const home::PoolState& pool) { return pick(Loop::Buy, pool); }
    std::vector<home::SwapAccountInfo> getSellAccount(const home::PoolState& pool) { return pick(Loop::Sell, pool); }

    eth::Decimal randomAmount(const eth::Decimal& max, const eth::Decimal& min, int currencyDecimals,
                              int amountDecimals);
    eth::Decimal randomPercent(const eth::Decimal& max, const eth::Decimal& min);
    int64_t randomNextTime(const AutoConfig& config);

private:
    struct LoopState {
        bool enabled = false;      // enableBuy / enableSell
        bool taskRunning = false;  // a task runs the loop
        uint64_t starts = 0;       // counts starts; a task takes new parameters when it changes
        uint64_t tasks = 0;
        AutoConfig config;
        bool poolAway = false;  // the home page shows another pool than the one the loop started on
    };

    LoopState& state(Loop loop) { return loop == Loop::Buy ? buy_ : sell_; }
    const LoopState& state(Loop loop) const { return loop == Loop::Buy ? buy_ : sell_; }
    bool start(Loop loop);
    void stop(Loop loop);
    void run(Loop loop);
    // True when the loop has reached a limit and has been switched off.
    bool limitReached(Loop loop, LoopTime::Lock& lock, uint64_t run);
    void cycle(Loop loop, const home::PoolState& pool);
    std::vector<home::SwapAccountInfo> pick(Loop loop, const home::PoolState& pool, AutoConfig* settings = nullptr);
    // The pool the home page shows now, when it is the one the loop was started on.
    static bool samePool(const home::PoolState& pool, const LoopPool& started);
    void runTask(std::function<void()> task);

    std::shared_ptr<AutoMarket> market_;
    TaskRunner tasks_;
    LoopTime time_;
    AutoControlView* view_ = nullptr;  // UI thread only

    std::mutex tradeMu_;  // held by a cycle: one batch of either loop at a time
    std::mutex rngMu_;
    std::mt19937_64 rng_;

    // Guarded by the home data lock.
    LoopState buy_;
    LoopState sell_;
    std::condition_variable_any wake_;  // a start or stop; a task ended
};

}  // namespace automation
