// V3 trades through Cps, sent as signed transactions: buyV3 and sellV3 with the native coin and with
// a base token, and the batch sell sellBatchV3. Expected outputs come from the pool's price and
// liquidity read before the trade; the pool's token balances must move by what the wallets got.
#include "chain/v3_quote.hpp"
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSActiveFeeInfo;
using chain::CPSSwapAccount;

namespace {

// An upper bound too high to affect the fees in these tests.
const BigInt kHuge("1000000000000000000000000000000");

class CpsV3 : public DevnetTest {
protected:
    // What an exact-input swap of `amount` from tokenIn to tokenOut delivers now.
    BigInt expectedOut(const Address& pool, const Address& tokenIn, const Address& tokenOut, const BigInt& amount) {
        // The result holds only until the next trade moves the pool. A V3 pool orders its tokens
        // by address, so comparing the two tells the direction. The fee is fixed at 2500
        // millionths, and a single liquidity value is used, so the trade must stay within one
        // liquidity range.
        const V3State st = v3State(pool);
        return v3ExactIn(st.sqrtPriceX96, st.liquidity, 2500, tokenIn < tokenOut, amount);
    }
    // The slippage argument lets the price move by `bips` in the swap's direction.
    static int32_t slippage(const Address& tokenIn, const Address& tokenOut, int32_t bips) {
        // The pool's price counts the higher address per lower one, so putting in the lower
        // address pushes it down and the limit is negative: 1000 becomes -1000 that way and stays
        // 1000 the other way.
        return tokenIn < tokenOut ? -bips : bips;
    }
};

}  // namespace

// The two ways of paying place the fee differently: with the native coin it comes on top and the
// whole amount is swapped, with a base token it is cut out of the amount first.
TEST_F(CpsV3, BuyV3TakesTheFeeFromTheInput) {
    const Wallet& w = wallet(6);
    const Address fr = net().feeReceiver;
    struct Case {
        const char* label;
        const char* pool;
        BigInt amount;
        CPSActiveFeeInfo fee;
        bool native;  // pays with the native coin: the fee on top of the amount, the surplus refunded
    };
    // In the first case 30 ten-thousandths of 2 coins is 0.006, cut to 0.004. In the second the
    // fee is 9 of 3000, so 2991 are swapped.
    const Case cases[] = {
        {"native coin, fee cut to its upper bound",
         "v3Native",
         2 * kE18,
         {30, 0, BigInt("4000000000000000"), fr, true},
         true},
        {"base token, fee out of the amount", "v3Token", 3000 * kE18, {30, 0, kHuge, fr, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Address pool = net().pool(c.pool, "pool"), base = net().pool(c.pool, "base"),
                      token = net().pool(c.pool, "token");
        const Address pays = c.native ? kNative : base;
        // The native coin needs no allowance. For the base token it must be in place before the
        // trade.
        if (!c.native) approve(w, base, net().cps);
        const BigInt fee = activeFee(c.fee, c.amount);
        // The quote below depends on this: it must be made for what reaches the pool, not for what
        // the wallet spends.
        const BigInt swapped = c.native ? c.amount : BigInt(c.amount - fee);
        const BigInt out = expectedOut(pool, base, token, swapped);
        // The wallet and the fee receiver are watched in the currency paid, but the pool in its
        // base token, since a pool holds the wrapped form even when the wallet pays in coins.
        auto b = watch({{pays, w.address}, {token, w.address}, {pays, fr}, {base, pool}, {token, pool}});

        // Covers the fee at its full rate: 2.006 coins are sent while only 2.004 are due, so the
        // check of the wallet's balance also proves that 0.002 came back.
        const BigInt value = c.native ? BigInt(c.amount * 10030 / 10000) : BigInt(0);
        const Sent s = send(w, cps().BuyV3(value, net().v3Factory, v3Path(base, 2500, token), c.amount,
                                           slippage(base, token, 1000), c.fee));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), out);
        EXPECT_EQ(b.delta(pays, fr), fee);
        if (c.native) {
            // Makes sure the case really reaches its upper bound.
            EXPECT_EQ(fee, c.fee.MaxFee);
            EXPECT_EQ(b.delta(kNative, w.address), -(c.amount + fee + s.gasCost));
        } else {
            EXPECT_EQ(b.delta(base, w.address), -c.amount);
        }
        // The pool's own fee stays in its balance, so it grows by the full swapped amount although
        // the price moves by less.
        EXPECT_EQ(b.delta(base, pool), swapped);
        EXPECT_EQ(b.delta(token, pool), -out);
    }
}

// Selling leaves the input whole: the pool takes all of it, and the fee is cut from what the pool
// gives out.
TEST_F(CpsV3, SellV3TakesTheFeeFromTheOutputAndPaysTheNativeCoinForWrapped) {
    const Wallet& w = wallet(7);
    const Address fr = net().feeReceiver;
    struct Case {
        const char* label;
        const char* pool;
        BigInt amount;
        CPSActiveFeeInfo fee;
        bool native;  // the pool's WBNB output is paid as the native coin
    };
    // The lower bound of 5 applies in the second case as long as the sale brings less than about
    // 1667, since 30 ten-thousandths of that is 5.
    const Case cases[] = {
        {"for the native coin", "v3Native", 5000 * kE18, {30, 0, kHuge, fr, false}, true},
        {"for the base token, fee raised to its lower bound",
         "v3Token",
         1000 * kE18,
         {30, 5 * kE18, kHuge, fr, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Address pool = net().pool(c.pool, "pool"), base = net().pool(c.pool, "base"),
                      token = net().pool(c.pool, "token");
        const Address paid = c.native ? kNative : base;
        approve(w, token, net().cps);
        // Token in and base out, the reverse of a buy, which also flips the direction of the
        // price.
        const BigInt out = expectedOut(pool, token, base, c.amount);
        const BigInt fee = activeFee(c.fee, out);
        auto b = watch({{token, w.address}, {paid, w.address}, {paid, fr}, {base, pool}, {token, pool}});

        const Sent s = send(w, cps().SellV3(0, net().v3Factory, v3Path(token, 2500, base), c.amount,
                                            slippage(token, base, 1000), c.fee));
        expectMined(s);
        EXPECT_EQ(b.delta(token, w.address), -c.amount);
        // Gas is paid in the native coin, so it shows in this balance only when the proceeds are
        // native too.
        EXPECT_EQ(b.delta(paid, w.address), out - fee - (c.native ? s.gasCost : BigInt(0)));
        EXPECT_EQ(b.delta(paid, fr), fee);
        if (!c.native) {
            EXPECT_EQ(fee, c.fee.MinFee);
        }
        EXPECT_EQ(b.delta(token, pool), c.amount);
        // The whole output leaves the pool, including the part that ends up as the fee.
        EXPECT_EQ(b.delta(base, pool), -out);
    }
}

// Runs the same batch on a pool with a token base and on one with a wrapped base, where the
// sellers are paid in native coins. The two amounts go through the pool as one swap.
TEST_F(CpsV3, SellBatchV3SellsForManyWalletsWithoutAFee) {
    const Wallet& sender = wallet(8);
    const std::vector<const Wallet*> sellers{&sender, &wallet(9)};
    const std::vector<BigInt> amounts{700 * kE18, 300 * kE18};
    const Address fr = net().feeReceiver;
    for (const char* name : {"v3Token", "v3Native"}) {
        SCOPED_TRACE(name);
        const Address pool = net().pool(name, "pool"), base = net().pool(name, "base"),
                      token = net().pool(name, "token");
        const bool native = base == net().weth;
        const Address paid = native ? kNative : base;
        std::vector<CPSSwapAccount> accounts;
        std::vector<std::pair<Address, Address>> watched{{paid, fr}, {token, pool}, {base, pool}, {token, net().cps}};
        // Approvals and joins cost the sellers gas, so they have to be done before the balances
        // are read. Both are repeated for each pool.
        for (size_t i = 0; i < sellers.size(); ++i) {
            approve(*sellers[i], token, net().cps);
            joinMainGroup(*sellers[i]);
            accounts.push_back({sellers[i]->address, amounts[i]});
            watched.push_back({token, sellers[i]->address});
            watched.push_back({paid, sellers[i]->address});
        }
        const BigInt total = amounts[0] + amounts[1];
        // Quoted for the sum of 1000 tokens, as the pool sees a single trade.
        const BigInt out = expectedOut(pool, token, base, total);
        auto b = watch(watched);

        const Sent s = send(sender, cps().SellBatchV3(net().v3Factory, v3Path(token, 2500, base), accounts,
                                                      slippage(token, base, 2000)));
        expectMined(s);
        // The first share rounds down and the second takes the rest, so nothing is lost: an output
        // of 999 splits into 699 and 300.
        const BigInt share0 = out * amounts[0] / total;
        EXPECT_EQ(b.delta(paid, sellers[0]->address), share0 - (native ? s.gasCost : BigInt(0)));
        EXPECT_EQ(b.delta(paid, sellers[1]->address), out - share0);
        for (size_t i = 0; i < sellers.size(); ++i) EXPECT_EQ(b.delta(token, sellers[i]->address), -amounts[i]);
        // The receiver is watched only to show that this sale pays it nothing.
        EXPECT_EQ(b.delta(paid, fr), 0);
        EXPECT_EQ(b.delta(token, pool), total);
        EXPECT_EQ(b.delta(base, pool), -out);
        // The tokens pass through without any of them staying behind in Cps.
        EXPECT_EQ(b.delta(token, net().cps), 0);
    }
}

// The program's own quote (chain::V3AmountOut on the pool's price and liquidity) is to the unit what the
// pool gives, in both directions and for small and large trades; so a trade bounded by it at 0 %
// goes through on an unmoved pool, and gets exactly the quote.
TEST_F(CpsV3, TheProgramsQuoteIsWhatThePoolGivesAndBoundsATradeAtZero) {
    const Wallet& w = wallet(9);
    const CPSActiveFeeInfo noFee{0, 0, 0, net().feeReceiver, false};
    for (const char* name : {"v3Native", "v3Token"}) {
        const Address pool = net().pool(name, "pool"), base = net().pool(name, "base"),
                      token = net().pool(name, "token");
        for (const auto& [in, out] : {std::pair{base, token}, std::pair{token, base}}) {
            // From a few thousand units, where rounding weighs most, to 5000 whole tokens, where
            // the price moves noticeably.
            for (const BigInt& amount : {BigInt(12345), BigInt(kE18 / 3), BigInt(5000 * kE18)}) {
                SCOPED_TRACE(std::string(name) + (in == base ? " buy " : " sell ") + amount.get_str());
                const V3State st = v3State(pool);
                const BigInt quote = chain::V3AmountOut(st.sqrtPriceX96, st.liquidity, 2500, amount, in < out);
                // A read-only call, so the pool stays as it was and every amount is quoted from
                // the same state.
                auto onChain = cps().call(reads(), "getExpectedOut", {net().v3Factory, v3Path(in, 2500, out), amount});
                // Stops here on an error, because the next line reads the result.
                ASSERT_TRUE(onChain) << onChain.error().message;
                EXPECT_EQ(*(*onChain)[0].integer(), quote);
            }
        }
        // at 0 %: a buy and a sell of the token with the base, each bounded by exactly its quote
        for (const auto& [in, out] : {std::pair{base, token}, std::pair{token, base}}) {
            const BigInt amount = in == net().weth ? BigInt(kE18 / 10) : BigInt(100 * kE18);
            const bool native = in == net().weth;
            // Done before the watch, since its gas would otherwise lower a native balance.
            if (!native) approve(w, in, net().cps);
            // Read again for each direction: the buy has moved the price by the time the sell is
            // quoted, and at zero tolerance an old quote would not do.
            const V3State st = v3State(pool);
            const BigInt quote = chain::V3AmountOut(st.sqrtPriceX96, st.liquidity, 2500, amount, in < out);
            // Wrapped output arrives as the native coin, so that is the balance to watch.
            const Address gets = out == net().weth ? kNative : out;
            auto b = watch({{gets, w.address}});
            const Sent s =
                in == base ? send(w, cps().BuyV3Min(native ? amount : BigInt(0), net().v3Factory, v3Path(in, 2500, out),
                                                    amount, quote, CPSActiveFeeInfo{0, 0, 0, net().feeReceiver, true}))
                           : send(w, cps().SellV3Min(0, net().v3Factory, v3Path(in, 2500, out), amount, quote, noFee));
            expectMined(s);
            // Adding the gas back gives what the trade itself delivered, which must match the
            // quote to the unit.
            EXPECT_EQ(b.delta(gets, w.address) + (gets == kNative ? s.gasCost : BigInt(0)), quote) << name;
        }
    }
}
