/*
 * Serves a chain node's reads, fees, sends, waits and bundles from one shared JSON-RPC client.
 * Plain queries are forwarded to that client, while sends, look-ups, receipt waits and bundles are
 * handed to helper functions given the same client. Errors come back as results for the caller to
 * handle. The node's own state is the client pointer and a watcher pointer, both set at
 * construction.
 */
#include "chain/node.hpp"

#include <sstream>

#include "chain/endpoint.hpp"

namespace chain {

eth::Result<Gas> dynamicGas(const net::RpcClient& rpc) {
    auto header = rpc.latestHeader();
    if (!header) return tl::unexpected(header.error());
    // Ends before the tip is requested, since no fee cap can be derived without a base fee.
    if (!header->baseFeePerGas) return eth::fail("节点不支持动态手续费");
    auto tip = rpc.maxPriorityFeePerGas();
    if (!tip) return tl::unexpected(tip.error());
    // With a base fee of 30 and a tip of 2 the cap is 62. Doubling leaves room for the base fee to
    // rise between signing and mining while the full tip still fits under the cap.
    return Gas{*tip, 2 * *header->baseFeePerGas + *tip};
}

// The watcher is borrowed, not owned: one passed in must outlive this node. Null selects the
// process-wide one.
RpcNode::RpcNode(std::shared_ptr<const net::RpcClient> rpc, ReceiptWatcher* watcher)
    : rpc_(std::move(rpc)), watcher_(watcher ? watcher : &ReceiptWatcher::shared()) {}

eth::Result<uint64_t> RpcNode::chainId() { return rpc_->chainId(); }

eth::Result<eth::BigInt> RpcNode::balance(const eth::Address& account) { return rpc_->balance(account); }

eth::Result<eth::Bytes> RpcNode::call(const eth::Address& to, const eth::Bytes& data) {
    return RpcCallTransport(*rpc_).call(to, data);
}

eth::Result<eth::Bytes> RpcNode::callAt(const net::CallMessage& message, std::optional<uint64_t> block) {
    auto json = net::RpcClient::callMessageJson(message);
    if (!json) return tl::unexpected(json.error());
    std::string at = "latest";
    if (block) {
        std::ostringstream hex;
        // Block 255 becomes "0xff" and block 0 "0x0", the unpadded hex form that JSON-RPC
        // quantities take.
        hex << "0x" << std::hex << *block;
        at = hex.str();
    }
    auto result = rpc_->request("eth_call", nlohmann::json::array({*json, at}));
    if (!result) return tl::unexpected(result.error());
    return net::rpc::parseData(*result);
}

eth::Result<Gas> RpcNode::gas() { return dynamicGas(*rpc_); }

eth::Result<uint64_t> RpcNode::estimateGas(const net::CallMessage& message) { return rpc_->estimateGas(message); }

eth::Result<uint64_t> RpcNode::pendingNonce(const eth::Address& account) { return rpc_->pendingNonce(account); }

// The chain:: prefix is needed: a bare deliver would find this member first and not the free
// function. lookUp has the same need.
Delivery RpcNode::deliver(const SignedTx& tx) { return chain::deliver(*rpc_, tx); }

Seen RpcNode::lookUp(const SignedTx& tx) { return chain::lookUp(*EndpointRef(*rpc_), tx); }

eth::Result<std::optional<net::Receipt>> RpcNode::receipt(const eth::Hash32& hash) {
    return EndpointRef(*rpc_)->transactionReceipt(hash);
}

// Hands over the shared pointer itself, so the client stays alive while the watcher holds the
// entry, even if this node is destroyed first.
void RpcNode::watch(const SignedTx& tx, ReceiptWatcher::Done done) { watcher_->watch(rpc_, tx, std::move(done)); }

WaitOutcome RpcNode::waitTimed(const eth::Hash32& hash, uint64_t blockTimeSeconds) {
    return WaitTxTimeout(*rpc_, hash, blockTimeSeconds);
}

WaitOutcome RpcNode::wait(const SignedTx& tx) { return WaitTx(*rpc_, tx); }

net::BundleOutcome RpcNode::postBundle(const net::RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs) {
    return net::sendBundle(*rpc_, relay, signedTxs);
}

}  // namespace chain
