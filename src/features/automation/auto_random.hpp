#pragma once
// The random draws of the automatic loops: trade amounts, sell percentages and pauses. Amounts
// move in whole steps from the minimum and never reach the maximum; a range narrower than one step
// gives the minimum.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>

#include "eth/decimal.hpp"
#include "features/automation/auto_config.hpp"

namespace automation {

// How many decimal places a number's text is written with: the characters after its first ".";
// 0 without a point.
size_t getStringDecimal(std::string_view text);

// min + a uniform whole number of steps in [0, integer part of (max − min)), or min when max is
// not above min; the result × 10^(currencyDecimals − amountDecimals), in smallest units of the
// currency (the caller drops any fraction).
eth::Decimal randomAmount(std::mt19937_64& gen, const eth::Decimal& max, const eth::Decimal& min, int currencyDecimals,
                          int amountDecimals);
// min + a uniform whole number in [0, integer part of (max − min)), or min when max is not above min.
eth::Decimal randomPercent(std::mt19937_64& gen, const eth::Decimal& max, const eth::Decimal& min);
// The pause before the next cycle, seconds: MinSpace when MinSpace ≥ MaxSpace, otherwise uniform in
// [MinSpace, MaxSpace). A negative pause means no wait.
int64_t randomNextTime(std::mt19937_64& gen, const AutoConfig& config);

}  // namespace automation
