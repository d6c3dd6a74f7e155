#pragma once
// The number texts and price, fee and gas computations of the home page. Pure functions: the
// controller passes the token and pool values it holds.
//
// Decimal arithmetic is exact except divisions, which round to 16 fractional digits, half away
// from zero. "N decimals" means rounded half away from zero to N fractional digits and padded
// with zeros (0 decimals prints no point).
#include <cstdint>
#include <string>
#include <string_view>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"
#include "eth/result.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"

namespace home {

// amount × 100 ÷ supply with `places` decimals and no "%" sign; "-" unless the token is known
// and its supply is greater than 0.
std::string tokenPercent(const eth::BigInt& amount, bool tokenKnown, const eth::BigInt& supply, int places);

// GetAmountOut of (integer part of amount × 10^exponent, token reserve, base reserve) ÷
// 10^baseDecimals: what selling the amount into the pool yields, in whole base tokens (not rounded
// further). 0 when an input is not positive.
eth::Decimal tokenWorth(const eth::BigInt& amount, int exponent, int baseDecimals, const eth::BigInt& tokenReserve,
                        const eth::BigInt& baseReserve);
// tokenWorth with 6 decimals.
std::string tokenWorthText(const eth::BigInt& amount, int exponent, int baseDecimals, const eth::BigInt& tokenReserve,
                           const eth::BigInt& baseReserve);

// V2 and launchpad-curve reserves: the price of one whole token in whole base tokens,
// (base ÷ token) × 10^(tokenDecimals − baseDecimals). A token reserve of 0 gives 0.
eth::Decimal v2Price(const eth::BigInt& baseReserve, const eth::BigInt& tokenReserve, int tokenDecimals,
                     int baseDecimals);
// The curve's last price (base smallest units per whole token) ÷ 10^baseDecimals.
eth::Decimal fourMemePrice(const eth::BigInt& lastPrice, int baseDecimals);

// A V3 pool's price from its sqrtPriceX96, in binary floating point with a 1024-bit mantissa:
// (sqrtPriceX96 ÷ 2^96)² × (the double nearest to 10^(decimals0 − decimals1)), inverted when the
// base token is token0; written in fixed-point notation with `digits` fractional digits, rounded
// to nearest. A price of 0 (or one that cannot be inverted) is written as 0.
std::string computeV3Price(bool baseIsToken1, const eth::BigInt& sqrtPriceX96, int digits, int decimals0,
                           int decimals1);

// An approval column's mark: "✔" when approved, else "✘".
const char* approvalMark(bool approved);

}  // namespace home
