#pragma once
// The one signer and sender of a wallet's transaction, on a Node: built (empty options filled from
// the node: fees, gas limit, nonce), signed with the wallet's key, noted in the trade journal, and
// delivered exactly once (chain/delivery.hpp), or held back signed for a bundle.
#include <optional>

#include "chain/node.hpp"
#include "chain/transactor.hpp"

namespace chain {

// How the node estimates a transaction's gas when its options give no limit.
enum class Estimate {
    Call,      // the call to its destination
    Creation,  // the same data and value with no destination (the transfers of the tools)
};

// An unsigned transaction of the options to call.to with call.data, call.value replacing the
// options' value. Empty options are filled from the node: fees from node.gas() (a given tip keeps
// the node's base-fee part: fee cap = tip + the node's fee cap − its tip), gas as `estimate` says,
// nonce the sender's pending nonce.
[[nodiscard]] eth::Result<eth::DynamicFeeTx> buildTx(Node& node, const TransactOpts& opts, const ContractTx& call,
                                                     Estimate estimate = Estimate::Call);
// The same with the options' value and an optional destination (none: a contract creation).
[[nodiscard]] eth::Result<eth::DynamicFeeTx> buildTx(Node& node, const TransactOpts& opts,
                                                     const std::optional<eth::Address>& to, const eth::Bytes& data,
                                                     Estimate estimate);

// Signs with the options' key and notes it in the journal (as held for a bundle when opts.noSend).
// landing is NotLanded and tx empty when signing failed; otherwise tx is set and landing OnChain
// until delivered.
[[nodiscard]] Sending signOnly(const TransactOpts& opts, const eth::DynamicFeeTx& tx);

// Delivers a signed transaction exactly once and notes the outcome in the journal.
[[nodiscard]] Sending deliverSigned(Node& node, Sending signedTx);

// signOnly, then, unless opts.noSend, deliverSigned.
[[nodiscard]] Sending signAndDeliver(Node& node, const TransactOpts& opts, const eth::DynamicFeeTx& tx);

// buildTx, then signAndDeliver: the one way a wallet's call goes out.
[[nodiscard]] Sending sendCall(Node& node, TransactOpts opts, const ContractTx& call,
                               Estimate estimate = Estimate::Call);

// sendCall as a Result: a transaction not on chain is an error (kind NotLanded or OutcomeUnknown)
// whose text ends with the transaction's hash. With noSend, the signed transaction.
[[nodiscard]] eth::Result<SentTx> send(Node& node, TransactOpts opts, const ContractTx& call);

// The options of a wallet signing at these fees.
TransactOpts walletOpts(const eth::PrivateKey& key, uint64_t chainId, const Gas& gas);

}  // namespace chain
