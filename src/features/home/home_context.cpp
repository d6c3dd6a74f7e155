/*
 * Passes the home page's node requests on to the chain helpers and the JSON-RPC client, and
 * gathers the process-wide state into one HomeContext.
 */
#include "features/home/home_context.hpp"

#include "app/connection.hpp"

namespace home {

eth::Result<eth::Bytes> RpcNode::call(const eth::Address& to, const eth::Bytes& data) {
    return chain::RpcCallTransport(*rpc_).call(to, data);
}

eth::Result<chain::GasParams> RpcNode::dynamicGasParams() { return chain::getDynamicGasParams(*rpc_); }

eth::Result<uint64_t> RpcNode::estimateGas(const net::CallMessage& message) { return rpc_->estimateGas(message); }

eth::Result<uint64_t> RpcNode::pendingNonce(const eth::Address& account) { return rpc_->pendingNonce(account); }

chain::Delivery RpcNode::deliver(const chain::SignedTx& tx) { return chain::deliver(*rpc_, tx); }

HomeContext programContext() {
    HomeContext ctx;
    ctx.chain = app::currentChain();
    ctx.fees = app::feeSchedule();
    ctx.feeReceiver = app::feeReceiver();
    // The connection is read once, so the client, chain ID, binding and main key below come from
    // the same copy.
    app::Connection c = app::connection();
    // RpcNode dereferences its client unchecked, so without a client the node stays null and
    // callers must test for that.
    if (c.rpc) ctx.node = std::make_shared<RpcNode>(c.rpc);
    ctx.rpc = c.rpc;
    ctx.chainId = c.chainId;
    ctx.relay = app::currentRelay();
    ctx.cps = c.cps;
    ctx.mainKey = c.mainKey;
    ctx.mainBalance = app::mainWalletBalance();
    return ctx;
}

}  // namespace home
