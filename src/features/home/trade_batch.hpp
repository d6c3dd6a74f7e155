#pragma once
// The sending side of a trade batch, shared by buys and sells: each wallet's transaction on its own
// task of the worker pool, or every wallet's transaction signed in list order and posted to the
// relay as one bundle. The batch counts its work in a wait group: a wallet's unit ends when its
// send failed or its receipt arrived (the node's receipt watcher polls for all of them, so no worker
// waits), a bundle's unit when its timed wait ended.
#include <memory>
#include <optional>
#include <vector>

#include "app/worker_pool.hpp"
#include "chain/contract.hpp"
#include "chain/node.hpp"
#include "eth/keys.hpp"
#include "eth/result.hpp"
#include "net/relay_client.hpp"

namespace home {

// One wallet's transaction: its signer, its call or why the call could not be made, and its gas
// limit (none: the node's estimate of the call when it is built). A sell that brings its own token
// approval carries it here: the wallet sends it with the nonce just before the call's.
struct TradeTx {
    eth::PrivateKey key;
    eth::Result<chain::ContractTx> call;
    std::optional<uint64_t> gasLimit;
    std::optional<chain::ContractTx> approval{};
};

// The gas limit of a token approval, and of a sell sent right after its own approval when there is
// no estimate (the node cannot estimate the sell before the approval is mined).
inline constexpr uint64_t kApprovalGasLimit = 100000;
inline constexpr uint64_t kApprovedSellGasLimit = 400000;

// What every transaction of a batch shares.
struct BatchTerms {
    std::shared_ptr<chain::Node> node;  // null before the connection is set up
    uint64_t chainId = 0;
    chain::Gas gas;
    int64_t blockTime = 0;  // seconds: a bundle's wait lasts 8 of them
    net::RelaySettings relay;
};

class TradeBatch {
public:
    explicit TradeBatch(BatchTerms terms);

    // Each transaction built, signed and sent by its own pool task with the wallet's pending nonce
    // (after its approval, when it has one, with the next nonce; a failed approval sends nothing more).
    // A failure logs errorLabel and the error; a success logs "交易已发送" and the receipt is awaited.
    // A transaction mined and reverted logs "<wallet>交易失败：" and the contract's reason.
    void sendEach(std::vector<TradeTx> txs, const char* errorLabel);
    // On the calling task: every transaction built and signed in list order without sending (a
    // wallet's approval right before its transaction, with the nonce before), each
    // logged as hashLabel and its hash (or errorLabel and the error, and left out); then
    // beforeRelay (when given); then, when any was built, the bundle goes to the relay, whose message
    // is logged, and on success the first transaction is awaited for 8 block times; when it does not
    // come, "捆绑交易未上链：" and why (the first wallet whose call fails now, and its reason).
    void sendBundle(std::vector<TradeTx> txs, const char* errorLabel, const char* hashLabel, const char* beforeRelay);
    // Until every unit of the batch has ended.
    void wait();

private:
    // Why a bundle that the relay took did not land, in the user's words.
    std::string bundleMissReason(const std::vector<const TradeTx*>& txs) const;

    BatchTerms terms_;
    std::shared_ptr<app::WaitGroup> units_ = std::make_shared<app::WaitGroup>();
};

}  // namespace home
