// The trade calls each venue builds: the V2 minimum output at the slippage's ends, the sign of the
// V3 slippage, the curve's steps, the batch sells, and slippages outside 0..100 % that must never
// reach the chain (a negative minimum, a 16-bit field that overflows).
#include <gtest/gtest.h>

#include "chain/pancake.hpp"
#include "features/home/venue.hpp"
#include "home_fakes.hpp"

using namespace hometest;

namespace {

const chain::Cps& cps() {
    static const chain::Cps c = chain::NewCps(kCps).value();
    return c;
}

// The arguments of a built call.
Values argsOf(const eth::Result<chain::ContractTx>& tx) {
    EXPECT_TRUE(tx) << (tx ? "" : tx.error().message);
    if (!tx) return {};
    eth::abi::Selector sel{tx->data[0], tx->data[1], tx->data[2], tx->data[3]};
    return cps().abi().functionBySelector(sel)->decodeCall(tx->data).value();
}

const home::FeeTerms kFees{app::FeeSchedule{30, 0, 1000000000000000, 0, 0, 0, 20, 0, 500000000000000}, kReceiver};

home::PoolKey key(bool native) {
    return home::PoolKey{kRouterV2, native ? kWeth : kUsdt, kToken, native, 18, 18};
}

home::PoolSnapshot reserves() {
    home::PoolSnapshot s;
    s.baseReserve = BigInt("100000000000000000000");
    s.tokenReserve = BigInt("1000000000000000000000000");
    s.fee = 2500;
    return s;
}

}  // namespace

TEST(VenueTrades, V2MinimumOutputFollowsTheSlippage) {
    auto v2 = home::makeVenue(31);
    const BigInt amount("1000000000000000000");
    const BigInt out = chain::GetAmountOut(amount, reserves().baseReserve, reserves().tokenReserve).truncate();
    struct Case {
        int64_t bps;
        BigInt minimum;
    } cases[] = {{0, out}, {500, out * 9500 / 10000}, {10000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bps);
        Values a = argsOf(v2->buy(cps(), key(true), reserves(), {amount, c.bps, 7}, kFees));
        ASSERT_EQ(a.size(), 5u);
        EXPECT_EQ(*a[3].integer(), c.minimum);
    }
}

TEST(VenueTrades, SlippageOutsideTheRangeNeverBuildsACall) {
    const BigInt amount("1000000000000000000");
    for (uint8_t type : {31, 32, 42}) {
        auto venue = home::makeVenue(type);
        for (int64_t bps : {int64_t(-1), int64_t(10001), int64_t(70000)}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(bps));
            EXPECT_FALSE(venue->buy(cps(), key(true), reserves(), {amount, bps, 0}, kFees));
            EXPECT_FALSE(venue->sell(cps(), key(true), reserves(), {amount, bps, 0}, kFees));
        }
    }
    // 70000 basis points do not fit the batch sell's 16-bit field: refused, not wrapped to 4464.
    std::vector<chain::CPSSwapAccount> accounts{{kToken, amount}};
    auto batch = home::makeVenue(31)->batchSell(cps(), key(true), reserves(), "WBNB", accounts, 70000, kFees);
    ASSERT_FALSE(batch);
    EXPECT_FALSE(batch.error().refusal);
}

TEST(VenueTrades, V3SlippageSignFollowsTheDirection) {
    auto v3 = home::makeVenue(32);
    const BigInt amount(1000000);
    for (bool baseIsToken1 : {false, true}) {
        SCOPED_TRACE(baseIsToken1);
        home::PoolSnapshot pool = reserves();
        pool.baseIsToken1 = baseIsToken1;
        Values buy = argsOf(v3->buy(cps(), key(true), pool, {amount, 500, 0}, kFees));
        Values sell = argsOf(v3->sell(cps(), key(true), pool, {amount, 500, 0}, kFees));
        EXPECT_EQ(*buy[3].integer(), baseIsToken1 ? 500 : -500);
        EXPECT_EQ(*sell[3].integer(), baseIsToken1 ? -500 : 500);
    }
    // A native buy sends the amount with the base rate on top, without the bounds.
    auto tx = v3->buy(cps(), key(true), reserves(), {BigInt("1000000000000000000000"), 500, 0}, kFees);
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->value, BigInt("1003000000000000000000"));
}

TEST(VenueTrades, BatchSellsAndTheCurvesSteps) {
    std::vector<chain::CPSSwapAccount> accounts{{kToken, BigInt(5)}, {kReceiver, BigInt(7)}};
    // V2 sells a token-base pair only one wallet at a time.
    auto refused = home::makeVenue(31)->batchSell(cps(), key(false), reserves(), "USDT", accounts, 500, kFees);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().refusal, std::optional<std::string>("不支持捆绑卖出为USDT"));
    auto v2 = home::makeVenue(31)->batchSell(cps(), key(true), reserves(), "WBNB", accounts, 500, kFees);
    ASSERT_TRUE(v2);
    Values a = argsOf(*v2);
    EXPECT_EQ(*a[4].integer(), reserves().baseReserve);
    EXPECT_EQ(*a[5].integer(), 500);
    EXPECT_TRUE(home::makeVenue(31)->batchSells());
    EXPECT_FALSE(home::makeVenue(42)->batchSells());

    auto curve = home::makeVenue(42);
    EXPECT_EQ(curve->sellable(BigInt("1234567890123")), BigInt("1234000000000"));
    EXPECT_EQ(curve->sellable(BigInt(999999999)), 0);
    EXPECT_EQ(home::makeVenue(31)->sellable(BigInt(999999999)), 999999999);
}
