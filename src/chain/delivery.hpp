#pragma once
// Exactly-once delivery of a signed transaction. Its hash is known before it is sent; when the
// send fails or its answer is lost, the chain is asked (by the hash, then by the sender's mined
// nonce) whether it is pending or mined before anything is reported. "nonce too low" and "already
// known" mean "look it up". A re-send is the same signed transaction (same nonce), so at most one
// can land. The outcome is NotLanded only when the transaction is known not to be on chain and
// known unable to land; a caller may then build a new one. Unknown means the chain did not tell:
// such a transaction must never be replaced by a new one.
#include <chrono>
#include <cstdint>
#include <string>

#include "eth/address.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"
#include "net/rpc_client.hpp"

namespace chain {

struct SignedTx {
    eth::Bytes raw;
    eth::Hash32 hash{};
    eth::Address from;
    uint64_t nonce = 0;
};

enum class Landing {
    OnChain,    // the node holds it: pending or mined
    NotLanded,  // not on chain, and it cannot land (refused, or its nonce was used by another)
    Unknown,    // the chain did not answer: it may still land
};

// What one look at the chain says about a transaction.
enum class Seen { Pending, Mined, Absent, NonceTaken, NoAnswer };

struct Delivery {
    Landing landing = Landing::Unknown;
    eth::Error error;  // why, unless OnChain (Chinese for NotLanded by a taken nonce and for Unknown)
};

struct DeliveryPacing {
    int looks = 5;                          // looks (each followed by a re-send) after a failed send
    std::chrono::milliseconds pause{1000};  // between them
};

// One look: by hash (pending or mined), then whether the sender's mined nonce has passed it.
Seen lookUp(const net::RpcClient& rpc, const SignedTx& tx);

// Sends tx and settles where it stands, as described above. Requests go to the endpoint that
// replaced rpc for the same chain, if any.
Delivery deliver(const net::RpcClient& rpc, const SignedTx& tx, DeliveryPacing pacing);
// The same with the default pacing.
Delivery deliver(const net::RpcClient& rpc, const SignedTx& tx);

// The pacing deliver() uses when given none; tests shorten it.
void setDefaultDeliveryPacing(DeliveryPacing pacing);
DeliveryPacing defaultDeliveryPacing();

// The Chinese texts of the two outcomes that are not OnChain and carry no node reason.
inline constexpr const char* kNonceTakenText = "未上链（该nonce已被其他交易使用）";
inline constexpr const char* kOutcomeUnknownText = "未能确认是否上链，请查询后再操作";

}  // namespace chain
