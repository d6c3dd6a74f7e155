// The receipt waits against the real node, with the program's own polling interval.
#include <chrono>
#include <functional>
#include <thread>

#include "chain/log.hpp"
#include "devnet_fixture.hpp"

using namespace devnet;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Separates submitting from waiting, which the fixture's send() does in one go. A test can then
// change the node between the two steps, choose which chain wait to run on the hash or signed
// bytes, and compare the outcome and the exact log lines.
class Receipts : public DevnetTest {
protected:
    // Signs and submits without waiting.
    chain::SentTx submit(const Wallet& from, const eth::Result<chain::ContractTx>& tx,
                         std::optional<uint64_t> gasLimit = std::nullopt) {
        chain::TransactOpts opts = chain::newTransactOpts(from.key, net().chainId);
        opts.gasLimit = gasLimit;
        // must() takes its argument by value and moves the result out, so the explicit copy leaves
        // the caller's tx intact. A failed build and a failed send both throw, each under its own
        // step name.
        return must(chain::send(rpc(), opts, must(eth::Result<chain::ContractTx>(tx), "building")), "sending");
    }

    // A native transfer of one unit through Cps.
    eth::Result<chain::ContractTx> smallTransfer() const {
        // The amount 1 equals the value 1 sent with the call; a value above the sum would make
        // transferETH revert.
        const std::vector<chain::CPSSwapAccount> one{{addressOf("0x00000000000000000000000000000000000d1a01"), 1}};
        return cps().transact("transferETH", {chain::toValue(one)}, 1);
    }
};

// Switches the node's automine off for a scope; at its end drops what is still pending and
// switches automine back on, also when the test fails half-way.
class AutomineOff {
public:
    explicit AutomineOff(const net::RpcClient& rpc) : rpc_(rpc) {
        must(rpc_.request("evm_setAutomine", json::array({false})), "evm_setAutomine false");
    }
    // Results are discarded because must() could throw, and a throw out of a destructor ends the
    // process. The drop comes first so that held transactions are gone before automine could pick
    // them up.
    ~AutomineOff() {
        (void)rpc_.request("anvil_dropAllTransactions", json::array());
        (void)rpc_.request("evm_setAutomine", json::array({true}));
    }
    // A copy would switch automine back on at its own end, while the original's scope was still
    // running.
    AutomineOff(const AutomineOff&) = delete;
    AutomineOff& operator=(const AutomineOff&) = delete;

private:
    // Held by reference, so the guard must end before the fixture's client does; a local in a test
    // body does.
    const net::RpcClient& rpc_;
};

}  // namespace

TEST_F(Receipts, TimedWaitGivesUpAfterEightBlockTimesOnATransactionThatIsNeverMined) {
    // The 8s bound below is eight block times of 1 s each, so another block time would make it
    // wrong.
    ASSERT_EQ(net().blockTime, 1u) << "the chain record's block time sets the limit";
    const Wallet& w = wallet(19);
    // Must precede submit(), or the node would mine the transaction on arrival.
    AutomineOff off(rpc());
    const chain::SentTx sent = submit(w, smallTransfer());
    const uint64_t blockBefore = must(rpc().blockNumber(), "block number");

    clearLog();
    const auto start = std::chrono::steady_clock::now();
    const chain::WaitOutcome outcome = chain::WaitTxTimeout(rpc(), sent.hash, net().blockTime);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.receipt.has_value());
    EXPECT_EQ(logLines(), std::vector<std::string>{"交易超时"});
    // Only a lower bound: polling and request time may stretch the wait beyond 8 s.
    EXPECT_GE(waited, 8s);
    // The node still holds the transaction, unmined.
    EXPECT_EQ(must(rpc().blockNumber(), "block number"), blockBefore);
    // No receipt, yet the node still knows the transaction: this tells a time-out apart from a
    // lost transaction.
    EXPECT_FALSE(must(rpc().transactionReceipt(sent.hash), "receipt").has_value());
    const json pending = must(rpc().request("eth_getTransactionByHash", json::array({sent.hashText()})), "transaction");
    ASSERT_TRUE(pending.is_object()) << "the node forgot the transaction";
    EXPECT_TRUE(pending["blockNumber"].is_null());
}

// A transaction the node lost from its pool: the wait sends the same signed bytes again, and it is
// mined; one whose nonce another transaction took ends the wait as never able to land.
TEST_F(Receipts, AWaitSendsALostTransactionAgainAndEndsWhenItsNonceIsTaken) {
    const Wallet& w = wallet(19);
    {
        AutomineOff off(rpc());
        const chain::SentTx sent = submit(w, smallTransfer());
        must(rpc().request("anvil_dropAllTransactions", json::array()), "drop");
        clearLog();
        std::stop_source stop;
        // The wait needs its own thread because it succeeds only after the evm_mine that this
        // thread issues further down.
        std::thread waiter([&] {
            const chain::WaitOutcome outcome = chain::WaitTx(rpc(), sent.signedTx(), stop.get_token(), 20ms, 2);
            EXPECT_TRUE(outcome.success);
            EXPECT_FALSE(outcome.notLanded);
        });
        bool heldAgain = false;
        // Up to 500 rounds of 10 ms, so at least 5 s before giving up. The pool was emptied before
        // the wait began, so a reappearing transaction must have been sent by the waiter.
        for (int i = 0; i < 500 && !heldAgain; ++i) {
            std::this_thread::sleep_for(10ms);
            heldAgain = must(rpc().transactionByHash(sent.hash), "transaction").has_value();
        }
        EXPECT_TRUE(heldAgain) << "the wait did not send it again";
        must(rpc().request("evm_mine", json::array()), "mine");
        // If the transaction never came back, the block just mined cannot contain it; the stop
        // request lets the wait end so that join() returns.
        if (!heldAgain) stop.request_stop();
        waiter.join();
        EXPECT_EQ(logLines(),
                  (std::vector<std::string>{"交易已重新广播: " + sent.hashText(), "交易成功: " + sent.hashText()}));
    }
    {
        AutomineOff off(rpc());
        const chain::SentTx lost = submit(w, smallTransfer());
        must(rpc().request("anvil_dropAllTransactions", json::array()), "drop");
        // Another transaction of the wallet takes the nonce and is mined.
        const std::vector<chain::CPSSwapAccount> two{{addressOf("0x00000000000000000000000000000000000d1a02"), 2}};
        // The drop freed the nonce, so this transaction gets the same one. Its different recipient
        // and amount give it a different hash, so the lost one can no longer be mined.
        const chain::SentTx other = submit(w, cps().transact("transferETH", {chain::toValue(two)}, 2));
        ASSERT_EQ(other.nonce, lost.nonce);
        must(rpc().request("evm_mine", json::array()), "mine");
        clearLog();
        // Runs on this thread, since the nonce is already used up in a mined block and the wait
        // can end by itself.
        const chain::WaitOutcome outcome = chain::WaitTx(rpc(), lost.signedTx(), {}, 20ms, 1);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.notLanded);
        EXPECT_EQ(logLines(), std::vector<std::string>{lost.hashText() + " " + chain::kNonceTakenText});
    }
}

TEST_F(Receipts, RevertedTransactionIsReportedOnceAsAFailureWithStatusZeroWithoutWaitingOut) {
    const Wallet& w = wallet(18);
    // transferETH with a value above the sum of its amounts reverts; the gas limit is given because
    // the node will not estimate a reverting call.
    const std::vector<chain::CPSSwapAccount> one{{addressOf("0x00000000000000000000000000000000000d1a01"), 1}};
    // Value 2 against a sum of 1 causes the revert. Automine is on here, so the failed transaction
    // is already in a block when the waits start.
    const chain::SentTx sent = submit(w, cps().transact("transferETH", {chain::toValue(one)}, 2), 200000);
    const std::string failed = sent.hashText() + " 0 交易失败";

    clearLog();
    const chain::WaitOutcome timed = chain::WaitTxTimeout(rpc(), sent.hash, net().blockTime);
    EXPECT_FALSE(timed.success);
    EXPECT_FALSE(timed.timedOut);
    // The outcome carries no receipt for a revert although the node has one, which is why the
    // status is read from the node at the end.
    EXPECT_FALSE(timed.receipt.has_value());
    EXPECT_EQ(logLines(), std::vector<std::string>{failed}) << "once, and no 交易超时";

    clearLog();
    const chain::WaitOutcome untimed = chain::WaitTx(rpc(), sent.hash);
    EXPECT_FALSE(untimed.success);
    EXPECT_EQ(logLines(), std::vector<std::string>{failed});

    auto receipt = must(rpc().transactionReceipt(sent.hash), "receipt");
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->status, 0u);
}

TEST_F(Receipts, MinedTransactionIsReportedAsASuccessWithItsReceipt) {
    const Wallet& w = wallet(18);
    const chain::SentTx sent = submit(w, smallTransfer());
    const std::vector<std::string> succeeded{"交易成功: " + sent.hashText()};
    // The two waits take different arguments, so each is wrapped in a callable of one common type.
    struct Case {
        const char* wait;
        std::function<chain::WaitOutcome()> run;
    };
    const Case cases[] = {
        {"WaitTxTimeout", [&] { return chain::WaitTxTimeout(rpc(), sent.hash, net().blockTime); }},
        {"WaitTx", [&] { return chain::WaitTx(rpc(), sent.hash); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        // Both waits run on the same mined hash and each logs its own line, so without clearing
        // the second round would see two.
        clearLog();
        const chain::WaitOutcome outcome = c.run();
        EXPECT_TRUE(outcome.success);
        EXPECT_FALSE(outcome.timedOut);
        // Fatal, because the next lines dereference the optional.
        ASSERT_TRUE(outcome.receipt.has_value());
        EXPECT_EQ(outcome.receipt->status, 1u);
        EXPECT_EQ(outcome.receipt->transactionHash, sent.hash);
        EXPECT_EQ(logLines(), succeeded);
    }
}
