/*
 * Converts between typed text and exact values: amounts to fixed-place text, a bounded service
 * fee, and the gas, token address and decimal inputs. The parsers trim their text first and report
 * bad input through their result.
 */
#include "features/common/number_text.hpp"

#include "features/common/text_fields.hpp"

namespace common {

using eth::BigInt;
using eth::Decimal;

namespace {

// A division that fails counts as 0.
Decimal divide(const Decimal& a, const Decimal& b) { return a.div(b).value_or(Decimal()); }

}  // namespace

// 1500000 with 6 decimals and 2 places gives 1.50.
std::string AmountFix(const BigInt& amount, int decimals, int places) {
    if (sgn(amount) == 0) return Decimal().fixed(places);
    // amount ÷ 10^decimals as a division: exact, then rounded to 16 places like every division.
    return Decimal(amount, -decimals).round(Decimal::kDivisionPlaces).fixed(places);
}

// The rate is in ten-thousandths: 30 on 1000000 gives 3000, which a min of 5000 raises to 5000.
Decimal serviceFee(const BigInt& amount, int64_t rate, int64_t min, int64_t max) {
    Decimal q = divide(Decimal::fromInt(BigInt(static_cast<long>(rate)) * amount), Decimal::fromU64(10000));
    Decimal upper = Decimal::fromInt(BigInt(static_cast<long>(max)));
    Decimal lower = Decimal::fromInt(BigInt(static_cast<long>(min)));
    if (q > upper) return upper;
    if (q < lower) return lower;
    return q;
}

GasChoice parseGasText(std::string_view text) {
    text = trimSpace(text);
    GasChoice g;
    if (text == "自动") {
        g.valid = g.automatic = true;
        return g;
    }
    auto value = Decimal::parse(text);
    // Zero, negative or unreadable text returns with valid still unset.
    if (!value || value->sign() <= 0) return g;
    g.valid = true;
    // Gwei to wei: 1.5 becomes 1500000000, and digits past the ninth decimal are cut off.
    g.price = value->shift(9).truncate();
    return g;
}

eth::Result<eth::Address> parseTokenAddress(std::string_view text) {
    text = trimSpace(text);
    if (text.size() == 40) return eth::parseAddress("0x" + std::string(text));
    if (text.size() == 42 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return eth::parseAddress(text);
    return eth::fail("not an address of 40 hex digits");
}

eth::Result<Decimal> parseDecimalText(std::string_view text) { return Decimal::parse(trimSpace(text)); }

}  // namespace common
