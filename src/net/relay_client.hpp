#pragma once
// The bundle relay: signed transactions posted together as one MEV bundle (eth_sendMevBundle), to
// land in one block within the next 8 blocks or not at all.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "eth/bytes.hpp"
#include "net/http_client.hpp"
#include "net/rpc_client.hpp"

namespace net {

inline constexpr std::chrono::milliseconds kRelayTimeout{15000};
// Blocks a bundle stays valid for, counted from the current one.
inline constexpr uint64_t kBundleBlocks = 8;
// Length of a relay access token (ASCII letters and digits).
inline constexpr std::size_t kRelayTokenLength = 96;

struct BundleOutcome {
    bool success = false;
    std::string message;  // the line the caller logs
    // No answer, or one cut off: the relay may hold the bundle, so only the chain can tell.
    bool answerLost = false;
};

// Where and how the current chain's bundles go.
struct RelaySettings {
    std::string chainName;  // the current chain's record name
    std::string endpoint;   // that chain's relay (empty: none set)
    std::string token;      // the relay access token (never logged)
    std::chrono::milliseconds timeout = kRelayTimeout;
};

// {"jsonrpc":"2.0","id":1,"method":"eth_sendMevBundle","params":[{"txs":[...],"maxBlockNumber":N}]}
std::string mevRequestBody(const std::vector<eth::Bytes>& signedTxs, uint64_t maxBlockNumber);

// Whether bundles are offered on a chain of that name: "ETH" or "BSC", in any case.
bool relaySupported(std::string_view chainName);
// 96 ASCII letters and digits.
bool validRelayToken(std::string_view token);

// Posts the transactions (in order) as one bundle valid until the node's current block + 8.
// Messages: "获取区块失败" (no block number), "当前链不支持捆绑买入功能" (another chain, after the
// block number was read), "当前链未配置捆绑中继" / "捆绑中继令牌无效" (nothing sent), "请求发送失败"
// (no answer), "读取响应失败:" + error (a 200 whose body is unreadable), "请求失败,状态码:" +
// status line (any other status), "捆绑交易被拒绝:" + the relay's message (a JSON-RPC error inside a
// 200), else "捆绑交易发送成功".
BundleOutcome sendBundle(const RpcClient& rpc, const RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs);

// What a relay's answer means (status line, then a JSON-RPC error inside a 200).
BundleOutcome bundleOutcome(const HttpResponse& response);

// The same with the block number already read (exposed for tests).
BundleOutcome postBundle(const HttpClient& http, const RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs,
                         uint64_t blockNumber);

}  // namespace net
