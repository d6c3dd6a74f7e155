#pragma once
// Building, signing and sending dynamic-fee transactions on a JSON-RPC client: the sender of
// chain/sender.hpp on an RpcNode of that client (deployment, scripts and the local chain's tests).
#include <optional>
#include <string>
#include <vector>

#include "chain/contract.hpp"
#include "chain/delivery.hpp"
#include "eth/keys.hpp"
#include "eth/transaction.hpp"
#include "net/rpc_client.hpp"

namespace chain {

// One sending wallet's options. Empty fields are filled from the node when a transaction is
// built; noSend makes a binding return the signed transaction without submitting it (bundles).
struct TransactOpts {
    eth::PrivateKey key;
    eth::Address from;
    uint64_t chainId = 0;
    std::optional<uint64_t> nonce;
    std::optional<eth::BigInt> value;
    std::optional<uint64_t> gasLimit;
    std::optional<eth::BigInt> tipCap;
    std::optional<eth::BigInt> feeCap;
    std::vector<eth::AccessTuple> accessList;
    bool noSend = false;
    std::string action;  // the trade journal's label (空投, 归集, …); empty: told by the call itself
};

TransactOpts newTransactOpts(const eth::PrivateKey& key, uint64_t chainId);

// Gas of the data and value sent from the options' sender with no destination, i.e. estimated
// as a contract creation carrying the same data and value.
[[nodiscard]] eth::Result<uint64_t> estimateGasLimit(const net::RpcClient& rpc, const TransactOpts& opts,
                                                     const eth::Bytes& data, const eth::BigInt& tipCap,
                                                     const eth::BigInt& feeCap, const eth::BigInt& value);

// An unsigned dynamic-fee transaction to `to` with the options' fields, empty ones filled:
// value 0; tip from the node; fee cap = tip + 2 × the header's base fee (the latest header is
// fetched when none is given); gas from estimateGasLimit; nonce the sender's pending nonce.
[[nodiscard]] eth::Result<eth::DynamicFeeTx> createDynamicTx(const net::RpcClient& rpc, const TransactOpts& opts,
                                                             const eth::Bytes& data,
                                                             const std::optional<net::BlockHeader>& header,
                                                             const std::optional<eth::Address>& to);

struct SentTx {
    eth::Bytes raw;
    eth::Hash32 hash{};
    bool sent = false;  // false when built with noSend
    eth::Address from;
    uint64_t nonce = 0;
    std::string hashText() const;
    SignedTx signedTx() const { return SignedTx{raw, hash, from, nonce}; }
};

// One transaction's way out: built and signed (tx, unless building or signing failed), then
// delivered exactly once (chain/delivery.hpp). landing is NotLanded when nothing was signed.
struct Sending {
    std::optional<SentTx> tx;
    Landing landing = Landing::NotLanded;
    eth::Error error;  // why, unless OnChain
    bool onChain() const { return landing == Landing::OnChain; }
};

// Signs with the options' key and, unless noSend, delivers it exactly once.
[[nodiscard]] Sending signAndDeliver(const net::RpcClient& rpc, const TransactOpts& opts, const eth::DynamicFeeTx& tx);
// A binding's transaction built as send() builds it, then signAndDeliver.
[[nodiscard]] Sending sendCall(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call);

// signAndDeliver as a Result: a transaction not on chain is an error (kind NotLanded or
// OutcomeUnknown) whose text ends with the transaction's hash.
[[nodiscard]] eth::Result<SentTx> signAndSend(const net::RpcClient& rpc, const TransactOpts& opts,
                                              const eth::DynamicFeeTx& tx);

// A contract call as a transaction: empty options filled as createDynamicTx does, except that
// the gas is estimated for the call to `to` itself. Then signed, and sent unless noSend.
[[nodiscard]] eth::Result<SentTx> transact(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Address& to,
                                           const eth::Bytes& data);

// A binding's transaction (destination, value, call data) sent with transact(); the
// transaction's value replaces the options' value.
[[nodiscard]] eth::Result<SentTx> send(const net::RpcClient& rpc, TransactOpts opts, const ContractTx& call);

// "0x" + 64 lowercase hex digits.
std::string txHashText(const eth::Hash32& hash);

}  // namespace chain
