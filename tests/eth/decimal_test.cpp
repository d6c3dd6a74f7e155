/*
 * Pins down Decimal as an exact base-ten number: parsing, addition, subtraction, multiplication
 * and comparison keep every digit, while division and fixed-place output round. Both round halves
 * away from zero, whereas truncate cuts toward zero. Refused text and division by zero come back
 * as an empty result that callers must test before use.
 */
#include <gtest/gtest.h>

#include "eth/decimal.hpp"

using namespace eth;

namespace {
// A failed parse is recorded with the offending text, and a default Decimal is returned so that
// the test goes on instead of dereferencing an empty result.
Decimal d(const char* text) {
    auto r = Decimal::parse(text);
    EXPECT_TRUE(r) << text;
    return r ? *r : Decimal();
}
}  // namespace

TEST(Decimal, ParseAcceptsAndRefuses) {
    struct Case {
        const char* text;
        const char* str;  // nullptr: refused
    };
    const Case cases[] = {
        {"1", "1"},       {"1.", "1"},         {".5", "0.5"},     {"-0", "0"},       {"+1", "1"},
        {"1e3", "1000"},  {"1.5E-2", "0.015"}, {"-2.50", "-2.5"}, {"007", "7"},      {"", nullptr},
        {" 1", nullptr},  {"1 ", nullptr},     {"0x10", nullptr}, {"1,5", nullptr},  {".", nullptr},
        {"-", nullptr},   {"1e", nullptr},     {"e3", nullptr},   {"1..2", nullptr}, {"1e999999999", nullptr},
        {"NaN", nullptr}, {"１", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = Decimal::parse(c.text);
        if (c.str == nullptr) {
            EXPECT_FALSE(r);
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->str(), c.str);
        }
    }
}

TEST(Decimal, ParsesAFiveThousandDigitNumberExactly) {
    std::string big(5000, '9');
    auto r = Decimal::parse(big + ".5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->str(), big + ".5");
    EXPECT_EQ(r->truncate().get_str(), big);
}

TEST(Decimal, DivisionRoundsSixteenPlacesHalfAwayFromZero) {
    struct Case {
        const char *a, *b, *q;
    };
    // The quotient is kept to 16 places: 5 / 1e17 is 5e-17, half of the last place, and goes up to
    // 1e-16, while 4.9e-17 falls to 0.
    const Case cases[] = {
        {"1", "3", "0.3333333333333333"},
        {"2", "3", "0.6666666666666667"},
        {"-2", "3", "-0.6666666666666667"},
        {"1", "-3", "-0.3333333333333333"},
        {"5", "1e17", "0.0000000000000001"},  // exactly half rounds away
        {"-5", "1e17", "-0.0000000000000001"},
        {"4.9", "1e17", "0"},
        {"10", "4", "2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        auto q = d(c.a).div(d(c.b));
        ASSERT_TRUE(q);
        EXPECT_EQ(q->str(), c.q);
    }
    EXPECT_FALSE(d("1").div(d("0")));
}

TEST(Decimal, FixedTextRoundsAndPads) {
    struct Case {
        const char* v;
        int places;
        const char* text;
    };
    // The sign is dropped when rounding leaves zero: -0.001 at two places gives 0.00, not -0.00.
    const Case cases[] = {
        {"1.2345", 2, "1.23"}, {"1.235", 2, "1.24"},  {"-1.235", 2, "-1.24"},
        {"2", 3, "2.000"},     {"0.5", 0, "1"},       {"-0.5", 0, "-1"},
        {"-0.001", 2, "0.00"}, {"123.456", 0, "123"}, {"1e-20", 18, "0.000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(d(c.v).fixed(c.places), c.text);
    }
}

TEST(Decimal, ArithmeticTruncationAndOrder) {
    EXPECT_EQ((d("1.5") + d("2.25")).str(), "3.75");
    EXPECT_EQ((d("1.5") - d("2.25")).str(), "-0.75");
    EXPECT_EQ((d("1.5") * d("-2.5")).str(), "-3.75");
    // Truncation goes toward zero, so -2.9 gives -2 where a floor would give -3.
    EXPECT_EQ(d("-2.9").truncate(), BigInt(-2));
    EXPECT_EQ(d("2.9").truncate(), BigInt(2));
    EXPECT_EQ(d("1.5e3").truncate(), BigInt(1500));
    EXPECT_EQ(d("1.5").shift(18).truncate().get_str(), "1500000000000000000");
    // Equality goes by value, so trailing zero places do not count.
    EXPECT_TRUE(d("1.50") == d("1.5"));
    EXPECT_TRUE(d("0.1") < d("0.11"));
    EXPECT_TRUE(d("-1") < d("0"));
}
