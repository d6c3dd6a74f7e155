/*
 * Checks how a transaction gets its fees, gas and nonce from a node and how its receipt is then
 * waited for, by a blocking wait or by a watcher that follows many at once. Most tests script a
 * stub node by method name, point an RpcClient at its URL, run the chain call and then compare the
 * result with the requests the stub recorded. The receipt tests also read the chain's log, which
 * has a single sink for the whole process, so the newest capture takes the lines. Several of them
 * count polls, so the number of null answers scripted before a receipt decides what they expect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "chain/log.hpp"
#include "chain/node.hpp"
#include "chain/receipt_watcher.hpp"
#include "chain/receipts.hpp"
#include "chain/transactor.hpp"
#include "rpc_stub.hpp"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The estimate's "from" in CreateDynamicTxFillsEmptyFieldsFromTheNode is the address of this key,
// so the two change together.
const char* kKey = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const char* kHash = "0xc4678d455ba2482255e56db798617abf8142e10414ed461655e410a7752507b6";

// The text must be valid hex of at most 32 bytes, as the decoded value is used unchecked. Shorter
// input would fill the front and leave zeros at the end.
eth::Hash32 hash32(const char* text) {
    eth::Hash32 h{};
    auto b = *eth::fromHex(text);
    std::copy(b.begin(), b.end(), h.begin());
    return h;
}

json receipt(const char* status) {
    return {{"status", status},           {"transactionHash", kHash}, {"blockHash", kHash},
            {"blockNumber", "0x10"},      {"gasUsed", "0x5208"},      {"effectiveGasPrice", "0x3b9aca00"},
            {"contractAddress", nullptr}, {"logs", json::array()}};
}

// Collects chain log lines for the duration of a test.
struct LogCapture {
    // Guards lines while the sink appends, since a line may be logged from a thread other than the
    // test's.
    std::mutex mu;
    std::vector<std::string> lines;
    LogCapture() {
        chain::setLogSink([this](const std::string& l) {
            std::lock_guard lock(mu);
            lines.push_back(l);
        });
    }
    // The sink holds a pointer to this object, so it has to be cleared before the object goes
    // away.
    ~LogCapture() { chain::setLogSink(nullptr); }
};

// Base fee 0x64 is 100 and the tip 0xa is 10, so the fee cap comes to 2 * 100 + 10 = 210. The gas
// estimate 0x7530 is 30000 and the next nonce is 5.
void scriptFees(nettest::RpcStub& node) {
    node.setResult("eth_getBlockByNumber", {{"number", "0x10"},
                                            {"hash", kHash},
                                            {"timestamp", "0x1"},
                                            {"gasLimit", "0x1c9c380"},
                                            {"baseFeePerGas", "0x64"}});
    node.setResult("eth_maxPriorityFeePerGas", "0xa");
    node.setResult("eth_estimateGas", "0x7530");
    node.setResult("eth_getTransactionCount", "0x5");
}

}  // namespace

TEST(Transactor, GasParamsAreTwiceTheBaseFeePlusTip) {
    nettest::RpcStub node;
    scriptFees(node);
    net::RpcClient rpc(node.url());
    auto g = chain::dynamicGas(rpc);
    ASSERT_TRUE(g) << g.error().message;
    EXPECT_EQ(g->tipCap, 10);
    EXPECT_EQ(g->feeCap, 210);

    nettest::RpcStub failing;
    failing.setError("eth_getBlockByNumber", -32000, "header not found");
    net::RpcClient bad(failing.url());
    auto e = chain::dynamicGas(bad);
    ASSERT_FALSE(e);
    // The node's own words have to survive in the error, so a caller can see why no fee could be
    // worked out.
    EXPECT_NE(e.error().message.find("header not found"), std::string::npos);
}

TEST(Transactor, CreateDynamicTxFillsEmptyFieldsFromTheNode) {
    nettest::RpcStub node;
    scriptFees(node);
    net::RpcClient rpc(node.url());
    auto opts = chain::newTransactOpts(*eth::PrivateKey::parse(kKey), 56);
    auto to = *eth::parseAddress("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    auto tx = chain::createDynamicTx(rpc, opts, {}, std::nullopt, to);
    ASSERT_TRUE(tx) << tx.error().message;
    EXPECT_EQ(tx->maxPriorityFeePerGas, 10);
    EXPECT_EQ(tx->maxFeePerGas, 210);
    EXPECT_EQ(tx->gasLimit, 30000);
    EXPECT_EQ(tx->nonce, 5);
    EXPECT_EQ(tx->value, 0);
    EXPECT_EQ(tx->chainId, 56);
    // Estimated as a creation: the message has no destination.
    auto est = node.callsOf("eth_estimateGas");
    ASSERT_EQ(est.size(), 1u);
    EXPECT_FALSE(est[0][0].contains("to"));
    EXPECT_EQ(est[0][0]["from"], "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23");
    EXPECT_EQ(node.callsOf("eth_getTransactionCount")[0][1], "pending");

    // A binding transaction estimates the call itself.
    opts.noSend = true;
    // With noSend set the transaction is still filled in from the node, but it comes back with
    // sent false and nothing is broadcast.
    auto sent = chain::transact(rpc, opts, to, *eth::fromHex("a9059cbb"));
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_FALSE(sent->sent);
    // Index 1, because the same stub already recorded the estimate of createDynamicTx at index 0.
    // The address was parsed in mixed case and is written to the node in lower case.
    EXPECT_EQ(node.callsOf("eth_estimateGas")[1][0]["to"], "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
    EXPECT_TRUE(node.callsOf("eth_sendRawTransaction").empty());
}

TEST(Transactor, GivenOptionsAreUsedAsTheyAre) {
    nettest::RpcStub node;  // nothing scripted: any node call would fail
    net::RpcClient rpc(node.url());
    auto opts = chain::newTransactOpts(*eth::PrivateKey::parse(kKey), 1);
    opts.tipCap = 3;
    opts.feeCap = 7;
    opts.gasLimit = 21000;
    // Zero is a given nonce, not a missing one. Were it taken for empty, the node would be asked
    // and the check for no calls would fail.
    opts.nonce = 0;
    opts.value = 99;
    auto tx = chain::createDynamicTx(rpc, opts, {}, std::nullopt, std::nullopt);
    ASSERT_TRUE(tx) << tx.error().message;
    EXPECT_EQ(tx->maxFeePerGas, 7);
    EXPECT_EQ(tx->value, 99);
    EXPECT_FALSE(tx->to);
    EXPECT_TRUE(node.calls().empty());
}

TEST(Transactor, FeeCapBelowTipFailsBeforeAnythingIsEstimated) {
    nettest::RpcStub node;
    scriptFees(node);
    net::RpcClient rpc(node.url());
    auto opts = chain::newTransactOpts(*eth::PrivateKey::parse(kKey), 1);
    opts.tipCap = 9;
    opts.feeCap = 8;
    auto tx = chain::createDynamicTx(rpc, opts, {}, std::nullopt, std::nullopt);
    ASSERT_FALSE(tx);
    EXPECT_EQ(tx.error().message, "maxFeePerGas (8) < maxPriorityFeePerGas (9)");
    EXPECT_TRUE(node.callsOf("eth_estimateGas").empty());
    EXPECT_TRUE(node.callsOf("eth_sendRawTransaction").empty());
}

TEST(Receipts, WaitReportsSuccessAndFailureByStatus) {
    struct Case {
        const char* status;
        bool success;
        std::string line;
    };
    const Case cases[] = {
        {"0x1", true, std::string("交易成功: ") + kHash},
        {"0x0", false, std::string(kHash) + " 0 交易失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LogCapture log;
        nettest::RpcStub node;
        std::atomic<int> polls{0};
        // No receipt for the first two polls, then the mined one.
        node.setResponder("eth_getTransactionReceipt",
                          [&](const json&) { return ++polls < 3 ? json() : receipt(c.status); });
        net::RpcClient rpc(node.url());
        auto outcome = chain::WaitTx(rpc, hash32(kHash), {}, 10ms);
        EXPECT_EQ(outcome.success, c.success);
        // The receipt is handed back only on success; a reverted transaction gives success false
        // and no receipt, although one was found.
        EXPECT_EQ(outcome.receipt.has_value(), c.success);
        EXPECT_EQ(polls.load(), 3);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});

        // The timed wait returns at once on a mined receipt, without the time-out line.
        LogCapture log2;
        // The poll counter is already at 3, so the first look here gets the receipt. By the eight
        // block times of the time-out test below, 3600 would allow 28800 seconds, so the time
        // limit cannot be what ends this wait.
        auto timed = chain::WaitTxTimeout(rpc, hash32(kHash), 3600, 10ms);
        EXPECT_EQ(timed.success, c.success);
        EXPECT_FALSE(timed.timedOut);
        EXPECT_EQ(log2.lines, std::vector<std::string>{c.line});
    }
}

TEST(Receipts, WaitKeepsPollingThroughANodeThatDropsAndComesBack) {
    LogCapture log;
    std::atomic<int> requests{0};
    nettest::LocalHttpServer server([&](nettest::Exchange& ex) {
        // Requests 1 and 2 are dropped, 3 and 4 get a 502, and 5 gets the receipt. Neither kind of
        // failure may be taken for a failed transaction, and the count of 5 shows the wait ended
        // at the first real answer.
        int n = ++requests;
        if (n <= 2) {  // hang up without an answer
            ex.closeAfter();
            return;
        }
        if (n <= 4) {
            ex.reply(502, "bad gateway", "text/plain");
            return;
        }
        json req = json::parse(ex.request.body);
        // The reply repeats the request's id, as JSON-RPC requires of an answer.
        ex.reply(200, json{{"jsonrpc", "2.0"}, {"id", req["id"]}, {"result", receipt("0x1")}}.dump());
    });
    net::RpcClient rpc(server.url("/"));
    auto outcome = chain::WaitTx(rpc, hash32(kHash), {}, 10ms);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(requests.load(), 5);
}

TEST(Receipts, TimedWaitGivesUpAfterEightBlockTimes) {
    LogCapture log;
    nettest::RpcStub node;
    node.setResult("eth_getTransactionReceipt", nullptr);
    net::RpcClient rpc(node.url());
    auto start = std::chrono::steady_clock::now();
    // A block time of 1 second gives a limit of 8 * 1 = 8 seconds, polled every 250 ms, so this
    // test really takes that long.
    auto outcome = chain::WaitTxTimeout(rpc, hash32(kHash), 1, 250ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(log.lines, std::vector<std::string>{"交易超时"});
}

TEST(Receipts, UntimedWaitStopsWhenAsked) {
    nettest::RpcStub node;
    node.setResult("eth_getTransactionReceipt", nullptr);
    net::RpcClient rpc(node.url());
    std::stop_source stop;
    // Asked to stop once the wait has polled twice, however slow the machine (or its emulator) is.
    std::thread stopper([&] {
        while (node.callsOf("eth_getTransactionReceipt").size() < 2) std::this_thread::sleep_for(5ms);
        stop.request_stop();
    });
    auto outcome = chain::WaitTx(rpc, hash32(kHash), stop.get_token(), 20ms);
    // Joined before the node and the stop source it uses go out of scope; destroying a thread that
    // is still joinable would end the process.
    stopper.join();
    EXPECT_FALSE(outcome.success);
}

// Many transactions watched at once: one request at a time reaches the node, each transaction is
// looked at again only after the interval, and each outcome is logged and reported once.
TEST(ReceiptWatcher, WatchesManyTransactionsWithOneRequestInFlight) {
    LogCapture log;
    nettest::RpcStub node;
    std::mutex mu;
    std::map<std::string, int> polls;
    std::atomic<int> inFlight{0}, most{0};
    node.setResponder("eth_getTransactionReceipt", [&](const json& params) {
        most = std::max(most.load(), ++inFlight);
        // Holding each request open for a moment gives a second one the chance to overlap, which
        // would raise most to 2.
        std::this_thread::sleep_for(1ms);
        const std::string h = params[0].get<std::string>();
        int seen;
        {
            std::lock_guard lock(mu);
            seen = ++polls[h];
        }
        --inFlight;
        if (seen < 2) return json();  // not mined at the first look
        json r = receipt("0x1");
        r["transactionHash"] = h;
        return r;
    });
    // Shared ownership, because the watcher goes on using the client after watch() has returned.
    auto rpc = std::make_shared<const net::RpcClient>(node.url());
    chain::ReceiptWatcher watcher(20ms);
    constexpr int kCount = 50;
    std::atomic<int> done{0}, succeeded{0};
    for (int i = 0; i < kCount; ++i) {
        eth::Hash32 h{};
        // The index goes into the last byte to make each hash distinct, so kCount can be at most
        // 256.
        h[31] = uint8_t(i);
        watcher.watch(rpc, h, [&](const chain::WaitOutcome& o) {
            ++done;
            if (o.success) ++succeeded;
        });
    }
    // Waits up to 5 seconds. The checks that follow run as soon as done reaches 50, so they count
    // on a transaction being logged and dropped from pending() before its callback runs.
    for (int i = 0; i < 500 && done < kCount; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done.load(), kCount);
    EXPECT_EQ(succeeded.load(), kCount);
    EXPECT_EQ(most.load(), 1);
    // One look that finds nothing and one that finds the receipt. A third would mean a finished
    // transaction was still being polled.
    for (auto& [h, n] : polls) EXPECT_EQ(n, 2) << h;
    EXPECT_EQ(polls.size(), size_t(kCount));
    EXPECT_EQ(log.lines.size(), size_t(kCount));
    EXPECT_EQ(watcher.pending(), 0u);
}

TEST(ReceiptWatcher, AbandoningReportsFailureWithoutALogLine) {
    LogCapture log;
    nettest::RpcStub node;
    node.setResult("eth_getTransactionReceipt", json());
    auto rpc = std::make_shared<const net::RpcClient>(node.url());
    chain::ReceiptWatcher watcher(10ms);
    std::atomic<int> failed{0};
    watcher.watch(rpc, hash32(kHash), [&](const chain::WaitOutcome& o) { failed += !o.success; });
    // Long enough for several polls at 10 ms; a missing receipt alone must leave the transaction
    // pending.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(watcher.pending(), 1u);
    watcher.abandonAll();
    // The failure may be reported from another thread after abandonAll() returns, so it is given
    // up to a second to arrive.
    for (int i = 0; i < 100 && failed == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(watcher.pending(), 0u);
    EXPECT_TRUE(log.lines.empty());
}
