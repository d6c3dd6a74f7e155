#pragma once
// The parameters of a loop read from its page when it is started, checked in the page's order. A
// wrong field gives the message of its check; the first wrong field wins. The price, amount,
// percent, interval, slippage and thread texts are read as they stand (blanks make them wrong); the
// gas, running-time and cumulative-amount texts are trimmed first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "eth/result.hpp"
#include "features/automation/auto_config.hpp"
#include "features/automation/auto_control_view.hpp"

namespace automation {

// A decimal whole number with an optional sign, as typed; nothing for any other text or a number
// outside 64 bits.
std::optional<int64_t> parseInteger(std::string_view text);

// Everything but the wallets, the pool and the running state. Amounts are scaled with the base
// token's decimals (buy) or the token's (sell); before a pool query those are 0.
tl::expected<AutoConfig, std::string> readBuyParameters(const AutoControlView& view, int baseDecimals);
tl::expected<AutoConfig, std::string> readSellParameters(const AutoControlView& view, int tokenDecimals);

}  // namespace automation
