/*
 * Maps a router's type code to its venue and holds what the venues share: default methods a venue
 * may override, and free functions for fees, slippage bounds and batch-group membership. Nothing
 * here keeps state between calls. Failures come back as error values that the caller must check
 * before using a result.
 */
#include "features/home/venue.hpp"

#include "features/home/formats.hpp"

namespace home {

// Declared here and not in the header, so code that includes only venue.hpp gets its venues
// through makeVenue.
std::shared_ptr<const Venue> makeV2Venue();
std::shared_ptr<const Venue> makeV3Venue();
std::shared_ptr<const Venue> makeCurveVenue();

std::shared_ptr<const Venue> makeVenue(uint8_t type) {
    switch (type) {
        case app::kRouterV2: return makeV2Venue();
        case app::kRouterV3: return makeV3Venue();
        case app::kRouterFourMeme: return makeCurveVenue();
        default: return nullptr;
    }
}

eth::Result<std::vector<chain::CPSWalletAmount>> Venue::holdings(const chain::Cps& cps, chain::CallTransport& t,
                                                                 const std::vector<eth::Address>& wallets,
                                                                 const PoolKey& key, const PoolSnapshot&) const {
    return cps.QueryETHAndToken(t, wallets, key.base, key.token, key.baseIsNative);
}

eth::Result<std::vector<bool>> inBatchGroup(const chain::Cps& cps, chain::CallTransport& t,
                                            const std::vector<eth::Address>& wallets, const eth::Address& batchGroup) {
    std::vector<bool> out(wallets.size(), false);
    // No main wallet, no group.
    if (batchGroup.isZero() || wallets.empty()) return out;
    auto groups = cps.QueryBatchGroups(t, wallets);
    if (!groups) return tl::unexpected(groups.error());
    // Answers are matched to wallets by position, so a shorter list would be read past its end in
    // the loop below.
    if (groups->size() != wallets.size())
        return eth::fail("queryBatchGroups: " + std::to_string(groups->size()) + " answers for " +
                         std::to_string(wallets.size()) + " wallets");
    for (size_t i = 0; i < wallets.size(); ++i) out[i] = (*groups)[i] == batchGroup;
    return out;
}

chain::CPSStableFeeInfo stableFee(const eth::BigInt& fee, const FeeTerms& terms) {
    return chain::CPSStableFeeInfo{fee, terms.receiver};
}

chain::CPSActiveFeeInfo activeFee(const FeeTerms& terms, bool isBuy) {
    return chain::CPSActiveFeeInfo{terms.fees.BaseFee, eth::BigInt(static_cast<long>(terms.fees.BaseMin)),
                                   eth::BigInt(static_cast<long>(terms.fees.BaseMax)), terms.receiver, isBuy};
}

eth::Result<int64_t> checkedSlippage(int64_t bps) {
    if (bps < 0 || bps > 10000) return eth::fail("滑点超出范围");
    return bps;
}

eth::Result<eth::BigInt> leastOut(const eth::BigInt& quote, int64_t slippageBps) {
    auto bps = checkedSlippage(slippageBps);
    if (!bps) return tl::unexpected(bps.error());
    // Multiplying first keeps the precision: a quote of 1999 at 50 bps gives 19890050 / 10000 =
    // 1989. At 10000 bps the minimum is 0.
    return quote * (10000 - *bps) / 10000;
}

eth::BigInt inputFee(const chain::CPSActiveFeeInfo& f, const eth::BigInt& amount) {
    // A negative rate means no fee at all, not even MinFee; a zero rate still goes through the
    // limits below.
    if (f.Bps < 0) return 0;
    eth::BigInt q = amount * f.Bps / 10000;
    if (q > f.MaxFee) return f.MaxFee;
    if (q < f.MinFee) return f.MinFee;
    return q;
}

PoolResult<chain::ContractTx> Venue::batchSell(const chain::Cps&, const PoolKey&, const PoolSnapshot&,
                                               const std::string&, const std::vector<chain::CPSSwapAccount>&, int64_t,
                                               const FeeTerms&) const {
    // Reached when a venue leaves batchSells true without overriding this. With no refusal set,
    // CommonSell passes the error on as the failed call of the first grouped wallet.
    return tl::unexpected(PoolFailure{std::nullopt, eth::Error{"this venue sells a bundle through the relay"}});
}

eth::BigInt baseFee(const eth::BigInt& amount, const FeeTerms& terms) {
    return common::serviceFee(amount, terms.fees.BaseFee, terms.fees.BaseMin, terms.fees.BaseMax).truncate();
}

}  // namespace home
