/*
 * Lets callers that hold a bare RPC client use the Node-based sender. Each sending function wraps
 * the client in a short-lived RpcNode and passes the work on, so building, signing and delivery
 * follow a single path. Functions that return a Result convert the sender's three-part outcome
 * with asResult, which turns a transaction not on chain into an error.
 */
#include "chain/transactor.hpp"

#include "chain/sender.hpp"

namespace chain {

namespace {

// A node on a client the caller keeps alive for the call.
RpcNode nodeOn(const net::RpcClient& rpc) {
    // The aliasing constructor with an empty owner makes a pointer that owns nothing, so
    // destroying the node does not delete the client. For the same reason the node must not
    // outlive rpc or be used for a background watch, which would keep this pointer after the call.
    return RpcNode(std::shared_ptr<const net::RpcClient>(std::shared_ptr<const net::RpcClient>{}, &rpc));
}

eth::Result<SentTx> asResult(Sending s) {
    if (s.onChain()) return std::move(*s.tx);
    if (s.tx) s.error.message += " " + s.tx->hashText();
    return tl::unexpected(std::move(s.error));
}

}  // namespace

TransactOpts newTransactOpts(const eth::PrivateKey& key, uint64_t chainId) {
    // The values are positional and must follow the field order of TransactOpts. The sender
    // address is derived from the key, so gas estimates and nonces are asked for the account that
    // signs.
    return TransactOpts{key, key.address(), chainId, {}, {}, {}, {}, {}, {}, false, {}};
}

// No destination is set, so the node estimates the data as a contract creation, as
// Estimate::Creation does.
eth::Result<uint64_t> estimateGasLimit(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Bytes& data,
                                       const eth::BigInt& tipCap, const eth::BigInt& feeCap, const eth::BigInt& value) {
    net::CallMessage msg;
    msg.from = opts.from;
    msg.value = value;
    msg.data = data;
    msg.maxFeePerGas = feeCap;
    msg.maxPriorityFeePerGas = tipCap;
    return rpc.estimateGas(msg);
}

eth::Result<eth::DynamicFeeTx> createDynamicTx(const net::RpcClient& rpc, const TransactOpts& opts,
                                               const eth::Bytes& data, const std::optional<net::BlockHeader>& header,
                                               const std::optional<eth::Address>& to) {
    TransactOpts filled = opts;
    // A fee cap in the options wins, and the header is then not used at all.
    if (header && !filled.feeCap) {
        // The fee cap from the given header's base fee rather than the latest one's.
        if (!header->baseFeePerGas) return eth::fail("节点不支持动态手续费");
        if (!filled.tipCap) {
            auto tip = rpc.maxPriorityFeePerGas();
            if (!tip) return tl::unexpected(tip.error());
            filled.tipCap = *tip;
        }
        // A base fee of 10 and a tip of 3 give a cap of 23. Both fees are now set, so buildTx does
        // not fetch newer ones that would override the header's.
        filled.feeCap = *filled.tipCap + 2 * *header->baseFeePerGas;
    }
    RpcNode node = nodeOn(rpc);
    return buildTx(node, filled, to, data, Estimate::Creation);
}

std::string txHashText(const eth::Hash32& hash) { return eth::toHex0x(hash); }

std::string SentTx::hashText() const { return txHashText(hash); }

Sending signAndDeliver(const net::RpcClient& rpc, const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    RpcNode node = nodeOn(rpc);
    // The RpcNode argument selects the overload taking a Node, so this does not call itself.
    return chain::signAndDeliver(node, opts, tx);
}

Sending sendCall(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call) {
    RpcNode node = nodeOn(rpc);
    return chain::sendCall(node, std::move(opts), call);
}

eth::Result<SentTx> signAndSend(const net::RpcClient& rpc, const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    return asResult(signAndDeliver(rpc, opts, tx));
}

eth::Result<SentTx> transact(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Address& to,
                             const eth::Bytes& data) {
    TransactOpts o = opts;
    // The value has to travel in the ContractTx, because sendCall replaces the options' value with
    // the call's. An unset value becomes 0.
    return asResult(sendCall(rpc, o, ContractTx{to, opts.value.value_or(0), data}));
}

eth::Result<SentTx> send(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call) {
    return asResult(sendCall(rpc, std::move(opts), call));
}

}  // namespace chain
