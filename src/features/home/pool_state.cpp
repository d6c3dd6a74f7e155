/*
 * Passes one record's supply, decimals and reserves to the general amount formatters, taking no
 * lock, so figures made from the same record agree.
 */
#include "features/home/pool_state.hpp"

#include "features/home/formats.hpp"

namespace home {

std::string tokenPercentText(const PoolState& p, const eth::BigInt& amount, int places) {
    // Supply is the token query's figure until a snapshot carrying its own tokenSupply replaces it
    // in showPool.
    return tokenPercent(amount, p.token.TokenInited, p.token.Supply, places);
}

std::string tokenWorthText(const PoolState& p, const eth::BigInt& amount) {
    // Five arguments select the other overload, so this does not call itself.
    return home::tokenWorthText(amount, 0, p.baseToken.Decimals, p.snapshot.tokenReserve, p.snapshot.baseReserve);
}

eth::Decimal tokenWorthOf(const PoolState& p, const eth::BigInt& amount) {
    return tokenWorth(amount, 0, p.baseToken.Decimals, p.snapshot.tokenReserve, p.snapshot.baseReserve);
}

}  // namespace home
