// The V3-style factory: the deepest pool of the pair, found once, then read by its address.
#include "chain/v3_quote.hpp"
#include "features/home/formats.hpp"
#include "features/home/venue.hpp"

namespace home {

namespace {

// The 43-byte path of a one-pool V3 swap: token in, the fee tier in 3 bytes, token out.
eth::Bytes v3Path(const eth::Address& in, const eth::BigInt& fee, const eth::Address& out) {
    eth::Bytes path(in.bytes.begin(), in.bytes.end());
    eth::Bytes tier = eth::toFixedBE(fee, 3).value_or(eth::Bytes(3, 0));
    path.insert(path.end(), tier.begin(), tier.end());
    path.insert(path.end(), out.bytes.begin(), out.bytes.end());
    return path;
}

// A pool record as a snapshot; `baseIsToken1` as found at 查询池子.
PoolSnapshot snapshotOf(const chain::CPSPoolInfo& info, const PoolKey& key, bool baseIsToken1) {
    PoolSnapshot s;
    bool baseIsToken0 = info.Token0 == key.base;
    s.baseReserve = baseIsToken0 ? info.Amount0 : info.Amount1;
    s.tokenReserve = baseIsToken0 ? info.Amount1 : info.Amount0;
    s.pool = info.Pool;
    s.fee = info.Fee;
    s.baseIsToken1 = baseIsToken1;
    s.priceText = computeV3Price(baseIsToken1, info.Price, 18, info.Decimals0, info.Decimals1);
    s.price = eth::Decimal::parse(s.priceText).value_or(eth::Decimal());
    return s;
}

// The pool record as a snapshot, with the pool's in-range liquidity read right after it: a trade's
// quote is computed from the price shown and that liquidity.
eth::Result<PoolSnapshot> withLiquidity(const chain::Cps& cps, chain::CallTransport& t, const chain::CPSPoolInfo& info,
                                        const PoolKey& key, bool baseIsToken1) {
    auto state = cps.call(t, "getPoolState", {info.Pool});
    if (!state) return tl::unexpected(state.error());
    if (state->size() < 3 || !(*state)[2].integer()) return eth::fail("getPoolState: unexpected results");
    PoolSnapshot s = snapshotOf(info, key, baseIsToken1);
    s.sqrtPriceX96 = info.Price;
    s.liquidity = *(*state)[2].integer();
    return s;
}

// What the pool delivers for `amount` of `in` at the snapshot.
eth::Result<eth::BigInt> v3Quote(const PoolSnapshot& pool, const eth::Address& in, const eth::Address& out,
                                 const eth::BigInt& amount) {
    if (pool.sqrtPriceX96 <= 0 || pool.liquidity <= 0) return eth::fail("池子流动性未知");
    if (!pool.fee.fits_uint_p()) return eth::fail("池子费率无效");
    return chain::V3AmountOut(pool.sqrtPriceX96, pool.liquidity, static_cast<uint32_t>(pool.fee.get_ui()), amount,
                              in < out);
}

class V3Venue final : public Venue {
public:
    uint8_t type() const override { return app::kRouterV3; }
    const char* queryLabel() const override { return "查询v3池子"; }

    PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key) const override {
        auto r = cps.QueryMaxPool(t, key.router, key.base, key.token);
        if (!r) return tl::unexpected(PoolFailure{std::nullopt, r.error()});
        auto s = withLiquidity(cps, t, *r, key, r->Token1 == key.base);
        if (!s) return tl::unexpected(PoolFailure{std::nullopt, s.error()});
        return *s;
    }

    eth::Result<PoolSnapshot> refresh(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key,
                                      const PoolSnapshot& last) const override {
        auto r = cps.GetPoolInfo(t, last.pool);
        if (!r) return tl::unexpected(r.error());
        auto s = withLiquidity(cps, t, *r, key, last.baseIsToken1);
        if (!s) return tl::unexpected(s.error());
        s->pool = last.pool;
        s->fee = last.fee;
        return s;
    }

    eth::Result<chain::ContractTx> probe(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                         const eth::BigInt& amount, const FeeTerms& fee) const override {
        eth::BigInt value = amount + baseFee(amount, fee);
        return cps.BuyV3Min(value, key.router, v3Path(key.base, pool.fee, key.token), amount, 0, activeFee(fee));
    }

    // Each trade carries its least output: the quote at the snapshot for what reaches the pool
    // (a token buy pays its fee out of the amount first; a native buy's fee comes on top), less the
    // slippage.
    eth::Result<std::optional<TradeBound>> bound(const PoolKey& key, const PoolSnapshot& pool, bool buying,
                                                 const TradeOrder& order, const FeeTerms& fee) const override {
        eth::BigInt swapped = order.amount;
        if (buying && !key.baseIsNative) swapped -= inputFee(activeFee(fee), order.amount);
        auto quote = buying ? v3Quote(pool, key.base, key.token, swapped) : v3Quote(pool, key.token, key.base, swapped);
        if (!quote) return tl::unexpected(quote.error());
        auto least = leastOut(*quote, order.slippageBps);
        if (!least) return tl::unexpected(least.error());
        return std::optional<TradeBound>{TradeBound{*quote, *least}};
    }

    eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                       const TradeOrder& order, const FeeTerms& fee) const override {
        auto b = bound(key, pool, true, order, fee);
        if (!b) return tl::unexpected(b.error());
        // A native buy sends the amount and its fee at the base rate, without the bounds.
        eth::BigInt value = 0;
        if (key.baseIsNative) {
            auto v = eth::Decimal::fromInt(order.amount * eth::BigInt(static_cast<long>(10000 + fee.fees.BaseFee)))
                         .div(eth::Decimal::fromInt(eth::BigInt(10000)));
            if (!v) return tl::unexpected(v.error());
            value = v->truncate();
        }
        return cps.BuyV3Min(value, key.router, v3Path(key.base, pool.fee, key.token), order.amount, (*b)->least,
                            activeFee(fee));
    }

    eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                        const TradeOrder& order, const FeeTerms& fee) const override {
        auto b = bound(key, pool, false, order, fee);
        if (!b) return tl::unexpected(b.error());
        return cps.SellV3Min(0, key.router, v3Path(key.token, pool.fee, key.base), order.amount, (*b)->least,
                             activeFee(fee, false));
    }

    PoolResult<chain::ContractTx> batchSell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                            const std::string&, const std::vector<chain::CPSSwapAccount>& accounts,
                                            int64_t slippageBps, const FeeTerms&) const override {
        auto bps = checkedSlippage(slippageBps);
        if (!bps) return tl::unexpected(PoolFailure{std::nullopt, bps.error()});
        eth::BigInt total = 0;
        for (const auto& a : accounts) total += a.Amount;
        auto quote = v3Quote(pool, key.token, key.base, total);
        auto min = quote ? leastOut(*quote, *bps) : eth::Result<eth::BigInt>(tl::unexpected(quote.error()));
        if (!min) return tl::unexpected(PoolFailure{std::nullopt, min.error()});
        auto tx = cps.SellBatchV3Min(key.router, v3Path(key.token, pool.fee, key.base), accounts, *min);
        if (!tx) return tl::unexpected(PoolFailure{std::nullopt, tx.error()});
        return *tx;
    }
};

}  // namespace

std::shared_ptr<const Venue> makeV3Venue() {
    static const auto venue = std::make_shared<const V3Venue>();
    return venue;
}

}  // namespace home
