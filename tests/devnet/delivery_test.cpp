// Exactly-once delivery against the real node, through the fault proxy: a lost answer, a cut link
// and a stalled node. Each case checks the chain itself: the sender's mined nonce and the
// receiver's balance say how many transfers landed.
#include <atomic>
#include <chrono>
#include <thread>

#include "chain/delivery.hpp"
#include "chain/endpoint.hpp"
#include "devnet_fixture.hpp"
#include "fault_proxy.hpp"

using namespace devnet;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class Delivery : public DevnetTest {
protected:
    void SetUp() override {
        DevnetTest::SetUp();
        if (IsSkipped()) return;
        chain::setDefaultDeliveryPacing({3, 50ms});
    }
    void TearDown() override {
        chain::setDefaultDeliveryPacing({});
        chain::resetEndpointsForTests();
        DevnetTest::TearDown();
    }
    static Address receiver(unsigned n) {
        char text[43];
        std::snprintf(text, sizeof text, "0x00000000000000000000000000000000de1%05x", n);
        return addressOf(text);
    }
    // A signed native transfer of `wei` from `from` at its next nonce, not sent.
    chain::SentTx transfer(const Wallet& from, const Address& to, const BigInt& wei) {
        chain::TransactOpts opts = chain::newTransactOpts(from.key, net().chainId);
        opts.noSend = true;
        opts.gasLimit = 21000;
        return must(chain::send(rpc(), opts, chain::ContractTx{to, wei, {}}), "signing");
    }
    uint64_t mined(const Address& a) { return must(rpc().minedNonce(a), "nonce"); }
};

TEST_F(Delivery, ALostAnswerIsLookedUpAndASecondDeliveryPaysNothingMore) {
    FaultProxy proxy(net().rpcUrl);
    net::RpcClient through(proxy.url());
    const Wallet& w = wallet(17);
    const Address to = receiver(1);
    const uint64_t nonce = mined(w.address);
    const chain::SentTx tx = transfer(w, to, 1000);

    proxy.set({{"mode", "drop"}, {"method", "eth_sendRawTransaction"}, {"count", 1}});
    const chain::Delivery first = chain::deliver(through, tx.signedTx());
    EXPECT_EQ(first.landing, chain::Landing::OnChain) << first.error.message;
    EXPECT_EQ(proxy.stats()["dropped"], 1);

    // A retry of the same signed transaction: the node says it knows it, and nothing more is paid.
    const chain::Delivery again = chain::deliver(through, tx.signedTx());
    EXPECT_EQ(again.landing, chain::Landing::OnChain) << again.error.message;
    EXPECT_EQ(mined(w.address), nonce + 1);
    EXPECT_EQ(native(to), 1000);
}

TEST_F(Delivery, ATransactionWhoseNonceAnotherTookIsKnownNotToLand) {
    const Wallet& w = wallet(17);
    const chain::SentTx stale = transfer(w, receiver(2), 1000);
    const chain::SentTx other = transfer(w, receiver(3), 2000);  // the same nonce
    ASSERT_EQ(stale.nonce, other.nonce);
    EXPECT_EQ(chain::deliver(rpc(), other.signedTx()).landing, chain::Landing::OnChain);
    must(rpc().request("evm_mine", json::array()), "evm_mine");

    const chain::Delivery d = chain::deliver(rpc(), stale.signedTx());
    EXPECT_EQ(d.landing, chain::Landing::NotLanded);
    EXPECT_EQ(d.error.kind, eth::ErrorKind::NotLanded);
    EXPECT_EQ(chain::lookUp(rpc(), stale.signedTx()), chain::Seen::NonceTaken);
    EXPECT_EQ(native(receiver(2)), 0);
}

TEST_F(Delivery, ANodeRefusalThatLeftNothingPendingIsNotLanded) {
    const Wallet& w = wallet(17);
    // More than the wallet holds: the node refuses it outright.
    const chain::SentTx tx = transfer(w, receiver(4), native(w.address) * 2);
    const chain::Delivery d = chain::deliver(rpc(), tx.signedTx());
    EXPECT_EQ(d.landing, chain::Landing::NotLanded);
    EXPECT_NE(d.error.message, "");
}

TEST_F(Delivery, ACutLinkLeavesTheOutcomeUnknownAndTheTransactionIsNeverReplaced) {
    FaultProxy proxy(net().rpcUrl);
    net::RpcClient::Options short_;
    short_.timeout = 2s;
    net::RpcClient through(proxy.url(), short_);
    const Wallet& w = wallet(17);
    const Address to = receiver(5);
    const uint64_t nonce = mined(w.address);
    const chain::SentTx tx = transfer(w, to, 1000);

    // The send reaches the node, then every answer is lost: nothing tells where it stands.
    proxy.set({{"mode", "reset-after"}, {"after", 0}});
    const chain::Delivery d = chain::deliver(through, tx.signedTx());
    EXPECT_EQ(d.landing, chain::Landing::Unknown);
    EXPECT_EQ(d.error.kind, eth::ErrorKind::OutcomeUnknown);
    // It did land; a look on a working link says so, and a new delivery pays nothing more.
    proxy.set({{"mode", "pass"}});
    EXPECT_EQ(chain::lookUp(through, tx.signedTx()), chain::Seen::Mined);
    EXPECT_EQ(chain::deliver(through, tx.signedTx()).landing, chain::Landing::OnChain);
    EXPECT_EQ(mined(w.address), nonce + 1);
    EXPECT_EQ(native(to), 1000);
}

TEST_F(Delivery, WaitsUnderWayMoveToTheEndpointSavedForTheSameChain) {
    FaultProxy proxy(net().rpcUrl);
    net::RpcClient::Options short_;
    short_.timeout = 1s;
    auto dead = std::make_shared<const net::RpcClient>(proxy.url(), short_);
    auto live = std::make_shared<const net::RpcClient>(net().rpcUrl);
    auto otherChain = std::make_shared<const net::RpcClient>(net().rpcUrl);
    chain::publishEndpoint(dead, net().chainId);
    proxy.set({{"mode", "stall"}});

    const Wallet& w = wallet(17);
    const chain::SentTx tx = transfer(w, receiver(6), 1000);
    ASSERT_EQ(chain::deliver(rpc(), tx.signedTx()).landing, chain::Landing::OnChain);

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_TRUE(chain::WaitTx(*dead, tx.hash, {}, 20ms).success);
        done = true;
    });
    // A node of another chain is never followed; the one saved for this chain is.
    chain::publishEndpoint(otherChain, net().chainId + 1);
    EXPECT_EQ(chain::followedEndpoint(*dead), nullptr);
    chain::publishEndpoint(live, net().chainId);
    EXPECT_EQ(chain::followedEndpoint(*dead), live);
    waiter.join();
    EXPECT_TRUE(done);
}

}  // namespace
