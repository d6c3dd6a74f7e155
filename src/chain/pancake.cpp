/*
 * Computes a swap's output from its input and the pool's two reserves, in exact integers up to a
 * single rounded division.
 */
#include "chain/pancake.hpp"

namespace chain {

eth::Decimal GetAmountOut(const eth::BigInt& amountIn, const eth::BigInt& reserveIn, const eth::BigInt& reserveOut) {
    if (sgn(reserveIn) <= 0 || sgn(reserveOut) <= 0 || sgn(amountIn) <= 0) return eth::Decimal();
    // Input 1000 with reserves 1000000 and 2000000 gives 9975000 here, a denominator of
    // 10009975000 and an output of about 1993.01.
    eth::BigInt amountInWithFee = amountIn * 9975;
    eth::BigInt denominator = reserveIn * 10000 + amountInWithFee;
    if (denominator <= amountInWithFee) return eth::Decimal();
    auto quotient = eth::Decimal::fromInt(reserveOut).div(eth::Decimal::fromInt(denominator));
    if (!quotient) return eth::Decimal();  // not reached: the denominator is positive
    return *quotient * eth::Decimal::fromInt(amountInWithFee);
}

}  // namespace chain
