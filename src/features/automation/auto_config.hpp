#pragma once
// One automatic loop's parameters and running state, as fixed when the loop is started.
#include <cstdint>
#include <vector>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"
#include "eth/keys.hpp"

namespace automation {

// The two loops of the page: 拉盘 buys while the price is below its target, 出货 sells while the
// price is at or above its target.
enum class Loop { Buy, Sell };

// Sell modes, the positions in AutoControl_SellMode.
enum SellMode : int32_t { kByQuantity = 0, kByPercent = 1 };

// A wallet of a loop: its key, and the key's address for the account look-ups.
struct LoopWallet {
    eth::PrivateKey Key;
    eth::Address Address;
};

// The pool a loop was started on: it trades only while the home page shows this pool.
struct LoopPool {
    eth::Address router;
    eth::Address base;
    eth::Address token;
    bool known() const { return token != eth::Address{}; }
    bool operator==(const LoopPool&) const = default;
};

struct AutoConfig {
    std::vector<LoopWallet> Accounts;  // the checked home rows at start, top to bottom
    eth::Decimal TargetPrice;          // one token in base tokens
    int32_t Mode = kByQuantity;        // sell loop only
    eth::Decimal MinBalance;           // per-trade amounts, in steps of 10^-BalanceDecimal whole units
    eth::Decimal MaxBalance;
    uint8_t BalanceDecimal = 0;
    eth::Decimal MinPercent;  // sell by percent: share of a wallet's token balance
    eth::Decimal MaxPercent;
    int64_t MinSpace = 0;  // pause between cycles, seconds
    int64_t MaxSpace = 0;
    int64_t Slippage = 0;  // basis points
    bool AutoGasPrice = false;
    eth::BigInt GasPrice{0};  // wei
    bool AutoGasLimit = false;
    uint64_t GasLimit = 0;  // handed to the trade, which takes its limit from its own estimate
    int64_t StartTime = 0;  // Unix seconds
    bool TimeLimit = false;
    int64_t TimeDuration = 0;  // seconds
    bool TotalAmountLimit = false;
    eth::BigInt MaxTotalAmount{0};  // smallest units of the traded currency
    int64_t ThreadNum = 1;          // wallets per cycle at most
    eth::BigInt TotalAmount{0};     // put into trades so far; kept across starts
    int64_t CurrentIndex = 0;       // rotating position in Accounts
    int64_t HashTimeout = 0;        // seconds added to NextTime: 30 buying, 0 selling
    int64_t NextTime = 0;           // Unix seconds when the following cycle is due
    LoopPool pool;                  // the home page's pool at start
};

}  // namespace automation
