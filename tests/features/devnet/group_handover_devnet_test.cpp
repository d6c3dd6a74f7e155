// The old main wallet's batch group after the main key changed, on the local chain: asked about only
// when wallets of the list are still in it; on yes voided by the old key, which then can no longer
// batch-sell their tokens; on no left as it was, nothing sent.
#include "chain/batch_group.hpp"
#include "home_devnet.hpp"

using namespace homedevnet;

namespace {

const char* const kQuestion = "主钱包已更换，是否作废旧主钱包的批量卖出组？";

class GroupHandoverDevnet : public HomeDevnetBase {
protected:
    void SetUp() override {
        HomeDevnetBase::SetUp();
        if (IsSkipped()) return;
        importDemoWallets();
        // The main key is now another wallet's; the old one is the devnet's main wallet.
        changeContext([this](app::Session& c) { c.mainKey = std::make_shared<const eth::PrivateKey>(wallet(19).key); });
    }
    Address groupOf(const Address& a) { return must(cps().QueryBatchGroups(reads(), {a}), "queryBatchGroups").at(0); }
    uint64_t nonceOf(const Address& a) { return must(rpc().pendingNonce(a), "nonce"); }
};

}  // namespace

TEST_F(GroupHandoverDevnet, YesVoidsTheOldGroupNoKeepsIt) {
    const Address old = net().main().address;
    joinMainGroup(wallet(0));
    joinMainGroup(wallet(1));

    // No: the group stays, the old key sends nothing.
    const uint64_t before = nonceOf(old);
    dialogs_.answerNext(false);
    log_->clear();
    home_->offerToVoidOldGroup(net().main().key);
    EXPECT_EQ(dialogs_.questions(), (std::vector<std::string>{kQuestion}));
    EXPECT_EQ(nonceOf(old), before);
    EXPECT_EQ(groupOf(wallet(0).address), old);
    EXPECT_TRUE(log_->all().empty());

    // Yes: the old key voids its group; its members are in no group, so its batch sell is refused.
    dialogs_.answerNext(true);
    home_->offerToVoidOldGroup(net().main().key);
    EXPECT_EQ(dialogs_.questions().size(), 2u);
    EXPECT_EQ(log_->count("旧主钱包的批量卖出组已作废"), 1u);
    EXPECT_EQ(nonceOf(old), before + 1);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(groupOf(wallet(i).address), Address{}) << i;

    // With no wallet of the list in the old group any more, nothing is asked.
    home_->offerToVoidOldGroup(net().main().key);
    EXPECT_EQ(dialogs_.questions().size(), 2u);
    EXPECT_EQ(nonceOf(old), before + 1);
}

// A voiding that cannot be sent (an old main wallet without coins for gas) is logged, in Chinese.
TEST_F(GroupHandoverDevnet, AVoidingThatCannotBeSentIsLogged) {
    const eth::PrivateKey poor = eth::PrivateKey::generate();
    expectMined(send(wallet(0), [&] {
        auto terms = must(chain::readBatchJoinTerms(cps(), reads(), poor.address(), wallet(0).address), "terms");
        return chain::joinBatchGroupCall(cps(), poor, net().chainId, wallet(0).address, terms);
    }()));
    ASSERT_EQ(groupOf(wallet(0).address), poor.address());
    dialogs_.answerNext(true);
    log_->clear();
    home_->offerToVoidOldGroup(poor);
    ASSERT_EQ(log_->all().size(), 1u);
    EXPECT_EQ(log_->all()[0], "作废旧批量卖出组失败：gas不足");
    EXPECT_EQ(groupOf(wallet(0).address), poor.address());
}
