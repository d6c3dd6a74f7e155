#pragma once
// Waiting for a transaction's receipt by polling the node.
#include <chrono>
#include <optional>
#include <stop_token>

#include "chain/delivery.hpp"
#include "net/rpc_client.hpp"

namespace chain {

inline constexpr std::chrono::milliseconds kReceiptPollInterval{2000};

struct WaitOutcome {
    bool success = false;
    std::optional<net::Receipt> receipt;  // only on success
    bool timedOut = false;
    bool notLanded = false;  // its nonce went to another transaction: it can never land
};

// A wait that knows the signed transaction asks every this many looks without a receipt where it
// stands: one the node no longer holds (dropped from its pool, or a node that restarted or
// replaced the endpoint) is sent again as it was signed; one whose nonce another transaction took
// ends the wait as not landed.
inline constexpr int kLooksPerLookUp = 5;

// One such look-up, after a look without a receipt; the outcome ends the wait.
std::optional<WaitOutcome> lookUpStalled(const net::RpcClient& rpc, const SignedTx& tx);

// Logs a receipt's outcome as the waits do and returns it.
WaitOutcome reportReceipt(const eth::Hash32& hash, const net::Receipt& receipt);

// Polls until a receipt exists; failed requests are retried silently. Every look goes to the node
// that replaced rpc for the same chain, if one did (chain/endpoint.hpp). Status 1 logs
// "交易成功: <hash>" and succeeds; any other status logs "<hash> <status> 交易失败" and fails.
// Without a limit it polls until the stop token is set (then it fails without a log line).
WaitOutcome WaitTx(const net::RpcClient& rpc, const eth::Hash32& hash, std::stop_token stop = {},
                   std::chrono::milliseconds interval = kReceiptPollInterval);
// The same for a transaction of ours, sent again or given up as described at kLooksPerLookUp.
WaitOutcome WaitTx(const net::RpcClient& rpc, const SignedTx& tx, std::stop_token stop = {},
                   std::chrono::milliseconds interval = kReceiptPollInterval, int looksPerLookUp = kLooksPerLookUp);

// Block times outside 1..kMaxBlockTimeSeconds are taken as the nearest bound.
inline constexpr uint64_t kMaxBlockTimeSeconds = 600;
// 8 block times (the bound above applied): the window of a timed wait and of a bundle.
std::chrono::seconds waitLimit(uint64_t blockTimeSeconds);

// As WaitTx, but gives up after 8 × blockTimeSeconds from the start, logging "交易超时".
WaitOutcome WaitTxTimeout(const net::RpcClient& rpc, const eth::Hash32& hash, uint64_t blockTimeSeconds,
                          std::chrono::milliseconds interval = kReceiptPollInterval);

}  // namespace chain
