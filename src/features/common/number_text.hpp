#pragma once
// Numbers and addresses typed into the pages' boxes, and the service fee on an amount.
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

namespace common {

// amount ÷ 10^decimals with `places` decimals.
std::string AmountFix(const eth::BigInt& amount, int decimals, int places);

// The service fee of an amount at a rate in basis points with a lower and an upper bound:
// q = rate × amount ÷ 10000; q above max gives max (tested first), below min gives min. The fee
// stays a decimal; integer uses truncate it.
eth::Decimal serviceFee(const eth::BigInt& amount, int64_t rate, int64_t min, int64_t max);

// A gas combo's text: trimmed; exactly "自动" is automatic; otherwise a decimal number of gwei
// greater than 0, whose price in wei is the number × 10^9 with any fraction dropped.
struct GasChoice {
    bool valid = false;
    bool automatic = false;
    eth::BigInt price;  // wei, when valid and not automatic
};
GasChoice parseGasText(std::string_view text);

// A token address typed by the user: 40 hex digits, either case, with or without "0x"/"0X";
// white space around it is ignored.
[[nodiscard]] eth::Result<eth::Address> parseTokenAddress(std::string_view text);

// A decimal number typed into a range box; white space around it is ignored.
[[nodiscard]] eth::Result<eth::Decimal> parseDecimalText(std::string_view text);

}  // namespace common
