/*
 * Turns raw integer amounts into display text and matches the start or end of address text.
 * Amounts take one of two routes: BigIntRsh goes through FixedDecimal, which truncates at 50
 * places, while L2S and GetEthAmount go through Decimal, whose division rounds. The two matchers
 * share sameText and compare plain characters, without checking that they are hex.
 */
#include "eth/amounts.hpp"

#include "eth/text.hpp"

namespace eth {

FixedDecimal NewFixedDecimal() {
    FixedDecimal f;
    f.value = BigInt(0);
    f.scale = pow10(FixedDecimal::kDecimals);
    return f;
}

FixedDecimal FixedDecimal::Rsh(long n) const {
    FixedDecimal out = NewFixedDecimal();
    if (!value) {
        out.value.reset();
        return out;
    }
    if (n <= 0) {
        out.value = *value;
        return out;
    }
    BigInt q;
    BigInt den = pow10(static_cast<unsigned long>(n));
    mpz_tdiv_q(q.get_mpz_t(), value->get_mpz_t(), den.get_mpz_t());
    out.value = q;
    return out;
}

std::string FixedDecimal::String() const {
    if (!value) return "<nil>";
    std::string sign = sgn(*value) < 0 ? "-" : "";
    std::string digits = BigInt(abs(*value)).get_str(10);
    const size_t places = static_cast<size_t>(decimals);
    // Pads so that one integer digit is left in front of the fraction: with 50 places, a value of
    // 5 grows to 51 digits and the integer part is "0".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - places);
    std::string frac = digits.substr(digits.size() - places);
    // For an all-zero fraction find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // fraction is erased.
    frac.erase(frac.find_last_not_of('0') + 1);
    if (frac.empty()) return sign + intPart;
    return sign + intPart + "." + frac;
}

std::string BigIntRsh(const BigInt& x, long n) {
    FixedDecimal f = NewFixedDecimal();
    // Scaling up before the division keeps the fraction: x = 1500 with n = 3 becomes 1.5 × 10^50,
    // printed as "1.5".
    f.value = x * f.scale;
    return f.Rsh(n).String();
}

Decimal U64ToDecimal(uint64_t u) { return Decimal::fromU64(u); }

namespace {
Decimal scaledDown(const BigInt& x, uint8_t d) {
    // The divisor 10^d is never zero, so the division cannot fail.
    return *Decimal(x, 0).div(Decimal(1, d));
}
}  // namespace

std::string L2S(const BigInt& x, uint8_t d) { return scaledDown(x, d).fixed(d); }

std::string GetEthAmount(const BigInt& x, uint8_t d) { return scaledDown(x, d).str(); }

namespace {
bool sameText(std::string_view a, std::string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : equalsIgnoringAsciiCase(a, b);
}
}  // namespace

bool HasPrefix(std::string_view a, std::string_view p, bool caseSensitive) {
    if (a.size() >= 2 && a[0] == '0' && a[1] == 'x') a.remove_prefix(2);
    if (a.size() < p.size()) return false;
    return sameText(a.substr(0, p.size()), p, caseSensitive);
}

bool HasSuffix(std::string_view a, std::string_view s, bool caseSensitive) {
    // Without this check the unsigned subtraction below would wrap. An empty s matches any text.
    if (a.size() < s.size()) return false;
    return sameText(a.substr(a.size() - s.size()), s, caseSensitive);
}

}  // namespace eth
