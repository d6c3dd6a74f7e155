#pragma once
// Waiting for a transaction's receipt by polling the node.
#include <chrono>
#include <optional>
#include <stop_token>

#include "net/rpc_client.hpp"

namespace chain {

inline constexpr std::chrono::milliseconds kReceiptPollInterval{2000};

struct WaitOutcome {
    bool success = false;
    std::optional<net::Receipt> receipt;  // only on success
    bool timedOut = false;
};

// Logs a receipt's outcome as the waits do and returns it.
WaitOutcome reportReceipt(const eth::Hash32& hash, const net::Receipt& receipt);

// Polls until a receipt exists; failed requests are retried silently. Status 1 logs
// "交易成功: <hash>" and succeeds; any other status logs "<hash> <status> 交易失败" and fails.
// Without a limit it polls until the stop token is set (then it fails without a log line).
WaitOutcome WaitTx(const net::RpcClient& rpc, const eth::Hash32& hash, std::stop_token stop = {},
                   std::chrono::milliseconds interval = kReceiptPollInterval);

// As WaitTx, but gives up after 8 × blockTimeSeconds from the start, logging "交易超时".
WaitOutcome WaitTxTimeout(const net::RpcClient& rpc, const eth::Hash32& hash, uint64_t blockTimeSeconds,
                          std::chrono::milliseconds interval = kReceiptPollInterval);

}  // namespace chain
