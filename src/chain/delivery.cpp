/*
 * Sends a signed transaction and, when the send fails, alternates looks at the chain with re-sends
 * of the same bytes until its fate is known or the looks run out. lookUp makes one look and settle
 * turns the answer into a Delivery. The default pacing is shared state behind a mutex.
 */
#include "chain/delivery.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "chain/endpoint.hpp"

namespace chain {

namespace {

std::mutex pacingMu;
// Callers hold pacingMu while they use the returned reference.
DeliveryPacing& pacingSlot() {
    static DeliveryPacing p;
    return p;
}

}  // namespace

void setDefaultDeliveryPacing(DeliveryPacing pacing) {
    std::lock_guard lock(pacingMu);
    pacingSlot() = pacing;
}

DeliveryPacing defaultDeliveryPacing() {
    std::lock_guard lock(pacingMu);
    return pacingSlot();
}

Seen lookUp(const net::RpcClient& rpc, const SignedTx& tx) {
    auto place = rpc.transactionByHash(tx.hash);
    if (!place) return Seen::NoAnswer;
    if (*place) return (*place)->blockNumber ? Seen::Mined : Seen::Pending;
    auto mined = rpc.minedNonce(tx.from);
    if (!mined) return Seen::NoAnswer;
    // The mined nonce counts the nonces used: for nonce 7, a count of 7 means it is still free, 8
    // that it is taken.
    if (*mined <= tx.nonce) return Seen::Absent;
    // The nonce is used. Ours might have been mined between the two questions: ask once more.
    auto again = rpc.transactionByHash(tx.hash);
    if (!again) return Seen::NoAnswer;
    if (*again) return Seen::Mined;
    return Seen::NonceTaken;
}

namespace {

Delivery settle(const net::RpcClient& rpc, const SignedTx& tx, DeliveryPacing pacing) {
    // EndpointRef is built anew for each send and each look, so a node published during the pauses
    // is used from then on.
    auto sent = EndpointRef(rpc)->sendRawTransaction(tx.raw);
    if (sent) return Delivery{Landing::OnChain, {}};
    eth::Error last = sent.error();
    for (int look = 0;; ++look) {
        switch (lookUp(*EndpointRef(rpc), tx)) {
            case Seen::Pending:
            case Seen::Mined: return Delivery{Landing::OnChain, {}};
            case Seen::NonceTaken:
                return Delivery{Landing::NotLanded, eth::Error{kNonceTakenText, eth::ErrorKind::NotLanded}};
            case Seen::Absent:
                // The node answered that it would not take it, and it holds no such transaction.
                if (last.kind == eth::ErrorKind::NodeRefused)
                    return Delivery{Landing::NotLanded, eth::Error{last.message, eth::ErrorKind::NotLanded}};
                // The last send failed without a refusal, so the absence settles nothing and the
                // same bytes go out again.
                break;
            case Seen::NoAnswer: break;
        }
        // Tested after the look: looks = 5 allows 5 re-sends and 6 looks, so the last re-send is
        // looked up too.
        if (look >= pacing.looks) break;
        std::this_thread::sleep_for(pacing.pause);
        sent = EndpointRef(rpc)->sendRawTransaction(tx.raw);
        if (sent) return Delivery{Landing::OnChain, {}};
        last = sent.error();
    }
    return Delivery{Landing::Unknown, eth::Error{kOutcomeUnknownText, eth::ErrorKind::OutcomeUnknown}};
}

}  // namespace

Delivery deliver(const net::RpcClient& rpc, const SignedTx& tx, DeliveryPacing pacing) {
    return settle(rpc, tx, pacing);
}

Delivery deliver(const net::RpcClient& rpc, const SignedTx& tx) { return deliver(rpc, tx, defaultDeliveryPacing()); }

}  // namespace chain
