#pragma once
// The one way to a node: every read, gas fetch, estimate, nonce, send, receipt wait and bundle of
// the program goes through a Node. The program's is an RpcNode on a JSON-RPC endpoint (and the
// relay of its chain); tests give a node that answers from memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chain/contract.hpp"
#include "chain/delivery.hpp"
#include "chain/receipt_watcher.hpp"
#include "chain/receipts.hpp"
#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"
#include "net/relay_client.hpp"
#include "net/rpc_client.hpp"

namespace chain {

// The fee terms a transaction is signed with: the tip and the fee cap (EIP-1559).
struct Gas {
    eth::BigInt tipCap{0};
    eth::BigInt feeCap{0};
};

class Node {
public:
    virtual ~Node() = default;
    // The chain the node serves.
    [[nodiscard]] virtual eth::Result<uint64_t> chainId() = 0;
    // The account's native balance at the latest block (wei).
    [[nodiscard]] virtual eth::Result<eth::BigInt> balance(const eth::Address& account) = 0;
    // eth_call at the latest block, no sender.
    [[nodiscard]] virtual eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) = 0;
    // eth_call of a whole message at a block (none: the latest), to learn why a call fails.
    [[nodiscard]] virtual eth::Result<eth::Bytes> callAt(const net::CallMessage& message,
                                                         std::optional<uint64_t> block) = 0;
    // Tip = the node's suggested priority fee; fee cap = 2 × the latest base fee + tip.
    [[nodiscard]] virtual eth::Result<Gas> gas() = 0;
    [[nodiscard]] virtual eth::Result<uint64_t> estimateGas(const net::CallMessage& message) = 0;
    // The account's next nonce, counting the transactions the node holds but has not mined.
    [[nodiscard]] virtual eth::Result<uint64_t> pendingNonce(const eth::Address& account) = 0;
    // Sends a signed transaction exactly once (chain/delivery.hpp): a failed send or a lost answer
    // is looked up on chain, never answered by signing another.
    [[nodiscard]] virtual Delivery deliver(const SignedTx& tx) = 0;
    // Where a signed transaction of ours stands now.
    [[nodiscard]] virtual Seen lookUp(const SignedTx& tx) = 0;
    // The receipt, when the transaction is mined.
    [[nodiscard]] virtual eth::Result<std::optional<net::Receipt>> receipt(const eth::Hash32& hash) = 0;
    // Awaits a delivered transaction's receipt without holding the caller (ReceiptWatcher); done
    // is called once, on another thread, with the outcome.
    virtual void watch(const SignedTx& tx, ReceiptWatcher::Done done) = 0;
    // Awaits a receipt on the calling thread for 8 block times (WaitTxTimeout).
    [[nodiscard]] virtual WaitOutcome waitTimed(const eth::Hash32& hash, uint64_t blockTimeSeconds) = 0;
    // Awaits a receipt on the calling thread without a time limit (WaitTx), re-sending a lost one.
    [[nodiscard]] virtual WaitOutcome wait(const SignedTx& tx) = 0;
    // Posts signed transactions as one bundle to the chain's relay.
    [[nodiscard]] virtual net::BundleOutcome postBundle(const net::RelaySettings& relay,
                                                        const std::vector<eth::Bytes>& signedTxs) = 0;
};

// A binding's reads through a Node.
class NodeTransport final : public CallTransport {
public:
    explicit NodeTransport(Node& node) : node_(node) {}
    eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) override {
        return node_.call(to, data);
    }

private:
    Node& node_;
};

// A Node on a JSON-RPC client; receipts are watched by `watcher` (none: the process's).
class RpcNode final : public Node {
public:
    explicit RpcNode(std::shared_ptr<const net::RpcClient> rpc, ReceiptWatcher* watcher = nullptr);
    eth::Result<uint64_t> chainId() override;
    eth::Result<eth::BigInt> balance(const eth::Address& account) override;
    eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) override;
    eth::Result<eth::Bytes> callAt(const net::CallMessage& message, std::optional<uint64_t> block) override;
    eth::Result<Gas> gas() override;
    eth::Result<uint64_t> estimateGas(const net::CallMessage& message) override;
    eth::Result<uint64_t> pendingNonce(const eth::Address& account) override;
    Delivery deliver(const SignedTx& tx) override;
    Seen lookUp(const SignedTx& tx) override;
    eth::Result<std::optional<net::Receipt>> receipt(const eth::Hash32& hash) override;
    void watch(const SignedTx& tx, ReceiptWatcher::Done done) override;
    WaitOutcome waitTimed(const eth::Hash32& hash, uint64_t blockTimeSeconds) override;
    WaitOutcome wait(const SignedTx& tx) override;
    net::BundleOutcome postBundle(const net::RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs) override;

    const std::shared_ptr<const net::RpcClient>& rpc() const { return rpc_; }

private:
    std::shared_ptr<const net::RpcClient> rpc_;
    ReceiptWatcher* watcher_;
};

// The node's gas terms read from a JSON-RPC client: tip = eth_maxPriorityFeePerGas, fee cap =
// 2 × the latest base fee + tip.
[[nodiscard]] eth::Result<Gas> dynamicGas(const net::RpcClient& rpc);

}  // namespace chain
