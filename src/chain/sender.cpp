/*
 * Turns a wallet's options and a call into a signed transaction and sends it through a Node.
 * Building fills in fees first, then the gas limit, which is estimated with those fees, then the
 * nonce; the first error stops it before anything is signed. Signing writes a journal note ahead
 * of delivery, and delivery adds the outcome under the same hash. Sending carries the transaction,
 * its landing and its error between these steps.
 */
#include "chain/sender.hpp"

#include "chain/tx_journal.hpp"

namespace chain {

eth::Result<eth::DynamicFeeTx> buildTx(Node& node, const TransactOpts& opts, const ContractTx& call,
                                       Estimate estimate) {
    // Works on a copy, so the caller's options keep their own value.
    TransactOpts withValue = opts;
    withValue.value = call.value;
    return buildTx(node, withValue, call.to, call.data, estimate);
}

eth::Result<eth::DynamicFeeTx> buildTx(Node& node, const TransactOpts& opts, const std::optional<eth::Address>& to,
                                       const eth::Bytes& data, Estimate estimate) {
    eth::DynamicFeeTx tx;
    tx.chainId = static_cast<unsigned long>(opts.chainId);
    tx.to = to;
    tx.data = data;
    tx.value = opts.value.value_or(0);
    tx.accessList = opts.accessList;
    Gas fees;
    // With both fees given the node is not asked for any.
    if (opts.tipCap && opts.feeCap) {
        fees = Gas{*opts.tipCap, *opts.feeCap};
    } else {
        auto g = node.gas();
        if (!g) return tl::unexpected(g.error());
        fees = *g;
        if (opts.tipCap) {
            // If the node suggests tip 2 and cap 62, a given tip of 5 yields cap 5 + 60 = 65. The
            // difference is the base-fee part, which does not depend on the tip.
            fees.feeCap = *opts.tipCap + (g->feeCap - g->tipCap);
            fees.tipCap = *opts.tipCap;
        }
        if (opts.feeCap) fees.feeCap = *opts.feeCap;
    }
    // A given cap can fall below the node's tip, for example cap 1 with tip 2. Such a transaction
    // is invalid under EIP-1559, so it fails here before gas is estimated.
    if (fees.feeCap < fees.tipCap)
        return eth::fail("maxFeePerGas (" + fees.feeCap.get_str() + ") < maxPriorityFeePerGas (" +
                         fees.tipCap.get_str() + ")");
    tx.maxPriorityFeePerGas = fees.tipCap;
    tx.maxFeePerGas = fees.feeCap;
    if (opts.gasLimit) {
        tx.gasLimit = static_cast<unsigned long>(*opts.gasLimit);
    } else {
        net::CallMessage msg;
        msg.from = opts.from;
        // Only the estimate loses its destination under Creation; the transaction itself keeps the
        // one set above.
        if (estimate == Estimate::Call) msg.to = to;
        msg.value = tx.value;
        msg.data = data;
        msg.maxFeePerGas = fees.feeCap;
        msg.maxPriorityFeePerGas = fees.tipCap;
        auto gas = node.estimateGas(msg);
        if (!gas) return tl::unexpected(gas.error());
        tx.gasLimit = static_cast<unsigned long>(*gas);
    }
    if (opts.nonce) {
        tx.nonce = static_cast<unsigned long>(*opts.nonce);
    } else {
        // Two transactions built before either is delivered can get the same nonce here. A caller
        // preparing several for one account has to set opts.nonce itself.
        auto nonce = node.pendingNonce(opts.from);
        if (!nonce) return tl::unexpected(nonce.error());
        tx.nonce = static_cast<unsigned long>(*nonce);
    }
    return tx;
}

Sending signOnly(const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    auto signedTx = eth::signTx(tx, opts.key);
    if (!signedTx) return Sending{std::nullopt, Landing::NotLanded, signedTx.error()};
    Sending out{
        SentTx{std::move(signedTx->raw), signedTx->hash, false, opts.from, static_cast<uint64_t>(tx.nonce.get_ui())},
        Landing::OnChain,
        {}};
    // Noted before any delivery, so the hash is on record even if sending is interrupted. The hash
    // is read from out because the signed result has been partly moved from.
    noteSigned(SignedNote{out.tx->hash, opts.from, &tx, opts.action, opts.noSend});
    return out;
}

Sending deliverSigned(Node& node, Sending signedTx) {
    // A failed signing passes through with its error, and neither the node nor the journal is
    // touched.
    if (!signedTx.tx) return signedTx;
    Delivery d = node.deliver(signedTx.tx->signedTx());
    noteDelivered(signedTx.tx->hash, d.landing, d.error);
    signedTx.landing = d.landing;
    signedTx.error = std::move(d.error);
    // An unknown outcome leaves sent false but keeps the transaction and its hash, so it can still
    // be looked up.
    signedTx.tx->sent = d.landing == Landing::OnChain;
    return signedTx;
}

Sending signAndDeliver(Node& node, const TransactOpts& opts, const eth::DynamicFeeTx& tx) {
    Sending s = signOnly(opts, tx);
    // With noSend the result still says OnChain although nothing went out; tx->sent, which is
    // false, tells the two apart.
    if (!s.tx || opts.noSend) return s;
    return deliverSigned(node, std::move(s));
}

Sending sendCall(Node& node, TransactOpts opts, const ContractTx& call, Estimate estimate) {
    opts.value = call.value;
    auto tx = buildTx(node, opts, call, estimate);
    if (!tx) return Sending{std::nullopt, Landing::NotLanded, tx.error()};
    return signAndDeliver(node, opts, *tx);
}

eth::Result<SentTx> send(Node& node, TransactOpts opts, const ContractTx& call) {
    Sending s = sendCall(node, std::move(opts), call);
    if (s.onChain()) return std::move(*s.tx);
    // The hash lets a reader of the error find a transaction whose fate is unknown. When signing
    // or building failed there is no hash to add.
    if (s.tx) s.error.message += " " + s.tx->hashText();
    return tl::unexpected(std::move(s.error));
}

// Setting both fees means buildTx makes no fee request, so one fetched Gas can serve many wallets.
// Gas limit and nonce stay empty and are filled for each transaction.
TransactOpts walletOpts(const eth::PrivateKey& key, uint64_t chainId, const Gas& gas) {
    TransactOpts opts = newTransactOpts(key, chainId);
    opts.tipCap = gas.tipCap;
    opts.feeCap = gas.feeCap;
    return opts;
}

}  // namespace chain
