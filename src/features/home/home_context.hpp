#pragma once
// What the home controller takes from the rest of the program at the start of each action: the
// current chain, the fee schedule, the node and helper binding of the connection, and the main
// wallet. The program's provider reads the process-wide state; tests pass their own.
#include <cstdint>
#include <memory>

#include "app/chain_table.hpp"
#include "chain/contract.hpp"
#include "chain/cps.hpp"
#include "chain/transactor.hpp"
#include "eth/keys.hpp"
#include "net/relay_client.hpp"
#include "net/rpc_client.hpp"

namespace home {

// The node requests of the home page.
class ChainNode {
public:
    virtual ~ChainNode() = default;
    // eth_call at the latest block, no sender.
    [[nodiscard]] virtual eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) = 0;
    // Tip = the node's suggested priority fee; fee cap = 2 × the latest base fee + tip.
    [[nodiscard]] virtual eth::Result<chain::GasParams> dynamicGasParams() = 0;
    [[nodiscard]] virtual eth::Result<uint64_t> estimateGas(const net::CallMessage& message) = 0;
    // The account's next nonce, counting the transactions the node holds but has not mined.
    [[nodiscard]] virtual eth::Result<uint64_t> pendingNonce(const eth::Address& account) = 0;
    // Sends a signed transaction exactly once (chain/delivery.hpp): a failed send or a lost answer
    // is looked up on chain, never answered by signing another.
    [[nodiscard]] virtual chain::Delivery deliver(const chain::SignedTx& tx) = 0;
};

// A ChainNode on a JSON-RPC client.
class RpcNode final : public ChainNode {
public:
    explicit RpcNode(std::shared_ptr<const net::RpcClient> rpc) : rpc_(std::move(rpc)) {}
    eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) override;
    eth::Result<chain::GasParams> dynamicGasParams() override;
    eth::Result<uint64_t> estimateGas(const net::CallMessage& message) override;
    eth::Result<uint64_t> pendingNonce(const eth::Address& account) override;
    chain::Delivery deliver(const chain::SignedTx& tx) override;

private:
    std::shared_ptr<const net::RpcClient> rpc_;
};

// A binding's reads through a ChainNode.
class NodeTransport final : public chain::CallTransport {
public:
    explicit NodeTransport(ChainNode& node) : node_(node) {}
    eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) override {
        return node_.call(to, data);
    }

private:
    ChainNode& node_;
};

struct HomeContext {
    app::ChainInfo chain;                            // the current chain
    app::FeeSchedule fees;                           // read at each use
    eth::Address feeReceiver;
    std::shared_ptr<ChainNode> node;                 // null before the connection is set up
    std::shared_ptr<const net::RpcClient> rpc;       // the same node, for sending; null before set-up
    uint64_t chainId = 0;                            // the chain ID transactions are signed with
    net::RelaySettings relay;                        // where bundles go
    std::shared_ptr<const chain::Cps> cps;           // the helper binding of the connection
    std::shared_ptr<const eth::PrivateKey> mainKey;  // null before a main wallet is set
    eth::BigInt mainBalance{0};                      // wei, from the last main-wallet read
};

// The program's state: current chain, fee schedule and receiver, connection, main wallet.
HomeContext programContext();

}  // namespace home
