// The airdrop and the collection with the node's answers lost on the way back (the fault proxy
// passes the transaction on, then drops its answer): every receiver and wallet is paid exactly
// once, no retry is offered for a payment that landed, and each outcome line names its wallet and
// hash. Balances and nonces are read from the chain.
#include "chain/delivery.hpp"
#include "fault_proxy.hpp"
#include "tool_devnet.hpp"

using namespace tooldevnet;
using namespace std::chrono_literals;

namespace {

class ToolFaults : public ToolDevnet {
protected:
    std::unique_ptr<FaultProxy> proxy_;

    void SetUp() override {
        ToolDevnet::SetUp();
        if (IsSkipped()) return;
        chain::setDefaultDeliveryPacing({3, 50ms});
        proxy_ = std::make_unique<FaultProxy>(net().rpcUrl);
        ctx_.rpc = std::make_shared<const net::RpcClient>(proxy_->url());
        ctx_.node = std::make_shared<chain::RpcNode>(ctx_.rpc);
        // Had a retry been offered, Yes would show whether it pays twice.
        for (int i = 0; i < 3; ++i) dialogs_.answers.push_back([] { return true; });
    }
    void TearDown() override {
        proxy_.reset();
        chain::setDefaultDeliveryPacing({});
        ToolDevnet::TearDown();
    }
    // Lines that start with prefix and contain text.
    size_t linesWith(const std::string& prefix, const std::string& text) {
        size_t n = 0;
        for (const std::string& l : log_->all())
            if (l.rfind(prefix, 0) == 0 && l.find(text) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(ToolFaults, AnAirdropWhoseAnswersAreLostPaysEveryReceiverOnce) {
    tooltest::FakeAirdropView view;
    airdrop::Airdrop tool(context(), inline_());
    tool.setView(&view);
    view.inputs[airdrop::Input::Token] = net().weth.checksum();
    tool.Query();
    ASSERT_TRUE(tool.inited());
    struct Case {
        int mode;
        unsigned long first;
        int lost;
    };
    // One transfer per receiver with the first and the fourth answer lost; the helper contract's
    // one transaction for all of them with its answer lost.
    for (const Case c : {Case{0, 2000, 4}, Case{1, 2020, 1}}) {
        std::vector<Address> receivers;
        view.lines.clear();
        for (unsigned long n = c.first; n < c.first + 10; ++n) {
            receivers.push_back(fresh(n).address);
            view.lines.push_back(receivers.back().checksum());
        }
        view.inputs[airdrop::Input::MinAmount] = "0.01";
        view.inputs[airdrop::Input::MaxAmount] = "0.03";
        tool.Random();
        view.mode = c.mode;
        const uint64_t nonce = nonceOf(net().main().address);
        proxy_->set({{"mode", "drop"}, {"method", "eth_sendRawTransaction"}, {"count", c.lost}});
        log_->clear();
        tool.Start();
        settle();
        const auto amounts = tool.amounts();
        for (const Address& r : receivers) EXPECT_EQ(native(r), amounts.at(r)) << r.checksum();
        EXPECT_EQ(nonceOf(net().main().address) - nonce, c.mode == 0 ? 10u : 1u);
        EXPECT_TRUE(dialogs_.questions.empty()) << dialogs_.questions.front();
        EXPECT_TRUE(tool.retryList().empty());
        if (c.mode == 0) {
            for (const Address& r : receivers) {
                EXPECT_EQ(linesWith("交易已发送:", r.checksum()), 1u) << r.checksum();
            }
        }
    }
}

TEST_F(ToolFaults, ACollectionOfFixedAmountsWhoseAnswersAreLostTakesEachAmountOnce) {
    tooltest::FakeCentralizeView view;
    centralize::Centralize tool(context(), inline_(), inline_());
    tool.setView(&view);
    view.inputs[centralize::Input::ToAddr] = net().main().address.checksum();
    const Address alpha = net().token("ALPHA");
    std::vector<Wallet> ws;
    for (unsigned long n = 2100; n < 2105; ++n) {
        ws.push_back(fresh(n));
        fund(ws.back(), kE18 / 10);
        fundToken(ws.back(), alpha, 2 * kE18, wallet(2));
        view.lines.push_back(eth::PrivateKeyHex(ws.back().key));
    }
    view.inputs[centralize::Input::Token] = alpha.checksum();
    tool.QueryToken(tool.getAccountFromMemo());
    ASSERT_TRUE(tool.inited());
    view.mode = centralize::kFixed;
    view.shortfall = centralize::kTakeAll;
    view.inputs[centralize::Input::Amount] = "1";
    tool.RandomAmount();
    const BigInt before = balanceOf(alpha, net().main().address);
    proxy_->set({{"mode", "drop"}, {"method", "eth_sendRawTransaction"}, {"count", 2}});
    log_->clear();
    tool.Start();
    settle();
    for (const Wallet& w : ws) {
        EXPECT_EQ(balanceOf(alpha, w.address), kE18) << w.address.checksum();
        EXPECT_EQ(nonceOf(w.address), 1u) << w.address.checksum();
        EXPECT_EQ(linesWith("交易已发送:", w.address.checksum()), 1u) << w.address.checksum();
    }
    EXPECT_EQ(balanceOf(alpha, net().main().address) - before, 5 * kE18);
    EXPECT_TRUE(dialogs_.questions.empty());
}

}  // namespace
