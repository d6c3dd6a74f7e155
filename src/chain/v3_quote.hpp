#pragma once
// Output of an exact-input swap on a V3-style pool within its current range of liquidity, as the
// pool computes it (Uniswap V3's SqrtPriceMath and one SwapMath step): the fee in pips comes off the
// input, the next price is rounded against the trader, the output is rounded down. A swap that
// leaves the current range meets other liquidity, which this does not know: the quote then differs
// from the pool's, and a bound computed from it makes the trade revert rather than lose.
#include <cstdint>

#include "eth/bigint.hpp"

namespace chain {

// zeroForOne: token0 in, token1 out. Zero when an input is not positive.
eth::BigInt V3AmountOut(const eth::BigInt& sqrtPriceX96, const eth::BigInt& liquidity, uint32_t feePips,
                        const eth::BigInt& amountIn, bool zeroForOne);

}  // namespace chain
