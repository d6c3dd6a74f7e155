// The collection controller without a chain: the list's keys, the balance query's fields, the four
// amount modes with both shortfall choices, the checks at start and the retry prompt after a run
// whose sends the node refuses.
#include <gtest/gtest.h>

#include "tool_fakes.hpp"

using namespace tooltest;
using centralize::Input;
using centralize::Output;

namespace {

// A tenth of a token at 18 decimals, so 10 * kE17 is 1 token, 4 * kE17 is 0.4, and the amounts
// below can be compared as exact integers.
const BigInt kE17("100000000000000000");

// Fixture around one controller, a fake view and a stubbed node. The tests assert straight after
// each call, so they rely on the queries and runs having finished by the time the call returns;
// the last test swaps in its own executor to break that on purpose.
class CentralizeTest : public ::testing::Test {
protected:
    // Declaration order matters: tool is built from rig and keeps a pointer to view, so both must
    // be constructed before it and destroyed after it.
    ToolRig rig;
    FakeCentralizeView view;
    centralize::Centralize tool{rig.context(), ToolRig::inline_(), ToolRig::inline_()};
    TempDir dir;
    // Wallets 1, 2, 3 hold 1, 0.4 and 0.1 of the token and 2 BNB each.
    std::string reply =
        walletTokensReply({{2 * 10 * kE17, 10 * kE17}, {2 * 10 * kE17, 4 * kE17}, {2 * 10 * kE17, kE17}}, 18);

    // The responder reads reply at the moment of each call, so a test can replace reply after this
    // and the next query sees the new balances. The target starts as the main wallet, which keeps
    // Start from asking about a foreign target unless a test changes it.
    void SetUp() override {
        tool.setView(&view);
        rig.node.setResponder("eth_call", [this](const nlohmann::json&) { return nlohmann::json(reply); });
        view.inputs[Input::Token] = kToken.checksum();
        view.inputs[Input::ToAddr] = rig.ctx.mainKey->address().checksum();
    }
    // Fills the list with bare keys, which drops any amounts an earlier draw wrote, and queries
    // them. The number of keys has to fit the wallets in reply. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void queried(std::initializer_list<unsigned long> keys = {1, 2, 3}) {
        view.lines.clear();
        for (unsigned long n : keys) view.lines.push_back(hexKey(n));
        tool.QueryToken(tool.getAccountFromMemo());
        ASSERT_TRUE(tool.inited());
    }
    // Takes the text before the separator. A line without one comes back whole, so before amounts
    // are drawn this returns the keys themselves.
    std::vector<std::string> amounts() const {
        std::vector<std::string> out;
        for (const std::string& l : view.lines) out.push_back(l.substr(0, l.find("----")));
        return out;
    }
    std::vector<std::string> messages() { return rig.dialogs.messages(); }
};

// The expected values follow 21000 plus the calldata floor: 100 bytes of 0x41 cost 100 * 40 =
// 4000, giving 25000, where the ordinary 16 per byte would give only 22600.
TEST(TransferGasLimit, TheRemarksIntrinsicGasWithTheCalldataFloor) {
    const std::pair<eth::Bytes, uint64_t> cases[] = {
        {{}, 21000},
        {{0, 0}, 21020},           // 10 per zero byte by the floor, above 4
        {{'a', 'b', 'c'}, 21120},  // 40 per other byte by the floor, above 16
        {eth::Bytes(100, 0x41), 25000},
    };
    for (const auto& [data, gas] : cases) EXPECT_EQ(centralize::transferGasLimit(data), gas) << data.size();
}

TEST_F(CentralizeTest, TheListsKeysAreReadFromEveryLineForm) {
    // Line n holds key n in a different form each time: bare, with 0x, after an address with outer
    // spaces, and after an amount. The loop below thereby also checks that list order is kept.
    view.lines = {hexKey(1), "0x" + hexKey(2), " " + addressOf(3) + "----" + hexKey(3) + " ", "0.5----" + hexKey(4)};
    std::vector<eth::PrivateKey> keys = tool.getAccountFromMemo();
    ASSERT_EQ(keys.size(), 4u);
    for (unsigned long n = 1; n <= 4; ++n) EXPECT_EQ(keys[n - 1].address(), keyOf(n).address());

    // One empty line between two good keys voids the whole list; the good keys are not returned on
    // their own.
    view.lines = {hexKey(1), "", hexKey(2)};
    EXPECT_TRUE(tool.getAccountFromMemo().empty());
    view.lines = {hexKey(1), hexKey(2).substr(1)};
    EXPECT_TRUE(tool.getAccountFromMemo().empty());
    EXPECT_EQ(rig.log->all().back().rfind("账号解析错误", 0), 0u);
    // The rejected text is a key lacking just one character, so writing it to the log would give
    // the key away.
    EXPECT_EQ(rig.log->all().back().find(hexKey(2).substr(1)), std::string::npos);
}

TEST_F(CentralizeTest, AKeyFileIsReadOnceEachWithoutTheMainWalletAndNeverLogsAKey) {
    // Five keys go in and three come out: the main wallet's is dropped and the repeated key 1 is
    // merged. Unlike in the list, blank lines are skipped here, and the key may stand on either
    // side of the separator.
    const std::string text = hexKey(1) + "\r\n\n  0x" + hexKey(2) + "  \n" + addressOf(3) + "----" + hexKey(3) + "\n" +
                             eth::PrivateKeyHex(*rig.ctx.mainKey) + "\n" + hexKey(1) + "----note\n";
    tool.readKeysFromFile(dir.write("keys.txt", text));
    EXPECT_EQ(view.lines, (std::vector<std::string>{hexKey(1), hexKey(2), hexKey(3)}));
    EXPECT_TRUE(rig.log->has("文件中包含主账号，已排除"));
    EXPECT_EQ(rig.log->all().back(), "账号数量3");

    view.lines = {"kept"};
    // The second key is two characters short. One bad line rejects the file as a whole, so the
    // list keeps its old content and key 1 is not loaded either.
    const std::string bad = hexKey(1) + "\n" + hexKey(2).substr(2) + "----x\n";
    tool.readKeysFromFile(dir.write("bad.txt", bad));
    EXPECT_EQ(view.lines, std::vector<std::string>{"kept"});
    EXPECT_EQ(rig.log->all().back(), "账号错误:第2行");
    for (const std::string& line : rig.log->all()) EXPECT_EQ(line.find(hexKey(2).substr(2)), std::string::npos);
}

TEST_F(CentralizeTest, TheHomeRowsGiveTheirKeys) {
    tool.LoadFromBatch();
    EXPECT_EQ(messages(), std::vector<std::string>{"没有选择账号"});
    // The middle row has an address but no key; it is passed over without stopping the others.
    tool.setHomeRows([] {
        return std::vector<tools::HomeRow>{
            {addressOf(7), keyOf(7)}, {addressOf(8), std::nullopt}, {addressOf(9), keyOf(9)}};
    });
    tool.LoadFromBatch();
    EXPECT_EQ(view.lines, (std::vector<std::string>{hexKey(7), hexKey(9)}));
}

TEST_F(CentralizeTest, TheQuerySumsTheWalletsBalances) {
    queried();
    EXPECT_EQ(view.outputs[Output::Symbol], "TKN");
    EXPECT_EQ(view.outputs[Output::TokenBalance], "1.5");
    EXPECT_EQ(view.outputs[Output::SolBalance], "6");
    ASSERT_EQ(tool.accounts().size(), 3u);
    EXPECT_EQ(tool.accounts()[1].tokenAmount, 4 * kE17);

    // With the wrapped coin as token the same reply is read differently: the native balances stand
    // in for token balances, so the sum is 3 * 2 = 6 and each wallet's amount is 20 * kE17.
    view.inputs[Input::Token] = kWeth.checksum();
    queried();
    EXPECT_EQ(view.outputs[Output::Symbol], "BNB");
    EXPECT_EQ(view.outputs[Output::TokenBalance], "6");
    EXPECT_EQ(tool.accounts()[2].tokenAmount, 20 * kE17);

    rig.node.setError("eth_call", 3, "execution reverted");
    tool.QueryToken(tool.getAccountFromMemo());
    EXPECT_EQ(rig.log->all().back(), "查询余额失败:合约拒绝执行");
}

TEST_F(CentralizeTest, EachModeChoosesItsAmountsWithEitherShortfallChoice) {
    queried();
    struct Case {
        int mode;
        int shortfall;
        const char* amount;
        std::vector<std::string> want;
        const char* total;
    };
    // Fixed 0.5 exceeds what wallets 2 and 3 hold: they give all they have (0.5 + 0.4 + 0.1 = 1)
    // or nothing. Keeping 0.1 leaves wallet 3 exactly zero to send, which also counts as a
    // shortfall: it gives its whole 0.1 or is skipped.
    const Case cases[] = {
        {centralize::kAll, centralize::kSkip, "", {"1", "0.4", "0.1"}, "1.5"},
        {centralize::kFixed, centralize::kTakeAll, "0.5", {"0.5", "0.4", "0.1"}, "1"},
        {centralize::kFixed, centralize::kSkip, "0.5", {"0.5", "0", "0"}, "0.5"},
        {centralize::kKeep, centralize::kTakeAll, "0.1", {"0.9", "0.3", "0.1"}, "1.3"},
        {centralize::kKeep, centralize::kSkip, "0.1", {"0.9", "0.3", "0"}, "1.2"},
    };
    // The list is not reset between cases, so every draw after the first must read the amount
    // lines the previous one wrote and replace only the amount, leaving the key intact.
    for (const Case& c : cases) {
        view.mode = c.mode;
        view.shortfall = c.shortfall;
        view.inputs[Input::Amount] = c.amount;
        tool.RandomAmount();
        EXPECT_EQ(amounts(), c.want) << c.mode << " " << c.shortfall;
        EXPECT_EQ(view.outputs[Output::TotalAmount], c.total);
        // Wallets given amount 0 are still counted at this stage; they drop out when the start
        // reads the list.
        EXPECT_EQ(view.outputs[Output::Count], "3");
        EXPECT_EQ(view.lines[2].substr(view.lines[2].find("----") + 4), hexKey(3));
    }
    view.mode = centralize::kRandom;
    view.inputs[Input::MinAmount] = "0.2";
    view.inputs[Input::MaxAmount] = "0.3";
    // The draw includes the minimum and excludes the maximum. Wallet 3 holds 0.1, below any
    // possible draw, so the shortfall choice alone decides its amount.
    for (int shortfall : {centralize::kTakeAll, centralize::kSkip}) {
        view.shortfall = shortfall;
        tool.RandomAmount();
        for (int i : {0, 1}) {
            const eth::Decimal d = eth::Decimal::parse(amounts()[i]).value();
            EXPECT_GE(d, eth::Decimal::parse("0.2").value());
            EXPECT_LT(d, eth::Decimal::parse("0.3").value());
        }
        EXPECT_EQ(amounts()[2], shortfall == centralize::kSkip ? "0" : "0.1");
    }
}

// The span is 99 * 10^30 smallest units, while 2^63 is about 9.2 * 10^18, so a draw squeezed
// through a 64-bit integer could not cover it.
TEST_F(CentralizeTest, ARandomSpanBeyond2To63SmallestUnitsIsDrawnInFull) {
    const BigInt held = eth::pow10(34);  // 10,000 tokens of 30 decimals
    reply = walletTokensReply({{0, held}, {0, held}, {0, held}, {0, held}, {0, held}, {0, held}}, 30);
    queried({1, 2, 3, 4, 5, 6});
    view.mode = centralize::kRandom;
    view.inputs[Input::MinAmount] = "1";
    view.inputs[Input::MaxAmount] = "100";
    tool.RandomAmount();
    std::set<std::string> seen;
    for (const std::string& a : amounts()) {
        const BigInt units = eth::Decimal::parse(a).value().shift(30).truncate();
        EXPECT_GE(units, eth::pow10(30));
        EXPECT_LT(units, eth::pow10(32));
        seen.insert(a);
    }
    // Six equal-free draws are practically certain over so wide a span; a repeat would point to a
    // draw that is cut short or stuck.
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(CentralizeTest, BadAmountInputsShowTheirMessages) {
    // Nothing has been queried yet, so there is no token to draw amounts for.
    tool.RandomAmount();
    EXPECT_EQ(messages().back(), "归集token信息错误");
    queried();
    struct Case {
        std::vector<std::string> lines;
        int mode;
        const char* amount;
        const char* min;
        const char* max;
        const char* message;
    };
    const Case cases[] = {
        {{}, 0, "", "", "", "归集私钥不能为空"},
        {{hexKey(1), "", hexKey(3)}, 0, "", "", "", "归集地址不能空"},
        {{hexKey(1), hexKey(2)}, 0, "", "", "", "私钥数量有变更，请重新查询余额"},
        {{hexKey(1), hexKey(2), hexKey(3), hexKey(4)}, 0, "", "", "", "私钥数量有变更，请重新查询余额"},
        {{hexKey(1), hexKey(2), hexKey(3)}, 2, "", "x", "1", "归集最小金额设置错误"},
        {{hexKey(1), hexKey(2), hexKey(3)}, 2, "", "1", "", "归集最大金额设置错误"},
        {{hexKey(1), hexKey(2), hexKey(3)}, 2, "", "1", "1", "归集最大金额必须大于最小金额"},
        {{hexKey(1), hexKey(2), hexKey(3)}, 3, "", "", "", "保留金额设置错误"},
    };
    for (const Case& c : cases) {
        rig.dialogs.clear();
        view.lines = c.lines;
        view.mode = c.mode;
        view.inputs[Input::Amount] = c.amount;
        view.inputs[Input::MinAmount] = c.min;
        view.inputs[Input::MaxAmount] = c.max;
        tool.RandomAmount();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        // A refused draw must leave the user's list exactly as it was.
        EXPECT_EQ(view.lines, c.lines);
    }
    // A bad fixed amount is reported in the log and not in a dialog, unlike the cases above; the
    // dialogs are cleared first so that emptiness proves it.
    view.lines = {hexKey(1), hexKey(2), hexKey(3)};
    view.mode = centralize::kFixed;
    view.inputs[Input::Amount] = "one";
    rig.dialogs.clear();
    tool.RandomAmount();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(rig.log->all().back().rfind("归集金额设置错误", 0), 0u);
}

TEST_F(CentralizeTest, TheStartReadsTheListAgainstTheQuery) {
    queried();
    view.mode = centralize::kFixed;
    view.shortfall = centralize::kSkip;
    view.inputs[Input::Amount] = "0.5";
    tool.RandomAmount();
    // Wallets 2 and 3 carry amount 0 after the skipping draw, so they are left out and only wallet
    // 1 remains, with 0.5 token.
    std::optional<std::vector<centralize::TokenAccount>> parsed = tool.parseAccountFromTMemo();
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].transferAmount, 5 * kE17);
    EXPECT_EQ(rig.log->count("排除余额不足"), 2u);
    EXPECT_EQ(rig.log->all().back(), "最终归集的账号数量:1");

    const std::vector<std::string> amounted = view.lines;
    // In order: no amounts yet, a key that was not queried, one wallet more than was queried, an
    // unreadable amount, and a key one character short. Each refuses the entire list.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{hexKey(1), hexKey(2), hexKey(3)}, "还未生成金额"},
        {{amounted[0], amounted[1], "0.1----" + hexKey(5)}, "账号不匹配，请重新查询余额"},
        {{amounted[0], amounted[1], amounted[2], "0.1----" + hexKey(4)}, "账号不匹配，请重新查询余额"},
        {{amounted[0], "x----" + hexKey(2), amounted[2]}, "余额解析失败"},
        {{amounted[0], "1----" + hexKey(2).substr(1), amounted[2]}, "私钥解析失败"},
    };
    for (const auto& [lines, line] : cases) {
        view.lines = lines;
        EXPECT_FALSE(tool.parseAccountFromTMemo());
        EXPECT_EQ(rig.log->all().back().rfind(line, 0), 0u) << line;
    }
    // An empty line refuses the list without a word in the log, hence the clearing beforehand.
    rig.log->clear();
    view.lines = {amounted[0], "", amounted[2]};
    EXPECT_FALSE(tool.parseAccountFromTMemo());
    EXPECT_TRUE(rig.log->all().empty());
}

TEST_F(CentralizeTest, TheStartChecksGasAndTargetAndAsksBeforeAnotherTarget) {
    queried();
    tool.RandomAmount();
    // Messages are compared in full: text that is no number gets a reason after the colon, while
    // zero and negative values parse and get none.
    const std::pair<const char*, std::string> gases[] = {
        {"abc", "gas设置错误：数字格式错误"}, {"0", "gas设置错误："}, {"-2", "gas设置错误："}};
    for (const auto& [gas, message] : gases) {
        view.inputs[Input::Gas] = gas;
        tool.Start();
        EXPECT_EQ(messages().back(), message);
    }
    view.inputs[Input::Gas] = "1";
    view.inputs[Input::ToAddr] = "0x12";
    tool.Start();
    EXPECT_EQ(messages().back(), "归集账号错误");

    view.inputs[Input::ToAddr] = addressOf(50);
    // Answering No must end the start before anything is sent.
    rig.dialogs.answerNext(false);
    tool.Start();
    EXPECT_EQ(rig.dialogs.questions(), std::vector<std::string>{"您将归集到非主钱包账号，请确认"});
    EXPECT_TRUE(rig.node.callsOf("eth_sendRawTransaction").empty());
}

TEST_F(CentralizeTest, RefusedNativeSendsGoOnTheRetryListAndYesSendsThemAgain) {
    view.inputs[Input::Token] = kWeth.checksum();
    queried();
    tool.RandomAmount();
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    rig.node.setResult("eth_getTransactionByHash", nullptr);  // refused and not pending: known not to land
    rig.node.setError("eth_sendRawTransaction", -32000, "insufficient funds");
    // Yes to the first prompt sends the three wallets again, No to the second ends it: 2 * 3 = 6
    // raw transactions, and the retry list is emptied.
    rig.dialogs.answerNext(true);
    rig.dialogs.answerNext(false);
    tool.Start();
    EXPECT_EQ(rig.dialogs.questions(),
              (std::vector<std::string>{"3个账号归集失败，点击可重试", "3个账号归集失败，点击可重试"}));
    EXPECT_EQ(rig.node.callsOf("eth_sendRawTransaction").size(), 6u);
    EXPECT_EQ(rig.log->count("发送交易失败: 0x"), 6u);
    for (const std::string& line : rig.log->all())
        if (line.rfind("发送交易失败:", 0) == 0) {
            EXPECT_NE(line.find(" 余额不足 0x"), std::string::npos) << line;
        }
    EXPECT_TRUE(tool.retryList().empty());
}

TEST_F(CentralizeTest, ARefusedTokenTransferEndsTheRunAndOnlyItIsOffered) {
    queried();
    tool.RandomAmount();
    view.inputs[Input::Gas] = "1";
    // The failing gas estimate stops the run at the first wallet. The other two are neither tried
    // nor offered, whereas refused native sends let the run go on through all three.
    rig.node.setError("eth_estimateGas", 3, "execution reverted");
    rig.dialogs.answerNext(false);
    tool.Start();
    EXPECT_EQ(rig.dialogs.questions(), std::vector<std::string>{"1个账号归集失败，点击可重试"});
    EXPECT_EQ(rig.log->count("发送交易失败"), 1u);
}

TEST_F(CentralizeTest, AWalletHoldingLessThanTheGasReserveIsLeftOut) {
    // At a gas price of 1 gwei a plain transfer reserves 21000 * 10^9 = 21000000000000 wei. The
    // first wallet holds exactly that and has nothing left to send; the second has one wei over,
    // which is enough to take part.
    reply = walletTokensReply({{BigInt("21000000000000"), 0}, {BigInt("21000000000001"), 0}}, 18);
    view.inputs[Input::Token] = kWeth.checksum();
    queried({1, 2});
    tool.RandomAmount();
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    rig.node.setResult("eth_sendRawTransaction", "0x" + std::string(64, '1'));
    tool.Start();
    EXPECT_EQ(rig.log->count("归集金额不足，排除"), 1u);
    EXPECT_EQ(rig.node.callsOf("eth_sendRawTransaction").size(), 1u);
}

}  // namespace

namespace {

TEST_F(CentralizeTest, AStartWhileARunIsUnderWayIsRefused) {
    std::vector<std::function<void()>> later;
    // This executor stores the run's task instead of running it, so the test can act between the
    // start of a run and its end. The list it fills is declared first because the lambda refers to
    // it.
    centralize::Centralize deferred{rig.context(), ToolRig::inline_(),
                                    [&](std::function<void()> t) { later.push_back(std::move(t)); }};
    deferred.setView(&view);
    view.lines = {hexKey(1), hexKey(2), hexKey(3)};
    deferred.QueryToken(deferred.getAccountFromMemo());
    deferred.RandomAmount();
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    rig.node.setResult("eth_estimateGas", "0x5208");
    rig.node.setResult("eth_sendRawTransaction", "0x" + std::string(64, '1'));
    deferred.Start();
    ASSERT_EQ(later.size(), 1u);
    deferred.Start();
    EXPECT_EQ(rig.log->all().back(), "上一次归集还未结束");
    EXPECT_EQ(later.size(), 1u);
    later[0]();  // every transfer sent: the run is over
    EXPECT_EQ(rig.node.callsOf("eth_sendRawTransaction").size(), 3u);
    // Finishing the stored task lifts the refusal, so this start queues a second one, which the
    // test leaves unexecuted.
    deferred.Start();
    EXPECT_EQ(later.size(), 2u);
}

}  // namespace
