#pragma once
// Display helpers for on-chain amounts and address matching.
#include <optional>
#include <string>
#include <string_view>

#include "eth/bigint.hpp"
#include "eth/decimal.hpp"

namespace eth {

// A fixed-point number holding 50 fractional digits in `value` (the number × 10^50).
struct FixedDecimal {
    static constexpr int kDecimals = 50;

    std::optional<BigInt> value;
    BigInt scale;
    int decimals = kDecimals;

    // value / 10^n, truncated toward zero; n <= 0 leaves the value as it is.
    FixedDecimal Rsh(long n) const;
    // Integer part, and the fraction without trailing zeros; "<nil>" without a value.
    std::string String() const;
};

FixedDecimal NewFixedDecimal();
// Exact decimal text of x / 10^n, cut after 50 fractional digits, trailing zeros removed.
std::string BigIntRsh(const BigInt& x, long n);
Decimal U64ToDecimal(uint64_t u);
// x / 10^d rounded to 16 fractional digits, written with exactly d fractional digits.
std::string L2S(const BigInt& x, uint8_t d);
// x / 10^d rounded to 16 fractional digits, trailing zeros removed.
std::string GetEthAmount(const BigInt& x, uint8_t d);

// Prefix match after one leading "0x" is removed from a; ASCII case folding when not case-sensitive.
bool HasPrefix(std::string_view a, std::string_view p, bool caseSensitive);
// Suffix match against the whole text a.
bool HasSuffix(std::string_view a, std::string_view s, bool caseSensitive);

}  // namespace eth
