// The trade calls each venue builds: the least output at the slippage's ends (V2, V3 and the batch
// sells, from the snapshot), the curve's move bound and steps, and slippages outside 0..100 % that must never
// reach the chain (a negative minimum, a 16-bit field that overflows).
#include <gtest/gtest.h>

#include "chain/erc.hpp"
#include "chain/v3_quote.hpp"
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

home::PoolKey key(bool native) { return home::PoolKey{kRouterV2, native ? kWeth : kUsdt, kToken, native, 18, 18}; }

home::PoolSnapshot reserves() {
    home::PoolSnapshot s;
    s.baseReserve = BigInt("100000000000000000000");
    s.tokenReserve = BigInt("1000000000000000000000000");
    s.fee = 2500;
    return s;
}

}  // namespace

// The pair's own integer output: what a trade at 0 % may ask for and still go through.
BigInt pairOut(const BigInt& in, const BigInt& reserveIn, const BigInt& reserveOut) {
    return in * 9975 * reserveOut / (reserveIn * 10000 + in * 9975);
}

TEST(VenueTrades, V2MinimumOutputFollowsTheSlippage) {
    auto v2 = home::makeVenue(31);
    const BigInt amount("1000000000000000000");
    const home::PoolSnapshot r = reserves();
    const BigInt out = pairOut(amount, r.baseReserve, r.tokenReserve);
    // a token buy pays its fee out of the amount before the pair sees it: 30 bps, held to the
    // schedule's maximum of 10^15
    const BigInt tokenOut = pairOut(amount - BigInt("1000000000000000"), r.baseReserve, r.tokenReserve);
    const BigInt sellOut = pairOut(amount, r.tokenReserve, r.baseReserve);
    struct Case {
        int64_t bps;
        BigInt keep;  // of 10000
    } cases[] = {{0, 10000}, {500, 9500}, {10000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bps);
        Values a = argsOf(v2->buy(cps(), key(true), r, {amount, c.bps, 7}, kFees));
        ASSERT_EQ(a.size(), 5u);
        EXPECT_EQ(*a[3].integer(), out * c.keep / 10000);
        EXPECT_EQ(*argsOf(v2->buy(cps(), key(false), r, {amount, c.bps, 0}, kFees))[4].integer(),
                  tokenOut * c.keep / 10000);
        EXPECT_EQ(*argsOf(v2->sell(cps(), key(true), r, {amount, c.bps, 0}, kFees))[4].integer(),
                  sellOut * c.keep / 10000);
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

// A V3 trade carries the quote at the snapshot less the slippage: the whole amount of a native buy
// (its fee comes on top), the amount less its fee for a token buy, the tokens of a sell.
TEST(VenueTrades, V3LeastOutputIsTheQuoteAtTheSnapshotLessTheSlippage) {
    auto v3 = home::makeVenue(32);
    home::PoolSnapshot pool = reserves();
    pool.sqrtPriceX96 = BigInt(1) << 96;
    pool.liquidity = BigInt("1000000000000000000000000");
    const BigInt amount("1000000000000000000");
    const BigInt fee("1000000000000000");  // 30 bps of the amount, held to the schedule's maximum
    auto quote = [&](const Address& in, const Address& out, const BigInt& x) {
        return chain::V3AmountOut(pool.sqrtPriceX96, pool.liquidity, 2500, x, in < out);
    };
    for (int64_t bps : {int64_t(0), int64_t(500), int64_t(10000)}) {
        SCOPED_TRACE(bps);
        for (bool native : {true, false}) {
            const Address base = native ? kWeth : kUsdt;
            Values buy = argsOf(v3->buy(cps(), key(native), pool, {amount, bps, 0}, kFees));
            Values sell = argsOf(v3->sell(cps(), key(native), pool, {amount, bps, 0}, kFees));
            const BigInt swapped = native ? amount : BigInt(amount - fee);
            EXPECT_EQ(*buy[3].integer(), quote(base, kToken, swapped) * (10000 - bps) / 10000) << native;
            EXPECT_EQ(*sell[3].integer(), quote(kToken, base, amount) * (10000 - bps) / 10000) << native;
        }
    }
    std::vector<chain::CPSSwapAccount> accounts{{kToken, amount}, {kReceiver, 2 * amount}};
    auto batch = v3->batchSell(cps(), key(true), pool, "WBNB", accounts, 100, kFees);
    ASSERT_TRUE(batch);
    EXPECT_EQ(*argsOf(*batch)[3].integer(), quote(kToken, kWeth, 3 * amount) * 9900 / 10000);
    // A native buy sends the amount with the base rate on top, without the bounds.
    auto tx = v3->buy(cps(), key(true), pool, {BigInt("1000000000000000000000"), 500, 0}, kFees);
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->value, BigInt("1003000000000000000000"));
    // Without the pool's liquidity there is no quote, and no unbounded trade either.
    pool.liquidity = 0;
    EXPECT_FALSE(v3->buy(cps(), key(true), pool, {amount, 500, 0}, kFees));
    EXPECT_FALSE(v3->sell(cps(), key(true), pool, {amount, 500, 0}, kFees));
}

TEST(VenueTrades, BatchSellsAndTheCurvesSteps) {
    std::vector<chain::CPSSwapAccount> accounts{{kToken, BigInt(5)}, {kReceiver, BigInt(7)}};
    // V2 sells a token-base pair only one wallet at a time.
    auto refused = home::makeVenue(31)->batchSell(cps(), key(false), reserves(), "USDT", accounts, 500, kFees);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().refusal, std::optional<std::string>("不支持捆绑卖出为USDT"));
    // The V2 batch carries its least output at the reserves shown, in the pair's integer arithmetic.
    const std::vector<chain::CPSSwapAccount> big{{kToken, BigInt("5000000000000000000000")},
                                                 {kReceiver, BigInt("7000000000000000000000")}};
    auto v2 = home::makeVenue(31)->batchSell(cps(), key(true), reserves(), "WBNB", big, 500, kFees);
    ASSERT_TRUE(v2);
    Values a = argsOf(*v2);
    const BigInt in = BigInt("12000000000000000000000") * 9975;
    const BigInt out = in * reserves().baseReserve / (reserves().tokenReserve * 10000 + in);
    EXPECT_EQ(*a[4].integer(), out * 9500 / 10000);
    EXPECT_TRUE(home::makeVenue(31)->batchSells());
    EXPECT_FALSE(home::makeVenue(42)->batchSells());

    auto curve = home::makeVenue(42);
    // The curve's move bound d keeps (1 − d)² at or above 1 − slippage: 0 stays 0, 100 % no limit.
    struct Move {
        int64_t bps;
        long move;
    } moves[] = {{0, 0}, {100, 50}, {1000, 513}, {10000, 10000}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.bps);
        Values buy = argsOf(curve->buy(cps(), key(true), reserves(), {BigInt(1000), m.bps, 0}, kFees));
        Values sell = argsOf(curve->sell(cps(), key(true), reserves(), {BigInt(1000), m.bps, 0}, kFees));
        EXPECT_EQ(*buy[5].integer(), m.move);
        EXPECT_EQ(*sell[4].integer(), m.move);
        const BigInt kept = BigInt(10000 - m.move) * (10000 - m.move);
        EXPECT_GE(kept, BigInt(10000 - m.bps) * 10000);
    }
    EXPECT_EQ(curve->sellable(BigInt("1234567890123")), BigInt("1234000000000"));
    EXPECT_EQ(curve->sellable(BigInt(999999999)), 0);
    EXPECT_EQ(home::makeVenue(31)->sellable(BigInt(999999999)), 999999999);
}

// A curve sell brings its own approval: exactly the amount sold, of the token, to the snapshot's
// manager. The venues whose sells spend a standing allowance to the helper contract bring none.
TEST(VenueTrades, OnlyTheCurveSellApprovesExactlyItsAmount) {
    home::PoolSnapshot pool = reserves();
    pool.manager = kManager;
    const home::TradeOrder order{BigInt("1234567890000000000"), 500, 0};
    auto curve = home::makeVenue(42);
    EXPECT_TRUE(curve->approvesEachSell());
    auto approval = curve->sellApproval(key(true), pool, order);
    ASSERT_TRUE(approval && *approval);
    const chain::ContractTx& tx = **approval;
    EXPECT_EQ(tx.to, kToken);
    EXPECT_EQ(tx.value, 0);
    const chain::ERC erc = chain::NewERC(kToken).value();
    eth::abi::Selector sel{tx.data[0], tx.data[1], tx.data[2], tx.data[3]};
    const auto* fn = erc.abi().functionBySelector(sel);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->name, "approve");
    Values a = fn->decodeCall(tx.data).value();
    EXPECT_EQ(*a[0].address(), kManager);
    EXPECT_EQ(*a[1].integer(), order.amount);
    for (int type : {31, 32}) {
        SCOPED_TRACE(type);
        auto v = home::makeVenue(uint8_t(type));
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->approvesEachSell());
        EXPECT_FALSE(v->sellApproval(key(true), pool, order));
    }
}
