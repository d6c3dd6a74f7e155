/*
 * Runs two trading loops, one buying and one selling, each a background task that checks its
 * limits, draws a pause, reads the pool, trades if the price is right and sleeps. start() stores
 * the page's parameters under the home data lock and raises a start count, by which run() notices
 * new parameters and a late result of an earlier start is recognised. Control passes from run()
 * through cycle() to pick(), which chooses wallets and amounts, and then to the market's batch
 * trade. wake_ cuts a pause short and tells the destructor that a task has ended.
 */
#include "features/automation/auto_control.hpp"

#include <algorithm>

#include "app/background.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "app/ui_thread.hpp"
#include "features/automation/auto_params.hpp"
#include "features/automation/auto_random.hpp"
#include "features/home/home_batch.hpp"
#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/tool_support.hpp"

namespace automation {

using eth::BigInt;
using eth::Decimal;
using home::homeDataLock;
using home::HomeLock;

AutoControl& AutoControl::shared() {
    // Never deleted, so no destructor runs at exit and waits there for a trade under way.
    static auto* controller = new AutoControl;  // lives for the whole run, also past the window
    return *controller;
}

AutoControl::AutoControl(std::shared_ptr<AutoMarket> market, TaskRunner tasks, LoopTime time)
    : market_(market ? std::move(market) : std::make_shared<HomeMarket>(home::HomeBatch::shared())),
      tasks_(std::move(tasks)), time_(std::move(time)), rng_(tools::clockSeededGenerator()) {}

// The wait releases the lock, which lets the tasks finish their cycle and clear taskRunning.
// Returning earlier would leave them using destroyed members.
AutoControl::~AutoControl() {
    LoopTime::Lock lock(homeDataLock());
    buy_.enabled = sell_.enabled = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return !buy_.taskRunning && !sell_.taskRunning; });
}

void AutoControl::seed(uint64_t value) {
    std::lock_guard lock(rngMu_);
    rng_.seed(value);
}

// ---- handlers

void AutoControl::OnStartToggle(Loop loop, bool down) {
    if (!down) {
        // A stop needs no connection: a loop can always be switched off. A start that was refused
        // leaves nothing to stop.
        if (enabled(loop)) app::logPrint("停止监控");
        stop(loop);
        if (view_) view_->setStartCaption(loop, "开始");
        return;
    }
    if (!app::CheckInit()) {
        if (view_) view_->resetStart(loop);
        return;
    }
    app::logPrint("开始监控");
    if (start(loop)) {
        if (view_) view_->setStartCaption(loop, "停止");
    } else if (view_) {
        view_->releaseStart(loop);
    }
}

void AutoControl::OnAutoControl_SellModeChange() {
    if (view_) view_->showSellFields(view_->sellMode());
}

bool AutoControl::StartBuy() { return start(Loop::Buy); }
bool AutoControl::StartSell() { return start(Loop::Sell); }
void AutoControl::StopBuy() { stop(Loop::Buy); }
void AutoControl::StopSell() { stop(Loop::Sell); }

// ---- start and stop

bool AutoControl::start(Loop loop) {
    // All checks come before the loop's state is touched, so a refused start leaves a running loop
    // with its old parameters.
    if (!view_) return false;
    // The list is walked, and the records read, without the home data lock: each read takes it.
    std::vector<LoopWallet> wallets;
    for (const eth::Address& address : market_->checkedAddresses())
        if (auto a = market_->account(address)) wallets.push_back({a->Key, a->Address});
    if (wallets.empty()) {
        app::ShowMessage("没有选择账号");
        return false;
    }
    // One snapshot serves the decimals, the readiness check and the stored pool, so the three
    // agree even if the home page changes meanwhile.
    const home::PoolState pool = market_->pool();
    auto params = loop == Loop::Buy ? readBuyParameters(*view_, pool.baseToken.Decimals)
                                    : readSellParameters(*view_, pool.token.Decimals);
    if (!params) {
        app::ShowMessage(params.error());
        return false;
    }
    // The loop trades on the pool the home page shows: none, nothing to trade on.
    if (!pool.venue || !pool.token.TokenInited) {
        app::ShowMessage("还未查询token信息");
        return false;
    }
    params->Accounts = std::move(wallets);
    // If the key names another token than the one queried, the stored pool stays empty, known() is
    // false and samePool() lets no cycle trade.
    if (pool.venue && pool.token.TokenInited && pool.key.token == pool.token.Address)
        params->pool = LoopPool{pool.key.router, pool.key.base, pool.key.token};

    bool newTask = false;
    {
        HomeLock lock(homeDataLock());
        LoopState& s = state(loop);
        // Must be copied before s.config is replaced below. With a limit of 100 and 60 already
        // traded, the new start has 40 left.
        params->TotalAmount = s.config.TotalAmount;  // kept across starts
        params->CurrentIndex = 0;
        s.config = std::move(*params);
        s.enabled = true;
        ++s.starts;
        // The flag is set here, under the lock, and not by the task itself, so a second start
        // cannot launch another task before the first has begun. A task still alive finds the new
        // parameters through starts.
        if (!s.taskRunning) {
            s.taskRunning = true;
            ++s.tasks;
            newTask = true;
        }
    }
    wake_.notify_all();
    // Handed over after the lock is released: run() takes that lock itself, and a runner may
    // execute the task at once.
    if (newTask) runTask([this, loop] { run(loop); });
    return true;
}

void AutoControl::stop(Loop loop) {
    {
        HomeLock lock(homeDataLock());
        // Only asks for the end. taskRunning stays set until the task has left its loop.
        state(loop).enabled = false;
    }
    wake_.notify_all();
}

// ---- state

bool AutoControl::enabled(Loop loop) const {
    HomeLock lock(homeDataLock());
    return state(loop).enabled;
}

AutoConfig AutoControl::config(Loop loop) const {
    HomeLock lock(homeDataLock());
    return state(loop).config;
}

bool AutoControl::loopRunning(Loop loop) const {
    HomeLock lock(homeDataLock());
    return state(loop).taskRunning;
}

uint64_t AutoControl::tasksStarted(Loop loop) const {
    HomeLock lock(homeDataLock());
    return state(loop).tasks;
}

// ---- the loop

void AutoControl::run(Loop loop) {
    LoopState& s = state(loop);
    LoopTime::Lock lock(homeDataLock());
    // start() has raised the count to at least 1, so the first pass always adopts the parameters.
    uint64_t run = 0;  // the start whose parameters this task runs with
    try {
        while (s.enabled) {
            if (run != s.starts) {
                run = s.starts;
                // The time limit counts from the moment the task takes up the parameters, which
                // may be after a trade of the previous start.
                s.config.StartTime = time_.now();
                s.poolAway = false;
            }
            // The lock was released inside, so the loop condition is tested again: a start made
            // meanwhile carries on with its own parameters, otherwise the task ends.
            if (limitReached(loop, lock, run)) continue;
            // rngMu_ is taken here while the home data lock is held, so code holding rngMu_ must
            // not ask for the home data lock.
            const int64_t pause = randomNextTime(s.config);
            s.config.NextTime = time_.now() + pause + s.config.HashTimeout;
            // Copied because a start may replace the configuration once the lock is released.
            const Decimal target = s.config.TargetPrice;
            const LoopPool started = s.config.pool;
            lock.unlock();
            // The price is read once per cycle, as the pool refresh last published it.
            const home::PoolState pool = market_->pool();
            // With both targets at 2, a price of 1.99 is due only for buying and a price of 2 only
            // for selling.
            const bool due = loop == Loop::Buy ? pool.currentPrice < target : pool.currentPrice >= target;
            const bool same = samePool(pool, started);
            if (due && same) cycle(loop, pool);
            lock.lock();
            // Another token (or a query under way) on the home page: said once, and once more when
            // the loop's pool is back.
            if (same == s.poolAway) {
                s.poolAway = !same;
                lock.unlock();
                app::logPrint(same ? "池子已恢复，自动交易继续" : "池子已变更，自动交易暂停");
                lock.lock();
            }
            // The predicate tests the state, not the wake-up: wake_ is shared by both loops, and a
            // stop or start may have come during the trade, before this pause began.
            time_.sleep(lock, wake_, pause, [&] { return !s.enabled || s.starts != run; });
        }
    } catch (...) {
        // The exception may have come from either side of an unlock, and the state below may be
        // changed only with the lock held.
        if (!lock.owns_lock()) lock.lock();
        s.enabled = false;
    }
    // Cleared under the same lock hold that saw the loop disabled, so a start either reaches this
    // task or launches a new one. Notifying before the unlock keeps the destructor from freeing
    // wake_ during the call.
    s.taskRunning = false;
    wake_.notify_all();
}

bool AutoControl::limitReached(Loop loop, LoopTime::Lock& lock, uint64_t run) {
    LoopState& s = state(loop);
    const AutoConfig& c = s.config;
    const char* line = nullptr;
    // Tested only between cycles, so a trade under way is not cut off. Started at 1000 with a
    // duration of 600, the loop ends at the first check at or after 1600.
    if (c.TimeLimit && time_.now() - c.StartTime >= c.TimeDuration)
        line = loop == Loop::Buy ? "拉盘达到设置时间，已停止" : "出货达到设置时间，已停止";
    else if (c.TotalAmountLimit && c.TotalAmount >= c.MaxTotalAmount)
        line = loop == Loop::Buy ? "累计交易额已达到设置值，停止" : "累计交易额已达到设置值，已停止";
    if (!line) return false;
    // The UI round trip below waits for the UI thread, whose handlers take this lock; holding it
    // here would block both.
    lock.unlock();
    app::logPrint(line);
    // Switched off as the user would: the page's handler logs and stops the loop.
    app::UiThread::sync([&] {
        if (view_) view_->releaseStart(loop);
    });
    lock.lock();
    // The user may have started the loop again during the round trip, and that newer start must
    // stay on.
    if (s.starts == run) s.enabled = false;
    return true;
}

bool AutoControl::samePool(const home::PoolState& pool, const LoopPool& started) {
    return started.known() && pool.venue && pool.token.TokenInited &&
           LoopPool{pool.key.router, pool.key.base, pool.key.token} == started;
}

void AutoControl::cycle(Loop loop, const home::PoolState& pool) {
    // The loops may share wallets: one loop's batch waits for the other's, so that no wallet signs
    // two transactions with the same pending nonce, and the balances tested are those after it.
    std::lock_guard trading(tradeMu_);
    // Filled with the very copy pick() worked from, so gas and slippage belong to the same start
    // as the chosen wallets.
    AutoConfig c;
    const std::vector<home::SwapAccountInfo> list = pick(loop, pool, &c);
    if (list.empty()) return;
    if (loop == Loop::Buy)
        market_->CommonBuy(c.AutoGasPrice, c.AutoGasLimit, false, c.GasPrice, c.GasLimit, list, c.Slippage);
    else market_->CommonSell(c.AutoGasPrice, c.AutoGasLimit, false, c.GasPrice, c.GasLimit, list, c.Slippage);
}

// Works on a copy of the configuration because each account look-up takes the home data lock. The
// position and the total are written back in one step at the end.
std::vector<home::SwapAccountInfo> AutoControl::pick(Loop loop, const home::PoolState& pool, AutoConfig* settings) {
    AutoConfig c;
    uint64_t run;
    {
        HomeLock lock(homeDataLock());
        c = state(loop).config;
        run = state(loop).starts;
    }
    std::vector<home::SwapAccountInfo> out;
    BigInt sum = 0;
    // With a cumulative limit, a cycle trades at most what is left of it.
    std::optional<BigInt> left;
    if (c.TotalAmountLimit)
        left = c.MaxTotalAmount > c.TotalAmount ? BigInt(c.MaxTotalAmount - c.TotalAmount) : BigInt(0);
    const int64_t n = int64_t(c.Accounts.size());
    int64_t index = c.CurrentIndex;
    // Visits each wallet at most once, and skipped wallets also move the position on. With five
    // wallets, position 3 and three wallets per cycle, all qualifying, it takes 3, 4 and 0 and
    // leaves 1 for the next cycle. An empty list never reaches the modulo.
    for (int64_t visit = 0; visit < n && int64_t(out.size()) < c.ThreadNum; ++visit) {
        const int64_t at = index % n;
        index = (at + 1) % n;
        const LoopWallet& w = c.Accounts[size_t(at)];
        BigInt amount;
        if (loop == Loop::Buy) {
            amount = randomAmount(c.MaxBalance, c.MinBalance, pool.baseToken.Decimals, c.BalanceDecimal).truncate();
            const auto a = market_->account(w.Address);  // nothing once deleted from the list
            // A wallet that cannot cover the drawn amount is passed over, not given a smaller one.
            if (!a || sgn(amount) <= 0 || a->BaseTokenBalance < amount) continue;
            app::logPrint(at + 1, ":", a->AddressText);
        } else {
            const auto a = market_->account(w.Address);
            if (!a || sgn(a->TokenBalance) <= 0) continue;
            if (c.Mode == kByPercent) {
                const Decimal percent = randomPercent(c.MaxPercent, c.MinPercent);
                // Truncated to whole smallest units: 30 percent of 999 gives 299, and 1 percent of
                // 50 gives 0, which is skipped below.
                amount = (Decimal::fromInt(a->TokenBalance) * percent).div(Decimal::fromU64(100))->truncate();
            } else {
                amount = randomAmount(c.MaxBalance, c.MinBalance, pool.token.Decimals, c.BalanceDecimal).truncate();
            }
            // A wallet never sells more than it holds (a percentage above 100 would).
            amount = std::min(amount, a->TokenBalance);
            if (sgn(amount) <= 0) continue;
        }
        if (left) {
            // With 100 left, draws of 60 and 70 become 60 and 40, and the next qualifying wallet
            // ends the loop.
            if (sgn(*left - sum) <= 0) break;
            amount = std::min(amount, BigInt(*left - sum));
        }
        out.push_back(home::SwapAccountInfo{w.Key, w.Address, amount});
        sum += amount;
    }
    {
        HomeLock lock(homeDataLock());
        LoopState& s = state(loop);
        // A start made meanwhile has reset the position for its own wallet list, so an old one
        // must not overwrite it. The total spans starts and is added regardless, before the batch
        // is traded.
        if (s.starts == run) s.config.CurrentIndex = index;
        s.config.TotalAmount += sum;
    }
    if (settings) *settings = std::move(c);
    return out;
}

// ---- draws

Decimal AutoControl::randomAmount(const Decimal& max, const Decimal& min, int currencyDecimals, int amountDecimals) {
    // Both loops' tasks draw from the one generator, which is not thread-safe by itself.
    std::lock_guard lock(rngMu_);
    return automation::randomAmount(rng_, max, min, currencyDecimals, amountDecimals);
}

Decimal AutoControl::randomPercent(const Decimal& max, const Decimal& min) {
    std::lock_guard lock(rngMu_);
    return automation::randomPercent(rng_, max, min);
}

int64_t AutoControl::randomNextTime(const AutoConfig& config) {
    std::lock_guard lock(rngMu_);
    return automation::randomNextTime(rng_, config);
}

void AutoControl::runTask(std::function<void()> task) {
    if (tasks_) tasks_(std::move(task));
    else app::runInBackground(std::move(task));
}

}  // namespace automation
