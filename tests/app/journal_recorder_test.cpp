// The journal as the sending paths tell it: a row when signed, its status when delivered or
// bundled (a receipt read first is kept), its amounts when settled; a transaction signed before
// the journal opened is left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/journal.hpp"
#include "chain/cps.hpp"
#include "chain/transactor.hpp"

namespace {

using app::JournalStatus;
using eth::BigInt;

class JournalRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "dravolk-recorder-XXXXXX").string();
        dir_ = ::mkdtemp(t.data());
        auto j = app::Journal::open(dir_ + "/journal.db");
        ASSERT_TRUE(j);
        journal_ = *j;
    }
    void TearDown() override {
        journal_.reset();
        std::filesystem::remove_all(dir_);
    }
    // A signed V2 buy of 1 coin from a wallet of its own, numbered n.
    eth::Hash32 sign(int n, bool held = false) {
        eth::Address router, token, wallet;
        router.bytes[0] = 0xa0;
        token.bytes[0] = 0x77;
        wallet.bytes[0] = 0x10;
        wallet.bytes[19] = uint8_t(n);
        const auto call = chain::NewCps(router)->SwapEthForToken(BigInt("1000000000000000000"), router, {}, token, 1,
                                                                 {BigInt(0), eth::Address{}});
        eth::DynamicFeeTx tx;
        tx.chainId = 56;
        tx.nonce = n;
        tx.to = call->to;
        tx.value = call->value;
        tx.data = call->data;
        eth::Hash32 hash{};
        hash[0] = uint8_t(n);
        journal_->signedTx(chain::SignedNote{hash, wallet, &tx, {}, held});
        return hash;
    }
    app::JournalRow row(const eth::Hash32& hash) {
        auto rows = journal_->store().rows({.hash = chain::txHashText(hash)});
        EXPECT_TRUE(rows && rows->size() == 1);
        return rows && !rows->empty() ? rows->front() : app::JournalRow{};
    }

    std::string dir_;
    std::shared_ptr<app::Journal> journal_;
};

TEST_F(JournalRecorder, EachOutcomeSetsItsStatusAndAReceiptIsNeverUndone) {
    const eth::Hash32 sent = sign(1), refused = sign(2), unknown = sign(3), early = sign(4);
    EXPECT_EQ(row(sent).status, JournalStatus::Signed);
    EXPECT_EQ(row(sent).action, "买入");
    EXPECT_EQ(row(sent).value, BigInt("1000000000000000000"));

    journal_->delivered(sent, chain::Landing::OnChain, {});
    journal_->delivered(refused, chain::Landing::NotLanded, eth::Error{"insufficient funds for gas * price + value"});
    journal_->delivered(unknown, chain::Landing::Unknown, eth::Error{chain::kOutcomeUnknownText});
    EXPECT_EQ(row(sent).status, JournalStatus::Sent);
    EXPECT_EQ(row(refused).status, JournalStatus::NotLanded);
    EXPECT_EQ(row(refused).reason, "余额不足");  // in the user's words
    EXPECT_EQ(row(unknown).status, JournalStatus::Unknown);

    // A fast node: the receipt is read before the send's answer arrives; the answer changes nothing.
    net::Receipt receipt;
    receipt.status = 1;
    receipt.gasUsed = 21000;
    receipt.effectiveGasPrice = BigInt(5);
    receipt.blockNumber = 9;
    journal_->settled(early, receipt);
    journal_->delivered(early, chain::Landing::OnChain, {});
    EXPECT_EQ(row(early).status, JournalStatus::Succeeded);
    EXPECT_EQ(row(early).coinOut, BigInt("1000000000000000000"));
    EXPECT_EQ(row(early).gasCost(), 105000);

    // Not one of ours: nothing is added.
    eth::Hash32 stranger{};
    stranger[0] = 0xee;
    journal_->settled(stranger, receipt);
    EXPECT_EQ(journal_->store().rows({})->size(), 4u);
}

TEST_F(JournalRecorder, ABundleNamesItsFirstTransactionAndTakesTheRelaysAnswer) {
    const eth::Hash32 a = sign(1, true), b = sign(2, true), c = sign(3, true), d = sign(4, true);
    journal_->bundled({a, b}, true, false, "");
    journal_->bundled({c, d}, false, false, "捆绑交易发送失败");
    EXPECT_EQ(row(a).bundle, chain::txHashText(a));
    EXPECT_EQ(row(b).bundle, chain::txHashText(a));
    EXPECT_EQ(row(b).status, JournalStatus::Sent);
    EXPECT_EQ(row(d).bundle, chain::txHashText(c));
    EXPECT_EQ(row(d).status, JournalStatus::NotLanded);
    EXPECT_EQ(row(d).reason, "捆绑交易发送失败");
}

}  // namespace
