#pragma once
// Arbitrary-precision decimal: coefficient × 10^exponent.
//
// Division rounds to kDivisionPlaces fractional digits, half away from zero. Conversion to an
// integer truncates toward zero. Text forms: str() trims trailing zeros (no bare point);
// fixed(n) rounds half away from zero to n places and pads with zeros.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "eth/bigint.hpp"

namespace eth {

class Decimal {
public:
    static constexpr int kDivisionPlaces = 16;

    Decimal() = default;
    Decimal(BigInt coefficient, int32_t exponent);
    static Decimal fromInt(const BigInt& x) { return Decimal(x, 0); }
    static Decimal fromU64(uint64_t u);

    // Typed decimal text: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
    // No blanks, no grouping commas, no hex. Exponents beyond ±kMaxExponent are refused.
    static constexpr int32_t kMaxExponent = 100000;
    static Result<Decimal> parse(std::string_view text);

    const BigInt& coefficient() const { return coef_; }
    int32_t exponent() const { return exp_; }
    int sign() const { return sgn(coef_); }
    bool isZero() const { return sgn(coef_) == 0; }

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    Decimal operator-() const { return Decimal(-coef_, exp_); }
    // Rounded to `places` fractional digits, half away from zero; fails on a zero divisor.
    Result<Decimal> div(const Decimal& o, int places = kDivisionPlaces) const;
    // this × 10^n, exact.
    Decimal shift(int32_t n) const;
    // Rounded half away from zero to `places` fractional digits.
    Decimal round(int places) const;
    // Integer part, truncated toward zero.
    BigInt truncate() const;

    std::string str() const;
    std::string fixed(int places) const;

    std::strong_ordering operator<=>(const Decimal& o) const;
    bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

private:
    BigInt coef_{0};
    int32_t exp_ = 0;
};

}  // namespace eth
