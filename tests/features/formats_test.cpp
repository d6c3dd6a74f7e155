// The home page's number texts, prices, service fees and gas texts, against values worked out
// independently (exact rational arithmetic in Python for the prices).
#include <gtest/gtest.h>

#include "features/home/formats.hpp"

using eth::BigInt;
using eth::Decimal;
using namespace home;

namespace {
// Unwraps the parse result without a check, so the literals passed in must be well-formed
// decimals.
Decimal dec(const char* s) { return Decimal::parse(s).value(); }
}  // namespace

// The integer is divided by 10^decimals and written with exactly the asked number of places.
// 1234560000000000000 with 18 decimals is 1.23456, so four places give 1.2346. The row 2500000
// with 6 decimals is 2.5 and must give 3, where rounding half to even would give 2. In the last
// row 14999999999999995 / 10^20 first becomes 0.0001500000000000 at 16 places and so 0.0002, where
// a single rounding would give 0.0001.
TEST(HomeFormats, AmountFixRoundsHalfAwayAndPads) {
    struct Case {
        const char* amount;
        int decimals, places;
        const char* text;
    } cases[] = {
        {"1234560000000000000", 18, 4, "1.2346"},  // 1.23456 coins
        {"40000000000000", 18, 4, "0.0000"},       // 0.00004
        {"12345678900000000000000", 18, 4, "12345.6789"},
        {"0", 18, 4, "0.0000"},
        {"0", 9, 0, "0"},
        {"1500000000000000000000000", 18, 0, "1500000"},
        {"500000000000000", 18, 3, "0.001"},  // 0.0005: half away from zero
        {"499990000000000", 18, 3, "0.000"},
        {"2500000", 6, 0, "3"},
        {"1", 18, 6, "0.000000"},
        {"123", 0, 2, "123.00"},
        // Divisions round to 16 places first: ...4999999999999999 5 becomes ...5 and then rounds up.
        {"14999999999999995", 20, 4, "0.0002"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::AmountFix(BigInt(c.amount), c.decimals, c.places), c.text) << c.amount;
}

// The share is amount / supply × 100 at the asked places: 12345678900000000000000 of 10^24 is
// 1.23456789, written 1.2346. Both numbers are raw integers of the same token, so its decimals
// cancel out.
TEST(HomeFormats, TokenPercentOfSupply) {
    const BigInt supply("1000000000000000000000000");  // 1,000,000 tokens
    EXPECT_EQ(tokenPercent(BigInt("12345678900000000000000"), true, supply, 4), "1.2346");
    // This is 0.015 percent at one place, so a small holding reads as zero but is still a number.
    EXPECT_EQ(tokenPercent(BigInt("150000000000000000000"), true, supply, 1), "0.0");
    EXPECT_EQ(tokenPercent(supply, true, supply, 2), "100.00");
    EXPECT_EQ(tokenPercent(BigInt(0), true, supply, 4), "0.0000");
    // The dash marks a share that cannot be worked out, as opposed to a true zero, which the line
    // above writes as 0.0000. A supply of 0 leaves nothing to divide by and takes the same text.
    EXPECT_EQ(tokenPercent(BigInt(5), false, supply, 4), "-");    // no token queried
    EXPECT_EQ(tokenPercent(BigInt(5), true, BigInt(0), 4), "-");  // supply unknown
}

// The worth is what a sale into the pool returns, not amount times price. The reserve of the sold
// side comes first: 1 token into 1000 against 1000000 would bring 1000 without fee or slippage,
// and with 0.25% held back it is 997.5 / 1.0009975 = 996.5059852796832.
TEST(HomeFormats, TokenWorthSellsIntoTheStoredReserves) {
    // GetAmountOut(10^18, 10^21, 10^24) = 996505985279683200000 exactly.
    EXPECT_EQ(tokenWorth(BigInt("1000000000000000000"), 0, 18, BigInt("1000000000000000000000"),
                         BigInt("1000000000000000000000000")),
              dec("996.5059852796832"));
    EXPECT_EQ(tokenWorthText(BigInt("1000000000000000000"), 0, 18, BigInt("1000000000000000000000"),
                             BigInt("1000000000000000000000000")),
              "996.505985");
    // The exponent scales the amount before the integer part is taken: 15 × 10^-1 → 1.
    EXPECT_EQ(tokenWorth(BigInt(15), -1, 0, BigInt(1000), BigInt(1000)),
              tokenWorth(BigInt(1), 0, 0, BigInt(1000), BigInt(1000)));
    // No reserves yet, or nothing held: 0.
    EXPECT_EQ(tokenWorthText(BigInt(1000), 0, 18, BigInt(0), BigInt(0)), "0.000000");
    // Reserves are present here, so the zero comes from the amount alone.
    EXPECT_EQ(tokenWorthText(BigInt(0), 0, 18, BigInt(10), BigInt(10)), "0.000000");
}

TEST(HomeFormats, V2PriceShiftsTheRoundedQuotient) {
    struct Case {
        const char* base;
        const char* token;
        int tokenDecimals, baseDecimals;
        const char* price;
    } cases[] = {
        {"100000000000000000000", "1000000000000000000000000", 18, 18, "0.0001"},
        {"100000000000000000000", "1000000000000000000000000", 9, 18, "0.0000000000001"},
        {"1", "3", 18, 18, "0.3333333333333333"},
        {"2", "3", 18, 18, "0.6666666666666667"},
        {"50000000000000000000000", "1000000000000000000000000", 18, 18, "0.05"},
        {"123456789", "1000000000000000000000", 18, 6, "0.1235"},  // rounded before the shift
        {"1000000000000000000000000000000", "7", 0, 18, "142857142857.1428571428571428571428571428571429"},
        {"5", "0", 18, 18, "0"},  // an empty token reserve prices at 0
        {"0", "5", 18, 18, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v2Price(BigInt(c.base), BigInt(c.token), c.tokenDecimals, c.baseDecimals).str(), c.price)
            << c.base << " / " << c.token;
}

TEST(HomeFormats, V3PriceAt1024BitsMatchesExactArithmetic) {
    struct Case {
        bool baseIsToken1;
        const char* sqrtPrice;
        int decimals0, decimals1;
        const char* text;
    } cases[] = {
        {true, "79228162514264337593543950336", 18, 18, "1.000000000000000000"},
        {false, "79228162514264337593543950336", 18, 18, "1.000000000000000000"},
        {true, "158456325028528675187087900672", 18, 18, "4.000000000000000000"},
        {false, "158456325028528675187087900672", 18, 18, "0.250000000000000000"},
        // Raw price 10^12 times the double nearest to 10^-12.
        {true, "79228162514264337593543950336000000", 6, 18, "0.999999999999999980"},
        {false, "1234567890123456789012345678901", 18, 18, "0.004118406522718518"},
        {true, "1234567890123456789012345678901", 18, 18, "242.812358246730376896"},
        {true, "3543191142285914205922034323214", 18, 6, "1999999999999999.999999999999999413"},
        {false, "3543191142285914205922034323214", 18, 6, "0.000000000000000500"},
        {true, "4295128740", 18, 18, "0.000000000000000000"},
        {false, "1461446703485210103287273052203988822378723970341", 18, 18, "0.000000000000000000"},
        {false, "25054144837504793118641380156", 18, 9, "0.000000010000000000"},
        {false, "0", 18, 18, "0.000000000000000000"},  // an empty pool cannot be inverted
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeV3Price(c.baseIsToken1, BigInt(c.sqrtPrice), 18, c.decimals0, c.decimals1), c.text)
            << c.sqrtPrice << (c.baseIsToken1 ? " base token1" : " base token0");
    // The "raw 10^12" case lies within 10^-16 of 1.
    Decimal near = dec(computeV3Price(true, BigInt("79228162514264337593543950336000000"), 18, 6, 18).c_str());
    // The gap is 2 × 10^-17, inside the bound; the next check adds that the price may not come out
    // above 1.
    EXPECT_LT(dec("1") - near, dec("0.0000000000000001"));
    EXPECT_GE(dec("1") - near, dec("0"));
}

// The raw price is an integer scaled by the base token's decimals: 28000000000 / 10^18 is
// 0.000000028.
TEST(HomeFormats, FourMemePriceIsTheLastPriceInWholeBaseTokens) {
    EXPECT_EQ(fourMemePrice(BigInt("28000000000"), 18).str(), "0.000000028");
    EXPECT_EQ(fourMemePrice(BigInt("1"), 18).str(), "0");  // 10^-18 rounds away at 16 places
    EXPECT_EQ(fourMemePrice(BigInt("123456789"), 6).str(), "123.456789");
}

// The fee q is amount × rate / 10000. A q above max gives max at once, and min is looked at only
// otherwise. With min 10^12, a q of 3 × 10^11 gives 10^10 when max is 10^10, but 10^12 when max is
// 5 × 10^11, so the floor can lift a fee over the cap.
TEST(HomeFormats, ServiceFeeTestsTheUpperBoundFirst) {
    struct Case {
        const char* amount;
        int64_t rate, min, max;
        const char* fee;
        const char* truncated;
    } cases[] = {
        {"1000000000000000000", 30, 0, 1000000000000000, "1000000000000000", "1000000000000000"},       // capped
        {"100000000000000", 30, 1000000000000, 1000000000000000000, "1000000000000", "1000000000000"},  // floor
        {"100000000000000", 30, 1000000000000, 10000000000, "10000000000", "10000000000"},       // min > max, q > max
        {"100000000000000", 30, 1000000000000, 500000000000, "1000000000000", "1000000000000"},  // q ≤ max, < min
        {"1", 30, 0, 1000, "0.003", "0"},
        {"12345", 30, 0, 1000000, "37.035", "37"},
        {"1000000", 0, 0, 1000000, "0", "0"},
        {"100000", 30, 0, 0, "0", "0"},  // no schedule: everything zero
    };
    for (const auto& c : cases) {
        Decimal fee = common::serviceFee(BigInt(c.amount), c.rate, c.min, c.max);
        EXPECT_EQ(fee, dec(c.fee)) << c.amount << " at " << c.rate;
        // The fee stays fractional until it is truncated: 12345 at rate 30 is 37.035, which leaves
        // 37 whole units.
        EXPECT_EQ(fee.truncate(), BigInt(c.truncated)) << c.amount << " at " << c.rate;
    }
    // A native V2 buy of 1 coin at 30 bps capped at 10^15 sends 10^18 + 10^15.
    BigInt amount("1000000000000000000");
    // 30 bps of 10^18 is 3 × 10^15, so the cap applies, and the fee is added on top of the amount
    // instead of being taken out of it.
    EXPECT_EQ(BigInt(amount + common::serviceFee(amount, 30, 0, 1000000000000000).truncate()),
              BigInt("1001000000000000000"));
}

// A typed number is read as gwei and returned in wei, with any part below one wei dropped:
// 1.0000000001 gwei is 1000000000.1 wei and gives 1000000000. Zero, negatives and a mix such as
// 自动1 are invalid.
TEST(HomeFormats, GasComboTexts) {
    struct Case {
        const char* text;
        bool valid, automatic;
        const char* wei;
    } cases[] = {
        {"自动", true, true, "0"},
        {" 自动 ", true, true, "0"},
        {" 3 ", true, false, "3000000000"},
        {"0.5", true, false, "500000000"},
        {"1.0000000001", true, false, "1000000000"},
        {"10", true, false, "10000000000"},
        {"0", false, false, "0"},
        {"-1", false, false, "0"},
        {"abc", false, false, "0"},
        {"", false, false, "0"},
        {"自动1", false, false, "0"},
    };
    for (const auto& c : cases) {
        common::GasChoice g = common::parseGasText(c.text);
        EXPECT_EQ(g.valid, c.valid) << c.text;
        EXPECT_EQ(g.automatic, c.automatic) << c.text;
        // In the invalid and automatic rows the wei column is only filler, since no price is
        // compared there.
        if (c.valid && !c.automatic) {
            EXPECT_EQ(g.price, BigInt(c.wei)) << c.text;
        }
    }
}

// Prefix, letter case and outer blanks do not matter, but exactly 40 hex digits must remain.
TEST(HomeFormats, TokenAddressTextAndCaptions) {
    EXPECT_TRUE(common::parseTokenAddress("0X5B38DA6A701C568545DCFCB03FCB875F56BEDDC4"));
    EXPECT_TRUE(common::parseTokenAddress("5b38da6a701c568545dcfcb03fcb875f56beddc4"));
    EXPECT_TRUE(common::parseTokenAddress("  0x5B38Da6a701c568545dCfcB03FcB875f56beddC4 "));
    EXPECT_FALSE(common::parseTokenAddress("5b38da6a701c568545dcfcb03fcb875f56beddc"));    // 39 digits
    EXPECT_FALSE(common::parseTokenAddress("5b38da6a701c568545dcfcb03fcb875f56beddc4a"));  // 41 digits
    EXPECT_FALSE(common::parseTokenAddress("0x5b38da6a701c568545dcfcb03fcb875f56beddcg"));
    EXPECT_FALSE(common::parseTokenAddress(""));

    EXPECT_EQ(common::firstChars("ABCDEFGHIJKL", 10), "ABCDEFGHIJ");
    // The limit counts characters, not bytes: 狗狗币Doge狗狗币 is 10 characters but 22 bytes in UTF-8,
    // and a cut at byte 10 would end after the first D.
    EXPECT_EQ(common::firstChars("狗狗币Doge狗狗币Doge", 10), "狗狗币Doge狗狗币");
    EXPECT_EQ(common::firstChars("USDT", 10), "USDT");
}
