// V2 trades through Cps, sent as signed transactions: swapEthForToken (stable fee), swapTokenForToken
// and swapTokenForEth (active fee from the input or the output, with its bounds), and the batch sell
// swapTokenForEths. Each trade is checked by the balances it moved, the fee receiver's takings and the
// pair's reserves; expected amounts come from the pair's reserves read before the trade.
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSActiveFeeInfo;
using chain::CPSStableFeeInfo;
using chain::CPSSwapAccount;

namespace {

// Which value the active fee takes: the rate, one of its bounds, or none at all.
enum class Takes { Rate, MinFee, MaxFee, Nothing };

// The caller names the branch it expects instead of having it worked out, so a case fails if the
// trade applied another limit than its label says. The rate is in ten-thousandths and rounds down:
// 50 on 1000 tokens gives 5.
BigInt feeTaken(Takes takes, const CPSActiveFeeInfo& f, const BigInt& amount) {
    switch (takes) {
        case Takes::Rate: return BigInt(amount * BigInt(static_cast<long>(f.Bps)) / 10000);
        case Takes::MinFee: return f.MinFee;
        case Takes::MaxFee: return f.MaxFee;
        case Takes::Nothing: return 0;
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return 0;
}

class CpsV2 : public DevnetTest {
protected:
    // Gives the reserves as base and token, whatever order the pair itself keeps them in.
    V2Reserves reserves(const char* pool) const {
        return v2Reserves(net().pool(pool, "pair"), net().pool(pool, "base"));
    }
};

}  // namespace

// The fee is paid on top of the traded amount, so the quote uses the amount alone and the fee must
// not show up in the pair's reserves.
TEST_F(CpsV2, SwapEthForTokenBuysWithTheNativeCoinAndPaysTheStableFeeFromTheValue) {
    const Wallet& w = wallet(0);
    const Address base = net().pool("v2Native", "base"), token = net().pool("v2Native", "token");
    const Address fr = net().feeReceiver;
    const BigInt amount = kE18;
    // The second pass trades on the pool the first one moved, as the chain is put back only after
    // the whole test; the reserves are therefore read again in each pass.
    for (const BigInt& fee : {BigInt("3000000000000000"), BigInt(0)}) {
        SCOPED_TRACE("fee " + fee.get_str());
        const V2Reserves r0 = reserves("v2Native");
        // With a fee of 0.003 the wallet sends 1.003 coins, but only 1 coin is swapped.
        const BigInt expected = v2AmountOut(amount, r0.base, r0.token);
        auto b = watch({{kNative, w.address}, {token, w.address}, {kNative, fr}});

        const Sent s = send(
            w, cps().SwapEthForToken(amount + fee, net().v2Router, base, token, expected, CPSStableFeeInfo{fee, fr}));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), expected);
        EXPECT_EQ(b.delta(kNative, fr), fee);
        EXPECT_EQ(b.delta(kNative, w.address), -(amount + fee + s.gasCost));
        const V2Reserves r1 = reserves("v2Native");
        EXPECT_EQ(BigInt(r1.base - r0.base), amount);
        EXPECT_EQ(BigInt(r0.token - r1.token), expected);
    }
}

// IsBuy decides which side the fee comes from. From the input it shrinks what is swapped; from the
// output it leaves the swap alone and shrinks what the wallet receives. Both fee sides are worked
// out for each case, one of them zero, so one set of checks serves them all.
TEST_F(CpsV2, SwapTokenForTokenTakesTheActiveFeeFromTheInputOrTheOutputWithinItsBounds) {
    const Wallet& w = wallet(1);
    const Address usdt = net().token("USDT"), bravo = net().token("BRAVO"), fr = net().feeReceiver;
    approve(w, usdt, net().cps);
    approve(w, bravo, net().cps);
    // Far above the fees in these cases, so as an upper bound it has no effect.
    const BigInt huge("1000000000000000000000000000000");
    struct Case {
        const char* label;
        Address in, out;
        BigInt amount;
        CPSActiveFeeInfo fee;
        // The branch of the fee rule this case is meant to hit.
        Takes takes;
    };
    // The rate and the bounds are chosen to pull apart. In the second case 10 ten-thousandths of
    // 100 tokens is 0.1, raised to 3, which leaves 97 to swap. Where the lower bound is 2 and the
    // upper one 0.1, the case expects 0.1.
    const Case cases[] = {
        {"buy with the base token, fee from the input at the rate",
         usdt,
         bravo,
         1000 * kE18,
         {50, 0, huge, fr, true},
         Takes::Rate},
        {"buy, fee from the input raised to its lower bound",
         usdt,
         bravo,
         100 * kE18,
         {10, 3 * kE18, huge, fr, true},
         Takes::MinFee},
        {"sell for the base token, fee from the output at the rate",
         bravo,
         usdt,
         2000 * kE18,
         {30, 0, huge, fr, false},
         Takes::Rate},
        {"sell, fee cut to its upper bound",
         bravo,
         usdt,
         2000 * kE18,
         {30, 0, BigInt("1000000000000000"), fr, false},
         Takes::MaxFee},
        {"sell, fee raised to its lower bound",
         bravo,
         usdt,
         2000 * kE18,
         {30, 5 * kE18, huge, fr, false},
         Takes::MinFee},
        {"sell, upper bound wins over a larger lower bound",
         bravo,
         usdt,
         2000 * kE18,
         {30, 2 * kE18, BigInt("100000000000000000"), fr, false},
         Takes::MaxFee},
        {"sell without a fee", bravo, usdt, 2000 * kE18, {0, 0, 0, fr, false}, Takes::Nothing},
    };
    // The cases share one pool and each moves its price, so a quote holds only for reserves read
    // in the same pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const V2Reserves r0 = reserves("v2Token");
        // Trade direction picks the reserves; it is kept apart from IsBuy, which only places the
        // fee.
        const bool buying = c.in == usdt;
        const BigInt reserveIn = buying ? r0.base : r0.token, reserveOut = buying ? r0.token : r0.base;
        // Taken before the swap: 50 ten-thousandths of 1000 tokens leaves 995 for the pair.
        const BigInt feeIn = c.fee.IsBuy ? feeTaken(c.takes, c.fee, c.amount) : BigInt(0);
        const BigInt out = v2AmountOut(c.amount - feeIn, reserveIn, reserveOut);
        // Worked out from the quote, so it has to follow it.
        const BigInt feeOut = c.fee.IsBuy ? BigInt(0) : feeTaken(c.takes, c.fee, out);
        // The receiver is watched in both currencies, so a fee taken in the wrong one fails the
        // test.
        auto b = watch({{c.in, w.address}, {c.out, w.address}, {c.in, fr}, {c.out, fr}});

        const Sent s = send(w, cps().SwapTokenForToken(net().v2Router, c.in, c.out, c.amount, out, c.fee));
        expectMined(s);
        // The wallet gives up the full amount wherever the fee comes from.
        EXPECT_EQ(b.delta(c.in, w.address), -c.amount);
        EXPECT_EQ(b.delta(c.out, w.address), out - feeOut);
        EXPECT_EQ(b.delta(c.in, fr), feeIn);
        EXPECT_EQ(b.delta(c.out, fr), feeOut);
        const V2Reserves r1 = reserves("v2Token");
        // The pair sees the input less its fee, but hands out the whole output; a fee from the
        // output is split off after the swap.
        EXPECT_EQ(BigInt(buying ? r1.base - r0.base : r1.token - r0.token), c.amount - feeIn);
        EXPECT_EQ(BigInt(buying ? r0.token - r1.token : r0.base - r1.base), out);
    }
}

// As in the token trades, but the wallet is paid in the native coin, so its gain is also reduced
// by the gas of the sale.
TEST_F(CpsV2, SwapTokenForEthSellsForTheNativeCoin) {
    const Wallet& w = wallet(2);
    const Address fr = net().feeReceiver;
    const BigInt huge("1000000000000000000000000000000");
    struct Case {
        const char* label;
        const char* pool;
        BigInt amount;
        CPSActiveFeeInfo fee;
        Takes takes;
    };
    // The first amount is 500 tokens of nine decimals, while the others are 1000 tokens of
    // eighteen.
    const Case cases[] = {
        {"9-decimal token, fee from the native output",
         "v2Native9",
         BigInt(500) * 1000000000,
         {30, 0, huge, fr, false},
         Takes::Rate},
        {"fee from the native output cut to its upper bound",
         "v2Native",
         1000 * kE18,
         {30, 0, BigInt("10000000000000"), fr, false},
         Takes::MaxFee},
        {"fee from the token input", "v2Native", 1000 * kE18, {50, 0, huge, fr, true}, Takes::Rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Address token = net().pool(c.pool, "token"), base = net().pool(c.pool, "base");
        // Must precede the watch: the gas of the approval would otherwise count against the native
        // balance checked below.
        approve(w, token, net().cps);
        const V2Reserves r0 = reserves(c.pool);
        const BigInt feeIn = c.fee.IsBuy ? feeTaken(c.takes, c.fee, c.amount) : BigInt(0);
        // The token is what goes in, so its reserve comes first.
        const BigInt out = v2AmountOut(c.amount - feeIn, r0.token, r0.base);
        const BigInt feeOut = c.fee.IsBuy ? BigInt(0) : feeTaken(c.takes, c.fee, out);
        auto b = watch({{token, w.address}, {kNative, w.address}, {token, fr}, {kNative, fr}});

        const Sent s = send(w, cps().SwapTokenForEth(net().v2Router, token, base, c.amount, out, c.fee));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), -c.amount);
        EXPECT_EQ(b.delta(kNative, w.address), out - feeOut - s.gasCost);
        EXPECT_EQ(b.delta(token, fr), feeIn);
        EXPECT_EQ(b.delta(kNative, fr), feeOut);
        const V2Reserves r1 = reserves(c.pool);
        EXPECT_EQ(BigInt(r0.base - r1.base), out);
        // This is the balance itself, not a change, so it also shows that earlier cases left
        // nothing behind.
        EXPECT_EQ(balanceOf(net().weth, net().cps), 0) << "Cps unwrapped and paid out everything";
    }
}

// The amounts are sold as one swap and the proceeds split, so no seller gets a worse price for
// coming later in the list. The fee is then taken from each share by itself.
TEST_F(CpsV2, SwapTokenForEthsSellsForManyWalletsInOneTransactionAndPaysEachItsShare) {
    const Wallet& sender = wallet(3);
    const std::vector<const Wallet*> sellers{&sender, &wallet(4), &wallet(5)};
    const std::vector<BigInt> amounts{1000 * kE18, 2500 * kE18, 100 * kE18};
    const Address token = net().pool("v2Native", "token"), base = net().pool("v2Native", "base");
    const Address fr = net().feeReceiver;
    // Each seller approves its own tokens and joins the main wallet's group, the sender included.
    // These are transactions the sellers pay gas for, so they come before the watch.
    for (const Wallet* s : sellers) {
        approve(*s, token, net().cps);
        joinMainGroup(*s);
    }
    std::vector<CPSSwapAccount> accounts;
    std::vector<std::pair<Address, Address>> watched{{kNative, fr}, {kNative, net().cps}};
    for (size_t i = 0; i < sellers.size(); ++i) {
        accounts.push_back({sellers[i]->address, amounts[i]});
        watched.push_back({kNative, sellers[i]->address});
        watched.push_back({token, sellers[i]->address});
    }
    const CPSActiveFeeInfo fee{30, BigInt("1000000000000000"), BigInt("1000000000000000000"), fr, false};
    const V2Reserves r0 = reserves("v2Native");
    const BigInt total = amounts[0] + amounts[1] + amounts[2];
    // One quote for 3600 tokens; three quotes for 1000, 2500 and 100 would each start from another
    // price.
    const BigInt out = v2AmountOut(total, r0.token, r0.base);
    auto b = watch(watched);

    // A native value sent along comes back.
    const BigInt value("5000000000000000");
    const Sent s = send(sender, cps().SwapTokenForEths(value, net().v2Router, accounts, token, base, r0.base, 0, fee));
    expectMined(s);
    // Shares in proportion to what each sold; the last seller gets the rounding remainder.
    const std::vector<BigInt> shares{out * amounts[0] / total, out * amounts[1] / total,
                                     out - out * amounts[0] / total - out * amounts[1] / total};
    BigInt fees = 0;
    for (size_t i = 0; i < sellers.size(); ++i) {
        SCOPED_TRACE("seller " + std::to_string(i));
        // The bounds apply to each share, not to the total, so the fees have to be summed seller
        // by seller.
        const BigInt f = activeFee(fee, shares[i]);
        fees += f;
        EXPECT_EQ(b.delta(token, sellers[i]->address), -amounts[i]);
        // Only the first seller sent the transaction and pays its gas. The 0.005 coins sent along
        // do not appear here, because they must come back.
        EXPECT_EQ(b.delta(kNative, sellers[i]->address), shares[i] - f - (i == 0 ? s.gasCost : BigInt(0)));
    }
    // Guards the setup: 30 ten-thousandths stay under 0.001 only while the share is below about
    // 0.333 coins, so a different pool depth could make this case miss the bound.
    EXPECT_EQ(activeFee(fee, shares[2]), fee.MinFee) << "the smallest seller pays the lower bound";
    EXPECT_EQ(b.delta(kNative, fr), fees);
    EXPECT_EQ(b.delta(kNative, net().cps), 0);
    const V2Reserves r1 = reserves("v2Native");
    EXPECT_EQ(BigInt(r0.base - r1.base), out);
    EXPECT_EQ(BigInt(r1.token - r0.token), total);
}
