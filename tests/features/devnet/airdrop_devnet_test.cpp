// The airdrop on the local chain: every receiver holds exactly its drawn amount afterwards, for the
// native coin and a token in both modes; 151 receivers make two helper-contract transactions; a
// failed transfer or batch is offered again and Yes sends only those; a second token is approved
// in the same run of the program. Balances are read from the chain, not from the program.
#include "tool_devnet.hpp"

using namespace tooldevnet;
using airdrop::Input;

namespace {

class AirdropDevnet : public ToolDevnet {
protected:
    tooltest::FakeAirdropView view_;
    std::unique_ptr<airdrop::Airdrop> tool_;

    void SetUp() override {
        ToolDevnet::SetUp();
        if (IsSkipped()) return;
        tool_ = std::make_unique<airdrop::Airdrop>(context(), inline_());
        tool_->setView(&view_);
    }
    void query(const Address& token) {
        view_.inputs[Input::Token] = token.checksum();
        tool_->Query();
        ASSERT_TRUE(tool_->inited()) << log_->all().back();
    }
    // Receivers fresh(first) … fresh(first + count − 1), drawn between min and max.
    std::vector<Address> draw(unsigned long first, size_t count, const char* min, const char* max) {
        std::vector<Address> out;
        view_.lines.clear();
        for (unsigned long n = first; n < first + count; ++n) {
            out.push_back(fresh(n).address);
            view_.lines.push_back(out.back().checksum());
        }
        view_.inputs[Input::MinAmount] = min;
        view_.inputs[Input::MaxAmount] = max;
        tool_->Random();
        return out;
    }
    // A main wallet of its own (fresh(n)) with 1 BNB for gas and `tokens` of the token.
    Wallet ownMain(unsigned long n, const Address& token, const BigInt& tokens) {
        const Wallet main = fresh(n);
        fund(main, kE18);
        fundToken(main, token, tokens, wallet(1));
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(main.key);
        return main;
    }
    void expectReceived(const Address& currency, const std::vector<Address>& receivers) {
        auto amounts = tool_->amounts();
        for (const Address& r : receivers) EXPECT_EQ(balanceOf(currency, r), amounts.at(r)) << r.checksum();
    }
};

TEST_F(AirdropDevnet, EveryReceiverGetsExactlyItsDrawnAmountInBothModes) {
    const Address alpha = net().token("ALPHA"), echo = net().token("ECHO");
    struct Case {
        Address token;
        int mode;
        const char* min;
        const char* max;
    };
    const Case cases[] = {
        {net().weth, 0, "0.001", "0.01"},
        {net().weth, 1, "0.001", "0.01"},
        {alpha, 0, "1", "20"},
        {alpha, 1, "1", "20"},
        {echo, 1, "0.5", "3.25"},
    };
    unsigned long first = 1;
    for (const Case& c : cases) {
        query(c.token);
        std::vector<Address> receivers = draw(first, 6, c.min, c.max);
        first += 6;
        view_.mode = c.mode;
        const uint64_t nonce = nonceOf(net().main().address);
        tool_->Start();
        settle();
        const Address currency = c.token == net().weth ? kNative : c.token;
        expectReceived(currency, receivers);
        const uint64_t approval = c.mode == 1 && c.token != net().weth ? 1 : 0;
        EXPECT_EQ(nonceOf(net().main().address) - nonce, (c.mode == 1 ? 1 : 6) + approval) << c.token.checksum();
        EXPECT_TRUE(dialogs_.questions.empty());
    }
    // Each token was approved once: ALPHA for its bundle, ECHO for its own.
    EXPECT_EQ(allowance(alpha, net().main().address, net().cps), kMaxUint256);
    EXPECT_EQ(allowance(echo, net().main().address, net().cps), kMaxUint256);
    EXPECT_EQ(log_->count("开始授权"), 2u);
}

TEST_F(AirdropDevnet, OneHundredFiftyOneReceiversMakeBatchesOf150And1) {
    query(net().weth);
    std::vector<Address> receivers = draw(100, 151, "0.0001", "0.0002");
    const uint64_t nonce = nonceOf(net().main().address);
    tool_->Start();
    settle();
    EXPECT_EQ(nonceOf(net().main().address) - nonce, 2u);
    expectReceived(kNative, receivers);
}

TEST_F(AirdropDevnet, ATransferTheNodeRefusedIsOfferedAgainWithTheUnsentRestAndYesPaysEachOnce) {
    // The program talks to the chain through a stub that refuses the third raw transaction it is
    // handed with a node error and passes everything else on. Refused and not pending, it is known
    // not to land: it is offered again with the two receivers after it, which were never signed for.
    nettest::RpcStub relay;
    net::RpcClient node(net().rpcUrl);
    int raw = 0;
    for (const char* method :
         {"eth_call", "eth_getTransactionCount", "eth_estimateGas", "eth_getBlockByNumber", "eth_maxPriorityFeePerGas",
          "eth_getTransactionReceipt", "eth_getTransactionByHash", "eth_sendRawTransaction"})
        relay.setResponder(method, [&, method = std::string(method)](const nlohmann::json& params) {
            if (method == "eth_sendRawTransaction" && ++raw == 3) throw nettest::NodeError{-32000, "refused"};
            return must(node.request(method, params), method);
        });
    ctx_.rpc = std::make_shared<const net::RpcClient>(relay.url());
    ctx_.node = std::make_shared<chain::RpcNode>(ctx_.rpc);
    const Address alpha = net().token("ALPHA");
    query(alpha);
    std::vector<Address> receivers = draw(300, 5, "1", "1");
    view_.mode = 0;
    dialogs_.answers.push_back([] { return true; });
    tool_->Start();
    settle();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"3个账号空投失败，点击可重试"});
    EXPECT_EQ(raw, 6);  // two, the refused one, then the three offered again
    for (size_t i = 0; i < receivers.size(); ++i) EXPECT_EQ(balanceOf(alpha, receivers[i]), kE18) << i;
    EXPECT_EQ(log_->count("发送交易失败"), 1u);
    EXPECT_TRUE(tool_->retryList().empty());
}

TEST_F(AirdropDevnet, ARevertingBundleOffersItsWholeBatchAndNoSendsNothing) {
    query(net().weth);
    std::vector<Address> receivers = draw(400, 4, "0.001", "0.001");
    // A token contract takes no native coin, so the batch's transferETH reverts.
    view_.lines.push_back(net().token("USDT").checksum());
    tool_->Random();
    dialogs_.answers.push_back([] { return false; });
    tool_->Start();
    settle();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"5个账号空投失败，点击可重试"});
    EXPECT_EQ(log_->count("空投失败"), 1u);
    for (const Address& r : receivers) EXPECT_EQ(native(r), 0);
    EXPECT_TRUE(tool_->retryList().empty());
}

TEST_F(AirdropDevnet, YesAfterAFailedBundleSendsOnlyThatBatchAgain) {
    // A main wallet of its own with 151 ALPHA for 151 receivers of 1; one leaves after the query, so
    // the second batch (of 1) cannot be paid until the test refunds it before answering Yes.
    const Address alpha = net().token("ALPHA");
    const Wallet main = ownMain(910, alpha, 151 * kE18), sink = fresh(911);
    query(alpha);
    std::vector<Address> receivers = draw(500, 151, "1", "1");
    fundToken(sink, alpha, kE18, main);
    std::vector<Address> offered;
    dialogs_.answers.push_back([&] {
        offered = tool_->retryList();
        fundToken(main, alpha, kE18, wallet(1));
        return true;
    });
    const uint64_t nonce = nonceOf(main.address);
    tool_->Start();
    settle();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"1个账号空投失败，点击可重试"});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(log_->count("空投失败"), 1u);
    EXPECT_EQ(nonceOf(main.address) - nonce, 3u);  // the approval, the first batch, the retried one
    for (const Address& r : receivers) EXPECT_EQ(balanceOf(alpha, r), kE18) << r.checksum();
    EXPECT_EQ(balanceOf(alpha, main.address), 0);
}

}  // namespace
