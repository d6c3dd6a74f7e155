// The collection on the local chain: each mode moves exactly its amounts of a token, the native
// coin arrives less the gas reserve (with a remark, less the remark's intrinsic gas; on a chain
// with the layer-2 flag, less twice the oracle's L1 fee bound), and a failed token transfer ends
// the run and is offered again. Balances are read from the chain, not from the program.
#include "tool_devnet.hpp"

using namespace tooldevnet;
using centralize::Input;

namespace {

// Amounts here count in tenths of a coin with 18 decimals: 5 * kE17 is what "0.5" typed into the
// view means.
const BigInt kE17("100000000000000000");
const BigInt kGwei("1000000000");

class CentralizeDevnet : public ToolDevnet {
protected:
    // Declared before tool_, which keeps a pointer to it: members are destroyed in reverse order,
    // so the tool goes first.
    tooltest::FakeCentralizeView view_;
    std::unique_ptr<centralize::Centralize> tool_;

    void SetUp() override {
        ToolDevnet::SetUp();
        // A skip inside the base SetUp returns from that function alone, so without this check the
        // set-up would go on with no chain behind it.
        if (IsSkipped()) return;
        tool_ = std::make_unique<centralize::Centralize>(context(), inline_(), inline_());
        tool_->setView(&view_);
        // The main wallet is the default target. Another address makes the run ask for
        // confirmation first, as the last test shows.
        view_.inputs[Input::ToAddr] = net().main().address.checksum();
    }
    // Fresh wallets first … holding the native amounts (and the token amounts of `token`).
    std::vector<Wallet> wallets(unsigned long first, const std::vector<BigInt>& wei, const Address& token = {},
                                const std::vector<BigInt>& tokens = {}) {
        // Wallet numbers run from `first`. The tests keep their ranges apart (1 to 15, 40 and 41,
        // 60 to 67, and so on), because they compare balances with exactly what was funded here.
        std::vector<Wallet> out;
        view_.lines.clear();
        for (size_t i = 0; i < wei.size(); ++i) {
            out.push_back(fresh(first + i));
            fund(out.back(), wei[i]);
            // The tokens come out of wallet(2). When `tokens` is given it needs an entry for each
            // entry of `wei`, since both are read with the same index.
            if (!tokens.empty()) fundToken(out.back(), token, tokens[i], wallet(2));
            // The key lines keep the order of the returned wallets, so wallet i of the result is
            // line i of the view.
            view_.lines.push_back(eth::PrivateKeyHex(out.back().key));
        }
        return out;
    }
    // Order matters: the token address has to be in the view before the query, and the mode and
    // amount before RandomAmount, which fixes what Start will send. For kRandom the caller fills
    // in the minimum and maximum beforehand.
    void queryAndAmounts(const Address& token, int mode, int shortfall = centralize::kTakeAll,
                         const char* amount = "") {
        view_.inputs[Input::Token] = token.checksum();
        tool_->QueryToken(tool_->getAccountFromMemo());
        ASSERT_TRUE(tool_->inited()) << log_->all().back();
        view_.mode = mode;
        view_.shortfall = shortfall;
        view_.inputs[Input::Amount] = amount;
        tool_->RandomAmount();
    }
};

TEST_F(CentralizeDevnet, EachModeMovesExactlyItsTokenAmounts) {
    const Address alpha = net().token("ALPHA");
    const std::vector<BigInt> held = {10 * kE17, 4 * kE17, kE17};
    struct Case {
        int mode;
        int shortfall;
        const char* amount;
        std::vector<BigInt> moved;
    };
    // The wallets hold 1, 0.4 and 0.1 tokens. With a fixed 0.5 the last two are short, so kTakeAll
    // sends their whole balance and kSkip sends nothing. With 0.1 kept, the first two send 0.9 and
    // 0.3. The third holds exactly the kept amount, which also counts as short: kTakeAll moves its
    // 0.1, kSkip leaves it.
    const Case cases[] = {
        {centralize::kAll, 0, "", held},
        {centralize::kFixed, centralize::kTakeAll, "0.5", {5 * kE17, 4 * kE17, kE17}},
        {centralize::kFixed, centralize::kSkip, "0.5", {5 * kE17, 0, 0}},
        {centralize::kKeep, centralize::kTakeAll, "0.1", {9 * kE17, 3 * kE17, kE17}},
        {centralize::kKeep, centralize::kSkip, "0.1", {9 * kE17, 3 * kE17, 0}},
    };
    unsigned long first = 1;
    for (const Case& c : cases) {
        std::vector<Wallet> ws = wallets(first, {kE17, kE17, kE17}, alpha, held);
        // Three new wallets for each case, so no case starts from what an earlier one left behind.
        first += 3;
        queryAndAmounts(alpha, c.mode, c.shortfall, c.amount);
        // The main wallet's balance grows from case to case, so the difference is compared and not
        // the balance itself.
        const BigInt before = balanceOf(alpha, net().main().address);
        tool_->Start();
        settle();
        BigInt total = 0;
        for (size_t i = 0; i < ws.size(); ++i) {
            EXPECT_EQ(balanceOf(alpha, ws[i].address), held[i] - c.moved[i]) << c.mode << " " << i;
            total += c.moved[i];
        }
        EXPECT_EQ(balanceOf(alpha, net().main().address) - before, total) << c.mode;
    }
    // Neither reason for a question seen in the later tests arises here: the target is the main
    // wallet and no transfer fails.
    EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(CentralizeDevnet, RandomAmountsStayInTheirRangeOnChain) {
    const Address alpha = net().token("ALPHA");
    std::vector<Wallet> ws = wallets(40, {kE17, kE17}, alpha, {10 * kE17, 10 * kE17});
    view_.inputs[Input::MinAmount] = "0.2";
    view_.inputs[Input::MaxAmount] = "0.3";
    queryAndAmounts(alpha, centralize::kRandom);
    tool_->Start();
    settle();
    for (const Wallet& w : ws) {
        const BigInt moved = 10 * kE17 - balanceOf(alpha, w.address);
        // The range is half-open: 0.2 itself may be drawn, 0.3 may not.
        EXPECT_GE(moved, 2 * kE17);
        EXPECT_LT(moved, 3 * kE17);
    }
}

TEST_F(CentralizeDevnet, TheNativeCoinArrivesLessTheGasReserve) {
    // Manual gas: fee cap and tip 5 gwei, so each transfer costs exactly its gas limit × 5 gwei.
    view_.inputs[Input::Gas] = "5";
    // 21000 gas × 5 gwei = 105000 gwei, the cost of a transfer without a remark; the last line of
    // the test checks this figure.
    const BigInt reserve = 21000 * 5 * kGwei;
    struct Case {
        int mode;
        const char* amount;
        const char* remark;
        bool l2;
    };
    const Case cases[] = {
        {centralize::kAll, "", "", false},
        {centralize::kFixed, "0.5", "", false},
        {centralize::kAll, "", "归集备注 batch 7", false},
        {centralize::kAll, "", "", true},
    };
    const BigInt l1Bound = *view(eth::parseAddress("0x420000000000000000000000000000000000000F").value(),
                                 "getL1FeeUpperBound(uint256)", {BigInt(0)}, "uint256")[0]
                                .integer();
    // With a bound of zero the layer-2 case would expect the same amounts as the first case and
    // prove nothing.
    ASSERT_GT(l1Bound, 0);
    unsigned long first = 60;
    for (const Case& c : cases) {
        std::vector<Wallet> ws = wallets(first, {10 * kE17, 3 * kE17});
        first += 2;
        ctx_.chain.L2 = c.l2;
        view_.inputs[Input::Remark] = c.remark;
        // The wrapped coin's address selects the native coin: the wallets get no wrapped tokens,
        // and the balances below are native ones.
        queryAndAmounts(net().weth, c.mode, centralize::kTakeAll, c.amount);
        const std::string remark = c.remark;
        // The limit depends on the remark's bytes, not its characters: in UTF-8 the Chinese text
        // takes three bytes a character.
        const uint64_t limit = centralize::transferGasLimit(eth::Bytes(remark.begin(), remark.end()));
        const BigInt cost = BigInt(static_cast<unsigned long>(limit)) * 5 * kGwei + (c.l2 ? 2 * l1Bound : BigInt(0));
        const BigInt before = native(net().main().address);
        log_->clear();
        tool_->Start();
        settle();
        // A hash is the last 66 characters of its line, "0x" and 64 hex digits. The log was
        // cleared before Start, so these hashes belong to this case, and hashes[i] is taken as the
        // transfer of ws[i].
        std::vector<std::string> hashes;
        for (const std::string& line : log_->all())
            if (line.rfind("交易已发送:", 0) == 0) hashes.push_back(line.substr(line.size() - 66));
        ASSERT_EQ(hashes.size(), 2u) << c.remark << " " << log_->all().back();
        BigInt total = 0;
        for (size_t i = 0; i < ws.size(); ++i) {
            const BigInt held = i == 0 ? 10 * kE17 : 3 * kE17;
            // For the fixed 0.5, the wallet with 1 coin gives 0.5 and the one with 0.3 falls short
            // and gives everything, as kTakeAll is set.
            const BigInt chosen = c.mode == centralize::kAll || held < 5 * kE17 ? held : BigInt(5 * kE17);
            // The reserve comes out of the chosen amount even when the wallet has coins to spare:
            // of a fixed 0.5, 0.5 less the cost arrives.
            total += chosen - cost;
            auto receipt = must(rpc().transactionReceipt(must(net::rpc::parseHash(hashes[i]), "hash")), "receipt");
            ASSERT_TRUE(receipt && receipt->status == 1);
            const BigInt gasCost = BigInt(static_cast<unsigned long>(receipt->gasUsed)) * *receipt->effectiveGasPrice;
            EXPECT_LE(gasCost, BigInt(static_cast<unsigned long>(limit)) * 5 * kGwei);
            // What stays: the rest of a fixed amount, the reserve the gas did not use, the L1 fee bound.
            EXPECT_EQ(native(ws[i].address), held - (chosen - cost) - gasCost) << c.remark << " " << i;
        }
        EXPECT_EQ(native(net().main().address) - before, total) << c.remark;
        if (!remark.empty()) {
            // The remark went out as the transfers' data.
            auto tx = must(rpc().request("eth_getTransactionByHash", {hashes.back()}), "transaction");
            EXPECT_EQ(tx["input"], eth::toHex0x(eth::Bytes(remark.begin(), remark.end())));
            // The node writes quantities as hex without leading zeros, so the number is formatted
            // the same way before comparing.
            EXPECT_EQ(tx["gas"], "0x" + BigInt(static_cast<unsigned long>(limit)).get_str(16));
        }
    }
    EXPECT_EQ(reserve, 105000 * kGwei);
}

TEST_F(CentralizeDevnet, AFailedTokenTransferEndsTheRunAndYesSendsOnlyIt) {
    const Address alpha = net().token("ALPHA");
    std::vector<Wallet> ws = wallets(80, {kE17, kE17, kE17}, alpha, {kE17, kE17, kE17});
    queryAndAmounts(alpha, centralize::kAll);
    // The second wallet's tokens leave after the amounts step, so its transfer cannot be paid.
    fundToken(fresh(99), alpha, kE17, ws[1]);
    // The answer runs when the question is asked: it gives the second wallet its tokens back and
    // then says yes, so the retry can succeed.
    dialogs_.answers.push_back([&] {
        fundToken(ws[1], alpha, kE17, wallet(2));
        return true;
    });
    const BigInt before = balanceOf(alpha, net().main().address);
    tool_->Start();
    settle();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"1个账号归集失败，点击可重试"});
    EXPECT_EQ(balanceOf(alpha, ws[0].address), 0);
    EXPECT_EQ(balanceOf(alpha, ws[1].address), 0);
    EXPECT_EQ(balanceOf(alpha, ws[2].address), kE17);  // after the failure the run ended
    // The first wallet's transfer and the retried one, 0.1 each. The yes did not take up the third
    // wallet, which the run had not reached.
    EXPECT_EQ(balanceOf(alpha, net().main().address) - before, 2 * kE17);
}

TEST_F(CentralizeDevnet, AnotherTargetIsAskedForAndGetsTheCoins) {
    const Address alpha = net().token("ALPHA");
    std::vector<Wallet> ws = wallets(90, {kE17}, alpha, {kE17});
    const Wallet target = fresh(95);
    view_.inputs[Input::ToAddr] = target.address.checksum();
    queryAndAmounts(alpha, centralize::kAll);
    dialogs_.answers.push_back([] { return true; });
    tool_->Start();
    settle();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"您将归集到非主钱包账号，请确认"});
    // The target is a fresh wallet, so its whole balance is what was collected.
    EXPECT_EQ(balanceOf(alpha, target.address), kE17);
}

}  // namespace
