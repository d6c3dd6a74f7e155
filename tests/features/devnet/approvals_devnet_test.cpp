// 买入授权 and 卖出授权 on the local chain, as real signed transactions: the allowances and batch
// groups they leave, read from the token and the helper contract, and the marks of the refresh that
// follows; the native base that needs none; approving again; a node without gas prices; a wallet
// without coins among others. Then the attacks on wallets approved this way: an outsider cannot
// replay a wallet's admission to the main wallet's group, nor batch-sell its tokens from a group
// of his own, while a fellow member of the group can. And the node's answers lost on the way back
// (the fault proxy passes each transaction on, then drops its answer): every wallet approves once.
#include <thread>

#include "chain/batch_group.hpp"
#include "chain/delivery.hpp"
#include "fault_proxy.hpp"
#include "home_devnet.hpp"

using namespace homedevnet;

namespace {

class ApprovalDevnet : public HomeDevnetBase {
protected:
    void SetUp() override {
        HomeDevnetBase::SetUp();
        if (IsSkipped()) return;
        // The node mines each transaction as it takes it; the pause only has to let it finish.
        home_->setApprovalPause(std::chrono::milliseconds(200));
    }
    // Checks the first n rows only.
    void checkFirst(size_t n) {
        for (size_t i = 0; i < view_.rows.size(); ++i) checkRow(i, i < n);
    }
    void run(HomeBatch::Approval kind) {
        log_->clear();
        home_->startApproval(kind);
        const auto states =
            view_.buttonStates[kind == HomeBatch::Approval::Buy ? home::Button::ApproveBuy : home::Button::ApproveSell];
        ASSERT_FALSE(states.empty());
        EXPECT_TRUE(states.back()) << "the button comes back";
    }
    uint64_t nonceOf(const Address& a) { return must(rpc().pendingNonce(a), "nonce"); }
    Address groupOf(const Address& a) { return must(cps().QueryBatchGroups(reads(), {a}), "queryBatchGroups").at(0); }
    std::string mark(size_t row, int column) { return view_.rows[row].texts[column]; }
};

}  // namespace

TEST_F(ApprovalDevnet, BuyApprovalOfATokenBaseAndNoneForTheNativeCoin) {
    importDemoWallets();
    queryPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    home_->stopPoolRefresh(true);
    checkFirst(2);
    const uint64_t before = nonceOf(wallet(0).address);
    run(HomeBatch::Approval::Buy);
    EXPECT_EQ(log_->all(), std::vector<std::string>{"无需授权"});
    EXPECT_EQ(nonceOf(wallet(0).address), before);

    const Address usdt = net().token("USDT");
    queryPool(kV2, kBaseUsdt, net().pool("v2Token", "token"));
    home_->stopPoolRefresh(true);
    run(HomeBatch::Approval::Buy);
    EXPECT_EQ(log_->count("授权成功"), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(allowance(usdt, wallet(i).address, net().cps), kMaxUint256) << i;
        EXPECT_EQ(groupOf(wallet(i).address), Address{}) << "a buy approval joins no group";
        EXPECT_EQ(mark(i, home::kColBuyApprove), "✔") << i;
        EXPECT_TRUE(home_->account(wallet(i).address)->BaseTokenApprove);
    }
    EXPECT_EQ(allowance(usdt, wallet(2).address, net().cps), 0) << "an unchecked wallet";
}

TEST_F(ApprovalDevnet, SellApprovalOnEveryVenueAndAgain) {
    struct Case {
        const char* pool;
        int router, base;
        bool curve;
    } cases[] = {
        {"v2Native", kV2, kBaseNative, false},
        {"v3Token", kV3, kBaseUsdt, false},
        {"curveNative", kCurve, kBaseNative, true},
    };
    // On the curve each sell approves exactly its own amount: 卖出授权 gives nothing standing.
    importDemoWallets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool);
        const Address token = net().pool(c.pool, "token");
        queryPool(c.router, c.base, token);
        home_->stopPoolRefresh(true);
        checkFirst(2);
        // Wallet 0 has left any group (an earlier case made it join); wallet 1 is in the main
        // wallet's group already.
        expectMined(send(wallet(0), cps().AuthorizeBatch(Address{}, {})));
        if (!c.curve) joinMainGroup(wallet(1));
        const uint64_t n0 = nonceOf(wallet(0).address), n1 = nonceOf(wallet(1).address);
        const Address spender = c.curve ? net().tokenManager : net().cps;
        run(HomeBatch::Approval::Sell);
        if (c.curve) {
            EXPECT_EQ(log_->all(), (std::vector<std::string>{"无需授权：卖出时按数量授权"}));
            home_->UpdateBalance({wallet(0).address, wallet(1).address});
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(allowance(token, wallet(i).address, spender), 0) << i;
                EXPECT_EQ(allowance(token, wallet(i).address, net().cps), 0) << i;
                EXPECT_EQ(mark(i, home::kColSellApprove), "✔") << "nothing to approve, " << i;
            }
            EXPECT_EQ(nonceOf(wallet(0).address), n0) << "nothing sent";
            EXPECT_EQ(nonceOf(wallet(1).address), n1);
            continue;
        }
        EXPECT_EQ(log_->count("授权成功"), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(allowance(token, wallet(i).address, spender), kMaxUint256) << i;
            EXPECT_EQ(mark(i, home::kColSellApprove), "✔") << i;
        }
        EXPECT_EQ(groupOf(wallet(0).address), net().main().address);
        EXPECT_EQ(nonceOf(wallet(0).address), n0 + 2) << "the approve and the join";
        EXPECT_EQ(nonceOf(wallet(1).address), n1 + 1) << "a member joins no more";

        // Approved wallets are approved again: one approve each, the marks stay.
        const uint64_t again = nonceOf(wallet(0).address);
        run(HomeBatch::Approval::Sell);
        EXPECT_EQ(log_->count("授权成功"), 2u);
        EXPECT_EQ(nonceOf(wallet(0).address), again + 1);
        EXPECT_EQ(mark(0, home::kColSellApprove), "✔");
    }
}

TEST_F(ApprovalDevnet, NoGasPricesSendNothing) {
    importDemoWallets();
    queryPool(kV2, kBaseUsdt, net().pool("v2Token", "token"));
    home_->stopPoolRefresh(true);
    checkFirst(2);
    // 保存 with a node that does not answer: the automatic prices cannot be had.
    {
        std::lock_guard lock(ctxMu_);
        ctx_.node = std::make_shared<chain::RpcNode>(std::make_shared<net::RpcClient>("http://127.0.0.1:9/"));
    }
    const uint64_t before = nonceOf(wallet(0).address);
    run(HomeBatch::Approval::Sell);
    ASSERT_EQ(log_->all().size(), 1u);
    EXPECT_EQ(log_->all()[0].rfind("获取gas失败：", 0), 0u) << log_->all()[0];
    EXPECT_EQ(nonceOf(wallet(0).address), before);
    EXPECT_EQ(allowance(net().pool("v2Token", "token"), wallet(0).address, net().cps), 0);
}

TEST_F(ApprovalDevnet, LostAnswersAreLookedUpAndNeverSignedAgain) {
    importDemoWallets();
    const Address token = net().pool("v2Native", "token");
    queryPool(kV2, kBaseNative, token);
    home_->stopPoolRefresh(true);
    checkFirst(2);
    // Wallet 0 sends an approve and a join, wallet 1 (a member already) an approve alone.
    expectMined(send(wallet(0), cps().AuthorizeBatch(Address{}, {})));
    joinMainGroup(wallet(1));
    const uint64_t n0 = nonceOf(wallet(0).address), n1 = nonceOf(wallet(1).address);
    chain::setDefaultDeliveryPacing({3, std::chrono::milliseconds(50)});
    devnet::FaultProxy proxy(net().rpcUrl);
    changeContext([&](app::Session& c) {
        auto rpc = std::make_shared<const net::RpcClient>(proxy.url());
        c.node = std::make_shared<chain::RpcNode>(rpc);
        c.rpc = rpc;
    });
    proxy.set({{"mode", "drop"}, {"method", "eth_sendRawTransaction"}, {"count", 3}});
    run(HomeBatch::Approval::Sell);
    chain::setDefaultDeliveryPacing({});

    EXPECT_EQ(nonceOf(wallet(0).address), n0 + 2) << "the approve and the join, once each";
    EXPECT_EQ(nonceOf(wallet(1).address), n1 + 1);
    EXPECT_EQ(allowance(token, wallet(0).address, net().cps), kMaxUint256);
    EXPECT_EQ(groupOf(wallet(0).address), net().main().address);
    // One line per wallet, naming it and its transactions' hashes.
    for (size_t i = 0; i < 2; ++i) {
        const std::string prefix = "授权成功 " + wallet(i).address.checksum() + " 0x";
        EXPECT_EQ(log_->count(prefix), 1u) << i;
    }
    EXPECT_EQ(log_->count("授权失败"), 0u);
    EXPECT_EQ(log_->count("交易结果未知"), 0u);
}

TEST_F(ApprovalDevnet, AWalletWithoutCoinsFailsAndTheOthersGoOn) {
    const eth::PrivateKey empty = hometest::keyOf(0xA99A0001);
    hometest::TempDir dir;
    home_->ReadFile(dir.write("keys.txt", eth::PrivateKeyHex(wallet(0).key) + "\n" + eth::PrivateKeyHex(empty) + "\n" +
                                              eth::PrivateKeyHex(wallet(1).key) + "\n"));
    ASSERT_EQ(view_.rows.size(), 3u);
    const Address token = net().pool("v2Native", "token");
    queryPool(kV2, kBaseNative, token);
    home_->stopPoolRefresh(true);
    checkFirst(3);
    view_.inputs[Input::BuyGasPrice] = "2";
    run(HomeBatch::Approval::Sell);
    EXPECT_EQ(log_->count("授权成功"), 2u);
    EXPECT_EQ(log_->count("授权失败"), 1u) << "the empty wallet's, with the node's error";
    EXPECT_EQ(allowance(token, wallet(0).address, net().cps), kMaxUint256);
    EXPECT_EQ(allowance(token, wallet(1).address, net().cps), kMaxUint256);
    EXPECT_EQ(nonceOf(empty.address()), 0u);
    EXPECT_EQ(mark(0, home::kColSellApprove), "✔");
    EXPECT_EQ(mark(1, home::kColSellApprove), "✘");
    EXPECT_EQ(mark(2, home::kColSellApprove), "✔");
}

TEST_F(ApprovalDevnet, WalletsApprovedThisWayResistTheGroupAttacks) {
    importDemoWallets();
    const Address token = net().pool("v2Native", "token"), router = net().pool("v2Native", "router");
    queryPool(kV2, kBaseNative, token);
    home_->stopPoolRefresh(true);
    checkFirst(2);
    run(HomeBatch::Approval::Sell);
    ASSERT_EQ(log_->count("授权成功"), 2u);
    const Wallet& victim = wallet(0);
    const Wallet& member = wallet(1);
    const Wallet& attacker = wallet(15);  // not in the list
    const BigInt stake = BigInt(100) * kE18;
    const chain::CPSActiveFeeInfo greedy{10000, 0, kMaxUint256, attacker.address, false};
    auto batchSell = [&](const std::vector<chain::CPSSwapAccount>& accounts, const chain::CPSActiveFeeInfo& fee) {
        return cps().SwapTokenForEthsMin(router, accounts, token, net().weth, 0, fee);
    };

    // The victim's admission is on chain for all to read; sent by anybody else it is refused.
    auto replay = cps().AuthorizeBatch(net().main().address, [&] {
        auto sig = chain::signBatchGroupMember(net().main().key, net().chainId, net().cps, victim.address, {});
        return eth::Bytes(sig.begin(), sig.end());
    }());
    expectReverted(sendUnestimated(attacker, replay));
    EXPECT_EQ(groupOf(attacker.address), Address{});

    // Neither alone nor from a group of his own may he sell the victim's tokens.
    const BigInt held = balanceOf(token, victim.address);
    expectReverted(sendUnestimated(attacker, batchSell({{victim.address, stake}}, greedy)));
    auto terms = chain::readBatchJoinTerms(cps(), reads(), attacker.address, attacker.address);
    ASSERT_TRUE(terms) << terms.error().message;
    expectMined(
        send(attacker, chain::joinBatchGroupCall(cps(), attacker.key, net().chainId, attacker.address, *terms)));
    expectReverted(sendUnestimated(attacker, batchSell({{attacker.address, 1}, {victim.address, stake}}, greedy)));
    EXPECT_EQ(balanceOf(token, victim.address), held);

    // A fellow member of the main wallet's group sells for both, as the batch sell does.
    const chain::CPSActiveFeeInfo fee{30, 0, BigInt(1000000000000000), net().feeReceiver, false};
    const BigInt memberHeld = balanceOf(token, member.address);
    expectMined(send(member, batchSell({{member.address, stake}, {victim.address, stake}}, fee)));
    EXPECT_EQ(balanceOf(token, victim.address), held - stake);
    EXPECT_EQ(balanceOf(token, member.address), memberHeld - stake);
}
