// The small text helpers shared by every layer.
#include <gtest/gtest.h>

#include "eth/json_integer.hpp"
#include "eth/text.hpp"

using namespace eth;

// Lengths are those of the whole text, not of the prefix: "€𝄞x" is 3 + 4 + 1 = 8 bytes but three
// characters, and its two-character prefix ends after the four-byte one. Asking for more
// characters than there are gives the whole text.
TEST(Text, Utf8PrefixCountsCharactersNotBytes) {
    struct Case {
        const char* text;
        size_t n;
        const char* prefix;
        size_t length;
    } cases[] = {
        {"ABCDEFGHIJKL", 10, "ABCDEFGHIJ", 12},
        {"狗狗币Doge狗狗币Doge", 10, "狗狗币Doge狗狗币", 14},
        {"USDT", 10, "USDT", 4},
        {"", 3, "", 0},
        {"€𝄞x", 2, "€𝄞", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Prefix(c.text, c.n), c.prefix) << c.text;
        EXPECT_EQ(utf8Length(c.text), c.length) << c.text;
    }
}

// Only A to Z fold, so the Ä keeps its case. A trailing blank makes two texts differ, and a text
// shorter than the prefix is no match.
TEST(Text, AsciiCaseFolding) {
    EXPECT_EQ(asciiLower("Content-TYPE: Ä"), "content-type: Ä");
    EXPECT_TRUE(equalsIgnoringAsciiCase("BSC", "bsc"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("BSC", "bsc "));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("HTTPS://node", "https://"));
    EXPECT_FALSE(startsWithIgnoringAsciiCase("http", "https://"));
}

// A value outside the type gives no result instead of wrapping, as 256 would to 0.
TEST(Text, JsonIntegerInRange) {
    using J = nlohmann::json;
    EXPECT_EQ(jsonInteger<uint8_t>(J(255)), uint8_t(255));
    EXPECT_FALSE(jsonInteger<uint8_t>(J(256)));
    EXPECT_FALSE(jsonInteger<uint8_t>(J(-1)));
    EXPECT_EQ(jsonInteger<int32_t>(J(-2147483648LL)), INT32_MIN);
    EXPECT_FALSE(jsonInteger<int32_t>(J(2147483648LL)));
    EXPECT_FALSE(jsonInteger<int32_t>(J(1.5)));
    EXPECT_FALSE(jsonInteger<int32_t>(J("7")));
    EXPECT_EQ(jsonInteger<int64_t>(J(UINT64_C(9223372036854775807))), INT64_MAX);
    EXPECT_FALSE(jsonInteger<int64_t>(J(UINT64_C(9223372036854775808))));
}
