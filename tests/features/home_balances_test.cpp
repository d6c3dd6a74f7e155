// The home controller's balance reads against a fake node: the checked wallets, chunks, failures
// and the cells and holdings they write.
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
// Balances

TEST(HomeBalances, NoCheckedRowShowsAMessageAndCallsNothing) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 2);
    rig.home->QueryETHAndToken();
    scriptTokens(*rig.node);
    scriptV2(*rig.node, 1, 1);
    queryV2(rig);
    rig.checkRows(std::vector<bool>(rig.view.rows.size(), false));
    rig.home->QueryETHAndToken();
    EXPECT_EQ(rig.dialogs.messages(), (std::vector<std::string>{"没有可用账号", "没有可用账号"}));
    EXPECT_TRUE(rig.node->callsOf("queryETH").empty());
    EXPECT_TRUE(rig.node->callsOf("queryETHAndToken").empty());
}

TEST(HomeBalances, BeforeATokenOnlyNativeBalances) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 3);
    rig.check(0);
    rig.check(2);
    scriptEth(*rig.node,
              {{keyOf(1).address(), BigInt("1234560000000000000")}, {keyOf(3).address(), BigInt("40000000000000")}});
    rig.home->QueryETHAndToken();
    EXPECT_EQ(rig.view.column(home::kColEth), (std::vector<std::string>{"1.2346", "-", "0.0000"}));
    EXPECT_EQ(rig.view.column(home::kColBase), (std::vector<std::string>{"-", "-", "-"}));
    EXPECT_EQ(rig.log->all(),
              (std::vector<std::string>{"文件读取成功", "账号数量3", "开始查询余额，账号数量2", "查询完成"}));
    auto calls = rig.node->callsOf("queryETH");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].list()->size(), 2u);  // one call for all checked wallets
    EXPECT_EQ(rig.home->account(keyOf(1).address())->EthBalance, BigInt("1234560000000000000"));
}

TEST(HomeBalances, AFailedCallChangesNothing) {
    struct Case {
        const char* what;
        FakeNode::Handler handler;
        const char* message;
    } cases[] = {
        {"revert",
         [](const Values&) -> eth::Result<Values> {
             return eth::fail("execution reverted", eth::ErrorKind::NodeRefused);
         },
         "查询余额失败:节点拒绝了查询"},
        {"short answer",
         [](const Values&) -> eth::Result<Values> {
             return Values{Value(Value::List{chain::toValue(chain::CPSWalletAmount{1, 2, 3, true, true})})};
         },
         "查询余额失败:节点无应答或应答无效"},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        seed(rig, dir, 2, {{1, {coins("1"), coins("2"), coins("3")}}});
        auto before = rig.view.rows;
        rig.node->on("queryETHAndToken", c.handler);
        rig.dialogs.clear();
        rig.home->QueryETHAndToken();
        EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(rig.home->account(keyOf(1).address())->TokenBalance, coins("3")) << c.what;
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(rig.view.rows[i].texts, before[i].texts) << c.what;
    }
}

TEST(HomeBalances, FullRefreshWritesCheckedRowsAndHoldings) {
    CheckedRig rig;
    TempDir dir;
    // Pool 100 WBNB : 1,000,000 tokens, supply 1,000,000.
    seed(rig, dir, 3,
         {{1, {coins("1.5"), coins("1.5"), coins("100"), true, true}},
          {2, {coins("2"), coins("2"), coins("50"), false, true}},
          {3, {coins("9"), coins("9"), coins("7")}}});
    rig.check(2, false);
    rig.log->clear();
    scriptAmounts(*rig.node, {{keyOf(1).address(), {coins("1.5"), coins("1.5"), coins("100"), true, true}},
                              {keyOf(2).address(), {coins("2"), coins("2"), coins("50"), false, true}},
                              {keyOf(3).address(), {coins("8"), coins("8"), coins("8")}}});
    rig.home->QueryETHAndToken();

    const auto& r1 = rig.view.rows[0].texts;
    EXPECT_EQ(r1[home::kColBuyApprove], "✔");
    EXPECT_EQ(r1[home::kColSellApprove], "✔");
    EXPECT_EQ(r1[home::kColEth], "1.5000");
    EXPECT_EQ(r1[home::kColBase], "1.5000");
    EXPECT_EQ(r1[home::kColToken], "100.0000");
    EXPECT_EQ(r1[home::kColPercent], "0.0100");
    EXPECT_EQ(r1[home::kColWorth], home::tokenWorthText(coins("100"), 0, 18, coins("1000000"), coins("100")));
    EXPECT_EQ(rig.view.rows[1].texts[home::kColSellApprove], "✘");
    // The unchecked row keeps what it showed, though its record was not asked for.
    EXPECT_EQ(rig.view.rows[2].texts[home::kColToken], "7.0000");
    // Holdings over the two checked rows: 150 tokens, 3.5 base tokens.
    EXPECT_EQ(rig.view.outputs[Output::HoldTokenPercent], "0.0%/150");
    EXPECT_EQ(rig.view.outputs[Output::HoldWorth],
              home::tokenWorthText(coins("150"), 0, 18, coins("1000000"), coins("100")));
    EXPECT_EQ(rig.view.outputs[Output::HoldSol], "3.500");
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"开始查询余额，账号数量2"});
    auto calls = rig.node->callsOf("queryETHAndToken");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(*calls.back()[1].address(), kWeth);
    EXPECT_EQ(*calls.back()[2].address(), kToken);
    EXPECT_EQ(*calls.back()[3].boolean(), true);  // the base token is the wrapped native coin
}

TEST(HomeBalances, LaunchpadPoolPassesTheManagerAsSellSpender) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 1);
    scriptTokens(*rig.node);
    chain::FourMemePoolInfo curve{2, kManager,           Address{},          BigInt(28000000000), 100,         0,
                                  0, coins("500000000"), coins("800000000"), coins("8"),          coins("24"), false};
    rig.node->on("getFourMemePool",
                 [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
    rig.view.router = 2;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
    scriptAmounts(*rig.node, {});
    checkAll(rig);
    rig.home->QueryETHAndToken();
    EXPECT_TRUE(rig.node->callsOf("queryETHAndToken").empty());
    auto calls = rig.node->callsOf("queryETHAndToken0");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(*calls[0][3].address(), kManager);
}

TEST(HomeBalances, LongListsAreSplitIntoChunksInOrder) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 2500);
    checkAll(rig);
    std::map<Address, BigInt> table;
    for (unsigned long n = 1; n <= 2500; ++n) table[keyOf(n).address()] = BigInt(n);
    scriptEth(*rig.node, table);
    rig.home->QueryETH();
    auto calls = rig.node->callsOf("queryETH");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0].list()->size(), HomeBatch::kBalanceChunk);
    EXPECT_EQ(calls[2][0].list()->size(), 2500 - 2 * HomeBatch::kBalanceChunk);
    for (unsigned long n : {1ul, 1000ul, 1001ul, 2500ul})
        EXPECT_EQ(rig.home->account(keyOf(n).address())->EthBalance, BigInt(n));
}
