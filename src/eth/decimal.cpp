/*
 * Implements decimal arithmetic on a big-integer coefficient times a power of ten. Addition,
 * subtraction and comparison first bring both operands to one exponent through align and are then
 * exact integer operations. Division and rounding share divRoundHalfAway, and both text forms go
 * through render. Values are not normalized, so one number can have several coefficient and
 * exponent pairs.
 */
#include "eth/decimal.hpp"

#include <algorithm>
#include <limits>

namespace eth {

namespace {

// Quotient of num / den rounded half away from zero (den != 0).
BigInt divRoundHalfAway(const BigInt& num, const BigInt& den) {
    BigInt q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    BigInt twiceR = abs(r) * 2;
    // The remainder is at least half the divisor. The direction comes from the operands' signs
    // because q may be zero and have none: -1 / 2 gives q = 0, r = -1 and the result -1.
    if (cmp(twiceR, abs(den)) >= 0) q += (sgn(num) * sgn(den) < 0) ? -1 : 1;
    return q;
}

int32_t clampExponent(int64_t e) {
    // Exponents stay far inside int32 in practice (parse caps them); clamp rather than wrap.
    if (e > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (e < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(e);
}

// Both coefficients brought to the smaller exponent.
void align(const Decimal& a, const Decimal& b, BigInt& ca, BigInt& cb, int32_t& e) {
    // Taking the smaller exponent means coefficients are only multiplied, so nothing is lost: 1.5
    // (15, -1) and 2 (2, 0) become 15 and 20 at -1. A wide gap between the exponents makes a
    // correspondingly large integer.
    e = std::min(a.exponent(), b.exponent());
    ca = a.coefficient() * pow10(static_cast<unsigned long>(int64_t(a.exponent()) - e));
    cb = b.coefficient() * pow10(static_cast<unsigned long>(int64_t(b.exponent()) - e));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Decimal::Decimal(BigInt coefficient, int32_t exponent) : coef_(std::move(coefficient)), exp_(exponent) {}

Decimal Decimal::fromU64(uint64_t u) {
    BigInt c;
    // Imports the 64 bits as one word in native byte order, which does not depend on unsigned long
    // being 64 bits wide.
    mpz_import(c.get_mpz_t(), 1, 1, sizeof(u), 0, 0, &u);
    return Decimal(c, 0);
}

Result<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    size_t intDigits = 0, fracDigits = 0;
    while (i < text.size() && isDigit(text[i])) digits.push_back(text[i++]), ++intDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) digits.push_back(text[i++]), ++fracDigits;
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
    if (digits.empty()) return fail("invalid number");
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i == text.size()) return fail("invalid number");
        while (i < text.size() && isDigit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            // Tested after each digit, so a long exponent is refused before the int64 can
            // overflow.
            if (exponent > kMaxExponent) return fail("number out of range");
        }
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return fail("invalid number");
    // Each fractional digit was added to the coefficient, so the exponent drops by their number:
    // "-1.25e3" gives -125 with exponent 3 - 2 = 1, which is -1250.
    exponent -= static_cast<int64_t>(fracDigits);
    if (exponent > kMaxExponent || exponent < -int64_t(kMaxExponent) - int64_t(digits.size()))
        return fail("number out of range");
    BigInt coef(digits, 10);
    if (negative) coef = -coef;
    return Decimal(coef, static_cast<int32_t>(exponent));
}

Decimal Decimal::operator+(const Decimal& o) const {
    BigInt a, b;
    int32_t e;
    align(*this, o, a, b, e);
    return Decimal(a + b, e);
}

Decimal Decimal::operator-(const Decimal& o) const {
    BigInt a, b;
    int32_t e;
    align(*this, o, a, b, e);
    return Decimal(a - b, e);
}

Decimal Decimal::operator*(const Decimal& o) const {
    return Decimal(coef_ * o.coef_, clampExponent(int64_t(exp_) + o.exp_));
}

Result<Decimal> Decimal::div(const Decimal& o, int places) const {
    if (o.isZero()) return fail("division by zero");
    // this / o × 10^places = coef × 10^s / o.coef
    int64_t s = int64_t(exp_) - o.exp_ + places;
    BigInt num = coef_, den = o.coef_;
    // The power of ten goes to whichever side keeps both integers whole. For 1 / 8 with 2 places,
    // s = 2 and 100 / 8 = 12 remainder 4, which rounds to 13, or 0.13.
    if (s >= 0) num *= pow10(static_cast<unsigned long>(s));
    else den *= pow10(static_cast<unsigned long>(-s));
    return Decimal(divRoundHalfAway(num, den), -places);
}

Decimal Decimal::shift(int32_t n) const { return Decimal(coef_, clampExponent(int64_t(exp_) + n)); }

Decimal Decimal::round(int places) const {
    // Already no finer than asked; the value is returned as it is, without added zeros.
    if (int64_t(exp_) >= -int64_t(places)) return *this;
    // For 1.255 (1255, -3) and 2 places den is 10, and 125 remainder 5 rounds to 126, or 1.26.
    // Negative places round to tens, hundreds and so on.
    BigInt den = pow10(static_cast<unsigned long>(-int64_t(places) - exp_));
    return Decimal(divRoundHalfAway(coef_, den), -places);
}

BigInt Decimal::truncate() const {
    if (exp_ >= 0) return coef_ * pow10(static_cast<unsigned long>(exp_));
    BigInt q;
    BigInt den = pow10(static_cast<unsigned long>(-int64_t(exp_)));
    // Drops the fraction toward zero, so -1.9 gives -1.
    mpz_tdiv_q(q.get_mpz_t(), coef_.get_mpz_t(), den.get_mpz_t());
    return q;
}

namespace {

// Text of |coef| × 10^exp with exactly `places` fractional digits (exp >= -places), signed.
std::string render(const BigInt& coef, int32_t exp, int places) {
    // With exp below -places the cast would wrap to a huge power, so callers must round first or
    // pass enough places.
    BigInt scaled = abs(coef) * pow10(static_cast<unsigned long>(int64_t(exp) + places));
    std::string digits = scaled.get_str(10);
    // Guarantees a digit before the point: coefficient 5 with exponent -3 and 3 places is padded
    // to "0005" and printed as "0.005".
    if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, places + 1 - digits.size(), '0');
    std::string out = sgn(coef) < 0 ? "-" : "";
    out += digits.substr(0, digits.size() - places);
    if (places > 0) out += "." + digits.substr(digits.size() - places);
    return out;
}

}  // namespace

std::string Decimal::str() const {
    if (exp_ >= 0) return truncate().get_str(10);
    std::string s = render(coef_, exp_, -exp_);
    size_t dot = s.find('.');
    size_t end = s.find_last_not_of('0');
    // Only zeros followed the point, so the point goes too: "2.000" becomes "2", while "1.500"
    // stops at the 5.
    if (end == dot) end = dot - 1;
    s.erase(end + 1);
    return s == "-0" ? "0" : s;
}

std::string Decimal::fixed(int places) const {
    if (places < 0) places = 0;
    // Rounding establishes the exponent range render needs. A small negative can become a zero
    // coefficient, which prints without a sign: -0.004 at 2 places is "0.00".
    Decimal r = round(places);
    return render(r.coef_, r.exp_, places);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
    BigInt a, b;
    int32_t e;
    // Compares values, not representations: 1.0 (10, -1) and 1 (1, 0) both become 10 and are
    // equal.
    align(*this, o, a, b, e);
    int c = cmp(a, b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace eth
