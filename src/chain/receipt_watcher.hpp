#pragma once
// Waits for many transactions' receipts on one thread. Each watched transaction is looked at as
// WaitTx looks at it (at once, then every interval, without a time limit, its outcome logged the
// same way), but the looks of all of them are made one after another by the watcher's own thread:
// a batch of hundreds of transactions keeps one request at a time in flight and no worker waiting.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "chain/receipts.hpp"

namespace chain {

class ReceiptWatcher {
public:
    using Done = std::function<void(const WaitOutcome&)>;

    explicit ReceiptWatcher(std::chrono::milliseconds interval = kReceiptPollInterval,
                            int looksPerLookUp = kLooksPerLookUp);
    // Ends the thread; transactions still watched are dropped without a call of their done.
    ~ReceiptWatcher();
    ReceiptWatcher(const ReceiptWatcher&) = delete;
    ReceiptWatcher& operator=(const ReceiptWatcher&) = delete;

    // Watches `hash` on `rpc` until its receipt arrives, then logs it and calls done on the watcher's
    // thread (done must not wait for long).
    void watch(std::shared_ptr<const net::RpcClient> rpc, const eth::Hash32& hash, Done done);
    // The same for a transaction of ours: while it has no receipt it is also looked up now and then,
    // sent again when the node lost it, and given up when its nonce went to another (kLooksPerLookUp).
    void watch(std::shared_ptr<const net::RpcClient> rpc, const SignedTx& tx, Done done);
    // Transactions still waiting for their receipt.
    size_t pending() const;
    // Gives up on every watched transaction: each done is called with a failure (one being looked
    // at now, when the look ends without a receipt), nothing is logged.
    void abandonAll();

    // The one watcher of the process (never destroyed: waits still under way end with the process).
    static ReceiptWatcher& shared();

private:
    struct Entry {
        std::shared_ptr<const net::RpcClient> rpc;
        eth::Hash32 hash;
        Done done;
        std::chrono::steady_clock::time_point due;
        uint64_t epoch = 0;          // abandonAll's count when it was watched
        std::optional<SignedTx> tx;  // ours: looked up when stalled
        int looks = 0;
    };
    void add(Entry e);
    void run(std::stop_token stop);

    const std::chrono::milliseconds interval_;
    const int looksPerLookUp_;
    mutable std::mutex mu_;
    std::condition_variable_any wake_;
    std::vector<Entry> entries_;
    uint64_t added_ = 0;
    uint64_t epoch_ = 0;   // how many times abandonAll ran
    size_t looking_ = 0;   // taken out to be looked at now
    std::jthread thread_;  // started with the first watch
};

}  // namespace chain
