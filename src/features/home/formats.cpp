#include "features/home/formats.hpp"

#include "eth/text.hpp"

#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "chain/pancake.hpp"
#include "features/home/key_file.hpp"

namespace home {

using eth::BigInt;
using eth::Decimal;

namespace {

Decimal divide(const Decimal& a, const Decimal& b) { return a.div(b).value_or(Decimal()); }

}  // namespace

std::string AmountFix(const BigInt& amount, int decimals, int places) {
    if (sgn(amount) == 0) return Decimal().fixed(places);
    // amount ÷ 10^decimals as a division: exact, then rounded to 16 places like every division.
    return Decimal(amount, -decimals).round(Decimal::kDivisionPlaces).fixed(places);
}

std::string tokenPercent(const BigInt& amount, bool tokenKnown, const BigInt& supply, int places) {
    if (!tokenKnown || sgn(supply) <= 0) return "-";
    return divide(Decimal::fromInt(amount * 100), Decimal::fromInt(supply)).fixed(places);
}

Decimal tokenWorth(const BigInt& amount, int exponent, int baseDecimals, const BigInt& tokenReserve,
                   const BigInt& baseReserve) {
    BigInt in = Decimal(amount, exponent).truncate();
    Decimal out = chain::GetAmountOut(in, tokenReserve, baseReserve);
    if (out.isZero()) return out;
    return out.shift(-baseDecimals).round(Decimal::kDivisionPlaces);
}

std::string tokenWorthText(const BigInt& amount, int exponent, int baseDecimals, const BigInt& tokenReserve,
                           const BigInt& baseReserve) {
    return tokenWorth(amount, exponent, baseDecimals, tokenReserve, baseReserve).fixed(6);
}

Decimal v2Price(const BigInt& baseReserve, const BigInt& tokenReserve, int tokenDecimals, int baseDecimals) {
    if (sgn(tokenReserve) <= 0) return Decimal();
    Decimal q = divide(Decimal::fromInt(baseReserve), Decimal::fromInt(tokenReserve));
    return q.shift(tokenDecimals - baseDecimals);
}

Decimal fourMemePrice(const BigInt& lastPrice, int baseDecimals) {
    return Decimal(lastPrice, -baseDecimals).round(Decimal::kDivisionPlaces);
}

std::string computeV3Price(bool baseIsToken1, const BigInt& sqrtPriceX96, int digits, int decimals0,
                           int decimals1) {
    auto zero = [digits] { return Decimal().fixed(digits); };
    if (sgn(sqrtPriceX96) <= 0) return zero();
    mpfr_t s, p;
    mpfr_init2(s, 1024);
    mpfr_init2(p, 1024);
    mpfr_set_z(s, sqrtPriceX96.get_mpz_t(), MPFR_RNDN);
    mpfr_div_2ui(s, s, 96, MPFR_RNDN);
    mpfr_mul(p, s, s, MPFR_RNDN);
    // The factor is the double nearest to the power of ten (strtod rounds correctly).
    char power[32];
    std::snprintf(power, sizeof power, "1e%d", decimals0 - decimals1);
    mpfr_mul_d(p, p, std::strtod(power, nullptr), MPFR_RNDN);
    if (!baseIsToken1) mpfr_ui_div(p, 1, p, MPFR_RNDN);
    std::string text;
    if (mpfr_number_p(p) && !mpfr_zero_p(p)) {
        char* out = nullptr;
        if (mpfr_asprintf(&out, "%.*RNf", digits, p) >= 0 && out) {
            text = out;
            mpfr_free_str(out);
        }
    }
    mpfr_clear(s);
    mpfr_clear(p);
    return text.empty() ? zero() : text;
}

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
    if (!value || value->sign() <= 0) return g;
    g.valid = true;
    g.price = value->shift(9).truncate();
    return g;
}

eth::Result<eth::Address> parseTokenAddress(std::string_view text) {
    text = trimSpace(text);
    if (text.size() == 40) return eth::parseAddress("0x" + std::string(text));
    if (text.size() == 42 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return eth::parseAddress(text);
    return eth::fail("not an address of 40 hex digits");
}

std::string firstChars(std::string_view text, size_t n) { return std::string(eth::utf8Prefix(text, n)); }

eth::Result<Decimal> parseDecimalText(std::string_view text) { return Decimal::parse(trimSpace(text)); }

const char* approvalMark(bool approved) { return approved ? "✔" : "✘"; }

}  // namespace home
