#pragma once
// Stand-ins for the automation controller's tests: the page (FakeAutoView), the home page's
// wallets, pool and trades (FakeMarket), and a clock whose pauses pass at once or wait to be woken
// (FakeTime).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "features/automation/auto_control.hpp"
#include "home_fakes.hpp"

namespace autotest {

using automation::AutoControl;
using automation::Field;
using automation::Loop;
using eth::Address;
using eth::BigInt;

inline BigInt coins(const char* text, int decimals = 18) {
    return eth::Decimal::parse(text).value().shift(decimals).truncate();
}

// The page with its built-in texts; the toggles behave as the page's: releasing one runs the handler.
struct FakeAutoView : automation::AutoControlView {
    AutoControl* controller = nullptr;
    std::map<std::pair<Loop, Field>, std::string> texts;
    int mode = automation::kByPercent;
    std::map<Loop, std::string> captions{{Loop::Buy, "开始"}, {Loop::Sell, "开始"}};
    std::map<Loop, bool> down{{Loop::Buy, false}, {Loop::Sell, false}};
    int shownMode = -1;

    FakeAutoView() {
        for (Loop l : {Loop::Buy, Loop::Sell}) {
            const bool buy = l == Loop::Buy;
            texts[{l, Field::Price}] = "0";
            texts[{l, Field::MinAmount}] = "0.0005";
            texts[{l, Field::MaxAmount}] = "0.001";
            texts[{l, Field::TimeMin}] = "100";
            texts[{l, Field::TimeMax}] = "150";
            texts[{l, Field::Slippage}] = buy ? "5.1" : "5";
            texts[{l, Field::ThreadNum}] = "1";
            texts[{l, Field::GasPrice}] = "自动";
            texts[{l, Field::GasLimit}] = "自动";
            texts[{l, Field::Times}] = "不限";
            texts[{l, Field::TotalAmount}] = "不限";
        }
        texts[{Loop::Sell, Field::PercentMin}] = "10";
        texts[{Loop::Sell, Field::PercentMax}] = "10";
    }
    std::string& at(Loop l, Field f) { return texts[{l, f}]; }

    std::string text(Loop l, Field f) const override {
        auto it = texts.find({l, f});
        return it == texts.end() ? std::string() : it->second;
    }
    int sellMode() const override { return mode; }
    void setStartCaption(Loop l, const std::string& c) override { captions[l] = c; }
    void releaseStart(Loop l) override {
        if (!down[l]) return;
        down[l] = false;
        controller->OnStartToggle(l, false);
    }
    void resetStart(Loop l) override { down[l] = false; }
    void showSellFields(int m) override { shownMode = m; }
    // The user presses the toggle, on the UI thread: a loop switching its toggle off waits for it.
    void press(Loop l) {
        app::UiThread::sync([&] {
            down[l] = !down[l];
            controller->OnStartToggle(l, down[l]);
        });
    }
};

// A V2 pool of the token against the base token at this price.
inline home::PoolState knownPool(const char* price, uint8_t baseDecimals = 18, uint8_t tokenDecimals = 18,
                                 const Address& token = hometest::kToken) {
    home::PoolState p;
    p.venue = home::makeVenue(31);
    p.PoolType = 31;
    p.router = hometest::kRouterV2;
    p.baseToken = home::TokenInfo{true, baseDecimals, BigInt(0), "BNB", hometest::kWeth};
    p.token = home::TokenInfo{true, tokenDecimals, BigInt(0), "TKN", token};
    p.key.router = hometest::kRouterV2;
    p.key.base = hometest::kWeth;
    p.key.token = token;
    p.currentPrice = eth::Decimal::parse(price).value();
    return p;
}

// The home page's wallets (the key of scalar n for wallet n), its pool and its trades.
struct FakeMarket : automation::AutoMarket {
    struct Trade {
        bool buy = false;
        std::vector<home::SwapAccountInfo> list;
        bool autoGasPrice = false;
        BigInt gasPrice;
        uint64_t gasLimit = 0;
        int64_t slippage = 0;
        // The wallets' numbers (1-based, as added) and amounts.
        std::vector<std::pair<int, BigInt>> entries;
    };
    mutable std::mutex mu;
    std::vector<Address> checked;
    std::unordered_map<Address, home::Account, home::AddressHash> accounts;
    std::map<Address, int> numbers;
    home::PoolState state;
    std::vector<Trade> trades;
    std::function<void(const Trade&)> onTrade;  // runs inside the trade

    // Adds checked wallets 1..n holding these balances.
    void addWallets(int n, const BigInt& base, const BigInt& tokens) {
        std::lock_guard lock(mu);
        for (int i = 1; i <= n; ++i) {
            home::Account a(hometest::keyOf(unsigned(numbers.size() + 1)));
            a.BaseTokenBalance = base;
            a.TokenBalance = tokens;
            numbers[a.Address] = int(numbers.size() + 1);
            checked.push_back(a.Address);
            accounts.emplace(a.Address, a);
        }
    }
    Address wallet(int n) const { return hometest::keyOf(unsigned(n)).address(); }
    void setBalances(int n, const BigInt& base, const BigInt& tokens) {
        std::lock_guard lock(mu);
        auto& a = accounts.at(wallet(n));
        a.BaseTokenBalance = base;
        a.TokenBalance = tokens;
    }
    void remove(int n) {
        std::lock_guard lock(mu);
        accounts.erase(wallet(n));
    }
    void setPool(home::PoolState p) {
        std::lock_guard lock(mu);
        state = std::move(p);
    }
    std::vector<Trade> done() const {
        std::lock_guard lock(mu);
        return trades;
    }

    std::vector<Address> checkedAddresses() const override {
        std::lock_guard lock(mu);
        return checked;
    }
    std::optional<home::Account> account(const Address& a) const override {
        EXPECT_FALSE(home::homeDataLock().heldByThisThread());
        std::lock_guard lock(mu);
        auto it = accounts.find(a);
        if (it == accounts.end()) return std::nullopt;
        return it->second;
    }
    home::PoolState pool() const override {
        EXPECT_FALSE(home::homeDataLock().heldByThisThread());
        std::lock_guard lock(mu);
        return state;
    }
    void CommonBuy(bool autoGasPrice, bool, bool bundle, const BigInt& gasPrice, uint64_t gasLimit,
                   const std::vector<home::SwapAccountInfo>& list, int64_t slippage) override {
        trade(true, autoGasPrice, bundle, gasPrice, gasLimit, list, slippage);
    }
    void CommonSell(bool autoGasPrice, bool, bool bundle, const BigInt& gasPrice, uint64_t gasLimit,
                    const std::vector<home::SwapAccountInfo>& list, int64_t slippage) override {
        trade(false, autoGasPrice, bundle, gasPrice, gasLimit, list, slippage);
    }

private:
    void trade(bool buy, bool autoGasPrice, bool bundle, const BigInt& gasPrice, uint64_t gasLimit,
               const std::vector<home::SwapAccountInfo>& list, int64_t slippage) {
        EXPECT_FALSE(bundle);
        EXPECT_FALSE(home::homeDataLock().heldByThisThread());
        Trade t{buy, list, autoGasPrice, gasPrice, gasLimit, slippage, {}};
        std::function<void(const Trade&)> hook;
        {
            std::lock_guard lock(mu);
            for (const auto& e : list) t.entries.push_back({numbers.at(e.Address), e.Amount});
            trades.push_back(t);
            hook = onTrade;
        }
        if (hook) hook(t);
    }
};

// Now starts at a fixed second; a pause advances it at once, until `holdAfter` pauses have passed:
// from then on a pause holds the loop until the loop is woken or the test lets one pause pass.
struct FakeTime {
    std::mutex mu;
    std::condition_variable changed;
    std::atomic<int64_t> now{1'700'000'000};
    std::vector<int64_t> pauses;
    size_t holdAfter = SIZE_MAX;
    size_t holds = 0;     // pauses that have held the loop
    size_t seen = 0;      // holds the test has waited for
    size_t releases = 0;  // held pauses the test lets pass

    automation::LoopTime time() {
        automation::LoopTime t;
        t.now = [this] { return now.load(); };
        t.sleep = [this](automation::LoopTime::Lock& lock, std::condition_variable_any&, int64_t seconds,
                         const std::function<bool()>& woken) {
            bool hold;
            {
                std::lock_guard g(mu);
                pauses.push_back(seconds);
                hold = pauses.size() > holdAfter && !woken();
                if (hold) ++holds;
                changed.notify_all();
            }
            while (hold && !woken()) {
                {
                    std::lock_guard g(mu);
                    if (releases > 0) {
                        --releases;
                        break;
                    }
                }
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            }
            if (!woken() && seconds > 0) now += seconds;
        };
        return t;
    }
    // Waits (up to 10 s of real time) until the loop is held in a pause the test has not waited for yet.
    bool waitHeld() {
        std::unique_lock l(mu);
        if (!changed.wait_for(l, std::chrono::seconds(10), [&] { return holds > seen; })) return false;
        seen = holds;
        return true;
    }
    // Lets the held pause pass as if its time had gone by.
    void release() {
        std::lock_guard l(mu);
        ++releases;
    }
    std::vector<int64_t> taken() {
        std::lock_guard l(mu);
        return pauses;
    }
    void clear() {
        std::lock_guard l(mu);
        pauses.clear();
    }
};

}  // namespace autotest
