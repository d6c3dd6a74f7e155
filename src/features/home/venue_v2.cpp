// The V2-style router: reserves of the (base token, token) pair, read with the token's supply.
#include "features/home/formats.hpp"
#include "features/home/venue.hpp"

namespace home {

namespace {

// What the pair pays for `in`, in its own integer arithmetic (0.25 % fee).
eth::BigInt pairOut(const eth::BigInt& in, const eth::BigInt& reserveIn, const eth::BigInt& reserveOut) {
    // An empty side or a non-positive input quotes 0, so the division below never meets a zero
    // denominator.
    if (in <= 0 || reserveIn <= 0 || reserveOut <= 0) return 0;
    const eth::BigInt withFee = in * 9975;
    // The fee is taken by scaling the input by 9975 and the input reserve by 10000, and the only
    // division comes last, so the result is rounded down once. With 1000 in against reserves of
    // 100000 and 200000, withFee is 9975000 and the result is 1995000000000 / 1009975000 = 1975,
    // where the bare reserve ratio would give 2000.
    return withFee * reserveOut / (reserveIn * 10000 + withFee);
}

// Holds no state: every method works from the key and snapshot it is handed, so a trade's limit is
// only as fresh as that snapshot. Single trades take their limit from bound(), the batch sell
// works out its own over the summed amounts.
class V2Venue final : public Venue {
public:
    uint8_t type() const override { return app::kRouterV2; }
    const char* queryLabel() const override { return "查询v2池子"; }

    PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key) const override {
        // Opening is a first refresh; refresh() ignores the previous snapshot, so an empty one
        // will do here.
        auto r = refresh(cps, t, key, PoolSnapshot{});
        if (!r) return tl::unexpected(PoolFailure{std::nullopt, r.error()});
        return *r;
    }

    eth::Result<PoolSnapshot> refresh(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key,
                                      const PoolSnapshot&) const override {
        auto r = cps.QueryPool(t, key.router, key.base, key.token);
        if (!r) return tl::unexpected(r.error());
        PoolSnapshot s;
        s.baseReserve = r->BaseTokenAmount;
        s.tokenReserve = r->TokenAmount;
        s.tokenSupply = r->TokenSupply;
        s.price = v2Price(s.baseReserve, s.tokenReserve, key.tokenDecimals, key.baseDecimals);
        s.priceText = s.price.str();
        return s;
    }

    eth::Result<chain::ContractTx> probe(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot&,
                                         const eth::BigInt& amount, const FeeTerms& fee) const override {
        // The probe asks for a least output of 0, so it needs no reserves. With a native base the
        // fee is added to the value sent; with a token base no value is passed.
        if (key.baseIsNative) {
            eth::BigInt f = baseFee(amount, fee);
            return cps.SwapEthForToken(amount + f, key.router, key.base, key.token, 0, stableFee(f, fee));
        }
        return cps.SwapTokenForToken(key.router, key.base, key.token, amount, 0, activeFee(fee));
    }

    // Each trade carries its least output: the pair's output at the snapshot's reserves for what
    // reaches it (a token buy pays its fee out of the amount first), less the slippage.
    eth::Result<std::optional<TradeBound>> bound(const PoolKey& key, const PoolSnapshot& pool, bool buying,
                                                 const TradeOrder& order, const FeeTerms& fee) const override {
        eth::BigInt swapped = order.amount;
        // Only a buy with a token base is reduced: an input fee of 10 on an amount of 1000 leaves
        // 990 to quote. A native buy pays its fee on top, and a sell is quoted on its full amount.
        if (buying && !key.baseIsNative) swapped -= inputFee(activeFee(fee), order.amount);
        // The reserves change places with the direction, since pairOut expects the side being paid
        // in first.
        const eth::BigInt quote = buying ? pairOut(swapped, pool.baseReserve, pool.tokenReserve)
                                         : pairOut(swapped, pool.tokenReserve, pool.baseReserve);
        auto least = leastOut(quote, order.slippageBps);
        if (!least) return tl::unexpected(least.error());
        // On success the optional is always filled; buy() and sell() rely on this and read it
        // without a check.
        return std::optional<TradeBound>{TradeBound{quote, *least}};
    }

    eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                       const TradeOrder& order, const FeeTerms& fee) const override {
        auto b = bound(key, pool, true, order, fee);
        if (!b) return tl::unexpected(b.error());
        // A reference into b, which has to stay alive until the call is built.
        const eth::BigInt& min = (*b)->least;
        if (key.baseIsNative)
            return cps.SwapEthForToken(order.amount + order.stableFee, key.router, key.base, key.token, min,
                                       stableFee(order.stableFee, fee));
        return cps.SwapTokenForToken(key.router, key.base, key.token, order.amount, min, activeFee(fee));
    }

    eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                        const TradeOrder& order, const FeeTerms& fee) const override {
        auto b = bound(key, pool, false, order, fee);
        if (!b) return tl::unexpected(b.error());
        const eth::BigInt& min = (*b)->least;
        // The token comes before the base here, the reverse of buy(), because the path runs from
        // what is paid in to what is received.
        if (key.baseIsNative)
            return cps.SwapTokenForEth(key.router, key.token, key.base, order.amount, min, activeFee(fee, false));
        return cps.SwapTokenForToken(key.router, key.token, key.base, order.amount, min, activeFee(fee, false));
    }

    BuyLabels buyLabels() const override { return {"发起交易失败：", "生成hash：", "开始发起交易"}; }

    PoolResult<chain::ContractTx> batchSell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                            const std::string& baseSymbol,
                                            const std::vector<chain::CPSSwapAccount>& accounts, int64_t slippageBps,
                                            const FeeTerms& fee) const override {
        // Only a batch paid out in the native coin is supported; other bases are refused before
        // anything is computed.
        if (!key.baseIsNative) return tl::unexpected(PoolFailure{"不支持捆绑卖出为" + baseSymbol, {}});
        auto bps = checkedSlippage(slippageBps);
        if (!bps) return tl::unexpected(PoolFailure{std::nullopt, bps.error()});
        // the least output of the whole batch at the reserves shown, in the pair's own integer arithmetic
        eth::BigInt total = 0;
        // The batch is quoted as one swap because its sells move the same reserves. With 100000
        // tokens against 200000 base, two sells of 1000 quoted apart give 1975 each, 3950
        // together, but 2000 quoted at once gives 3911; a minimum built on the separate quotes
        // would be too high.
        for (const auto& a : accounts) total += a.Amount;
        auto min = leastOut(pairOut(total, pool.tokenReserve, pool.baseReserve), *bps);
        if (!min) return tl::unexpected(PoolFailure{std::nullopt, min.error()});
        auto tx = cps.SwapTokenForEthsMin(key.router, accounts, key.token, key.base, *min, activeFee(fee, false));
        if (!tx) return tl::unexpected(PoolFailure{std::nullopt, tx.error()});
        return *tx;
    }
};

}  // namespace

std::shared_ptr<const Venue> makeV2Venue() {
    // Built on the first call and shared by all callers, which works because the venue is const
    // and stateless.
    static const auto venue = std::make_shared<const V2Venue>();
    return venue;
}

}  // namespace home
