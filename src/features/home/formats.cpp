/*
 * Turns raw on-chain integers into the percentages, worths and prices that the home page prints.
 * No state is kept between calls. A divisor or price that is not positive ends in zero or a dash
 * instead of an error, so callers can print the result directly. The V3 price goes through MPFR
 * floats; the other figures use decimals.
 */
#include "features/home/formats.hpp"

#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "chain/pancake.hpp"

namespace home {

using eth::BigInt;
using eth::Decimal;

namespace {

Decimal divide(const Decimal& a, const Decimal& b) { return a.div(b).value_or(Decimal()); }

}  // namespace

std::string tokenPercent(const BigInt& amount, bool tokenKnown, const BigInt& supply, int places) {
    if (!tokenKnown || sgn(supply) <= 0) return "-";
    return divide(Decimal::fromInt(amount * 100), Decimal::fromInt(supply)).fixed(places);
}

Decimal tokenWorth(const BigInt& amount, int exponent, int baseDecimals, const BigInt& tokenReserve,
                   const BigInt& baseReserve) {
    // The fraction is cut off, not rounded: amount 15 with exponent -1 is 1.5 and goes into the
    // pool formula as 1.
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
    // Example: 5×10^18 base units (18 decimals) against 10^10 token units (9 decimals, so 10
    // tokens) divide to 5×10^8; the shift by 9 - 18 = -9 gives 0.5 base per token.
    return q.shift(tokenDecimals - baseDecimals);
}

Decimal fourMemePrice(const BigInt& lastPrice, int baseDecimals) {
    return Decimal(lastPrice, -baseDecimals).round(Decimal::kDivisionPlaces);
}

std::string computeV3Price(bool baseIsToken1, const BigInt& sqrtPriceX96, int digits, int decimals0, int decimals1) {
    auto zero = [digits] { return Decimal().fixed(digits); };
    if (sgn(sqrtPriceX96) <= 0) return zero();
    mpfr_t s, p;
    mpfr_init2(s, 1024);
    mpfr_init2(p, 1024);
    mpfr_set_z(s, sqrtPriceX96.get_mpz_t(), MPFR_RNDN);
    // Example: a value of 2^97 becomes 2 and squares to 4. With decimals 18 and 6 the factor 10^12
    // makes it 4×10^12, and inverted 2.5×10^-13.
    mpfr_div_2ui(s, s, 96, MPFR_RNDN);
    mpfr_mul(p, s, s, MPFR_RNDN);
    // The factor is the double nearest to the power of ten (strtod rounds correctly).
    char power[32];
    std::snprintf(power, sizeof power, "1e%d", decimals0 - decimals1);
    mpfr_mul_d(p, p, std::strtod(power, nullptr), MPFR_RNDN);
    if (!baseIsToken1) mpfr_ui_div(p, 1, p, MPFR_RNDN);
    std::string text;
    // Infinity or NaN, such as from inverting a zero, leaves the text empty and so becomes the
    // zero text.
    if (mpfr_number_p(p) && !mpfr_zero_p(p)) {
        char* out = nullptr;
        if (mpfr_asprintf(&out, "%.*RNf", digits, p) >= 0 && out) {
            text = out;
            // The buffer was allocated by MPFR and must go back through its own free function.
            mpfr_free_str(out);
        }
    }
    mpfr_clear(s);
    mpfr_clear(p);
    return text.empty() ? zero() : text;
}

const char* approvalMark(bool approved) { return approved ? "✔" : "✘"; }

}  // namespace home
