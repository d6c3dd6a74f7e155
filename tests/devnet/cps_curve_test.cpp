// Launchpad trades through Cps, sent as signed transactions: fourMemeBuy (stable fee) and
// fourMemeSell (active fee) on the curve quoted in the native coin and on the one quoted in USDT.
// Expected amounts come from the launchpad manager's own quotes read before the trade; the curve's
// offers and funds must move by what the wallet got and paid.
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSActiveFeeInfo;
using chain::CPSStableFeeInfo;

namespace {

class CpsCurve : public DevnetTest {};

}  // namespace

TEST_F(CpsCurve, FourMemeBuyPaysTheStableFeeAndOnlyWhatTheCurveUsed) {
    const Wallet& w = wallet(10);
    const Address fr = net().feeReceiver;
    struct Case {
        const char* curve;
        BigInt amount;
        BigInt fee;
        BigInt surplus;  // native value beyond amount + fee, refunded
    };
    const Case cases[] = {
        {"curveNative", kE18 / 2, BigInt("2000000000000000"), 77},
        {"curveToken", 500 * kE18, 2 * kE18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        const Address token = net().pool(c.curve, "token"), quote = net().pool(c.curve, "quote");
        const bool native = quote.isZero();
        const Address base = native ? Address{} : quote;
        if (!native) approve(w, quote, net().cps);
        // Native: the whole amount goes to the curve and the fee comes on top; a quote token pays the
        // fee out of the amount.
        const BigInt budget = native ? c.amount : BigInt(c.amount - c.fee);
        const BuyQuote q = quoteBuy(token, budget);
        ASSERT_GT(q.amount, 0);
        const chain::FourMemePoolInfo before = curve(token);
        auto b = watch({{quote, w.address}, {token, w.address}, {quote, fr}, {quote, net().cps}, {token, net().cps}});

        const BigInt value = native ? BigInt(c.amount + c.fee + c.surplus) : BigInt(0);
        const Sent s = send(w, cps().FourMemeBuy(value, net().helper, base, token, c.amount, before.Offers, 100,
                                                 CPSStableFeeInfo{c.fee, fr}));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), q.amount);
        EXPECT_EQ(b.delta(quote, fr), c.fee);
        EXPECT_EQ(b.delta(quote, w.address), -(c.fee + q.used + q.fee + (native ? s.gasCost : BigInt(0))));
        EXPECT_EQ(b.delta(quote, net().cps), 0);
        EXPECT_EQ(b.delta(token, net().cps), 0);
        const chain::FourMemePoolInfo after = curve(token);
        EXPECT_EQ(BigInt(before.Offers - after.Offers), q.amount);
        EXPECT_EQ(BigInt(after.Funds - before.Funds), q.used);
    }
}

TEST_F(CpsCurve, FourMemeSellTakesTheActiveFeeFromTheProceeds) {
    const Wallet& w = wallet(11);
    const Address fr = net().feeReceiver;
    const BigInt huge("1000000000000000000000000000000");
    struct Case {
        const char* curve;
        BigInt amount;
        CPSActiveFeeInfo fee;
    };
    const Case cases[] = {
        {"curveNative", 123456 * kE18, {100, 0, huge, fr, false}},
        {"curveToken", 123456 * kE18, {100, 0, BigInt("100000000000000"), fr, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        const Address token = net().pool(c.curve, "token"), quote = net().pool(c.curve, "quote");
        const bool native = quote.isZero();
        approve(w, token, net().tokenManager);  // the manager pulls the tokens of a curve sell
        const SellQuote q = quoteSell(token, c.amount);
        const BigInt proceeds = q.funds - q.fee;
        const BigInt fee = activeFee(c.fee, proceeds);
        const chain::FourMemePoolInfo before = curve(token);
        auto b = watch({{token, w.address}, {quote, w.address}, {quote, fr}, {quote, net().cps}});

        const Sent s = send(w, cps().FourMemeSell(net().helper, token, c.amount, before.Funds, 100, c.fee));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), -c.amount);
        EXPECT_EQ(b.delta(quote, w.address), proceeds - fee - (native ? s.gasCost : BigInt(0)));
        EXPECT_EQ(b.delta(quote, fr), fee);
        if (!native) {
            EXPECT_EQ(fee, c.fee.MaxFee);
        }
        EXPECT_EQ(b.delta(quote, net().cps), 0);
        const chain::FourMemePoolInfo after = curve(token);
        EXPECT_EQ(BigInt(before.Funds - after.Funds), q.funds);
        EXPECT_EQ(BigInt(after.Offers - before.Offers), c.amount);
    }
}
