// The launchpad's bonding curve, read through its helper; sells are spent by the token manager.
#include "chain/erc.hpp"
#include "features/home/formats.hpp"
#include "features/home/venue.hpp"

namespace home {

namespace {

// The curve's slippage argument bounds how far the curve moved since the snapshot (its offers for a
// buy, its funds for a sell). On a constant-product curve a move of d costs a trade at most
// 1 − (1 − d)² of its output, so the trade keeps its quote less `bps` with the move
// d = 1 − sqrt(1 − bps): 0 is no move against the trade, 10000 no limit.
eth::Result<eth::BigInt> curveMove(int64_t slippageBps) {
    auto bps = checkedSlippage(slippageBps);
    if (!bps) return tl::unexpected(bps.error());
    const eth::BigInt n = eth::BigInt(10000 - *bps) * 10000;
    eth::BigInt root = sqrt(n);
    if (root * root < n) root += 1;  // rounded up, so the move allowed is never more than the bound
    return eth::BigInt(10000 - root);
}

class CurveVenue final : public Venue {
public:
    uint8_t type() const override { return app::kRouterFourMeme; }
    const char* queryLabel() const override { return "查询FourMeme池子"; }

    PoolResult<PoolSnapshot> open(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key) const override {
        auto r = cps.GetFourMemePool(t, key.router, key.token);
        if (!r) return tl::unexpected(PoolFailure{std::nullopt, r.error()});
        // The curve must be quoted in the base token; the native coin's quote is the zero address.
        eth::Address expected = key.baseIsNative ? eth::Address{} : key.base;
        if (r->Quote != expected) return tl::unexpected(PoolFailure{"未找到指定代币的池子", {}});
        if (r->LiquidityAdded) return tl::unexpected(PoolFailure{"当前Token已发射到Pancake", {}});
        return snapshotOf(*r, key);
    }

    eth::Result<PoolSnapshot> refresh(const chain::Cps& cps, chain::CallTransport& t, const PoolKey& key,
                                      const PoolSnapshot&) const override {
        auto r = cps.GetFourMemePool(t, key.router, key.token);
        if (!r) return tl::unexpected(r.error());
        return snapshotOf(*r, key);
    }

    eth::Result<chain::ContractTx> probe(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                         const eth::BigInt& amount, const FeeTerms& fee) const override {
        eth::BigInt f = baseFee(amount, fee);
        eth::BigInt value = key.baseIsNative ? eth::BigInt(amount + f) : amount;
        return cps.FourMemeBuy(value, key.router, key.baseIsNative ? eth::Address{} : key.base, key.token, amount,
                               pool.tokenReserve, 10000, stableFee(f, fee));
    }

    // The token manager pulls a curve sell itself; the curve's batch goes out as a bundle of the
    // wallets' own sells, so no batch group is needed.
    eth::Address sellSpender(const chain::Cps&, const PoolSnapshot& pool) const override { return pool.manager; }
    bool batchSells() const override { return false; }

    // The manager sells a wallet's tokens for any contract running in that wallet's transaction, so
    // it never holds more than the sale at hand: the wallet approves exactly the amount it sells
    // just before the sale, and the sale spends it all.
    bool approvesEachSell() const override { return true; }
    std::optional<eth::Result<chain::ContractTx>> sellApproval(const PoolKey& key, const PoolSnapshot& pool,
                                                               const TradeOrder& order) const override {
        auto erc = chain::NewERC(key.token);
        if (!erc) return eth::Result<chain::ContractTx>(tl::unexpected(erc.error()));
        return erc->Approve(pool.manager, order.amount);
    }

    eth::Result<chain::ContractTx> buy(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                       const TradeOrder& order, const FeeTerms& fee) const override {
        auto move = curveMove(order.slippageBps);
        if (!move) return tl::unexpected(move.error());
        eth::BigInt value = key.baseIsNative ? eth::BigInt(order.amount + order.stableFee) : eth::BigInt(0);
        return cps.FourMemeBuy(value, key.router, key.baseIsNative ? eth::Address{} : key.base, key.token, order.amount,
                               pool.tokenReserve, *move, stableFee(order.stableFee, fee));
    }

    eth::Result<chain::ContractTx> sell(const chain::Cps& cps, const PoolKey& key, const PoolSnapshot& pool,
                                        const TradeOrder& order, const FeeTerms& fee) const override {
        auto move = curveMove(order.slippageBps);
        if (!move) return tl::unexpected(move.error());
        return cps.FourMemeSell(key.router, key.token, order.amount, pool.baseReserve, *move, activeFee(fee, false));
    }

    BuyLabels buyLabels() const override { return {"交易失败：", "生成hash:"}; }

    // The launchpad trades whole steps of 10^9 units.
    eth::BigInt sellable(const eth::BigInt& amount) const override {
        static const eth::BigInt step(1000000000L);
        return amount / step * step;
    }

    eth::Result<std::vector<chain::CPSWalletAmount>> holdings(const chain::Cps& cps, chain::CallTransport& t,
                                                              const std::vector<eth::Address>& wallets,
                                                              const PoolKey& key,
                                                              const PoolSnapshot& pool) const override {
        // Every sell brings its own approval: a wallet's sell mark is always given.
        auto r = cps.QueryETHAndToken0(t, wallets, key.base, key.token, pool.manager, key.baseIsNative);
        if (r)
            for (chain::CPSWalletAmount& w : *r) w.ApproveSell = true;
        return r;
    }

private:
    static PoolSnapshot snapshotOf(const chain::FourMemePoolInfo& r, const PoolKey& key) {
        PoolSnapshot s;
        s.baseReserve = r.Funds;
        s.tokenReserve = r.Offers;
        s.manager = r.TokenManager;
        s.price = fourMemePrice(r.LastPrice, key.baseDecimals);
        s.priceText = s.price.str();
        return s;
    }
};

}  // namespace

std::shared_ptr<const Venue> makeCurveVenue() {
    static const auto venue = std::make_shared<const CurveVenue>();
    return venue;
}

}  // namespace home
