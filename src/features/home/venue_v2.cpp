// The V2-style router: reserves of the (base token, token) pair, read with the token's supply.
#include "chain/pancake.hpp"
#include "features/home/formats.hpp"
#include "features/home/venue.hpp"

namespace home {

namespace {

// The least output a swap of `in` may bring: the pool's output less the slippage, truncated.
eth::Result<eth::BigInt> minimumOut(const eth::BigInt& in, const eth::BigInt& reserveIn, const eth::BigInt& reserveOut,
                                    int64_t slippageBps) {
    auto bps = checkedSlippage(slippageBps);
    if (!bps) return tl::unexpected(bps.error());
    eth::Decimal out = chain::GetAmountOut(in, reserveIn, reserveOut);
    auto min = (out * eth::Decimal::fromInt(eth::BigInt(static_cast<long>(10000 - *bps))))
                   .div(eth::Decimal::fromInt(eth::BigInt(10000)));
    if (!min) return tl::unexpected(min.error());
    return min->truncate();
}

class V2Venue final : public Venue {
public:
    uint8_t type() const override { return app::kRouterV2; }
    const char* queryLabel() const override { return "查询v2池子"; }

    PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key) const override {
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
        if (key.baseIsNative) {
            eth::BigInt f = baseFee(amount, fee);
            return cps.SwapEthForToken(amount + f, key.router, key.base, key.token, 0, stableFee(f, fee));
        }
        return cps.SwapTokenForToken(key.router, key.base, key.token, amount, 0, activeFee(fee));
    }

    eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                       const TradeOrder& order, const FeeTerms& fee) const override {
        auto min = minimumOut(order.amount, pool.baseReserve, pool.tokenReserve, order.slippageBps);
        if (!min) return tl::unexpected(min.error());
        if (key.baseIsNative)
            return cps.SwapEthForToken(order.amount + order.stableFee, key.router, key.base, key.token, *min,
                                       stableFee(order.stableFee, fee));
        return cps.SwapTokenForToken(key.router, key.base, key.token, order.amount, *min, activeFee(fee));
    }

    eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                        const TradeOrder& order, const FeeTerms& fee) const override {
        auto min = minimumOut(order.amount, pool.tokenReserve, pool.baseReserve, order.slippageBps);
        if (!min) return tl::unexpected(min.error());
        if (key.baseIsNative)
            return cps.SwapTokenForEth(key.router, key.token, key.base, order.amount, *min, activeFee(fee, false));
        return cps.SwapTokenForToken(key.router, key.token, key.base, order.amount, *min, activeFee(fee, false));
    }

    BuyLabels buyLabels() const override { return {"发起交易失败：", "生成hash：", "开始发起交易"}; }

    PoolResult<chain::ContractTx> batchSell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                            const std::string& baseSymbol,
                                            const std::vector<chain::CPSSwapAccount>& accounts, int64_t slippageBps,
                                            const FeeTerms& fee) const override {
        if (!key.baseIsNative) return tl::unexpected(PoolFailure{"不支持捆绑卖出为" + baseSymbol, {}});
        auto bps = checkedSlippage(slippageBps);  // also what the 16-bit field holds
        if (!bps) return tl::unexpected(PoolFailure{std::nullopt, bps.error()});
        auto tx = cps.SwapTokenForEths(0, key.router, accounts, key.token, key.base, pool.baseReserve,
                                       static_cast<uint16_t>(*bps), activeFee(fee, false));
        if (!tx) return tl::unexpected(PoolFailure{std::nullopt, tx.error()});
        return *tx;
    }
};

}  // namespace

std::shared_ptr<const Venue> makeV2Venue() {
    static const auto venue = std::make_shared<const V2Venue>();
    return venue;
}

}  // namespace home
