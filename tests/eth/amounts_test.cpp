/*
 * Checks the helpers that turn integer base units into decimal text, together with the prefix and
 * suffix matchers for hex addresses. FixedDecimal is tested as a scaled integer whose value may be
 * absent. The conversion helpers then run over tables of integers and decimal places, mixing
 * exact, rounded and truncated results because the helpers differ in how they lose digits.
 */
#include <gtest/gtest.h>

#include "eth/amounts.hpp"

using namespace eth;

namespace {
BigInt big(const char* s) { return BigInt(s, 10); }
}  // namespace

TEST(FixedDecimal, StringAndRsh) {
    FixedDecimal f = NewFixedDecimal();
    EXPECT_EQ(f.String(), "0");
    EXPECT_EQ(f.decimals, 50);
    EXPECT_EQ(f.scale, pow10(50));
    f.value = pow10(50);
    EXPECT_EQ(f.String(), "1");
    // The value counts units of 10^-50, so 25 * 10^48 over the scale of 10^50 reads as 0.25.
    f.value = BigInt(25) * pow10(48);
    EXPECT_EQ(f.String(), "0.25");
    f.value = BigInt(1);
    EXPECT_EQ(f.String(), "0." + std::string(49, '0') + "1");
    EXPECT_EQ(f.Rsh(1).String(), "0");  // truncated, not rounded
    f.value = BigInt(15);
    EXPECT_EQ(f.Rsh(0).value, BigInt(15));
    EXPECT_EQ(f.Rsh(-3).value, BigInt(15));
    // An absent value is a state of its own: it prints as <nil> and is still absent after Rsh.
    f.value.reset();
    EXPECT_EQ(f.String(), "<nil>");
    EXPECT_EQ(f.Rsh(2).String(), "<nil>");
}

TEST(Amounts, Conversions) {
    struct Case {
        const char* x;
        long n;
        const char* rsh;  // BigIntRsh(x, n)
    };
    const Case rsh[] = {
        {"1500000000000000000", 18, "1.5"},
        {"0", 18, "0"},
        {"123", 0, "123"},
        {"1", 60, "0"},
        {"1", 50, "0.00000000000000000000000000000000000000000000000001"},
        {"123456789", 3, "123456.789"},
    };
    for (const auto& c : rsh) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(BigIntRsh(big(c.x), c.n), c.rsh);
    }

    struct DCase {
        const char* x;
        uint8_t d;
        const char *l2s, *eth;
    };
    // L2S rounds to 16 places and then pads to d, while GetEthAmount drops trailing zeros:
    // 123456789012345678 at 18 places becomes 0.1234567890123457, which L2S prints with 00
    // appended.
    const DCase dcases[] = {
        {"1234500", 6, "1.234500", "1.2345"},
        {"2000000", 6, "2.000000", "2"},
        {"1", 18, "0.000000000000000000", "0"},
        {"123456789012345678", 18, "0.123456789012345700", "0.1234567890123457"},
        {"42", 0, "42", "42"},
        {"0", 18, "0.000000000000000000", "0"},
        {"50000000000000000", 18, "0.050000000000000000", "0.05"},
        {"5", 17, "0.00000000000000010", "0.0000000000000001"},  // half rounds away from zero
    };
    for (const auto& c : dcases) {
        SCOPED_TRACE(std::string(c.x) + "/" + std::to_string(c.d));
        EXPECT_EQ(L2S(big(c.x), c.d), c.l2s);
        EXPECT_EQ(GetEthAmount(big(c.x), c.d), c.eth);
    }
    // The largest uint64 lies above the signed 64-bit range, so a conversion through a signed type
    // would show here.
    EXPECT_EQ(U64ToDecimal(UINT64_MAX).str(), "18446744073709551615");
}

TEST(Amounts, PrefixAndSuffixMatching) {
    const std::string addr = "0xAbC0000000000000000000000000000000001dEf";
    struct Case {
        const char* pattern;
        bool prefix, caseSensitive, match;
    };
    // A prefix is matched after the address loses its 0x, a suffix against the whole text, so
    // 0xAbC fails as a prefix while the full address succeeds as a suffix. A pattern longer than
    // the text does not match.
    const Case cases[] = {
        {"abc", true, true, false},
        {"abc", true, false, true},
        {"AbC", true, true, true},
        {"0xAbC", true, false, false},  // the address's own 0x is gone before comparing
        {"", true, true, true},
        {"AbC00000000000000000000000000000000001dEf0", true, false, false},
        {"1dEf", false, true, true},
        {"1def", false, true, false},
        {"1DEF", false, false, true},
        {"", false, true, true},
        {"0xAbC0000000000000000000000000000000001dEf", false, true, true},
        {"00xAbC0000000000000000000000000000000001dEf", false, false, false},  // 43 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        bool got = c.prefix ? HasPrefix(addr, c.pattern, c.caseSensitive) : HasSuffix(addr, c.pattern, c.caseSensitive);
        EXPECT_EQ(got, c.match);
    }
    EXPECT_TRUE(HasPrefix("123456", "12", true));  // no 0x: compared from the start
}
