/*
 * Turns the typed fields of one loop into an AutoConfig, or into the message of the first field
 * that fails. Each reader takes the target price, then the quantities of its side, then the
 * pauses, and leaves the rest to readCommon, so the order of the calls decides which mistake is
 * reported. The helpers write straight into the config being built and return a message on
 * failure; the reader then drops the half-filled config and passes on the message alone.
 */
#include "features/automation/auto_params.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "features/automation/auto_random.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"

namespace automation {

using eth::Decimal;

namespace {

using Checked = tl::expected<AutoConfig, std::string>;

tl::unexpected<std::string> refuse(const char* message) { return tl::unexpected<std::string>(message); }

std::optional<Decimal> decimalOf(std::string_view text) {
    auto d = Decimal::parse(text);
    if (!d) return std::nullopt;
    return *d;
}

// A range's bound: a decimal that is not negative.
std::optional<Decimal> boundOf(std::string_view text) {
    auto d = decimalOf(text);
    if (!d || d->sign() < 0) return std::nullopt;
    return d;
}

// Clamps before converting, because std::stoll throws on a number outside 64 bits. The slippage
// passed in has already been checked, so it is at most 100 × 100 = 10000.
int64_t saturate(const eth::BigInt& x) {
    if (x > eth::BigInt(std::to_string(std::numeric_limits<int64_t>::max())))
        return std::numeric_limits<int64_t>::max();
    if (x < eth::BigInt(std::to_string(std::numeric_limits<int64_t>::min())))
        return std::numeric_limits<int64_t>::min();
    return std::stoll(x.get_str());
}

// The amount range of the min and max fields, in steps of the finer of their decimal places (at
// most the currency's decimals); the message of a bound that is not a decimal of at least 0.
std::optional<std::string> readAmountRange(const AutoControlView& view, Loop loop, AutoConfig& c, int currencyDecimals,
                                           const char* minMessage, const char* maxMessage) {
    // The texts are kept beside the parsed bounds because the step size comes from how the number
    // is written: "1.50" counts two places, "1.5" one.
    const std::string minText = view.text(loop, Field::MinAmount), maxText = view.text(loop, Field::MaxAmount);
    auto min = boundOf(minText);
    if (!min) return minMessage;
    auto max = boundOf(maxText);
    if (!max) return maxMessage;
    // "0.5" and "1.25" with an 18-decimal currency give 2 places, so the bounds become 50 and 125
    // steps of 0.01. The order of the bounds is not checked: randomAmount returns the minimum when
    // the maximum is not above it.
    const size_t places = std::max(getStringDecimal(minText), getStringDecimal(maxText));
    c.BalanceDecimal = uint8_t(std::min<size_t>(places, size_t(std::max(currencyDecimals, 0))));
    c.MinBalance = min->shift(c.BalanceDecimal);
    c.MaxBalance = max->shift(c.BalanceDecimal);
    return std::nullopt;
}

// Slippage, threads, gas, running time and cumulative amount: the checks both loops share, after
// the intervals; the message of the first wrong field.
std::optional<std::string> readCommon(const AutoControlView& view, Loop loop, AutoConfig& c, int currencyDecimals) {
    auto text = [&](Field f) { return view.text(loop, f); };
    auto slippage = decimalOf(text(Field::Slippage));
    // As on the home page: 100 % already accepts any output.
    if (!slippage || slippage->sign() < 0 || *slippage > Decimal::fromInt(100)) return "滑点设置错误";
    // Stored in hundredths of a percent, finer digits dropped: "0.5" becomes 50, "1.239" becomes
    // 123.
    c.Slippage = saturate(slippage->shift(2).truncate());

    auto threads = parseInteger(text(Field::ThreadNum));
    if (!threads || *threads <= 0) return "线程数设置错误";
    c.ThreadNum = *threads;

    const common::GasChoice gas = common::parseGasText(text(Field::GasPrice));
    if (!gas.valid) return "gas price 设置错误";
    c.AutoGasPrice = gas.automatic;
    c.GasPrice = gas.automatic ? eth::BigInt(0) : gas.price;

    const std::string limitText = text(Field::GasLimit);
    const std::string_view limit = common::trimSpace(limitText);
    if (limit == "自动") {
        c.AutoGasLimit = true;
    } else {
        auto n = parseInteger(limit);
        if (!n || *n < 1) return "gas limit 设置错误";
        c.GasLimit = uint64_t(*n);
    }

    const std::string timesText = text(Field::Times);
    const std::string_view times = common::trimSpace(timesText);
    if (times != "不限") {
        auto minutes = parseInteger(times);
        if (!minutes || *minutes < 1) return "持续时间设置错误";
        c.TimeLimit = true;
        // The comparison comes before the multiplication because signed overflow is undefined; a
        // huge number of minutes becomes the largest 64-bit count of seconds, while 90 becomes
        // 5400.
        c.TimeDuration =
            *minutes > std::numeric_limits<int64_t>::max() / 60 ? std::numeric_limits<int64_t>::max() : *minutes * 60;
    }

    const std::string totalText = text(Field::TotalAmount);
    const std::string_view total = common::trimSpace(totalText);
    if (total != "不限") {
        auto value = decimalOf(total);
        if (!value || value->sign() <= 0) return "累计交易额设置错误";
        c.TotalAmountLimit = true;
        // Held in smallest units, so "1.5" with 6 decimals becomes 1500000; further digits are cut
        // off.
        c.MaxTotalAmount = value->shift(std::max(currencyDecimals, 0)).truncate();
    }
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign for an unsigned type, so the sign is removed first; this test then
    // refuses a second sign, blanks and a decimal point.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Magnitudes up to 2^63, so that the smallest 64-bit number reads too.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
    if (!negative) return magnitude <= kLimit ? std::optional<int64_t>(int64_t(magnitude)) : std::nullopt;
    if (magnitude > kLimit + 1) return std::nullopt;
    // The smallest number is returned directly, since its magnitude 2^63 does not fit int64_t and
    // could not be negated from there.
    return magnitude == kLimit + 1 ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
}

Checked readBuyParameters(const AutoControlView& view, int baseDecimals) {
    auto text = [&](Field f) { return view.text(Loop::Buy, f); };
    AutoConfig c;
    auto target = decimalOf(text(Field::Price));
    if (!target || target->sign() <= 0) return refuse("目标价格设置错误");
    c.TargetPrice = *target;

    if (auto message = readAmountRange(view, Loop::Buy, c, baseDecimals, "最小价格设置错误", "最大价格设置错误"))
        return tl::unexpected(*message);

    auto minSpace = parseInteger(text(Field::TimeMin));
    if (!minSpace) return refuse("最小间隔设置错误");
    c.MinSpace = *minSpace;
    // An unreadable maximum becomes 0 instead of an error. With a minimum of 30, randomNextTime
    // then sees MinSpace ≥ MaxSpace and gives a fixed pause of 30 seconds.
    c.MaxSpace = parseInteger(text(Field::TimeMax)).value_or(0);

    if (auto message = readCommon(view, Loop::Buy, c, baseDecimals)) return tl::unexpected(*message);
    c.HashTimeout = 30;
    return c;
}

Checked readSellParameters(const AutoControlView& view, int tokenDecimals) {
    auto text = [&](Field f) { return view.text(Loop::Sell, f); };
    AutoConfig c;
    auto target = decimalOf(text(Field::Price));
    if (!target) return refuse("目标价格设置错误");
    c.TargetPrice = *target;

    // A position other than kByPercent counts as quantity mode. Just the fields of the chosen mode
    // are read, so bad text in the other group does not stop the loop from starting.
    c.Mode = view.sellMode() == kByPercent ? kByPercent : kByQuantity;
    if (c.Mode == kByPercent) {
        auto min = boundOf(text(Field::PercentMin));
        if (!min) return refuse("最小卖出比例设置错误");
        auto max = boundOf(text(Field::PercentMax));
        if (!max) return refuse("最大卖出比例设置错误");
        c.MinPercent = *min;
        c.MaxPercent = *max;
    } else {
        if (auto message =
                readAmountRange(view, Loop::Sell, c, tokenDecimals, "最小卖出数量设置错误", "最大卖出数量设置错误"))
            return tl::unexpected(*message);
    }

    // Unlike the buy loop, both bounds fall back to 0: two blank fields mean no pause, and a blank
    // minimum with a maximum of 60 draws from 0 to 59.
    c.MinSpace = parseInteger(text(Field::TimeMin)).value_or(0);
    c.MaxSpace = parseInteger(text(Field::TimeMax)).value_or(0);

    if (auto message = readCommon(view, Loop::Sell, c, tokenDecimals)) return tl::unexpected(*message);
    c.HashTimeout = 0;
    return c;
}

}  // namespace automation
