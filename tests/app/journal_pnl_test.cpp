// Profit and loss from the journal's rows: average cost of what was sold, what is held and its
// worth at the pool price across different decimals, gas apart, the wallet filter and the totals.
#include <gtest/gtest.h>

#include "app/journal_pnl.hpp"

namespace {

using app::JournalRow;
using eth::BigInt;

JournalRow row(const std::string& wallet, const char* action, int tokenIn, int tokenOut, int coinIn, int coinOut,
               int gas = 0, app::JournalStatus status = app::JournalStatus::Succeeded) {
    JournalRow r;
    r.wallet = wallet;
    r.action = action;
    r.token = "T";
    r.tokenIn = tokenIn;
    r.tokenOut = tokenOut;
    r.coinIn = coinIn;
    r.coinOut = coinOut;
    r.gasUsed = uint64_t(gas);
    r.gasPrice = 1;
    r.status = status;
    return r;
}

TEST(JournalPnl, AverageCostRealisedAndUnrealisedPerWalletAndSummedPerToken) {
    const std::vector<JournalRow> rows = {
        row("A", "授权", 0, 0, 0, 0, 7),
        row("A", "买入", 100, 0, 0, 1000, 10),
        row("A", "买入", 100, 0, 0, 3000, 10),
        row("A", "卖出", 0, 100, 2500, 0, 10),
        row("A", "卖出", 0, 50, 0, 0, 10, app::JournalStatus::Reverted),  // gas only
        row("B", "买入", 40, 0, 0, 400, 5),
        row("B", "卖出", 0, 60, 900, 0, 5),  // more than bought: 20 came from an airdrop
        row("B", "空投", 20, 0, 0, 0, 0),
        row("C", "空投", 99, 0, 0, 0, 0),  // never traded: no line
        row("D", "买入", 10, 0, 0, 100, 0),
        row("D", "卖出", 0, 30, 600, 0, 0),  // 20 of them held before the journal began
    };
    // One whole token (10^2 units) is worth 0.5 whole coins (10^4 units): one unit 50 units.
    const app::QuoteOf quote = [](const std::string& token, const std::string& coin) -> std::optional<app::TokenQuote> {
        if (token != "T" || !coin.empty()) return std::nullopt;
        return app::TokenQuote{*eth::Decimal::parse("0.5"), 2, 4};
    };
    const app::Pnl p = app::profitAndLoss(rows, {}, quote);
    ASSERT_EQ(p.byWallet.size(), 3u);
    const app::PnlLine& a = p.byWallet[0];
    EXPECT_EQ(a.wallet, "A");
    EXPECT_EQ(a.spent, 4000);
    EXPECT_EQ(a.received, 2500);
    EXPECT_EQ(a.gas, 47);
    EXPECT_EQ(a.held, 100);
    EXPECT_EQ(a.costOfSold, 2000);
    EXPECT_EQ(a.realised, 500);
    EXPECT_EQ(a.worth, BigInt(5000));
    EXPECT_EQ(a.unrealised, BigInt(3000));  // worth 5000 less the 2000 the held half cost

    const app::PnlLine& b = p.byWallet[1];
    EXPECT_EQ(b.held, 0);
    EXPECT_EQ(b.costOfSold, 400);  // sold more than bought: all of what it spent
    EXPECT_EQ(b.realised, 500);
    EXPECT_EQ(b.unrealised, BigInt(0));

    // Tokens of unknown cost: their share of the proceeds (600 × 20/30) is no gain, and nothing is
    // held below zero.
    const app::PnlLine& d = p.byWallet[2];
    EXPECT_EQ(d.held, 0);
    EXPECT_EQ(d.unknownSold, 20);
    EXPECT_EQ(d.costOfSold, 100);
    EXPECT_EQ(d.realised, 100);

    ASSERT_EQ(p.byToken.size(), 1u);
    EXPECT_EQ(p.byToken[0].realised, 1100);
    EXPECT_EQ(p.byToken[0].gas, 57);
    EXPECT_EQ(p.byToken[0].held, 100);
    EXPECT_EQ(p.byToken[0].unknownSold, 20);
    EXPECT_EQ(p.byToken[0].unrealised, BigInt(3000));

    // The checked wallets only; without a price nothing is guessed.
    const app::Pnl onlyB = app::profitAndLoss(rows, {"B"}, nullptr);
    ASSERT_EQ(onlyB.byWallet.size(), 1u);
    EXPECT_EQ(onlyB.byToken[0].realised, 500);
    EXPECT_FALSE(onlyB.byToken[0].worth);
}

TEST(JournalPnl, WorthScalesBetweenDecimalsAndTruncates) {
    struct Case {
        const char* held;
        const char* price;
        int tokenDecimals, coinDecimals;
        const char* worth;
    } cases[] = {
        {"1000000000000000000", "0.000123", 18, 18, "123000000000000"},
        {"1500000000000000000", "2", 18, 6, "3000000"},
        {"3", "0.333333", 0, 6, "999999"},
        {"1", "0.0000001", 18, 18, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::worthOf(BigInt(c.held), {*eth::Decimal::parse(c.price), c.tokenDecimals, c.coinDecimals}),
                  BigInt(c.worth))
            << c.held << " × " << c.price;
}

}  // namespace
