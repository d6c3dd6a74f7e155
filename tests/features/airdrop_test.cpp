// The airdrop controller without a chain: receivers from files and from the home rows, the token
// query's fields, the draw of the amounts and its messages, the checks before anything is sent, and
// the main wallet's balance read again when a run ends.
#include <gtest/gtest.h>

#include "app/connection.hpp"
#include "app/main_wallet.hpp"
#include "eth/text.hpp"
#include "tool_fakes.hpp"

using namespace tooltest;
using airdrop::Input;
using airdrop::Output;

namespace {

// The tool runs its tasks inline, so a call such as Query or Start has finished when it returns
// and its results can be checked on the next line. The rig has to be declared before the tool,
// which is built from the rig's context.
class AirdropTest : public ::testing::Test {
protected:
    ToolRig rig;
    FakeAirdropView view;
    airdrop::Airdrop tool{rig.context(), ToolRig::inline_()};
    TempDir dir;
    // What the node answers to eth_call: 5 coins and 1000 tokens in smallest units, the decimals,
    // and whether the allowance covers the balance.
    std::string reply = walletTokenReply(BigInt("5000000000000000000"), BigInt("1000000000000000000000"), 18, false);

    void SetUp() override {
        tool.setView(&view);
        // Reads the member at each call, so a test changes the node's next answer just by
        // assigning to reply.
        rig.node.setResponder("eth_call", [this](const nlohmann::json&) { return nlohmann::json(reply); });
    }
    void query(const Address& token = kToken) {
        view.inputs[Input::Token] = token.checksum();
        tool.Query();
        // A failed ASSERT here leaves only this helper; the test itself goes on. The last log line
        // says why the query failed.
        ASSERT_TRUE(tool.inited()) << rig.log->all().back();
    }
    void receivers(std::initializer_list<unsigned long> keys) {
        view.lines.clear();
        for (unsigned long n : keys) view.lines.push_back(addressOf(n));
    }
    std::vector<std::string> messages() { return rig.dialogs.messages(); }
};

TEST_F(AirdropTest, TheTokenQueryShowsTheMainWalletsBalancesAndTheNativeCoinStandsForWeth) {
    query();
    EXPECT_EQ(view.outputs[Output::Symbol], "TKN");
    EXPECT_EQ(view.outputs[Output::Decimal], "18");
    EXPECT_EQ(view.outputs[Output::EthBalance], "5.0000");
    EXPECT_EQ(view.outputs[Output::TokenBalance], "1000.0000");
    EXPECT_FALSE(tool.isApproved(kToken));

    // Both balances are 2.5 here, and the symbol shown becomes BNB although the address typed in
    // is kWeth.
    reply = walletTokenReply(BigInt("2500000000000000000"), BigInt("2500000000000000000"), 18, true);
    query(kWeth);
    EXPECT_EQ(view.outputs[Output::Symbol], "BNB");
    EXPECT_EQ(view.outputs[Output::TokenBalance], "2.5000");
    // Takes the newest call; its first parameter is the call object, whose "to" is kCps and not
    // the address of the queried token.
    auto call = rig.node.callsOf("eth_call").back()[0];
    EXPECT_EQ(call["to"], kCps.hex());

    // An allowance that covers the balance counts as approved, for that token only.
    reply = walletTokenReply(BigInt(1), BigInt(1), 18, true);
    query(kUsdt);
    EXPECT_TRUE(tool.isApproved(kUsdt));
    EXPECT_FALSE(tool.isApproved(kToken));
}

TEST_F(AirdropTest, TheTokenQueryRefusesBadAddressesAndReportsAFailedRead) {
    // An empty or blank field counts as not set, while other text that is no address gets the
    // message for a wrong one.
    const std::pair<const char*, const char*> cases[] = {
        {"", "未设置Token地址"}, {"  ", "未设置Token地址"}, {"0x1234", "Token地址错误"}, {"hello", "Token地址错误"}};
    for (const auto& [text, line] : cases) {
        view.inputs[Input::Token] = text;
        tool.Query();
        EXPECT_EQ(rig.log->all().back(), line) << text;
    }
    // No query has succeeded in this test, so after the failed read the tool must still count as
    // not set up.
    rig.node.setError("eth_call", 3, "execution reverted");
    view.inputs[Input::Token] = kToken.checksum();
    tool.Query();
    EXPECT_EQ(rig.log->all().back(), "查询失败");
    EXPECT_FALSE(tool.inited());
}

TEST_F(AirdropTest, AFileOfReceiversIsReadOnceEachWithoutTheMainWallet) {
    const std::string main = rig.ctx.mainKey->address().checksum();
    std::string lower = addressOf(1);
    for (char& c : lower) c = char(std::tolower(c));
    // The second line yields two addresses around its separators, the third repeats wallet 3
    // between blanks, the fourth is the main wallet, and the last is wallet 1 again in lower case
    // without its 0x. Six addresses thus leave three receivers, in the order first seen.
    const std::string text = addressOf(1) + "\r\n" + "note----" + addressOf(2) + "----" + addressOf(3) + "\n" + "  " +
                             addressOf(3) + "  \r\n" + main + "\n" + lower.substr(2) + "\n";
    tool.readKeysFromFile(dir.write("receivers.txt", text));
    EXPECT_EQ(view.lines, (std::vector<std::string>{addressOf(1), addressOf(2), addressOf(3)}));
    EXPECT_TRUE(rig.log->has("文件中包含主账号，已排除"));
    EXPECT_EQ(rig.log->all().back(), "账号数量3");
}

// One bad line rejects the whole file, and the receivers already shown stay as they were.
TEST_F(AirdropTest, AFileWithALineWithoutAnAddressImportsNothing) {
    const std::string cases[] = {
        addressOf(1) + "\n\n" + addressOf(2) + "\n",          // a blank line
        addressOf(1) + "\n0x" + std::string(39, 'a') + "\n",  // 39 digits
        addressOf(1) + "\nnot an address\n",
    };
    for (const std::string& text : cases) {
        view.lines = {"kept"};
        tool.readKeysFromFile(dir.write("bad.txt", text));
        EXPECT_EQ(view.lines, std::vector<std::string>{"kept"});
        EXPECT_EQ(rig.log->all().back(), "账号错误:");
    }
    tool.readKeysFromFile((dir.path / "missing.txt").string());
    // Tests only the start of the line, since more text may follow it.
    EXPECT_EQ(rig.log->all().back().rfind("文件读取错误", 0), 0u);
}

TEST_F(AirdropTest, TheCheckedHomeRowsBecomeReceivers) {
    tool.LoadFromBatch();
    EXPECT_EQ(messages(), std::vector<std::string>{"没有选择账号"});

    std::vector<tools::HomeRow> rows = {{addressOf(5), std::nullopt}, {"0x12", std::nullopt}};
    // The lambda holds rows by reference, so the list assigned further down is what the next
    // LoadFromBatch sees.
    tool.setHomeRows([&] { return rows; });
    view.lines = {"kept"};
    tool.LoadFromBatch();
    EXPECT_EQ(rig.log->all().back(), "账号错误:0x12");
    EXPECT_EQ(view.lines, std::vector<std::string>{"kept"});

    // The main wallet is dropped from the home rows just as it is from a file, and the old lines
    // are replaced, not added to.
    rows = {{addressOf(5), std::nullopt},
            {rig.ctx.mainKey->address().checksum(), std::nullopt},
            {addressOf(6), std::nullopt}};
    tool.LoadFromBatch();
    EXPECT_EQ(view.lines, (std::vector<std::string>{addressOf(5), addressOf(6)}));
    EXPECT_TRUE(rig.log->has("文件中包含主账号，已排除"));
}

TEST_F(AirdropTest, TheDrawWritesEachLinesAmountAndTheTotal) {
    query();
    struct Case {
        const char* min;
        const char* max;
        const char* each;  // every receiver's amount in whole tokens
    };
    // Each case leaves a single possible amount, which makes the random draw predictable. With a
    // minimum of 2 above a maximum of 1, the minimum is what everyone gets.
    const Case cases[] = {{"0.0001", "0.0001", "0.0001"}, {"2", "1", "2"}, {"1.5", "1.5", "1.5"}};
    for (const Case& c : cases) {
        receivers({1, 2, 3});
        view.lines[1] = "  9----" + addressOf(2) + "  ";  // a line from an earlier draw, blanks around
        view.inputs[Input::MinAmount] = c.min;
        view.inputs[Input::MaxAmount] = c.max;
        tool.Random();
        ASSERT_TRUE(messages().empty()) << messages().front();
        EXPECT_EQ(view.lines, (std::vector<std::string>{std::string(c.each) + "----" + addressOf(1),
                                                        std::string(c.each) + "----" + addressOf(2),
                                                        std::string(c.each) + "----" + addressOf(3)}));
        const eth::Decimal each = eth::Decimal::parse(c.each).value();
        // Three receivers at 0.0001 make a total of 0.0003, written without trailing zeros.
        EXPECT_EQ(view.outputs[Output::TotalTransferAmount], (each * eth::Decimal::fromU64(3)).str());
        EXPECT_EQ(view.outputs[Output::Count], "3");
        // The view shows whole tokens while the tool keeps smallest units: 0.0001 shifted by 18
        // decimals is 100000000000000.
        for (const auto& [a, amount] : tool.amounts()) EXPECT_EQ(amount, each.shift(18).truncate());
    }
    EXPECT_EQ(tool.amounts().begin()->second, BigInt("1500000000000000000"));
}

// Amounts are kept by address, so the repeated line adds no entry, yet both total and need are
// summed over the three lines: 3 × 0.0001 = 0.0003 tokens, or 300000000000000 units.
TEST_F(AirdropTest, TheSameReceiverTwiceGetsOneTransferButCountsTwiceInTheTotal) {
    query();
    receivers({1, 2, 1});
    tool.Random();
    EXPECT_EQ(view.outputs[Output::Count], "2");
    EXPECT_EQ(view.outputs[Output::TotalTransferAmount], "0.0003");
    EXPECT_EQ(tool.amounts().size(), 2u);
    EXPECT_EQ(tool.needAmount(), BigInt("300000000000000"));
}

TEST_F(AirdropTest, ASpanOfMoreThan2To63SmallestUnitsIsDrawnBelowItsBound) {
    // With 30 decimals, 100 tokens are 10^32 units, far more than a 63-bit number can hold.
    reply = walletTokenReply(BigInt(1), BigInt(1), 30, false);
    query();
    receivers({1, 2, 3, 4, 5, 6, 7, 8});
    view.inputs[Input::MinAmount] = "0";
    view.inputs[Input::MaxAmount] = "100";
    tool.Random();
    // The bound itself must not be drawn. 2^63 is about 9.2 × 10^18, so an even draw below 10^32
    // falls under it about once in 10^13 times; one amount above it shows that the whole span is
    // used.
    const BigInt bound = eth::pow10(32), top = BigInt(1) << 63;
    std::set<std::string> seen;
    bool above = false;
    for (const auto& [a, amount] : tool.amounts()) {
        EXPECT_GE(amount, 0);
        EXPECT_LT(amount, bound);
        above |= amount >= top;
        seen.insert(amount.get_str());
    }
    EXPECT_TRUE(above);
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(AirdropTest, BadDrawInputsShowTheirMessagesAndKeepTheList) {
    // Without a queried token the draw stops before it looks at receivers or amounts.
    tool.Random();
    EXPECT_EQ(messages().back(), "空投token信息错误");
    query();
    const std::tuple<std::vector<std::string>, const char*, const char*, const char*> cases[] = {
        {{}, "1", "2", "空投地址不能空"},
        {{addressOf(1), "0x12"}, "1", "2", "空投地址错误"},
        {{addressOf(1), ""}, "1", "2", "空投地址错误"},
        {{addressOf(1)}, "", "2", "最大最小设置错误"},
        {{addressOf(1)}, "1", " ", "最大最小设置错误"},
        {{addressOf(1)}, "abc", "2", "空投最小数量或最大数量设置错误"},
        {{addressOf(1)}, "1", "1,5", "空投最小数量或最大数量设置错误"},
    };
    for (const auto& [lines, min, max, message] : cases) {
        // Forgets the previous case's message, so the comparison below proves that exactly one is
        // shown for each.
        rig.dialogs.clear();
        view.lines = lines;
        view.inputs[Input::MinAmount] = min;
        view.inputs[Input::MaxAmount] = max;
        tool.Random();
        EXPECT_EQ(messages(), std::vector<std::string>{message}) << min << " " << max;
        EXPECT_EQ(view.lines, lines);
    }
}

// The checks are reached one after another: each step puts right what stopped the step before, so
// the next message can appear.
TEST_F(AirdropTest, NothingIsSentWithoutReceiversEnoughBalanceOrAValidGasPrice) {
    query();
    tool.Start();
    EXPECT_EQ(messages().back(), "还未设置空投账号");

    receivers({1, 2});
    view.inputs[Input::MinAmount] = view.inputs[Input::MaxAmount] = "600";  // 1200 of 1000 tokens
    tool.Random();
    tool.Start();
    EXPECT_EQ(messages().back(), "Token余额不足");

    query(kWeth);  // the drawn amounts stay: 1200 BNB against 5
    tool.Start();
    EXPECT_EQ(messages().back(), "BNB余额不足");

    // Two receivers at 1 need 2 of the 5 coins, so the balance check passes and the gas price is
    // the next thing to fail.
    view.inputs[Input::MinAmount] = view.inputs[Input::MaxAmount] = "1";
    tool.Random();
    for (const char* gas : {"0", "-1", "abc", ""}) {
        view.inputs[Input::Gas] = gas;
        tool.Start();
        EXPECT_EQ(messages().back(), "gas设置错误") << gas;
    }
    // Neither a transaction nor even a gas estimate reached the node in any of the refused starts.
    EXPECT_TRUE(rig.node.callsOf("eth_sendRawTransaction").empty());
    EXPECT_TRUE(rig.node.callsOf("eth_estimateGas").empty());
}

TEST_F(AirdropTest, AmountsOfZeroOrBelowEndTheBatchBeforeAnythingIsSent) {
    // The token has 6 decimals here, so its balance is 1000 tokens and 0.0000001 of one is a tenth
    // of the smallest unit, which is cut to 0.
    reply = walletTokenReply(BigInt("5000000000000000000"), BigInt("1000000000"), 6, false);
    query();
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    // Both send modes must refuse such amounts.
    for (int mode : {0, 1}) {
        for (const char* amount : {"0", "0.0000001", "-1"}) {
            receivers({1, 2});
            view.mode = mode;
            view.inputs[Input::MinAmount] = view.inputs[Input::MaxAmount] = amount;
            tool.Random();
            // Drops the lines of earlier rounds, which would otherwise satisfy the check on the
            // log below.
            rig.log->clear();
            tool.Start();
            EXPECT_TRUE(rig.log->has("空投金额错误")) << amount;
            // An amount that is wrong from the start would fail again, so its receivers are not
            // offered for a retry.
            EXPECT_TRUE(tool.retryList().empty());
        }
    }
    EXPECT_TRUE(rig.node.callsOf("eth_sendRawTransaction").empty());
}

TEST_F(AirdropTest, ABundleThatTheNodeRefusesPutsItsWholeBatchOnTheRetryListAndNoEmptiesIt) {
    reply = walletTokenReply(BigInt("5000000000000000000"), BigInt("5000000000000000000"), 18, true);
    query(kWeth);
    std::vector<std::string> lines;
    // One more than fits into a batch of 150, so a second batch with a single receiver follows.
    for (unsigned long n = 1; n <= 151; ++n) lines.push_back(addressOf(n));
    view.lines = lines;
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    // The refusal comes at the gas estimate.
    rig.node.setError("eth_estimateGas", 3, "execution reverted");
    tool.Random();
    // The answer has to be waiting before Start, which runs inline and asks its question before it
    // returns.
    rig.dialogs.answerNext(false);
    tool.Start();
    // The first failed batch does not stop the second: each logs its own failure, and one question
    // covers all 151 receivers.
    EXPECT_EQ(rig.log->count("空投失败"), 2u);  // batches of 150 and 1
    EXPECT_EQ(rig.dialogs.questions(), std::vector<std::string>{"151个账号空投失败，点击可重试"});
    EXPECT_TRUE(tool.retryList().empty());
}

}  // namespace

namespace {

TEST_F(AirdropTest, AStartWhileARetryIsUnderWayIsRefused) {
    // Collects the tasks instead of running them, which lets the test stop between the Yes and the
    // retry itself. Query and the first attempt do not go through it: the retry is the only task
    // found here after Start.
    std::vector<std::function<void()>> later;
    airdrop::Airdrop deferred{rig.context(), [&](std::function<void()> t) { later.push_back(std::move(t)); }};
    deferred.setView(&view);
    reply = walletTokenReply(BigInt("5000000000000000000"), BigInt("5000000000000000000"), 18, true);
    view.inputs[Input::Token] = kWeth.checksum();
    deferred.Query();
    receivers({1, 2});
    deferred.Random();
    view.inputs[Input::Gas] = "1";
    rig.node.setError("eth_estimateGas", 3, "execution reverted");
    // Only this one answer is scripted; the questions that follow get the dialogs' own answer, No.
    rig.dialogs.answerNext(true);
    deferred.Start();  // fails, Yes: the retry waits on its task
    ASSERT_EQ(later.size(), 1u);
    deferred.Start();
    EXPECT_EQ(rig.log->all().back(), "上一次空投还未结束");
    // The refused start asked nothing, so the count is still that of the first run.
    EXPECT_EQ(rig.dialogs.questions().size(), 1u);
    later[0]();  // the retry fails again; No ends the run
    EXPECT_EQ(rig.dialogs.questions().size(), 2u);
    deferred.Start();
    // A third question shows that the last start really ran: the No before it had ended the
    // earlier run and made room for a new one.
    EXPECT_EQ(rig.dialogs.questions().size(), 3u);
}

// The settings page as the connection set-up sees it: the rig's node and key `key` typed in.
struct SettingsOnNode : app::SettingsView {
    // Both are to be filled in before InitConfig, which takes the connection and the main key from
    // this view.
    std::string rpc, key;
    ConnectionInputs connectionInputs() override { return {false, "", rpc}; }
    eth::SecretText mainKeyText() override { return eth::SecretText(key); }
    void showMainWalletAddress(const std::string&) override {}
    void showMainWalletBalance(const std::string&, const std::string&) override {}
};

TEST_F(AirdropTest, TheEndOfARunReadsTheMainWalletsBalanceAgainForTheSettingsPage) {
    // The current chain is shared by the whole process, so it is kept here and put back at the
    // end.
    const app::ChainInfo chainBefore = app::currentChain();
    app::setCurrentChain(testChain());
    std::string wei = "0x14d1120d7b160000";  // 1.5 coins
    rig.node.setResult("eth_chainId", "0x38");
    // The lambda refers to wei, so assigning to it later changes the balance the node reports.
    rig.node.setResponder("eth_getBalance", [&wei](const nlohmann::json&) { return nlohmann::json(wei); });
    SettingsOnNode settings;
    settings.rpc = rig.node.url();
    settings.key = hexKey(3);
    app::InitConfig(settings);
    ASSERT_EQ(app::mainWalletBalance(), BigInt("1500000000000000000"));
    std::vector<std::string> shown;
    // The callback refers to the local list and is therefore removed before the test ends.
    app::UiThread::sync([&] { app::followMainSol([&](const std::string& amount) { shown.push_back(amount); }); });

    // A run whose every transfer fails ends all the same, and is followed by a read.
    reply = walletTokenReply(BigInt("5000000000000000000"), BigInt("5000000000000000000"), 18, true);
    query(kWeth);
    receivers({1, 2});
    view.inputs[Input::Gas] = "1";
    rig.node.setResult("eth_getTransactionCount", "0x0");
    rig.node.setError("eth_estimateGas", 3, "execution reverted");
    tool.Random();
    rig.dialogs.answerNext(false);
    // Changed only after the set-up has read 1.5 coins, so 0.5 can reach the page only through a
    // new read.
    wei = "0x6f05b59d3b20000";  // 0.5 coins
    const size_t readsBefore = rig.node.callsOf("eth_getBalance").size();
    tool.Start();

    // Exactly one entry: following alone reported nothing, and the run's end reported once, with
    // all 18 decimals.
    EXPECT_EQ(shown, std::vector<std::string>{"0.500000000000000000"});
    EXPECT_EQ(app::mainWalletBalance(), BigInt("500000000000000000"));
    const auto reads = rig.node.callsOf("eth_getBalance");
    ASSERT_EQ(reads.size(), readsBefore + 1);
    // The address asked about belongs to key 3, the one typed into the settings, and is sent in
    // lower case.
    EXPECT_EQ(reads.back()[0], eth::asciiLower(addressOf(3)));

    // Follower, connection and chain all outlive a test, so each is reset for the tests that run
    // after this one.
    app::UiThread::sync([] { app::followMainSol(nullptr); });
    app::resetConnectionForTests();
    app::setCurrentChain(chainBefore);
}

}  // namespace
