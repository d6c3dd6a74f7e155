#pragma once
// A trading venue: a V2-style router, a V3-style factory or the launchpad's bonding curve. Each
// reads its pool into one PoolSnapshot and builds the helper-contract calls on it; the caller never
// asks which kind of pool it holds. makeVenue is the one place that turns a router's type code into
// a venue.
//
// Venues keep no state: everything a call needs comes in its arguments, so one venue object serves
// any number of threads (the refresh job, the gas probe, the worker pool's trades).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chain_table.hpp"
#include "chain/contract.hpp"
#include "chain/cps.hpp"
#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"
#include "eth/result.hpp"

namespace home {

// What 查询池子 fixes for the life of a query: the venue's router (V2 router, V3 factory or launchpad
// helper), the base token and the token, and whether the base token is the chain's native coin.
struct PoolKey {
    eth::Address router;
    eth::Address base;
    eth::Address token;
    bool baseIsNative = false;
    int baseDecimals = 18;
    int tokenDecimals = 18;
};

// One read of a pool.
struct PoolSnapshot {
    eth::BigInt baseReserve{0};              // the pool's base tokens (the curve: its funds)
    eth::BigInt tokenReserve{0};             // the pool's tokens (the curve: its offers)
    std::optional<eth::BigInt> tokenSupply;  // when the read carries the token's supply (V2)
    eth::Decimal price;                      // one whole token in whole base tokens
    std::string priceText;                   // the price as displayed
    // V3: the deepest pool found at 查询池子, its fee tier and the base token's side, and the price
    // and in-range liquidity that a trade's quote is computed from.
    eth::Address pool;
    eth::BigInt fee{0};
    bool baseIsToken1 = false;
    eth::BigInt sqrtPriceX96{0};
    eth::BigInt liquidity{0};
    // The curve: its token manager, the spender of sells.
    eth::Address manager;
};

// Why a pool is not there to trade on. A refusal is the venue's own log line; a read error is
// logged by the caller after "查询池子失败：".
struct PoolFailure {
    std::optional<std::string> refusal;
    eth::Error error;
};
template <typename T>
using PoolResult = tl::expected<T, PoolFailure>;

// The service fee settings a call carries.
struct FeeTerms {
    app::FeeSchedule fees;
    eth::Address receiver;
};

// One wallet's trade on a venue. Every call it becomes is bounded on chain by the quote at the
// snapshot it is built on, less the slippage: 0 is the quote or better.
struct TradeOrder {
    eth::BigInt amount{0};     // what is spent: base-currency units on a buy, token units on a sell
    int64_t slippageBps = 0;   // as the user set it (0 to 10000); each venue signs it as its call wants
    eth::BigInt stableFee{0};  // the fee of a buy that carries a fixed fee (Base or Bundle triple), truncated
};

// The least output a trade's call carries and the quote it comes from: what the pool gives at the
// snapshot for the part of the order that reaches it (before a fee from the output).
struct TradeBound {
    eth::BigInt quote{0};
    eth::BigInt least{0};
};

// The log labels of one venue's buys: an error, a bundle's hash line, and the line logged before a
// bundle goes to the relay (none when null).
struct BuyLabels {
    const char* error;
    const char* hash;
    const char* beforeRelay = nullptr;
};

class Venue {
public:
    virtual ~Venue() = default;

    virtual uint8_t type() const = 0;
    // The log line of 查询池子 on this venue.
    virtual const char* queryLabel() const = 0;

    // The read of 查询池子: finds the pool and checks that it can be traded on.
    [[nodiscard]] virtual PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t,
                                                        const PoolKey& key) const = 0;
    // A later read of the pool that open found; `last` is the previous snapshot of the same query.
    [[nodiscard]] virtual eth::Result<PoolSnapshot> refresh(const chain::Cps& cps, chain::CallTransport& t,
                                                            const PoolKey& key, const PoolSnapshot& last) const = 0;

    // The gas probe: a buy of `amount` (smallest units of the base token) with no output limit.
    [[nodiscard]] virtual eth::Result<chain::ContractTx> probe(const chain::Cps& cps, const PoolKey& key,
                                                               const PoolSnapshot& pool, const eth::BigInt& amount,
                                                               const FeeTerms& fee) const = 0;

    // Who pulls the tokens of a sell, and so the spender of the sell approval: the helper contract,
    // unless the venue pulls them itself.
    virtual eth::Address sellSpender(const chain::Cps& cps, const PoolSnapshot&) const { return cps.address(); }
    // Whether several wallets' sells go out as one batch sell of the helper contract (otherwise the
    // bundle box sends each wallet's own sell in one relay bundle). The contract
    // takes a wallet's tokens in it only for a caller of the same batch group, so the sell approval
    // also makes each wallet join the group of `batchGroup` (the main wallet).
    virtual bool batchSells() const { return true; }
    // Whether each sell carries its own approval of exactly the amount sold, sent by the wallet just
    // before the sell (sellApproval). Such a venue's spender holds no standing allowance: 卖出授权 has
    // nothing to give there, and a wallet's sell mark is always given.
    virtual bool approvesEachSell() const { return false; }
    // The approval a wallet sends right before its sell of `order` (nonce n, the sell n + 1, or the
    // two next to each other in a bundle); none where the sell spends a standing allowance.
    [[nodiscard]] virtual std::optional<eth::Result<chain::ContractTx>> sellApproval(const PoolKey&,
                                                                                     const PoolSnapshot&,
                                                                                     const TradeOrder&) const {
        return std::nullopt;
    }

    // One wallet's buy of the token with the base currency, and its sell of the token. The call
    // refuses a slippage outside 0..10000 basis points, so no negative minimum reaches the chain.
    [[nodiscard]] virtual eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key,
                                                             const PoolSnapshot& pool, const TradeOrder& order,
                                                             const FeeTerms& fee) const = 0;
    [[nodiscard]] virtual eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key,
                                                              const PoolSnapshot& pool, const TradeOrder& order,
                                                              const FeeTerms& fee) const = 0;
    virtual BuyLabels buyLabels() const { return {"交易失败：", "生成hash："}; }
    // The bound of a buy (`buying`) or a sell that buy and sell put in the call; none where the
    // venue bounds the pool's move instead of the output (the curve).
    [[nodiscard]] virtual eth::Result<std::optional<TradeBound>> bound(const PoolKey&, const PoolSnapshot&, bool buying,
                                                                       const TradeOrder&, const FeeTerms&) const {
        (void)buying;
        return std::optional<TradeBound>{};
    }

    // What a wallet can sell of `amount` token units (the curve trades in steps of 10^9 units).
    virtual eth::BigInt sellable(const eth::BigInt& amount) const { return amount; }
    // The one transaction, sent by the first wallet, that sells for every listed wallet; a refusal
    // is the log line of a pair this venue cannot batch-sell.
    [[nodiscard]] virtual PoolResult<chain::ContractTx> batchSell(const chain::Cps& cps, const PoolKey& key,
                                                                  const PoolSnapshot& pool,
                                                                  const std::string& baseSymbol,
                                                                  const std::vector<chain::CPSSwapAccount>& accounts,
                                                                  int64_t slippageBps, const FeeTerms& fee) const;

    // The wallets' native, base-token and token balances with their approval marks, for at most
    // one chunk of wallets. The sell mark is the allowance to the sell spender: all a wallet's own
    // sell needs. A batch sell also needs the batch group (inBatchGroup).
    [[nodiscard]] virtual eth::Result<std::vector<chain::CPSWalletAmount>> holdings(
        const chain::Cps& cps, chain::CallTransport& t, const std::vector<eth::Address>& wallets, const PoolKey& key,
        const PoolSnapshot& pool) const;
};

// Which wallets belong to the batch group of `batchGroup` (the main wallet), whose batch sells the
// helper contract lets take their tokens; none when that is the zero address (no main wallet).
[[nodiscard]] eth::Result<std::vector<bool>> inBatchGroup(const chain::Cps& cps, chain::CallTransport& t,
                                                          const std::vector<eth::Address>& wallets,
                                                          const eth::Address& batchGroup);

// A slippage the calls accept: 0 to 10000 basis points.
[[nodiscard]] eth::Result<int64_t> checkedSlippage(int64_t bps);
// The least output a trade quoted at `quote` accepts: the quote less the slippage, truncated.
[[nodiscard]] eth::Result<eth::BigInt> leastOut(const eth::BigInt& quote, int64_t slippageBps);
// The active fee a token input pays out of itself (the helper contract's rule).
eth::BigInt inputFee(const chain::CPSActiveFeeInfo& f, const eth::BigInt& amount);

// The venue of a router's type code; null for a type no venue serves.
std::shared_ptr<const Venue> makeVenue(uint8_t type);

// What every venue shares: the base triple as the helper contract's two fee forms.
chain::CPSStableFeeInfo stableFee(const eth::BigInt& fee, const FeeTerms& terms);
chain::CPSActiveFeeInfo activeFee(const FeeTerms& terms, bool isBuy = true);
// The base triple's fee on an amount, truncated.
eth::BigInt baseFee(const eth::BigInt& amount, const FeeTerms& terms);

}  // namespace home
