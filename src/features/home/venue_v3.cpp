// The V3-style factory: the deepest pool of the pair, found once, then read by its address.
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

class V3Venue final : public Venue {
public:
    uint8_t type() const override { return app::kRouterV3; }
    const char* queryLabel() const override { return "查询v3池子"; }

    PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key) const override {
        auto r = cps.QueryMaxPool(t, key.router, key.base, key.token);
        if (!r) return tl::unexpected(PoolFailure{std::nullopt, r.error()});
        return snapshotOf(*r, key, r->Token1 == key.base);
    }

    eth::Result<PoolSnapshot> refresh(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key,
                                      const PoolSnapshot& last) const override {
        auto r = cps.GetPoolInfo(t, last.pool);
        if (!r) return tl::unexpected(r.error());
        PoolSnapshot s = snapshotOf(*r, key, last.baseIsToken1);
        s.pool = last.pool;
        s.fee = last.fee;
        return s;
    }

    eth::Result<chain::ContractTx> probe(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                         const eth::BigInt& amount, const FeeTerms& fee) const override {
        eth::BigInt value = amount + baseFee(amount, fee);
        return cps.BuyV3(value, key.router, v3Path(key.base, pool.fee, key.token), amount,
                         pool.baseIsToken1 ? 10000 : -10000, activeFee(fee));
    }

    // The pool's price limit moves up when token1 is bought (the base is token0 on a sell), down
    // otherwise: the slippage's sign follows the direction.
    eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                       const TradeOrder& order, const FeeTerms& fee) const override {
        auto bps = checkedSlippage(order.slippageBps);
        if (!bps) return tl::unexpected(bps.error());
        // A native buy sends the amount and its fee at the base rate, without the bounds.
        eth::BigInt value = 0;
        if (key.baseIsNative) {
            auto v = eth::Decimal::fromInt(order.amount * eth::BigInt(static_cast<long>(10000 + fee.fees.BaseFee)))
                         .div(eth::Decimal::fromInt(eth::BigInt(10000)));
            if (!v) return tl::unexpected(v.error());
            value = v->truncate();
        }
        return cps.BuyV3(value, key.router, v3Path(key.base, pool.fee, key.token), order.amount,
                         static_cast<int32_t>(pool.baseIsToken1 ? *bps : -*bps), activeFee(fee));
    }

    eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                        const TradeOrder& order, const FeeTerms& fee) const override {
        auto bps = checkedSlippage(order.slippageBps);
        if (!bps) return tl::unexpected(bps.error());
        return cps.SellV3(0, key.router, v3Path(key.token, pool.fee, key.base), order.amount, sellSlippage(pool, *bps),
                          activeFee(fee, false));
    }

    PoolResult<chain::ContractTx> batchSell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                            const std::string&, const std::vector<chain::CPSSwapAccount>& accounts,
                                            int64_t slippageBps, const FeeTerms&) const override {
        auto bps = checkedSlippage(slippageBps);
        if (!bps) return tl::unexpected(PoolFailure{std::nullopt, bps.error()});
        auto tx = cps.SellBatchV3(key.router, v3Path(key.token, pool.fee, key.base), accounts, sellSlippage(pool, *bps));
        if (!tx) return tl::unexpected(PoolFailure{std::nullopt, tx.error()});
        return *tx;
    }

private:
    static int32_t sellSlippage(const PoolSnapshot& pool, int64_t bps) {
        return static_cast<int32_t>(pool.baseIsToken1 ? -bps : bps);
    }
};

}  // namespace

std::shared_ptr<const Venue> makeV3Venue() {
    static const auto venue = std::make_shared<const V3Venue>();
    return venue;
}

}  // namespace home
