#include <gtest/gtest.h>

#include "chain/pancake.hpp"

using chain::GetAmountOut;
using eth::BigInt;

namespace {
BigInt pow10(unsigned n) { return eth::pow10(n); }
}  // namespace

// The quotient reserveOut / denominator is rounded to 16 places before the multiplication, so
// the last digits differ from the exact ratio (which would end in ...515693.096).
TEST(GetAmountOut, WorkedExampleToTheLastDigit) {
    eth::Decimal out = GetAmountOut(pow10(18), pow10(21), pow10(24));
    EXPECT_EQ(out.str(), "996505985279683200000");
    EXPECT_EQ(out.truncate(), BigInt("996505985279683200000"));
}

TEST(GetAmountOut, RoundedQuotientTimesInputWithFee) {
    struct Case {
        long amountIn, reserveIn, reserveOut;
        const char* out;
    } cases[] = {
        {1, 1, 1, "0.49937421777243"},          // 1/19975 = 0.0000500625782228 (rounded up)
        {3, 7, 5, "1.4973730297720425"},        // 5/99925 = 0.0000500375281461
        {1000, 1000, 1000, "499.37421777243"},  // 1000/19975000, as 1/19975
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAmountOut(c.amountIn, c.reserveIn, c.reserveOut).str(), c.out)
            << c.amountIn << " " << c.reserveIn << " " << c.reserveOut;
    // A quotient below half of the 16th place rounds to zero before it is multiplied.
    EXPECT_TRUE(GetAmountOut(123456789, pow10(30), 3).isZero());
}

TEST(GetAmountOut, ZeroWhenAnInputIsNotPositive) {
    const BigInt r = pow10(21);
    const BigInt cases[][3] = {
        {0, r, r}, {1, 0, r}, {1, r, 0}, {-1, r, r}, {1, -r, r}, {1, r, -r}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(GetAmountOut(c[0], c[1], c[2]).isZero()) << c[0] << " " << c[1] << " " << c[2];
}
