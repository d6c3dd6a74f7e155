#pragma once
// The tools' amounts: whole units and smallest units, random draws below a bound of any size, and
// the token of a token box.
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/decimal.hpp"

namespace tools {

// value × 10^decimals, truncated toward zero.
eth::BigInt toUnits(const eth::Decimal& value, int decimals);
// amount ÷ 10^decimals, exact, without trailing zeros (negative amounts too).
std::string unitsText(const eth::BigInt& amount, int decimals);

// A uniform integer in [0, bound); 0 when bound is 0 or below. Any size of bound: the draw takes as
// many 64-bit words as the bound needs and rejects draws at or above it.
eth::BigInt randomBelow(std::mt19937_64& gen, const eth::BigInt& bound);
// A generator seeded with the current time in whole seconds since the epoch.
std::mt19937_64 clockSeededGenerator();

// The token of a token box: empty logs "未设置Token地址", anything but an address "Token地址错误".
std::optional<eth::Address> tokenFromText(std::string_view text);

}  // namespace tools
