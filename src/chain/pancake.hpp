#pragma once
// Output of a V2-style constant-product pool with a 0.25 % fee.
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"

namespace chain {

// amountIn × 9975 × reserveOut / (reserveIn × 10000 + amountIn × 9975), with the division
// reserveOut / denominator done first and rounded half away from zero to 16 fractional digits;
// the result is that quotient times amountIn × 9975, exactly. Zero when an input is not
// positive. Callers that need an integer amount truncate it.
eth::Decimal GetAmountOut(const eth::BigInt& amountIn, const eth::BigInt& reserveIn, const eth::BigInt& reserveOut);

}  // namespace chain
