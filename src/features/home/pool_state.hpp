#pragma once
// The token and pool fields of the home controller, and the list's pool-dependent texts made from
// them. The controller publishes one PoolState as an unchangeable record: every change makes a new
// record and puts it in place in one write under the home data lock, so a reader (a trade, the gas
// probe, the list) holds the venue, key, snapshot, tokens and gas limit of one and the same query.
#include <cstdint>
#include <memory>
#include <string>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"
#include "features/home/venue.hpp"

namespace home {

// The traded token or the base token.
struct TokenInfo {
    bool TokenInited = false;
    uint8_t Decimals = 0;
    eth::BigInt Supply{0};
    std::string Symbol;
    eth::Address Address;
};

struct PoolState {
    uint64_t generation = 0;  // the 查询池子 this record belongs to
    TokenInfo token;
    TokenInfo baseToken;
    eth::Address router;   // V2 router, V3 factory or launchpad helper
    uint8_t PoolType = 0;  // the router's type code as chosen at 查询池子
    // Null until this query's pool has been found: nothing trades on a record without one.
    std::shared_ptr<const Venue> venue;
    PoolKey key;
    PoolSnapshot snapshot;      // the last read shown
    eth::Decimal currentPrice;  // one whole token in whole base tokens; 0 until the first display
    // The cached gas-limit estimate of a buy (a sell) on this pool; 0: none.
    uint64_t buyGasLimit = 0;
    uint64_t sellGasLimit = 0;
};

// The amount's share of the token's supply (see tokenPercent).
std::string tokenPercentText(const PoolState& p, const eth::BigInt& amount, int places);
// What selling the amount into the pool as last read yields, in whole base tokens, 6 decimals.
std::string tokenWorthText(const PoolState& p, const eth::BigInt& amount);
eth::Decimal tokenWorthOf(const PoolState& p, const eth::BigInt& amount);

}  // namespace home
