#include "chain/transactor.hpp"

#include "chain/tx_journal.hpp"

namespace chain {

namespace {

eth::Result<eth::BigInt> baseFeeOf(const net::BlockHeader& header) {
    if (!header.baseFeePerGas) return eth::fail("the node's latest block has no base fee (dynamic fees unsupported)");
    return *header.baseFeePerGas;
}

struct Fees {
    eth::BigInt tip;
    eth::BigInt cap;
};

eth::Result<Fees> fillFees(const net::RpcClient& rpc, const TransactOpts& opts,
                           const std::optional<net::BlockHeader>& header) {
    Fees f;
    if (opts.tipCap) {
        f.tip = *opts.tipCap;
    } else {
        auto tip = rpc.maxPriorityFeePerGas();
        if (!tip) return tl::unexpected(tip.error());
        f.tip = *tip;
    }
    if (opts.feeCap) {
        f.cap = *opts.feeCap;
    } else {
        std::optional<net::BlockHeader> h = header;
        if (!h) {
            auto latest = rpc.latestHeader();
            if (!latest) return tl::unexpected(latest.error());
            h = *latest;
        }
        auto base = baseFeeOf(*h);
        if (!base) return tl::unexpected(base.error());
        f.cap = f.tip + 2 * *base;
    }
    if (f.cap < f.tip)
        return eth::fail("maxFeePerGas (" + f.cap.get_str() + ") < maxPriorityFeePerGas (" + f.tip.get_str() + ")");
    return f;
}

eth::Result<eth::DynamicFeeTx> build(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Bytes& data,
                                     const std::optional<net::BlockHeader>& header,
                                     const std::optional<eth::Address>& to, bool estimateAsCreation) {
    eth::DynamicFeeTx tx;
    tx.chainId = static_cast<unsigned long>(opts.chainId);
    tx.to = to;
    tx.data = data;
    tx.value = opts.value.value_or(0);
    tx.accessList = opts.accessList;
    auto fees = fillFees(rpc, opts, header);
    if (!fees) return tl::unexpected(fees.error());
    tx.maxPriorityFeePerGas = fees->tip;
    tx.maxFeePerGas = fees->cap;
    if (opts.gasLimit) {
        tx.gasLimit = static_cast<unsigned long>(*opts.gasLimit);
    } else {
        eth::Result<uint64_t> gas = 0;
        if (estimateAsCreation) {
            gas = estimateGasLimit(rpc, opts, data, fees->tip, fees->cap, tx.value);
        } else {
            net::CallMessage msg;
            msg.from = opts.from;
            msg.to = to;
            msg.value = tx.value;
            msg.data = data;
            msg.maxFeePerGas = fees->cap;
            msg.maxPriorityFeePerGas = fees->tip;
            gas = rpc.estimateGas(msg);
        }
        if (!gas) return tl::unexpected(gas.error());
        tx.gasLimit = static_cast<unsigned long>(*gas);
    }
    if (opts.nonce) {
        tx.nonce = static_cast<unsigned long>(*opts.nonce);
    } else {
        auto nonce = rpc.pendingNonce(opts.from);
        if (!nonce) return tl::unexpected(nonce.error());
        tx.nonce = static_cast<unsigned long>(*nonce);
    }
    return tx;
}

}  // namespace

TransactOpts newTransactOpts(const eth::PrivateKey& key, uint64_t chainId) {
    return TransactOpts{key, key.address(), chainId, {}, {}, {}, {}, {}, {}, false, {}};
}

eth::Result<GasParams> getDynamicGasParams(const net::RpcClient& rpc) {
    auto header = rpc.latestHeader();
    if (!header) return tl::unexpected(header.error());
    auto base = baseFeeOf(*header);
    if (!base) return tl::unexpected(base.error());
    auto tip = rpc.maxPriorityFeePerGas();
    if (!tip) return tl::unexpected(tip.error());
    return GasParams{*tip, 2 * *base + *tip, *base};
}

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
    return build(rpc, opts, data, header, to, true);
}

std::string txHashText(const eth::Hash32& hash) { return eth::toHex0x(hash); }

std::string SentTx::hashText() const { return txHashText(hash); }

Sending signAndDeliver(const net::RpcClient& rpc, const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    auto signedTx = eth::signTx(tx, opts.key);
    if (!signedTx) return Sending{std::nullopt, Landing::NotLanded, signedTx.error()};
    Sending out{SentTx{std::move(signedTx->raw), signedTx->hash, false, opts.from, static_cast<uint64_t>(tx.nonce.get_ui())},
                Landing::OnChain, {}};
    noteSigned(SignedNote{out.tx->hash, opts.from, &tx, opts.action, opts.noSend});
    if (opts.noSend) return out;
    Delivery d = deliver(rpc, out.tx->signedTx());
    out.landing = d.landing;
    out.error = std::move(d.error);
    out.tx->sent = d.landing == Landing::OnChain;
    return out;
}

namespace {

eth::Result<SentTx> asResult(Sending s) {
    if (s.onChain()) return std::move(*s.tx);
    if (s.tx) s.error.message += " " + s.tx->hashText();
    return tl::unexpected(std::move(s.error));
}

Sending builtAndDelivered(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Address& to,
                          const eth::Bytes& data) {
    auto tx = build(rpc, opts, data, std::nullopt, to, false);
    if (!tx) return Sending{std::nullopt, Landing::NotLanded, tx.error()};
    return signAndDeliver(rpc, opts, *tx);
}

}  // namespace

Sending sendCall(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call) {
    opts.value = call.value;
    return builtAndDelivered(rpc, opts, call.to, call.data);
}

eth::Result<SentTx> signAndSend(const net::RpcClient& rpc, const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    return asResult(signAndDeliver(rpc, opts, tx));
}

eth::Result<SentTx> transact(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Address& to,
                             const eth::Bytes& data) {
    return asResult(builtAndDelivered(rpc, opts, to, data));
}

eth::Result<SentTx> send(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call) {
    return asResult(sendCall(rpc, std::move(opts), call));
}

}  // namespace chain
