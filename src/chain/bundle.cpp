/*
 * Posts signed transactions as one bundle, records the outcome, and waits for the first of them if
 * it may still land.
 */
#include "chain/bundle.hpp"

#include "chain/tx_journal.hpp"

namespace chain {

BundlePost postBundle(Node& node, const net::RelaySettings& relay, const std::vector<SentTx>& txs,
                      uint64_t blockTimeSeconds, const std::function<void(const net::BundleOutcome&)>& answered) {
    std::vector<eth::Bytes> raws;
    std::vector<eth::Hash32> hashes;
    raws.reserve(txs.size());
    hashes.reserve(txs.size());
    for (const SentTx& tx : txs) {
        raws.push_back(tx.raw);
        hashes.push_back(tx.hash);
    }
    BundlePost post;
    post.outcome = node.postBundle(relay, raws);
    // Noted before the callback and the wait, so the journal has the outcome even if answered
    // throws.
    noteBundled(hashes, post.outcome.success, post.outcome.answerLost, post.outcome.message);
    if (answered) answered(post.outcome);
    // A refused bundle leaves first empty; the emptiness check comes before front(), which needs
    // an element.
    if ((post.outcome.success || post.outcome.answerLost) && !txs.empty())
        post.first = node.waitTimed(txs.front().hash, blockTimeSeconds);
    return post;
}

}  // namespace chain
