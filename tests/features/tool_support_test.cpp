// The pieces the airdrop and the collection share: the memo's lines, amount texts and the random
// draw below bounds of any size.
#include <gtest/gtest.h>

#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/tool_support.hpp"
#include "features/wallet_tools/wallet_lists.hpp"

using eth::BigInt;

// Checks three helpers on their edge cases: splitting memo text into lines, printing an integer
// amount with its decimal point moved, and drawing a random integer below a bound. The first two
// compare tables of exact results, while the draw is tested by range and spread.
TEST(MemoLines, LineEndsCarriageReturnsAndTheLastEnd) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},     {"a", {"a"}},         {"a\n", {"a"}}, {"a\r\nb\r\n", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}}, {"a\n\n", {"a", ""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(tools::memoLines(text), lines) << text;
}

TEST(UnitsText, ExactWithoutTrailingZeros) {
    // For example, 10^14 with 18 decimals is 0.0001, and a whole result such as -1000000 with 6
    // decimals prints as -1 without a point.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"100000000000000", 18, "0.0001"},
        {"1500000000000000000", 18, "1.5"},
        {"0", 18, "0"},
        {"-1000000", 6, "-1"},
        {"123", 0, "123"},
        {"1", 30, "0.000000000000000000000000000001"},
    };
    for (const auto& [amount, decimals, text] : cases) EXPECT_EQ(tools::unitsText(BigInt(amount), decimals), text);
}

TEST(RandomBelow, StaysBelowBoundsOfEverySize) {
    // The fixed seed repeats the same draws on every run.
    std::mt19937_64 gen(7);
    // A zero or negative bound leaves nothing to draw from and gives 0 instead of failing.
    EXPECT_EQ(tools::randomBelow(gen, 0), 0);
    EXPECT_EQ(tools::randomBelow(gen, -5), 0);
    EXPECT_EQ(tools::randomBelow(gen, 1), 0);
    // The sizes lie on both sides of the generator's 64-bit word, up to 256 bits.
    const BigInt bounds[] = {BigInt(3), BigInt(1) << 63, (BigInt(1) << 64) + 1, eth::pow10(40), (BigInt(1) << 256) - 1};
    for (const BigInt& bound : bounds) {
        bool upperHalf = false;
        for (int i = 0; i < 200; ++i) {
            BigInt x = tools::randomBelow(gen, bound);
            ASSERT_GE(x, 0);
            ASSERT_LT(x, bound);
            // With bound 3 only x = 2 counts, as 4 >= 3; 200 even draws would practically never
            // all miss the upper half.
            upperHalf |= x * 2 >= bound;
        }
        EXPECT_TRUE(upperHalf) << bound.get_str();  // the high words are drawn, not only the low one
    }
}
