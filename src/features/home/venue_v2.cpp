// The V2-style router: reserves of the (base token, token) pair, read with the token's supply.
#include "features/home/formats.hpp"
#include "features/home/venue.hpp"

namespace home {

namespace {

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
};

}  // namespace

std::shared_ptr<const Venue> makeV2Venue() {
    static const auto venue = std::make_shared<const V2Venue>();
    return venue;
}

}  // namespace home
