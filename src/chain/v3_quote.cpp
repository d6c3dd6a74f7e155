/*
 * Finds the square-root price the net input moves the pool to, then turns that move into the
 * output amount.
 */
#include "chain/v3_quote.hpp"

namespace chain {

namespace {

eth::BigInt divUp(const eth::BigInt& a, const eth::BigInt& b) {
    eth::BigInt q = a / b;
    if (q * b != a) q += 1;
    return q;
}

}  // namespace

eth::BigInt V3AmountOut(const eth::BigInt& sqrtP, const eth::BigInt& liquidity, uint32_t feePips,
                        const eth::BigInt& amountIn, bool zeroForOne) {
    if (sqrtP <= 0 || liquidity <= 0 || amountIn <= 0 || feePips >= 1000000) return 0;
    const eth::BigInt q96 = eth::BigInt(1) << 96;
    // An input of 1000000 at 3000 pips leaves 997000; any fraction is dropped.
    const eth::BigInt net = amountIn * (1000000 - feePips) / 1000000;
    const eth::BigInt numerator1 = liquidity << 96;
    if (zeroForOne) {
        // the pool takes the short form while its 256-bit products do not overflow
        const eth::BigInt limit = (eth::BigInt(1) << 256) - 1;
        // BigInt does not wrap, so 256-bit overflow is tested by hand, product first: limit -
        // product is then never negative.
        const eth::BigInt product = net * sqrtP;
        eth::BigInt next = product <= limit && numerator1 <= limit - product
                               ? divUp(numerator1 * sqrtP, numerator1 + product)
                               : divUp(numerator1, numerator1 / sqrtP + net);
        return liquidity * (sqrtP - next) / q96;
    }
    const eth::BigInt next = sqrtP + net * q96 / liquidity;
    return numerator1 * (next - sqrtP) / next / sqrtP;
}

}  // namespace chain
