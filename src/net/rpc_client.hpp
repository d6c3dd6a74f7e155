#pragma once
// Ethereum JSON-RPC 2.0 client over HTTP(S).
//
// Every method blocks for one HTTP exchange and returns a Result; nothing throws. A reply is
// accepted only when it is a JSON-RPC response object with the request's id and a result of
// the expected shape. Failures become error texts:
//   - a node's error object: the node's message as sent (e.g. "execution reverted: Paused"),
//     followed by " (data 0x…)" when the node attached revert data; its kind is NodeRefused, or
//     NonceUsed for a sent transaction the node holds already or whose nonce is taken;
//   - anything else: "<method>: <what went wrong>", e.g. "eth_chainId: HTTP status 502",
//     "eth_chainId: invalid JSON in reply",
//     "eth_getBalance: unexpected result (not a hex quantity)",
//     or the transport error of HttpClient (time-out, refused connection, truncated or oversized
//     reply).
// Error texts never contain the request body.
//
// An RpcClient may be shared by any number of threads.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"
#include "net/http_client.hpp"

namespace net {

inline constexpr std::chrono::milliseconds kDefaultRpcTimeout{30000};

struct BlockHeader {
    uint64_t number = 0;
    eth::Hash32 hash{};
    uint64_t timestamp = 0;
    uint64_t gasLimit = 0;
    std::optional<eth::BigInt> baseFeePerGas;  // absent before the London fork
};

// A message for eth_call and eth_estimateGas. No destination means a contract creation.
struct CallMessage {
    std::optional<eth::Address> from;
    std::optional<eth::Address> to;
    std::optional<uint64_t> gas;
    std::optional<eth::BigInt> value;
    eth::Bytes data;
    std::optional<eth::BigInt> maxFeePerGas;
    std::optional<eth::BigInt> maxPriorityFeePerGas;
};

struct LogEntry {
    eth::Address address;
    std::vector<eth::Hash32> topics;
    eth::Bytes data;
};

struct Receipt {
    uint64_t status = 0;  // 1 success, 0 reverted
    eth::Hash32 transactionHash{};
    eth::Hash32 blockHash{};
    uint64_t blockNumber = 0;
    uint64_t gasUsed = 0;
    std::optional<eth::BigInt> effectiveGasPrice;  // not reported by every node
    std::optional<eth::Address> contractAddress;   // set for a contract creation
    std::vector<LogEntry> logs;
};

// Where a transaction the node knows is: mined in a block, or pending (no block).
struct TxPlace {
    std::optional<uint64_t> blockNumber;
};

// The result of a JSON-RPC reply to request `id` of `method`, or why there is none. Error texts carry
// the node's own error message but never the body itself.
[[nodiscard]] eth::Result<nlohmann::json> decodeRpcReply(std::string_view method, long status, const std::string& body,
                                                         uint64_t id);

class RpcClient {
public:
    struct Options {
        std::chrono::milliseconds timeout = kDefaultRpcTimeout;
        std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
        HttpHeaders headers;  // added to every request, e.g. an access token
    };

    explicit RpcClient(std::string url);
    RpcClient(std::string url, Options options);

    const std::string& url() const { return url_; }

    [[nodiscard]] eth::Result<uint64_t> chainId() const;
    [[nodiscard]] eth::Result<uint64_t> blockNumber() const;
    [[nodiscard]] eth::Result<eth::BigInt> balance(const eth::Address& account,
                                                   std::string_view block = "latest") const;
    // eth_getBlockByNumber("latest", false)
    [[nodiscard]] eth::Result<BlockHeader> latestHeader() const;
    // eth_maxPriorityFeePerGas: the node's suggested tip.
    [[nodiscard]] eth::Result<eth::BigInt> maxPriorityFeePerGas() const;
    // eth_getTransactionCount(account, "pending")
    [[nodiscard]] eth::Result<uint64_t> pendingNonce(const eth::Address& account) const;
    [[nodiscard]] eth::Result<uint64_t> estimateGas(const CallMessage& message) const;
    // eth_call at "latest".
    [[nodiscard]] eth::Result<eth::Bytes> call(const CallMessage& message) const;
    // eth_sendRawTransaction; returns the transaction hash the node reports.
    [[nodiscard]] eth::Result<eth::Hash32> sendRawTransaction(eth::ByteView signedTx) const;
    // eth_getTransactionCount(account, "latest"): the nonce after the sender's mined transactions.
    [[nodiscard]] eth::Result<uint64_t> minedNonce(const eth::Address& account) const;
    // eth_getTransactionByHash; nullopt when the node knows no such transaction (neither pending nor mined).
    [[nodiscard]] eth::Result<std::optional<TxPlace>> transactionByHash(const eth::Hash32& hash) const;
    // eth_getTransactionReceipt; nullopt while the transaction is not mined (or unknown).
    [[nodiscard]] eth::Result<std::optional<Receipt>> transactionReceipt(const eth::Hash32& hash) const;

    // Any method; params is a JSON array (or object). Returns the "result" member as sent.
    [[nodiscard]] eth::Result<nlohmann::json> request(std::string_view method, const nlohmann::json& params) const;

    // The JSON form of a call message as sent to the node (exposed for tests and logging).
    static eth::Result<nlohmann::json> callMessageJson(const CallMessage& message);

private:
    std::string url_;
    HttpClient http_;
    mutable std::atomic<uint64_t> nextId_{1};
};

// Decoders of JSON-RPC values; each fails with a short text on a value of the wrong shape.
namespace rpc {
// "0x" followed by 1-64 hex digits.
eth::Result<eth::BigInt> parseQuantity(const nlohmann::json& value);
eth::Result<uint64_t> parseQuantityU64(const nlohmann::json& value);
// "0x" followed by an even number of hex digits.
eth::Result<eth::Bytes> parseData(const nlohmann::json& value);
eth::Result<eth::Hash32> parseHash(const nlohmann::json& value);
eth::Result<eth::Address> parseAddressValue(const nlohmann::json& value);
eth::Result<BlockHeader> parseHeader(const nlohmann::json& value);
eth::Result<Receipt> parseReceipt(const nlohmann::json& value);
// "0x" + minimal lowercase hex ("0x0" for zero); fails for a negative value.
eth::Result<std::string> quantityText(const eth::BigInt& value);
}  // namespace rpc

}  // namespace net
