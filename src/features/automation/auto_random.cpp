#include "features/automation/auto_random.hpp"

#include "eth/text.hpp"
#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/tool_support.hpp"

namespace automation {

using eth::BigInt;
using eth::Decimal;

namespace {

// min + a uniform whole number below the integer part of (max − min); min when there is none.
Decimal stepsFrom(std::mt19937_64& gen, const Decimal& max, const Decimal& min) {
    if (max <= min) return min;
    const BigInt span = (max - min).truncate();
    return min + Decimal::fromInt(tools::randomBelow(gen, span));
}

}  // namespace

size_t getStringDecimal(std::string_view text) {
    const size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : eth::utf8Length(text.substr(point + 1));
}

Decimal randomAmount(std::mt19937_64& gen, const Decimal& max, const Decimal& min, int currencyDecimals,
                     int amountDecimals) {
    return stepsFrom(gen, max, min).shift(currencyDecimals - amountDecimals);
}

Decimal randomPercent(std::mt19937_64& gen, const Decimal& max, const Decimal& min) { return stepsFrom(gen, max, min); }

int64_t randomNextTime(std::mt19937_64& gen, const AutoConfig& config) {
    if (config.MinSpace >= config.MaxSpace) return config.MinSpace;
    // The span of two 64-bit numbers may need 65 bits.
    const BigInt span = BigInt(std::to_string(config.MaxSpace)) - BigInt(std::to_string(config.MinSpace));
    const BigInt pause = BigInt(std::to_string(config.MinSpace)) + tools::randomBelow(gen, span);
    return std::stoll(pause.get_str());
}

}  // namespace automation
