#pragma once
// Arbitrary-precision integers on GMP.
#include <gmpxx.h>

#include <string>
#include <string_view>

#include "eth/bytes.hpp"

namespace eth {

using BigInt = mpz_class;

// Decimal digits, or "0x" followed by hex digits; an optional leading '-' for decimal.
Result<BigInt> parseBigInt(std::string_view text);
std::string toDec(const BigInt& x);
// Unsigned big-endian bytes.
BigInt fromBytesBE(ByteView data);
// Minimal big-endian bytes of a non-negative value (empty for zero).
Bytes toMinimalBE(const BigInt& x);
// Big-endian, left-padded to width; fails when x is negative or does not fit.
Result<Bytes> toFixedBE(const BigInt& x, size_t width);
// 10^n
BigInt pow10(unsigned long n);

}  // namespace eth
