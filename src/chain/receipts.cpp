/*
 * Waits for receipts by polling on the calling thread, and provides the reporting and stalled
 * look-up steps that the background watcher uses too. Each wait loops over a look, a possible
 * look-up of the signed transaction, and a sleep. A receipt ends the wait through reportReceipt,
 * which records and prints the result, so both kinds of waiting report alike.
 */
#include "chain/receipts.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "chain/endpoint.hpp"
#include "chain/log.hpp"
#include "chain/transactor.hpp"
#include "chain/tx_journal.hpp"

namespace chain {

namespace {

using Clock = std::chrono::steady_clock;

// One look at the receipt; nullopt when there is none yet or the request failed.
std::optional<WaitOutcome> check(const net::RpcClient& rpc, const eth::Hash32& hash) {
    auto r = EndpointRef(rpc)->transactionReceipt(hash);
    // A failed request and a missing receipt are treated alike, as a reason to look again. A
    // receipt with a failure status is still an answer and ends the wait.
    if (!r || !r->has_value()) return std::nullopt;
    return reportReceipt(hash, **r);
}

// Sleeps for d, returning early (false) when stop is requested.
bool sleepFor(std::chrono::milliseconds d, std::stop_token stop) {
    // A default-constructed token can never be stopped, so a plain sleep is enough.
    if (!stop.stop_possible()) {
        std::this_thread::sleep_for(d);
        return true;
    }
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    return !cv.wait_for(lock, stop, d, [] { return false; });
}

}  // namespace

WaitOutcome reportReceipt(const eth::Hash32& hash, const net::Receipt& receipt) {
    // Comes before the status is tested, so that failed transactions are recorded as well.
    noteSettled(hash, receipt);
    std::string text = txHashText(hash);
    if (receipt.status == 1) {
        printLine({"交易成功:", text});
        return WaitOutcome{true, receipt, false};
    }
    printLine({text, std::to_string(receipt.status), "交易失败"});
    // The receipt is left out on failure; timedOut staying false tells this result from a timeout.
    return WaitOutcome{false, std::nullopt, false};
}

WaitOutcome WaitTx(const net::RpcClient& rpc, const eth::Hash32& hash, std::stop_token stop,
                   std::chrono::milliseconds interval) {
    for (;;) {
        if (auto done = check(rpc, hash)) return *done;
        // The stop is tested after the look, so even a wait that starts already stopped makes one
        // look, and a receipt found then wins.
        if (stop.stop_requested() || !sleepFor(interval, stop)) return WaitOutcome{};
    }
}

std::optional<WaitOutcome> lookUpStalled(const net::RpcClient& rpc, const SignedTx& tx) {
    // Resolved once, so the look-up and any re-send use the same node.
    const net::RpcClient& node = *EndpointRef(rpc);
    switch (lookUp(node, tx)) {
        case Seen::Absent:
            // Not held and its nonce still free: the same signed bytes again, so at most one can land.
            if (node.sendRawTransaction(tx.raw)) printLine({"交易已重新广播:", txHashText(tx.hash)});
            // The wait goes on whether or not the re-send was accepted; a later look-up can try
            // again.
            return std::nullopt;
        case Seen::NonceTaken:
            printLine({txHashText(tx.hash), kNonceTakenText});
            noteDelivered(tx.hash, Landing::NotLanded, eth::Error{kNonceTakenText, eth::ErrorKind::NotLanded});
            return WaitOutcome{false, std::nullopt, false, true};
        case Seen::Pending:
        case Seen::Mined:
        // Mined does not end the wait here either: the outcome needs the receipt's status, which a
        // following look fetches.
        case Seen::NoAnswer: return std::nullopt;
    }
    return std::nullopt;
}

WaitOutcome WaitTx(const net::RpcClient& rpc, const SignedTx& tx, std::stop_token stop,
                   std::chrono::milliseconds interval, int looksPerLookUp) {
    // Counting from 1 puts the first look-up after a full round of looks: with 5 looks at 2
    // seconds apart, roughly every 10 seconds. Zero or less turns look-ups off.
    for (int looks = 1;; ++looks) {
        if (auto done = check(rpc, tx.hash)) return *done;
        if (looksPerLookUp > 0 && looks % looksPerLookUp == 0)
            if (auto ended = lookUpStalled(rpc, tx)) return *ended;
        if (stop.stop_requested() || !sleepFor(interval, stop)) return WaitOutcome{};
    }
}

WaitOutcome WaitTxTimeout(const net::RpcClient& rpc, const eth::Hash32& hash, uint64_t blockTimeSeconds,
                          std::chrono::milliseconds interval) {
    const auto start = Clock::now();
    const auto limit = waitLimit(blockTimeSeconds);
    // The limit is tested only before a look, so the wait can overrun it by one request and one
    // sleep. The steady clock keeps changes of the system time out of the measurement.
    while (Clock::now() - start < limit) {
        if (auto done = check(rpc, hash)) return *done;
        std::this_thread::sleep_for(interval);
    }
    printLine({"交易超时"});
    return WaitOutcome{false, std::nullopt, true};
}

std::chrono::seconds waitLimit(uint64_t blockTimeSeconds) {
    // Clamping before the multiplication also prevents overflow. A block time of 0 gives 8
    // seconds, 3 gives 24, and 1000 is cut to 600 and gives 4800.
    const uint64_t block = std::clamp<uint64_t>(blockTimeSeconds, 1, kMaxBlockTimeSeconds);
    return std::chrono::seconds(static_cast<int64_t>(8 * block));
}

}  // namespace chain
