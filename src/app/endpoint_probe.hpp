#pragma once
// Checking RPC endpoints: one at a time for 测试, the whole list of a chain at once for
// 选择最优节点. Messages name an endpoint by its origin only, never its path or query, which is
// where providers put API keys.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chain_table.hpp"
#include "eth/bigint.hpp"

namespace app {

// How far an endpoint may lag behind the best one and still be chosen.
inline constexpr uint64_t kMaxLagBlocks = 3;
inline constexpr std::chrono::milliseconds kProbeTimeout{5000};

struct EndpointProbe {
    std::string url;
    std::string origin;  // what the messages show
    bool ok = false;
    std::string error;  // why not, when !ok
    uint64_t chainId = 0;
    uint64_t blockNumber = 0;
    int64_t blockAgeSeconds = 0;             // now − the latest block's time stamp
    eth::BigInt tip{0};                      // the suggested priority fee, wei
    std::chrono::milliseconds roundTrip{0};  // the slowest of the three requests
};

// Asks the endpoint for its chain ID, latest block and suggested tip.
EndpointProbe probeEndpoint(const std::string& url, std::chrono::milliseconds timeout = kProbeTimeout,
                            const std::function<std::time_t()>& now = {});

// The chain ID a chain record stands for: its "chain_id", else ETH 1 and BSC 56 by name, else none.
std::optional<uint64_t> knownChainId(const ChainInfo& chain);

// One line for 测试: "节点测试成功:链ID …" or "节点测试失败:…".
std::string describeProbe(const EndpointProbe& probe, const std::string& chainName, std::optional<uint64_t> expected);

struct EndpointRanking {
    std::vector<EndpointProbe> usable;                           // fastest first
    std::vector<std::pair<EndpointProbe, std::string>> dropped;  // and why
};

// Probes every URL at once and ranks them: failures, another chain ID than `expected` (when none is
// given: than the one most endpoints answer) and endpoints more than kMaxLagBlocks behind the best
// are dropped; the rest go fastest first.
EndpointRanking rankEndpoints(const std::vector<std::string>& urls, std::optional<uint64_t> expected,
                              std::chrono::milliseconds timeout = kProbeTimeout);

// The ranking as log lines, the choice last ("已选择最优节点:…" or "没有可用的节点").
std::vector<std::string> describeRanking(const EndpointRanking& ranking);

}  // namespace app
