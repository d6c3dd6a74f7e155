// The home controller's pool watcher against a fake node: 查询池子 on each venue, its failures,
// the refresh job, and the venues' snapshots.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "home_scripts.hpp"

using namespace hometest;
using home::HomeBatch;
using home::Input;
using home::Output;
using home::SortOrder;

// =============================================================================================
// Token, pool and price

TEST(HomePool, V2DisplayLabelsAndPrice) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("100"), coins("451200"));
    rig.view.router = 0;
    rig.view.mainToken = 1;  // USDT
    rig.view.bundleSell = true;
    // The address goes in with blanks around it and without its first two characters, the 0x. The
    // queryPool arguments checked at the end still carry kToken, so the query trims the text and
    // accepts the bare 40 digits.
    rig.view.inputs[Input::Token] = "  " + kToken.hex().substr(2) + " ";
    rig.home->QueryPool();
    // The job is counted before stopRefresh, which removes it. stopRefresh then also waits for a
    // run under way, so the fields read below no longer change.
    EXPECT_EQ(rig.home->poolJobCount(), 1u);
    stopRefresh(rig);

    EXPECT_EQ(rig.log->all().front(), "查询v2池子");
    EXPECT_TRUE(rig.log->has("查询成功"));
    EXPECT_FALSE(rig.view.bundleSell);  // the base is not the wrapped native coin
    EXPECT_EQ(rig.view.outputs[Output::PoolSolLabel], "池子USDT");
    // The labels carry the full 11-character symbol, while the column captions below cut it to 10:
    // three Chinese characters and DOGEDOG. The cut counts characters, since a limit of 10 bytes
    // would end inside the fourth letter's place at most.
    EXPECT_EQ(rig.view.outputs[Output::PoolTokenLabel], "池子狗狗币DOGEDOGE");
    EXPECT_EQ(rig.view.outputs[Output::HoldSolLabel], "持有USDT");
    EXPECT_EQ(rig.view.outputs[Output::HoldTokenLabel], "持有狗狗币DOGEDOGE");
    EXPECT_EQ(rig.view.captions[home::kColBase], "USDT余额");
    EXPECT_EQ(rig.view.captions[home::kColToken], "狗狗币DOGEDOG余额");
    EXPECT_EQ(rig.view.captions[home::kColPercent], "狗狗币DOGEDOG占比");
    EXPECT_EQ(rig.view.captions[home::kColWorth], "狗狗币DOGEDOG价值");
    EXPECT_EQ(rig.view.outputs[Output::PoolSol], "100.000");
    // The reserve of 451200 is set against scriptTokens' default supply of 10^24 units, which is
    // 1000000 coins at 18 decimals: 451200 / 1000000 = 45.12%.
    EXPECT_EQ(rig.view.outputs[Output::PoolTokenPercent], "45.12%/451200");
    // The price is base per token: 100 / 451200 = 0.00022163120567375886..., rounded at the 16th
    // decimal place, so the text ends in 38 and not in 37.
    EXPECT_EQ(rig.view.outputs[Output::Price], "0.0002216312056738");
    EXPECT_EQ(rig.home->currentPrice(), home::v2Price(coins("100"), coins("451200"), 18, 18));
    home::PoolState p = rig.home->pool();
    EXPECT_EQ(p.PoolType, 31);
    EXPECT_EQ(p.router, kRouterV2);
    EXPECT_EQ(p.baseToken.Address, kUsdt);
    EXPECT_EQ(p.snapshot.baseReserve, coins("100"));
    EXPECT_EQ(p.snapshot.tokenReserve, coins("451200"));
    // The number of calls is not checked, because the refresh job may have read the pool as well.
    // The first call shows the argument order the contract expects: router, base token, token.
    auto q = rig.node->callsOf("queryPool");
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(*q[0][0].address(), kRouterV2);
    EXPECT_EQ(*q[0][1].address(), kUsdt);
    EXPECT_EQ(*q[0][2].address(), kToken);
}

TEST(HomePool, V2EmptyTokenReservePricesAtZero) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    // With a token reserve of 0, base divided by token has no value. The price becomes 0 and the
    // query still counts as a success.
    scriptV2(*rig.node, coins("5"), 0);
    queryV2(rig);
    EXPECT_EQ(rig.view.outputs[Output::Price], "0");
    EXPECT_TRUE(rig.log->has("查询成功"));
}

TEST(HomePool, V3DisplayInEitherOrientation) {
    struct Case {
        bool baseIsToken0;
        // The pool's raw price is token1 per token0. With the token as token0 that is already base
        // per token, so 4 is shown as it is; with the base as token0 it has to be inverted, 1 / 4
        // = 0.25.
        const char* price;
    } cases[] = {{false, "4.000000000000000000"}, {true, "0.250000000000000000"}};
    for (const auto& c : cases) {
        CheckedRig rig;
        scriptTokens(*rig.node);
        chain::CPSPoolInfo info;
        info.Pool = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
        info.Token0 = c.baseIsToken0 ? kWeth : kToken;
        info.Token1 = c.baseIsToken0 ? kToken : kWeth;
        info.Fee = 2500;
        // The amounts swap sides along with the tokens, so both rows must end in the same base and
        // token reserves. A mix-up of Amount0 and Amount1 would show 2000000 as the base.
        info.Amount0 = c.baseIsToken0 ? coins("200") : coins("2000000");
        info.Amount1 = c.baseIsToken0 ? coins("2000000") : coins("200");
        // This is a square-root price scaled by 2^96: 2^97 / 2^96 = 2, and 2 squared is 4. With 18
        // decimals on both sides no further scaling applies. The reserves alone would give 200 /
        // 2000000 = 0.0001, so the expected prices can come from this field only.
        info.Price = BigInt("158456325028528675187087900672");  // 2^97: raw price 4
        info.Decimals0 = info.Decimals1 = 18;
        rig.node->on("queryMaxPool",
                     [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
        rig.view.router = 1;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        stopRefresh(rig);
        EXPECT_EQ(rig.log->all().front(), "查询v3池子");
        EXPECT_EQ(rig.view.outputs[Output::Price], c.price);
        EXPECT_EQ(rig.view.outputs[Output::PoolSol], "200.000");
        // 2000000 coins against the scripted supply of 1000000 give 200%, so the share is not
        // capped at 100.
        EXPECT_EQ(rig.view.outputs[Output::PoolTokenPercent], "200.00%/2000000");
        home::PoolState p = rig.home->pool();
        EXPECT_EQ(p.snapshot.baseIsToken1, !c.baseIsToken0);
        EXPECT_EQ(p.snapshot.fee, 2500);
        EXPECT_EQ(p.snapshot.pool, info.Pool);
        EXPECT_EQ(p.snapshot.tokenReserve, coins("2000000"));
        EXPECT_EQ(rig.home->currentPrice(), eth::Decimal::parse(c.price).value());
    }
}

TEST(HomePool, LaunchpadCurveChecksQuoteAndLaunch) {
    struct Case {
        const char* what;
        int base;  // index of the base token
        // A zero quote address stands for the native coin and matches base index 0, the wrapped
        // coin. A curve quoted in a token must match the chosen base token's address; either
        // mismatch counts as no pool found, although the node returned a curve.
        Address quote;
        bool launched;
        const char* lastLine;
    } cases[] = {
        {"native curve", 0, Address{}, false, "查询成功"},
        {"token curve", 1, kUsdt, false, "查询成功"},
        {"native base, token curve", 0, kUsdt, false, "未找到指定代币的池子"},
        {"token base, native curve", 1, Address{}, false, "未找到指定代币的池子"},
        {"moved to the DEX", 0, Address{}, true, "当前Token已发射到Pancake"},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        // The supply is raised to 1000000000 coins so that the curve's remaining 500000000 come to
        // 50.00% in the display.
        scriptTokens(*rig.node, coins("1000000000"));
        chain::FourMemePoolInfo curve{
            2,          kManager,    c.quote,   BigInt(28000000000), 100, 0, 0, coins("500000000"), coins("800000000"),
            coins("8"), coins("24"), c.launched};
        rig.node->on("getFourMemePool",
                     [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
        rig.view.router = 2;
        rig.view.mainToken = c.base;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        bool ok = std::string(c.lastLine) == "查询成功";
        // The count is taken before stopRefresh, which would bring it to 0 in the successful rows
        // too.
        EXPECT_EQ(rig.home->poolJobCount(), ok ? 1u : 0u) << c.what;
        stopRefresh(rig);
        EXPECT_EQ(rig.log->all().front(), "查询FourMeme池子") << c.what;
        // The last line is read after the refresh has ended, so a line the refresh added after the
        // result would show up here.
        EXPECT_EQ(rig.log->all().back(), c.lastLine) << c.what;
        if (ok) {
            // The curve's own price field is used: 28000000000 / 10^18 = 0.000000028. The 8 base
            // coins and 500000000 tokens would give 0.000000016 instead.
            EXPECT_EQ(rig.view.outputs[Output::Price], "0.000000028") << c.what;
            EXPECT_EQ(rig.view.outputs[Output::PoolSol], "8.000") << c.what;
            EXPECT_EQ(rig.view.outputs[Output::PoolTokenPercent], "50.00%/500000000") << c.what;
            EXPECT_EQ(rig.home->pool().snapshot.manager, kManager) << c.what;
        } else {
            EXPECT_EQ(rig.view.outputs[Output::Price], "") << c.what;  // emptied, never filled
        }
    }
}

TEST(HomePool, FailureRowsLeaveNoJob) {
    struct Case {
        const char* what;
        int router;
        std::string token;
        bool tokensFail, poolFails;
        // The whole log is compared, so an additional line fails the row too. The last row expects
        // no line at all: with that router the query ends before it announces a venue.
        std::vector<std::string> log;
    } cases[] = {
        {"41 hex digits", 0, "0x" + std::string(41, 'a'), false, false, {"查询v2池子", "Token地址错误"}},
        {"not hex", 0, std::string(40, 'z'), false, false, {"查询v2池子", "Token地址错误"}},
        {"token query fails",
         0,
         kToken.checksum(),
         true,
         false,
         {"查询v2池子", "查询Token信息失败no" /* the contract's own text */}},
        {"V2 pool fails", 0, kToken.checksum(), false, true, {"查询v2池子", "查询池子失败：没有V2池子"}},
        {"V3 pool fails", 1, kToken.checksum(), false, true, {"查询v3池子", "查询池子失败：没有V2池子"}},
        {"curve fails", 2, kToken.checksum(), false, true, {"查询FourMeme池子", "查询池子失败：没有V2池子"}},
        {"unknown venue", 3, kToken.checksum(), false, false, {}},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        if (c.tokensFail)
            rig.node->on("queryTokens",
                         [](const Values&) -> eth::Result<Values> { return eth::fail("execution reverted: no"); });
        else scriptTokens(*rig.node);
        // The three venues share one failure, which is why the V3 and curve rows also expect the
        // V2 text. The known contract message is shown in Chinese, while an unknown one, as in the
        // token row, loses its "execution reverted: " prefix and is shown as it stands.
        FakeNode::Handler fail = [](const Values&) -> eth::Result<Values> {
            return eth::fail("execution reverted: Cps: no V2 pair");
        };
        for (const char* f : {"queryPool", "queryMaxPool", "getFourMemePool"}) rig.node->on(f, fail);
        rig.view.router = c.router;
        rig.view.inputs[Input::Token] = c.token;
        rig.home->QueryPool();
        EXPECT_EQ(rig.home->poolJobCount(), 0u) << c.what;
        EXPECT_EQ(rig.log->all(), c.log) << c.what;
        // The fields are emptied as the query starts, and no pool display follows.
        for (Output o : {Output::PoolSol, Output::PoolTokenPercent, Output::Price})
            EXPECT_EQ(rig.view.outputs[o], "") << c.what;
        if (std::string(c.what) == "41 hex digits") {
            // The address is checked before anything is sent, so a malformed one costs no call to
            // the node.
            EXPECT_TRUE(rig.node->calls.empty());
        }
    }
}

// After a pool was found on one router, a 查询池子 on another router that fails leaves no pool to
// trade on: 一键买入 then sends nothing, rather than the new venue with the old pool's key and
// cached gas limit (transactions that would revert on chain and cost gas).
TEST(HomePool, AFailedQueryOnAnotherRouterLeavesNothingToBuyOn) {
    struct Case {
        const char* what;
        int router;
        bool tokensFail;
    } cases[] = {
        {"V3 pool not found", 1, false},
        {"curve not found", 2, false},
        {"token read fails on V3", 1, true},
    };
    HomeBatch::TradeRequest buy;
    // With percentMode off the amount is an absolute figure: 10^16 units are 0.01 coin at 18
    // decimals, below the 1 coin each wallet is seeded with.
    buy.percentMode = false;
    buy.gas = common::GasChoice{true, false, BigInt(5000000000)};
    buy.amount = eth::Decimal::parse("10000000000000000").value();
    buy.slippage = eth::Decimal::parse("5").value();
    auto tradeLines = [](LogCapture& log) {
        size_t n = 0;
        // The comparison yields 0 or 1, so n counts the lines that contain the text, not how often
        // it occurs.
        for (const std::string& l : log.all()) n += l.find("交易失败") != std::string::npos;
        return n;
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        // seed imports and checks wallets 1 and 2, queries the V2 pool and reads the balances,
        // which gives the first buy all it needs. Each wallet holds 1 native and 1 base coin, no
        // token, and has its buy flag set.
        seed(rig, dir, 2,
             {{1, {coins("1"), coins("1"), coins("0"), false, true}},
              {2, {coins("1"), coins("1"), coins("0"), false, true}}});
        // The shared pointer keeps this record alive across the second query. The checks below
        // compare it with the later one, so a query has to put a new record in place rather than
        // edit this one.
        const std::shared_ptr<const home::PoolState> found = rig.home->poolRecord();
        ASSERT_TRUE(found->venue) << c.what;
        // The V2 pool trades: each wallet's buy is sent.
        rig.home->Buy(buy);
        const size_t sent = rig.node->sentTxs().size();
        EXPECT_EQ(sent, 2u) << c.what;

        // The handlers change after the successful buy. In the first two rows the token read still
        // succeeds and the pool read fails; in the third the query already ends at the token read.
        if (c.tokensFail)
            rig.node->on("queryTokens",
                         [](const Values&) -> eth::Result<Values> { return eth::fail("execution reverted: no"); });
        FakeNode::Handler fail = [](const Values&) -> eth::Result<Values> {
            return eth::fail("execution reverted: Cps: no pool");
        };
        for (const char* f : {"queryPool", "queryMaxPool", "getFourMemePool"}) rig.node->on(f, fail);
        rig.view.router = c.router;
        rig.home->QueryPool();
        stopRefresh(rig);

        const std::shared_ptr<const home::PoolState> after = rig.home->poolRecord();
        // The generation moves on although the query failed, so work begun for the old pool can be
        // told apart. Venue, key and gas limits must be empty together, since any one left over
        // could be combined with the new router.
        EXPECT_NE(after->generation, found->generation) << c.what;
        EXPECT_FALSE(after->venue) << c.what;
        EXPECT_TRUE(after->key.router.isZero()) << c.what;
        EXPECT_EQ(after->buyGasLimit, 0u) << c.what;
        EXPECT_EQ(after->sellGasLimit, 0u) << c.what;

        // The wallets' figures read again, as 查询余额 would before the buy.
        rig.home->UpdateBalance(rig.home->checkedAddresses());
        // The log is cleared and the reads are counted after the balance update, so what follows
        // belongs to the second buy alone.
        rig.log->clear();
        const size_t reads = rig.node->callsOf("queryETHAndToken").size();
        rig.home->Buy(buy);
        EXPECT_EQ(rig.log->all(), std::vector<std::string>{"还未查询token信息"}) << c.what;
        EXPECT_EQ(tradeLines(*rig.log), 0u) << c.what;
        EXPECT_EQ(rig.node->sentTxs().size(), sent) << c.what;
        EXPECT_EQ(rig.node->callsOf("queryETHAndToken").size(), reads) << c.what;  // no batch ran
    }
}

TEST(HomePool, NothingChosenRunsNoQueryAndKeepsTheJob) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, 1, 1);
    rig.view.router = 0;
    rig.view.inputs[Input::Token] = kToken.checksum();
    // With a period of one hour the job stays scheduled but does not come round again during the
    // test.
    rig.home->setRefreshPeriod(std::chrono::hours(1));
    rig.home->QueryPool();
    ASSERT_EQ(rig.home->poolJobCount(), 1u);
    size_t calls = rig.node->callsOf("queryTokens").size();
    // The pairs are no router, no base token, and a router index beyond the list. Each must return
    // before the old job is removed and before the tokens are read.
    for (auto [router, token] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{9, 0}}) {
        rig.view.router = router;
        rig.view.mainToken = token;
        rig.home->QueryPool();
    }
    // With an empty router list even index 0 is out of range, so a choice that was valid at the
    // start must now be refused as well.
    rig.setCtx([](app::Session& c) { c.chain.Routers.clear(); });
    rig.view.router = 0;
    rig.view.mainToken = 0;
    rig.home->QueryPool();
    EXPECT_EQ(rig.home->poolJobCount(), 1u);
    EXPECT_EQ(rig.node->callsOf("queryTokens").size(), calls);
    stopRefresh(rig);
}

TEST(HomePool, OneJobAfterTwoQueriesAndNoneFromAnOvertakenQuery) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("1"), coins("2"));
    rig.home->setRefreshPeriod(std::chrono::hours(1));
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    rig.home->QueryPool();
    EXPECT_EQ(rig.home->poolJobCount(), 1u);

    // A query whose 查询池子 has been followed by another one neither schedules nor displays.
    HomeBatch::PoolRequest old;
    {
        // The session is copied under its mutex because setCtx may replace it while other threads
        // use it. The block releases the lock before the query runs.
        std::lock_guard lock(rig.ctxMu);
        old.ctx = rig.ctx;
    }
    old.router = old.ctx.chain.Routers[0];
    old.base = old.ctx.chain.Tokens[0];
    old.tokenText = kToken.checksum();
    old.venue = home::makeVenue(old.router.Type);
    // Two queries have run since, so generation 1 is out of date. Calling runPoolQuery directly
    // keeps it that way; going through QueryPool would start a new, current query.
    old.generation = 1;
    // The scheduled job has to be gone first: it would keep the count at 1 and could write the
    // outputs that are cleared next.
    stopRefresh(rig);
    rig.view.outputs.clear();
    // The new reserves differ from the stored ones, so if the overtaken query wrote its result,
    // the token reserve would read 7 coins and not 2.
    scriptV2(*rig.node, coins("7"), coins("7"));
    EXPECT_FALSE(rig.home->runPoolQuery(old));
    EXPECT_EQ(rig.home->poolJobCount(), 0u);
    EXPECT_TRUE(rig.view.outputs.empty());
    EXPECT_EQ(rig.home->pool().snapshot.tokenReserve, coins("2"));
}

// The refresh job re-reads the pool at once and then every period, and the display follows it.
TEST(HomePool, RefreshFollowsThePool) {
    CheckedRig rig;
    rig.home->setRefreshPeriod(std::chrono::milliseconds(20));
    scriptTokens(*rig.node);
    // The counter is atomic because the query and the refresh job can call the handler from
    // different threads.
    std::atomic<int> reads{0};
    rig.node->on("queryPool", [&](const Values&) -> eth::Result<Values> {
        // The first four reads return 100 base coins and later ones 200, against 1000000 tokens.
        // The price thus moves from 0.0001 to 0.0002, which a single query and the job's first run
        // cannot reach.
        int n = ++reads;
        return Values{BigInt(BigInt(n < 5 ? 100 : 200) * kE18), BigInt(BigInt(1000000) * kE18),
                      BigInt(BigInt(1000000) * kE18), BigInt(0)};
    });
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    std::string price;
    // The wait ends as soon as the new price shows and gives up after 2000 steps of 5 ms, about 10
    // seconds. The field is read through UiThread::sync because the job updates the display in the
    // meantime.
    for (int i = 0; i < 2000 && price != "0.0002"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app::UiThread::sync([&] { price = rig.view.outputs[Output::Price]; });
    }
    EXPECT_EQ(price, "0.0002");
    EXPECT_EQ(rig.home->poolJobCount(), 1u);
    // The gas estimate is refreshed by every run: tip 2 gwei × 150000.
    std::string estimate;
    app::UiThread::sync([&] { estimate = rig.view.outputs[Output::EstimateGasBuy]; });
    // In wei this is 2 × 10^9 × 150000 = 3 × 10^14, or 0.0003 coin at 18 decimals.
    EXPECT_EQ(estimate, "0.0003 BNB");
    stopRefresh(rig);
}

// =============================================================================================
// Venues and the refresh's connection

// Each venue reads its pool into one snapshot; a refresh keeps what 查询池子 found (the V3 pool
// and its base side) and reads the same pool again.
TEST(HomeVenue, OpenAndRefreshGiveOneSnapshot) {
    chain::CPSPoolInfo v3;
    v3.Pool = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
    v3.Token0 = kToken;
    v3.Token1 = kWeth;
    v3.Fee = 500;
    v3.Amount0 = coins("4000");
    v3.Amount1 = coins("2");
    // The scaled square root is 1, so the price is 1 although the reserves of 2 and 4000 would
    // give 0.0005. The snapshot must take the price from this field.
    v3.Price = BigInt("79228162514264337593543950336");  // 2^96: raw price 1
    v3.Decimals0 = v3.Decimals1 = 18;
    chain::FourMemePoolInfo curve{2, kManager,   Address{},  BigInt(28000000000), 100,         0,
                                  0, coins("7"), coins("8"), coins("3"),          coins("24"), false};
    struct Case {
        uint8_t type;
        const char* read;    // the function of the refresh
        BigInt base, token;  // reserves
        const char* price;
    } cases[] = {
        {31, "queryPool", coins("5"), coins("10"), "0.5"},
        {32, "getPoolInfo", coins("2"), coins("4000"), "1.000000000000000000"},
        {42, "getFourMemePool", coins("3"), coins("7"), "0.000000028"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // A fresh node for each row starts the call counts at zero, which the count check below
        // relies on.
        FakeNode node(kCps);
        node.on("queryPool", [](const Values&) -> eth::Result<Values> {
            return Values{coins("5"), coins("10"), coins("100"), BigInt(0)};
        });
        node.on("queryMaxPool", [v3](const Values&) -> eth::Result<Values> { return Values{chain::toValue(v3)}; });
        node.on("getPoolInfo", [v3](const Values&) -> eth::Result<Values> { return Values{chain::toValue(v3)}; });
        node.on("getFourMemePool",
                [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
        auto venue = home::makeVenue(c.type);
        ASSERT_TRUE(venue);
        EXPECT_EQ(venue->type(), c.type);
        // The first address of the key depends on the venue: the router for type 31, the factory
        // for type 32 and the helper for type 42.
        home::PoolKey key{c.type == 31 ? kRouterV2 : c.type == 32 ? kFactoryV3 : kHelper, kWeth, kToken, true, 18, 18};
        chain::NodeTransport t(node);
        auto opened = venue->open(node.cps, t, key);
        // ASSERT stops the test here, because the refresh below dereferences the result.
        ASSERT_TRUE(opened);
        auto again = venue->refresh(node.cps, t, key, *opened);
        ASSERT_TRUE(again);
        for (const home::PoolSnapshot* s : {&*opened, &*again}) {
            EXPECT_EQ(s->baseReserve, c.base);
            EXPECT_EQ(s->tokenReserve, c.token);
            EXPECT_EQ(s->priceText, c.price);
            EXPECT_EQ(s->price, eth::Decimal::parse(c.price).value());
        }
        // Types 31 and 42 use the same function to open and to refresh, which makes two calls.
        EXPECT_EQ(node.callsOf(c.read).size(), c.type == 32 ? 1u : 2u);  // V3 opens by queryMaxPool
        if (c.type == 31) {
            EXPECT_EQ(*again->tokenSupply, coins("100"));
        }
        if (c.type == 32) {
            // The refresh asks for the pool address found at opening and does not search again, so
            // it cannot move to another pool of the same pair.
            EXPECT_EQ(*node.callsOf("getPoolInfo")[0][0].address(), v3.Pool);
            EXPECT_EQ(again->pool, v3.Pool);
            EXPECT_EQ(again->fee, 500);
            EXPECT_TRUE(again->baseIsToken1);
        }
        if (c.type == 42) {
            EXPECT_EQ(again->manager, kManager);
        }
    }
    // A type without a venue yields an empty pointer, which callers have to test before use.
    EXPECT_FALSE(home::makeVenue(7));
}

// After 保存 switches the node, the refresh reads the new one and leaves the old one alone.
TEST(HomePool, RefreshFollowsTheCurrentConnection) {
    CheckedRig rig;
    rig.home->setRefreshPeriod(std::chrono::milliseconds(10));
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("1"), coins("1"));
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();

    auto second = std::make_shared<FakeNode>(kCps);
    // The second node gets its answer before the switch, so the first refresh that reaches it
    // succeeds. Its price is 3 / 1 = 3, against 1 on the old node.
    scriptV2(*second, coins("3"), coins("1"));
    rig.node->on("queryPool", [](const Values&) -> eth::Result<Values> { return eth::fail("connection refused"); });
    rig.setCtx([&](app::Session& c) { c.node = second; });
    // A refresh that ran between the new failure handler and the switch may have logged an error.
    // Clearing the log here leaves the final check to the time after the switch.
    rig.log->clear();
    std::string price;
    for (int i = 0; i < 2000 && price != "3"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app::UiThread::sync([&] { price = rig.view.outputs[Output::Price]; });
    }
    // The job is stopped before the second node's calls are examined, so the list does not grow
    // while it is read.
    stopRefresh(rig);
    EXPECT_EQ(price, "3");
    EXPECT_FALSE(second->callsOf("queryPool").empty());
    // The router, base token and token stay those of the query.
    auto args = second->callsOf("queryPool").back();
    EXPECT_EQ(args, (Values{kRouterV2, kWeth, kToken}));
    EXPECT_EQ(rig.log->count("查询池子失败："), 0u);
}
