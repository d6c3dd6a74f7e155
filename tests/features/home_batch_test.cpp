// The home controller against a fake page and a fake node: import, list commands, balances,
// pool queries with their failures, and gas.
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
// Import

TEST(HomeImport, LineFormsBadLinesAndLogLines) {
    CheckedRig rig;
    TempDir dir;
    const std::string a = addressOf(50);
    std::string file = "0x" + hexKey(1) + "\r\n" + hexKey(2) + "\r\n" + a + "----" + hexKey(3) + "\n" + hexKey(4) +
                       "----remark----more\n" + hexKey(5) + "----" + a + "\n\n" + "0X" + hexKey(6) + "\n" + hexKey(7) +
                       "----\n";
    rig.home->ReadFile(dir.write("keys.sol", file));

    ASSERT_EQ(rig.view.rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& r = rig.view.rows[i];
        EXPECT_EQ(r.texts[home::kColSerial], std::to_string(i + 1));
        EXPECT_EQ(r.texts[home::kColAddress], addressOf(i + 1));
        for (int c : {home::kColBuyApprove, home::kColSellApprove, home::kColEth, home::kColBase})
            EXPECT_EQ(r.texts[c], "-");
        for (int c : {home::kColToken, home::kColPercent, home::kColWorth, home::kColOps}) EXPECT_EQ(r.texts[c], "");
        EXPECT_FALSE(r.checked);
        auto record = rig.home->account(keyOf(i + 1).address());
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Check);
        EXPECT_EQ(record->EthBalance, 0);
        EXPECT_EQ(record->Ops, 0);
    }
    auto lines = rig.log->all();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "文件读取成功");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].rfind("账号解析错误私钥格式错误", 0), 0u) << lines[i];
    EXPECT_EQ(lines[5], "账号数量4");
    for (const auto& l : lines)
        for (unsigned long n = 1; n <= 7; ++n) EXPECT_EQ(l.find(hexKey(n)), std::string::npos);

    // The same file again adds nothing; the count is the whole list's.
    rig.log->clear();
    rig.home->ReadFile(dir.write("keys.sol", file));
    EXPECT_EQ(rig.view.rows.size(), 4u);
    EXPECT_TRUE(rig.log->has("账号数量4"));
}

TEST(HomeImport, BadFilesImportWhatTheyCanAndNeverCrash) {
    std::mt19937 random(7);
    std::string binary(4096, '\0');
    for (char& c : binary) c = char(random());
    const std::string k1 = hexKey(11), k2 = hexKey(12);
    struct Case {
        const char* what;
        std::string content;
        size_t rows;
        bool readError;
    } cases[] = {
        {"binary data", binary, 0, false},
        {"binary around keys", binary.substr(0, 100) + "\n" + k1 + "\n" + binary.substr(100, 50), 1, false},
        {"a 70,000-byte line after good lines", k1 + "\n" + k2 + "\n" + std::string(70000, 'f') + "\n", 0, true},
        {"CRLF line ends", k1 + "\r\n" + k2 + "\r\n", 2, false},
        {"blank lines", "\n\n" + k1 + "\n\n\n" + k2 + "\n\n", 2, false},
        {"0X prefix", "0X" + k1 + "\n0x" + k2 + "\n", 1, false},
        {"key with an empty remark", k1 + "----\n----" + k2 + "\n", 1, false},
        {"empty file", "", 0, false},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        rig.home->ReadFile(dir.write("k.txt", c.content));
        EXPECT_EQ(rig.view.rows.size(), c.rows) << c.what;
        EXPECT_EQ(rig.home->accountCount(), c.rows) << c.what;
        if (c.readError) {
            ASSERT_EQ(rig.log->all().size(), 1u) << c.what;
            EXPECT_EQ(rig.log->all()[0].rfind("文件读取错误文件行过长", 0), 0u);
        } else {
            EXPECT_TRUE(rig.log->has("文件读取成功")) << c.what;
            EXPECT_TRUE(rig.log->has("账号数量" + std::to_string(c.rows))) << c.what;
        }
    }
}

TEST(HomeImport, LargeFileKeepsTheFileOrderOfRowsAndLogLines) {
    CheckedRig rig;
    TempDir dir;
    // Record rows and log lines in one sequence.
    struct Tap : FakeView {
        std::shared_ptr<LogCapture> log;
        void appendRows(std::vector<home::ListRow> in) override {
            for (auto& r : in) log->write("                    row " + r.texts[home::kColAddress] + "\n");
            FakeView::appendRows(std::move(in));
        }
    } tap;
    tap.log = rig.log;
    rig.home->setView(&tap);

    const std::set<size_t> bad = {0, 700, 1500, 2999};
    std::string file;
    for (size_t i = 0; i < 3000; ++i) file += bad.count(i) ? std::string("nonsense\n") : hexKey(i + 1) + "\n";
    rig.home->ReadFile(dir.write("big.txt", file));

    std::vector<std::string> expected{"文件读取成功"};
    for (size_t i = 0; i < 3000; ++i)
        expected.push_back(bad.count(i) ? "账号解析错误私钥格式错误"
                                        : "row " + addressOf(i + 1));
    expected.push_back("账号数量2996");
    EXPECT_EQ(rig.log->all(), expected);
    ASSERT_EQ(tap.rows.size(), 2996u);
    EXPECT_EQ(tap.rows.back().texts[home::kColSerial], "2996");
    rig.home->setView(&rig.view);
}

TEST(HomeImport, SerialIsTheCountAfterAddingAndTheDialogStartsIt) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 5);
    rig.view.rows[1].checked = rig.view.rows[2].checked = true;
    rig.home->DeleteSelect();
    EXPECT_EQ(rig.view.column(home::kColSerial), (std::vector<std::string>{"1", "4", "5"}));
    EXPECT_EQ(rig.home->accountCount(), 3u);
    EXPECT_FALSE(rig.home->account(keyOf(2).address()));

    rig.log->clear();
    rig.view.importPath = dir.write("more.sol", keyLines({6}));
    rig.home->ImportFile();
    EXPECT_EQ(rig.view.rows.back().texts[home::kColSerial], "4");
    EXPECT_EQ(rig.log->all().front(), "读取文件" + *rig.view.importPath);

    rig.log->clear();
    rig.view.importPath.reset();  // dialog cancelled
    rig.home->ImportFile();
    EXPECT_TRUE(rig.log->all().empty());
}

// =============================================================================================
// List commands

TEST(HomeList, CheckAllInvertAndClear) {
    struct Case {
        std::vector<bool> before, after;
    } cases[] = {
        {{true, true, true}, {false, false, false}},
        {{true, false, true}, {true, true, true}},
        {{false, false, false}, {true, true, true}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        if (!c.before.empty()) importKeys(rig, dir, 1, c.before.size());
        for (size_t i = 0; i < c.before.size(); ++i) rig.view.rows[i].checked = c.before[i];
        rig.home->CheckAll();
        EXPECT_EQ(rig.view.checks(), c.after);
        EXPECT_EQ(rig.view.depth, 0);
        EXPECT_EQ(rig.view.brackets, 1);
    }

    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 3);
    rig.view.rows[1].checked = true;
    rig.home->NotSelect();
    EXPECT_EQ(rig.view.checks(), (std::vector<bool>{true, false, true}));

    rig.log->clear();
    rig.home->CleanList();
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"清除列表账号"});
    EXPECT_TRUE(rig.view.rows.empty());
    EXPECT_EQ(rig.home->accountCount(), 0u);
}

TEST(HomeList, OrderingFlipsTheIndicatorAndKeepsCheckMarks) {
    CheckedRig rig;
    TempDir dir;
    // ETH 3, 1, 2 for wallets 1, 2, 3; token 10, 30, 20.
    seed(rig, dir, 3,
         {{1, {coins("3"), coins("3"), coins("10")}}, {2, {coins("1"), coins("1"), coins("30")}},
          {3, {coins("2"), coins("2"), coins("20")}}});
    for (auto& r : rig.view.rows) r.checked = false;
    rig.view.rows[rig.view.rowOf(addressOf(2))].checked = true;

    struct Step {
        int column;
        std::vector<unsigned long> order;
        SortOrder indicator;
    } steps[] = {
        {home::kColEth, {1, 3, 2}, SortOrder::Descending},  // the first click: largest first
        {home::kColEth, {2, 3, 1}, SortOrder::Ascending},
        {home::kColBase, {1, 3, 2}, SortOrder::Descending},
        {home::kColPercent, {2, 3, 1}, SortOrder::Descending},  // token columns sort by the token balance
        {home::kColWorth, {2, 3, 1}, SortOrder::Descending},
        {home::kColToken, {2, 3, 1}, SortOrder::Descending},
        {home::kColToken, {1, 3, 2}, SortOrder::Ascending},
    };
    for (const auto& s : steps) {
        switch (s.column) {
            case home::kColEth: rig.home->OrderBySolAmount(s.column); break;
            case home::kColBase: rig.home->OrderByBaseTokenAmount(s.column); break;
            default: rig.home->OrderByTokenAmount(s.column); break;
        }
        std::vector<std::string> addresses;
        for (unsigned long n : s.order) addresses.push_back(addressOf(n));
        EXPECT_EQ(rig.view.column(home::kColAddress), addresses) << "column " << s.column;
        EXPECT_EQ(rig.view.column(home::kColSerial), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(rig.view.sort[s.column], s.indicator);
        EXPECT_TRUE(rig.view.rows[rig.view.rowOf(addressOf(2))].checked);
        std::vector<bool> marks = rig.view.checks();
        EXPECT_EQ(std::count(marks.begin(), marks.end(), true), 1);
        EXPECT_EQ(rig.view.depth, 0);
    }
    // Rows are rebuilt from the records: every column written.
    const auto& top = rig.view.rows[0].texts;  // wallet 1
    EXPECT_EQ(top[home::kColEth], "3.0000");
    EXPECT_EQ(top[home::kColToken], "10.0000");
    EXPECT_EQ(top[home::kColPercent], "0.0010");
    EXPECT_EQ(top[home::kColOps], "0");
    EXPECT_EQ(top[home::kColBuyApprove], "✘");

    // A column without an indicator sorts ascending and keeps none.
    rig.view.sort[home::kColOps] = SortOrder::None;
    rig.home->OrderByOpts(home::kColOps);
    EXPECT_EQ(rig.view.sort[home::kColOps], SortOrder::None);
    EXPECT_EQ(rig.view.rows.size(), 3u);
}

TEST(HomeList, SelectionCodes) {
    CheckedRig rig;
    TempDir dir;
    // Wallet: ETH/base, token, sell approved, buy approved.
    seed(rig, dir, 4,
         {{1, {coins("0.1"), coins("0.1"), coins("0"), false, true}},
          {2, {coins("0.2"), coins("0.2"), coins("5"), true, true}},
          {3, {coins("0.25"), coins("0.25"), coins("1000"), true, false}},
          {4, {coins("0"), coins("0"), coins("1"), false, false}}});
    auto run = [&](int code, std::vector<bool> before) {
        for (size_t i = 0; i < before.size(); ++i) rig.view.rows[i].checked = before[i];
        rig.home->SelectAccount(code);
        return rig.view.checks();
    };
    const std::vector<bool> none(4, false), all(4, true);
    using V = std::vector<bool>;
    EXPECT_EQ(run(HomeBatch::kHaveToken, all), (V{false, true, true, true}));
    EXPECT_EQ(run(HomeBatch::kHaveNoToken, all), (V{true, false, false, false}));
    EXPECT_EQ(run(HomeBatch::kHaveBase, none), (V{true, true, true, false}));
    EXPECT_EQ(run(HomeBatch::kHaveNoBase, none), (V{false, false, false, true}));
    EXPECT_EQ(run(HomeBatch::kBuyUnapproved, all), (V{false, false, true, true}));
    EXPECT_EQ(run(HomeBatch::kSellUnapproved, all), (V{true, false, false, true}));
    // 0.1 to 0.2 base tokens, both ends included.
    EXPECT_EQ(run(HomeBatch::kBaseRange, all), (V{true, true, false, false}));
    // Worth: selling 5 tokens into 100 : 1,000,000 yields about 0.0005; 1000 about 0.0997.
    rig.view.inputs[Input::SelectTokenMin] = "0.0004";
    rig.view.inputs[Input::SelectTokenMax] = "0.09";
    EXPECT_EQ(run(HomeBatch::kWorthRange, all), (V{false, true, false, false}));

    // Highlighted rows: 选中当前项 adds them, 复制账号 copies the first one's address.
    rig.view.rows[1].highlighted = rig.view.rows[3].highlighted = true;
    EXPECT_EQ(run(HomeBatch::kSelectCurrent, V{true, false, false, false}), (V{true, true, false, true}));
    rig.home->SelectAccount(HomeBatch::kCopyAccount);
    EXPECT_EQ(rig.view.clipboard, addressOf(2));
    EXPECT_EQ(rig.view.checks(), (V{true, true, false, true}));
    for (auto& r : rig.view.rows) r.highlighted = false;
    rig.view.clipboard = "unchanged";
    rig.home->SelectAccount(HomeBatch::kCopyAccount);
    EXPECT_EQ(rig.view.clipboard, "unchanged");

    // The main wallet's row.
    rig.setCtx([](home::HomeContext& c) { c.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(3)); });
    EXPECT_EQ(run(HomeBatch::kSelectMain, all), (V{false, false, true, false}));

    // A row whose address has no record keeps its mark.
    rig.view.rows.push_back({});
    rig.view.rows.back().texts[home::kColAddress] = addressOf(77);
    rig.view.rows.back().address = keyOf(77).address();
    rig.view.rows.back().checked = true;
    rig.home->SelectAccount(HomeBatch::kHaveNoToken);
    EXPECT_TRUE(rig.view.rows.back().checked);
}

TEST(HomeList, RangeSelectorMessages) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 2);
    struct Case {
        int code;
        const char *min, *max, *message;
    } cases[] = {
        {HomeBatch::kBaseRange, "x", "0.2", "最小主币范围设置错误"},
        {HomeBatch::kBaseRange, "1", "0.5", "最大主币范围设置错误"},
        {HomeBatch::kBaseRange, "0.1", "", "最大主币范围设置错误"},
        {HomeBatch::kWorthRange, "", "1", "最小Token价值设置错误"},
        {HomeBatch::kWorthRange, "2", "1", "最大Token价值设置错误"},
        {HomeBatch::kWorthRange, "1", "1e", "最大Token价值设置错误"},
    };
    for (const auto& c : cases) {
        bool base = c.code == HomeBatch::kBaseRange;
        rig.view.inputs[base ? Input::SelectSolMin : Input::SelectTokenMin] = c.min;
        rig.view.inputs[base ? Input::SelectSolMax : Input::SelectTokenMax] = c.max;
        rig.view.rows[0].checked = true;
        rig.view.rows[1].checked = false;
        rig.dialogs.clear();
        rig.home->SelectAccount(c.code);
        EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(rig.view.checks(), (std::vector<bool>{true, false}));  // marks unchanged
    }
    // The log line comes first; an empty list does nothing at all.
    EXPECT_EQ(rig.log->count("选择指定主币范围"), 3u);
    rig.home->CleanList();
    rig.log->clear();
    rig.dialogs.clear();
    rig.home->SelectAccount(HomeBatch::kBaseRange);
    rig.home->SelectAccount(HomeBatch::kHaveToken);
    EXPECT_TRUE(rig.log->all().empty());
    EXPECT_TRUE(rig.dialogs.messages().empty());
}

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
    for (auto& r : rig.view.rows) r.checked = false;
    rig.home->QueryETHAndToken();
    EXPECT_EQ(rig.dialogs.messages(), (std::vector<std::string>{"没有可用账号", "没有可用账号"}));
    EXPECT_TRUE(rig.node->callsOf("queryETH").empty());
    EXPECT_TRUE(rig.node->callsOf("queryETHAndToken").empty());
}

TEST(HomeBalances, BeforeATokenOnlyNativeBalances) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 3);
    rig.view.rows[0].checked = rig.view.rows[2].checked = true;
    scriptEth(*rig.node, {{keyOf(1).address(), BigInt("1234560000000000000")}, {keyOf(3).address(), BigInt("40000000000000")}});
    rig.home->QueryETHAndToken();
    EXPECT_EQ(rig.view.column(home::kColEth), (std::vector<std::string>{"1.2346", "-", "0.0000"}));
    EXPECT_EQ(rig.view.column(home::kColBase), (std::vector<std::string>{"-", "-", "-"}));
    EXPECT_EQ(rig.log->all(), (std::vector<std::string>{"文件读取成功", "账号数量3", "开始查询余额，账号数量2", "查询完成"}));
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
    rig.view.rows[2].checked = false;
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
    EXPECT_EQ(rig.view.outputs[Output::HoldWorth], home::tokenWorthText(coins("150"), 0, 18, coins("1000000"), coins("100")));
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
    chain::FourMemePoolInfo curve{2, kManager, Address{}, BigInt(28000000000), 100, 0, 0, coins("500000000"),
                                  coins("800000000"), coins("8"), coins("24"), false};
    rig.node->on("getFourMemePool", [curve](const Values&) -> eth::Result<Values> {
        return *chain::toValue(curve).list();
    });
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

// =============================================================================================
// Token, pool and price

TEST(HomePool, V2DisplayLabelsAndPrice) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("100"), coins("451200"));
    rig.view.router = 0;
    rig.view.mainToken = 1;  // USDT
    rig.view.bundleSell = true;
    rig.view.inputs[Input::Token] = "  " + kToken.hex().substr(2) + " ";
    rig.home->QueryPool();
    EXPECT_EQ(rig.home->poolJobCount(), 1u);
    stopRefresh(rig);

    EXPECT_EQ(rig.log->all().front(), "查询v2池子");
    EXPECT_TRUE(rig.log->has("查询成功"));
    EXPECT_FALSE(rig.view.bundleSell);  // the base is not the wrapped native coin
    EXPECT_EQ(rig.view.outputs[Output::PoolSolLabel], "池子USDT");
    EXPECT_EQ(rig.view.outputs[Output::PoolTokenLabel], "池子狗狗币DOGEDOGE");
    EXPECT_EQ(rig.view.outputs[Output::HoldSolLabel], "持有USDT");
    EXPECT_EQ(rig.view.outputs[Output::HoldTokenLabel], "持有狗狗币DOGEDOGE");
    EXPECT_EQ(rig.view.captions[home::kColBase], "USDT余额");
    EXPECT_EQ(rig.view.captions[home::kColToken], "狗狗币DOGEDOG余额");
    EXPECT_EQ(rig.view.captions[home::kColPercent], "狗狗币DOGEDOG占比");
    EXPECT_EQ(rig.view.captions[home::kColWorth], "狗狗币DOGEDOG价值");
    EXPECT_EQ(rig.view.outputs[Output::PoolSol], "100.000");
    EXPECT_EQ(rig.view.outputs[Output::PoolTokenPercent], "45.12%/451200");
    EXPECT_EQ(rig.view.outputs[Output::Price], "0.0002216312056738");
    EXPECT_EQ(rig.home->currentPrice(), home::v2Price(coins("100"), coins("451200"), 18, 18));
    home::PoolState p = rig.home->pool();
    EXPECT_EQ(p.PoolType, 31);
    EXPECT_EQ(p.router, kRouterV2);
    EXPECT_EQ(p.baseToken.Address, kUsdt);
    EXPECT_EQ(p.snapshot.baseReserve, coins("100"));
    EXPECT_EQ(p.snapshot.tokenReserve, coins("451200"));
    auto q = rig.node->callsOf("queryPool");
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(*q[0][0].address(), kRouterV2);
    EXPECT_EQ(*q[0][1].address(), kUsdt);
    EXPECT_EQ(*q[0][2].address(), kToken);
}

TEST(HomePool, V2EmptyTokenReservePricesAtZero) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("5"), 0);
    queryV2(rig);
    EXPECT_EQ(rig.view.outputs[Output::Price], "0");
    EXPECT_TRUE(rig.log->has("查询成功"));
}

TEST(HomePool, V3DisplayInEitherOrientation) {
    struct Case {
        bool baseIsToken0;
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
        info.Amount0 = c.baseIsToken0 ? coins("200") : coins("2000000");
        info.Amount1 = c.baseIsToken0 ? coins("2000000") : coins("200");
        info.Price = BigInt("158456325028528675187087900672");  // 2^97: raw price 4
        info.Decimals0 = info.Decimals1 = 18;
        rig.node->on("queryMaxPool", [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
        rig.view.router = 1;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        stopRefresh(rig);
        EXPECT_EQ(rig.log->all().front(), "查询v3池子");
        EXPECT_EQ(rig.view.outputs[Output::Price], c.price);
        EXPECT_EQ(rig.view.outputs[Output::PoolSol], "200.000");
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
        scriptTokens(*rig.node, coins("1000000000"));
        chain::FourMemePoolInfo curve{2, kManager, c.quote, BigInt(28000000000), 100, 0, 0, coins("500000000"),
                                      coins("800000000"), coins("8"), coins("24"), c.launched};
        rig.node->on("getFourMemePool", [curve](const Values&) -> eth::Result<Values> {
            return *chain::toValue(curve).list();
        });
        rig.view.router = 2;
        rig.view.mainToken = c.base;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        bool ok = std::string(c.lastLine) == "查询成功";
        EXPECT_EQ(rig.home->poolJobCount(), ok ? 1u : 0u) << c.what;
        stopRefresh(rig);
        EXPECT_EQ(rig.log->all().front(), "查询FourMeme池子") << c.what;
        EXPECT_EQ(rig.log->all().back(), c.lastLine) << c.what;
        if (ok) {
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
        std::vector<std::string> log;
    } cases[] = {
        {"41 hex digits", 0, "0x" + std::string(41, 'a'), false, false, {"查询v2池子", "Token地址错误"}},
        {"not hex", 0, std::string(40, 'z'), false, false, {"查询v2池子", "Token地址错误"}},
        {"token query fails", 0, kToken.checksum(), true, false, {"查询v2池子", "查询Token信息失败no"  /* the contract's own text */}},
        {"V2 pool fails", 0, kToken.checksum(), false, true, {"查询v2池子", "查询池子失败：没有V2池子"}},
        {"V3 pool fails", 1, kToken.checksum(), false, true, {"查询v3池子", "查询池子失败：没有V2池子"}},
        {"curve fails", 2, kToken.checksum(), false, true, {"查询FourMeme池子", "查询池子失败：没有V2池子"}},
        {"unknown venue", 3, kToken.checksum(), false, false, {}},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        if (c.tokensFail) rig.node->on("queryTokens", [](const Values&) -> eth::Result<Values> { return eth::fail("execution reverted: no"); });
        else scriptTokens(*rig.node);
        FakeNode::Handler fail = [](const Values&) -> eth::Result<Values> { return eth::fail("execution reverted: Cps: no V2 pair"); };
        for (const char* f : {"queryPool", "queryMaxPool", "getFourMemePool"}) rig.node->on(f, fail);
        rig.view.router = c.router;
        rig.view.inputs[Input::Token] = c.token;
        rig.home->QueryPool();
        EXPECT_EQ(rig.home->poolJobCount(), 0u) << c.what;
        EXPECT_EQ(rig.log->all(), c.log) << c.what;
        // The fields are emptied as the query starts, and no pool display follows.
        for (Output o : {Output::PoolSol, Output::PoolTokenPercent, Output::Price})
            EXPECT_EQ(rig.view.outputs[o], "") << c.what;
        if (std::string(c.what) == "41 hex digits") EXPECT_TRUE(rig.node->calls.empty());
    }
}

TEST(HomePool, NothingChosenRunsNoQueryAndKeepsTheJob) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    scriptV2(*rig.node, 1, 1);
    rig.view.router = 0;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->setRefreshPeriod(std::chrono::hours(1));
    rig.home->QueryPool();
    ASSERT_EQ(rig.home->poolJobCount(), 1u);
    size_t calls = rig.node->callsOf("queryTokens").size();
    for (auto [router, token] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{9, 0}}) {
        rig.view.router = router;
        rig.view.mainToken = token;
        rig.home->QueryPool();
    }
    rig.setCtx([](home::HomeContext& c) { c.chain.Routers.clear(); });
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
        std::lock_guard lock(rig.ctxMu);
        old.ctx = rig.ctx;
    }
    old.router = old.ctx.chain.Routers[0];
    old.base = old.ctx.chain.Tokens[0];
    old.tokenText = kToken.checksum();
    old.venue = home::makeVenue(old.router.Type);
    old.generation = 1;
    stopRefresh(rig);
    rig.view.outputs.clear();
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
    std::atomic<int> reads{0};
    rig.node->on("queryPool", [&](const Values&) -> eth::Result<Values> {
        int n = ++reads;
        return Values{BigInt(BigInt(n < 5 ? 100 : 200) * kE18), BigInt(BigInt(1000000) * kE18), BigInt(BigInt(1000000) * kE18), BigInt(0)};
    });
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    std::string price;
    for (int i = 0; i < 2000 && price != "0.0002"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app::UiThread::sync([&] { price = rig.view.outputs[Output::Price]; });
    }
    EXPECT_EQ(price, "0.0002");
    EXPECT_EQ(rig.home->poolJobCount(), 1u);
    // The gas estimate is refreshed by every run: tip 2 gwei × 150000.
    std::string estimate;
    app::UiThread::sync([&] { estimate = rig.view.outputs[Output::EstimateGasBuy]; });
    EXPECT_EQ(estimate, "0.0003 BNB");
    stopRefresh(rig);
}

// =============================================================================================
// Gas and service fee

TEST(HomeGas, EstimateNeedsAMainWalletAboveTheThreshold) {
    struct Case {
        const char* balance;
        int fetches;
    } cases[] = {{"1000000", 0}, {"1000001", 1}, {"0", 0}};
    for (const auto& c : cases) {
        CheckedRig rig;
        scriptTokens(*rig.node);
        scriptV2(*rig.node, 1, 1);
        queryV2(rig);
        rig.setCtx([&](home::HomeContext& x) { x.mainBalance = BigInt(c.balance); });
        int before = rig.node->gasFetches;
        rig.home->getAutoGas();
        EXPECT_EQ(rig.node->gasFetches - before, c.fetches) << c.balance;
    }
}

TEST(HomeGas, ProbesSimulateABuyOfTheProbeAmount) {
    struct Case {
        const char* what;
        int router, base;
        const char* function;
        const char* value;
    } cases[] = {
        {"V2 native", 0, 0, "swapEthForToken", "100300"},
        {"V2 token", 0, 1, "swapTokenForToken", "0"},
        {"V3 native", 1, 0, "buyV3Min", "100300"},
        {"V3 token", 1, 1, "buyV3Min", "100300"},
        {"curve native", 2, 0, "fourMemeBuy", "100300"},
        {"curve token", 2, 1, "fourMemeBuy", "100000"},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        scriptTokens(*rig.node);
        scriptV2(*rig.node, coins("1"), coins("1"));
        chain::CPSPoolInfo info;
        info.Pool = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
        info.Token0 = kToken;  // the base is token1 whatever it is
        info.Token1 = c.base == 0 ? kWeth : kUsdt;
        info.Fee = 2500;
        info.Price = BigInt("79228162514264337593543950336");
        rig.node->on("queryMaxPool", [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
        chain::FourMemePoolInfo curve{2, kManager, c.base == 0 ? Address{} : kUsdt, 1, 0, 0, 0, BigInt(777), 0, 0, 0, false};
        rig.node->on("getFourMemePool", [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
        rig.view.router = c.router;
        rig.view.mainToken = c.base;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        stopRefresh(rig);
        rig.node->estimates.clear();
        rig.home->getAutoGas();

        ASSERT_EQ(rig.node->estimates.size(), 1u) << c.what;
        const net::CallMessage& m = rig.node->estimates[0];
        EXPECT_EQ(*m.from, keyOf(999).address()) << c.what;
        EXPECT_EQ(*m.to, kCps) << c.what;
        EXPECT_EQ(*m.value, BigInt(c.value)) << c.what;
        EXPECT_EQ(*m.maxPriorityFeePerGas, BigInt(2000000000)) << c.what;
        EXPECT_EQ(*m.maxFeePerGas, BigInt(12000000000)) << c.what;
        EXPECT_FALSE(m.gas) << c.what;
        const eth::abi::Function* f = rig.node->cps.method(c.function).value();
        auto args = f->decodeCall(m.data);
        ASSERT_TRUE(args) << c.what;
        const Address base = c.base == 0 ? kWeth : kUsdt;
        const Value active = chain::toValue(chain::CPSActiveFeeInfo{30, 0, BigInt("1000000000000000"), kReceiver, true});
        const Value stable = chain::toValue(chain::CPSStableFeeInfo{300, kReceiver});
        if (c.router == 0 && c.base == 0)
            EXPECT_EQ(*args, (Values{kRouterV2, base, kToken, BigInt(0), stable})) << c.what;
        if (c.router == 0 && c.base == 1)
            EXPECT_EQ(*args, (Values{kRouterV2, base, kToken, BigInt(100000), BigInt(0), active})) << c.what;
        if (c.router == 1) {
            eth::Bytes path(base.bytes.begin(), base.bytes.end());
            path.insert(path.end(), {0x00, 0x09, 0xc4});
            path.insert(path.end(), kToken.bytes.begin(), kToken.bytes.end());
            EXPECT_EQ(*args, (Values{kFactoryV3, path, BigInt(100000), BigInt(0), active})) << c.what;
        }
        if (c.router == 2)
            EXPECT_EQ(*args, (Values{kHelper, c.base == 0 ? Address{} : kUsdt, kToken, BigInt(100000), BigInt(777),
                                     BigInt(10000), stable}))
                << c.what;
        home::GasState g = rig.home->gas();
        EXPECT_EQ(g.buyGasLimit, 150000u) << c.what;
        EXPECT_EQ(g.sellGasLimit, 150000u) << c.what;
    }
}

// The probe is a buy without a bound: its gas does not depend on the price.
TEST(HomeGas, V3ProbeBuysWithoutALeastOutput) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    chain::CPSPoolInfo info;
    info.Token0 = kWeth;  // the base is token0
    info.Token1 = kToken;
    info.Fee = 500;
    rig.node->on("queryMaxPool", [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
    rig.view.router = 1;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
    rig.node->estimates.clear();
    rig.home->getAutoGas();
    ASSERT_EQ(rig.node->estimates.size(), 1u);
    auto args = rig.node->cps.method("buyV3Min").value()->decodeCall(rig.node->estimates[0].data);
    ASSERT_TRUE(args);
    EXPECT_EQ((*args)[3], Value(BigInt(0)));
}

TEST(HomeGas, FailuresAndTheCostEstimate) {
    CheckedRig rig;
    // Nothing estimated yet.
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0", "0"}));
    scriptTokens(*rig.node);
    scriptV2(*rig.node, 1, 1);
    queryV2(rig);

    rig.home->getAutoGas();
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0.0003", "0.0003"}));

    // A failed dynamic-gas fetch keeps everything and logs nothing.
    rig.log->clear();
    rig.node->gasParams = eth::fail("node down");
    rig.home->getAutoGas();
    EXPECT_EQ(rig.home->gas().buyGasLimit, 150000u);
    EXPECT_TRUE(rig.log->all().empty());

    // A failed estimate logs and zeroes both limits; the prices are those just fetched.
    rig.node->gasParams = chain::GasParams{BigInt(3), BigInt(9), BigInt(3)};
    rig.node->estimate = [](const net::CallMessage&) { return eth::Result<uint64_t>(eth::fail("execution reverted: Cps: no V2 pair")); };
    rig.home->getAutoGas();
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"查询gas limit失败2：没有V2池子"});
    home::GasState g = rig.home->gas();
    EXPECT_EQ(g.buyGasLimit, 0u);
    EXPECT_EQ(g.sellGasLimit, 0u);
    EXPECT_EQ(*g.gasTipCap, 3);
    EXPECT_EQ(*g.gasFeeCap, 9);
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0", "0"}));
}

TEST(HomeGas, GasComboAndFeeTriples) {
    CheckedRig rig;
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"自动", true}, {" 3 ", true}, {"0", false}, {"-2", false}, {"gwei", false}};
    for (const auto& c : cases) {
        rig.dialogs.clear();
        rig.view.inputs[Input::BuyGasPrice] = c.text;
        rig.view.inputs[Input::SellGasPrice] = "junk";  // never read by getGas
        EXPECT_EQ(rig.home->getGas().valid, c.valid) << c.text;
        EXPECT_EQ(rig.dialogs.messages().size(), c.valid ? 0u : 1u) << c.text;
        if (!c.valid) EXPECT_EQ(rig.dialogs.messages()[0], "gas设置错误");
    }
    // A sell reads its own combo.
    rig.dialogs.clear();
    rig.view.inputs[Input::SellGasPrice] = "0.5";
    EXPECT_EQ(rig.home->readGasCombo(Input::SellGasPrice).price, BigInt(500000000));

    // The batch's prices: manual as both, automatic from the node, a failed fetch logged.
    auto manual = rig.home->batchGas(home::parseGasText("3"));
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->tipCap, BigInt(3000000000));
    EXPECT_EQ(manual->feeCap, BigInt(3000000000));
    auto automatic = rig.home->batchGas(home::parseGasText("自动"));
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->tipCap, BigInt(2000000000));
    EXPECT_EQ(automatic->feeCap, BigInt(12000000000));
    rig.node->gasParams = eth::fail("eth_maxPriorityFeePerGas: HTTP status 502", eth::ErrorKind::HttpStatus);
    rig.log->clear();
    EXPECT_FALSE(rig.home->batchGas(home::parseGasText("自动")));
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"获取gas失败：节点请求失败"});
    EXPECT_FALSE(rig.home->batchGas(home::parseGasText("0")));

    // Base triple 30 bps capped at 10^15; bundle triple 20 bps capped at 5·10^14.
    EXPECT_EQ(rig.home->getFeeAmount(BigInt("1000000000000000000")), eth::Decimal::fromU64(1000000000000000));
    EXPECT_EQ(rig.home->getBundleFeeAmount(BigInt("1000000000000000000")), eth::Decimal::fromU64(500000000000000));
    EXPECT_EQ(rig.home->getFeeAmount(BigInt(100000)), eth::Decimal::fromU64(300));
    EXPECT_EQ(rig.home->getBundleFeeAmount(BigInt(100000)), eth::Decimal::fromU64(200));
    rig.setCtx([](home::HomeContext& c) { c.fees = {}; });  // a missing schedule acts as zeros
    EXPECT_EQ(rig.home->getFeeAmount(BigInt(100000)), eth::Decimal());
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
    v3.Price = BigInt("79228162514264337593543950336");  // 2^96: raw price 1
    v3.Decimals0 = v3.Decimals1 = 18;
    chain::FourMemePoolInfo curve{2, kManager, Address{}, BigInt(28000000000), 100, 0, 0, coins("7"),
                                  coins("8"), coins("3"), coins("24"), false};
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
        FakeNode node(kCps);
        node.on("queryPool", [](const Values&) -> eth::Result<Values> {
            return Values{coins("5"), coins("10"), coins("100"), BigInt(0)};
        });
        node.on("queryMaxPool", [v3](const Values&) -> eth::Result<Values> { return Values{chain::toValue(v3)}; });
        node.on("getPoolInfo", [v3](const Values&) -> eth::Result<Values> { return Values{chain::toValue(v3)}; });
        node.on("getFourMemePool", [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
        auto venue = home::makeVenue(c.type);
        ASSERT_TRUE(venue);
        EXPECT_EQ(venue->type(), c.type);
        home::PoolKey key{c.type == 31 ? kRouterV2 : c.type == 32 ? kFactoryV3 : kHelper, kWeth, kToken, true, 18, 18};
        home::NodeTransport t(node);
        auto opened = venue->open(node.cps, t, key);
        ASSERT_TRUE(opened);
        auto again = venue->refresh(node.cps, t, key, *opened);
        ASSERT_TRUE(again);
        for (const home::PoolSnapshot* s : {&*opened, &*again}) {
            EXPECT_EQ(s->baseReserve, c.base);
            EXPECT_EQ(s->tokenReserve, c.token);
            EXPECT_EQ(s->priceText, c.price);
            EXPECT_EQ(s->price, eth::Decimal::parse(c.price).value());
        }
        EXPECT_EQ(node.callsOf(c.read).size(), c.type == 32 ? 1u : 2u);  // V3 opens by queryMaxPool
        if (c.type == 31) EXPECT_EQ(*again->tokenSupply, coins("100"));
        if (c.type == 32) {
            EXPECT_EQ(*node.callsOf("getPoolInfo")[0][0].address(), v3.Pool);
            EXPECT_EQ(again->pool, v3.Pool);
            EXPECT_EQ(again->fee, 500);
            EXPECT_TRUE(again->baseIsToken1);
        }
        if (c.type == 42) EXPECT_EQ(again->manager, kManager);
    }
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
    scriptV2(*second, coins("3"), coins("1"));
    rig.node->on("queryPool", [](const Values&) -> eth::Result<Values> { return eth::fail("connection refused"); });
    rig.setCtx([&](home::HomeContext& c) { c.node = second; });
    rig.log->clear();
    std::string price;
    for (int i = 0; i < 2000 && price != "3"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app::UiThread::sync([&] { price = rig.view.outputs[Output::Price]; });
    }
    stopRefresh(rig);
    EXPECT_EQ(price, "3");
    EXPECT_FALSE(second->callsOf("queryPool").empty());
    // The router, base token and token stay those of the query.
    auto args = second->callsOf("queryPool").back();
    EXPECT_EQ(args, (Values{kRouterV2, kWeth, kToken}));
    EXPECT_EQ(rig.log->count("查询池子失败："), 0u);
}
