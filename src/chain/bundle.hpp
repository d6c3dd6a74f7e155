#pragma once
// The one bundle path: transactions signed without sending (chain/sender.hpp, noSend), posted to
// the chain's relay as one bundle through the node, and the first of them awaited.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "chain/node.hpp"
#include "chain/transactor.hpp"

namespace chain {

struct BundlePost {
    net::BundleOutcome outcome;
    // The wait for the first transaction: made when the relay took the bundle or its answer was
    // lost (the relay may hold it until its window closes).
    std::optional<WaitOutcome> first;
};

// Posts txs (in order, at least one) as one bundle and notes it in the journal; then calls
// answered (when given) with the relay's answer, and, when the relay took it or did not answer,
// awaits the first transaction for 8 block times. Logs nothing itself.
[[nodiscard]] BundlePost postBundle(Node& node, const net::RelaySettings& relay, const std::vector<SentTx>& txs,
                                    uint64_t blockTimeSeconds,
                                    const std::function<void(const net::BundleOutcome&)>& answered = {});

}  // namespace chain
