/*
 * Measures RPC endpoints with up to three requests each and turns the results into lines for the
 * user. A probe stops at its first failed request. A ranking runs one probe per URL in parallel,
 * settles which chain ID counts, and only then splits the answers into usable and dropped. The
 * probes share no state, so they need no lock. The describing functions work on finished results
 * alone and send nothing.
 */
#include "app/endpoint_probe.hpp"

#include "app/reason_text.hpp"

#include <algorithm>
#include <ctime>
#include <future>
#include <map>

#include "eth/amounts.hpp"
#include "net/rpc_client.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

std::string millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + "毫秒"; }

bool equalsNoCase(const std::string& a, const char* b) {
    std::string lower = a;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower == b;
}

}  // namespace

EndpointProbe probeEndpoint(const std::string& url, std::chrono::milliseconds timeout,
                            const std::function<std::time_t()>& now) {
    EndpointProbe out;
    out.url = url;
    out.origin = net::urlOrigin(url);
    net::RpcClient::Options options;
    options.timeout = timeout;
    const net::RpcClient rpc(url, options);
    // Keeps the longest duration seen, not the sum: requests of 40, 90 and 60 ms leave roundTrip
    // at 90. The time is taken before the result is looked at, so a failed request counts too.
    auto timed = [&](auto&& request) {
        const auto start = Clock::now();
        auto result = request();
        out.roundTrip =
            std::max(out.roundTrip, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        return result;
    };
    // The error texts of the client name the origin at most.
    auto chainId = timed([&] { return rpc.chainId(); });
    // The comma runs the assignment first and then yields out, which returns with ok still false
    // and the remaining requests unsent.
    if (!chainId) return out.error = reasonText(chainId.error()), out;
    auto header = timed([&] { return rpc.latestHeader(); });
    if (!header) return out.error = reasonText(header.error()), out;
    auto tip = timed([&] { return rpc.maxPriorityFeePerGas(); });
    if (!tip) return out.error = reasonText(tip.error()), out;
    out.ok = true;
    out.chainId = *chainId;
    out.blockNumber = header->number;
    // An empty std::function tests false, so the system clock is used unless the caller passes its
    // own.
    const std::time_t at = now ? now() : std::time(nullptr);
    // Both sides become signed before the subtraction: a block stamped 3 seconds ahead of the
    // local clock gives -3, not a huge unsigned number. describeProbe shows that as 0.
    out.blockAgeSeconds = static_cast<int64_t>(at) - static_cast<int64_t>(header->timestamp);
    out.tip = *tip;
    return out;
}

// A ChainId of 0 counts as not set, and only then does the name decide, in any letter case.
std::optional<uint64_t> knownChainId(const ChainInfo& chain) {
    if (chain.ChainId != 0) return chain.ChainId;
    if (equalsNoCase(chain.Name, "eth")) return 1;
    if (equalsNoCase(chain.Name, "bsc")) return 56;
    return std::nullopt;
}

std::string describeProbe(const EndpointProbe& p, const std::string& chainName, std::optional<uint64_t> expected) {
    if (!p.ok) return "节点测试失败:" + p.error;
    std::string line = "节点测试成功:链ID " + std::to_string(p.chainId);
    // Another chain ID only adds a note here; the line still reports success. rankEndpoints is
    // stricter and drops such an endpoint.
    if (expected && *expected != p.chainId)
        line += "(注意:当前链" + chainName + "的链ID是" + std::to_string(*expected) + ")";
    // The tip is held in wei and shown in gwei, 10^9 wei each, hence the 9.
    line += ",区块 " + std::to_string(p.blockNumber) + "(" + std::to_string(std::max<int64_t>(0, p.blockAgeSeconds)) +
            "秒前),小费 " + eth::BigIntRsh(p.tip, 9) + " gwei,延迟 " + millis(p.roundTrip);
    return line;
}

EndpointRanking rankEndpoints(const std::vector<std::string>& urls, std::optional<uint64_t> expected,
                              std::chrono::milliseconds timeout) {
    std::vector<std::future<EndpointProbe>> pending;
    // std::launch::async starts every probe at once, so the wait is about that of the slowest
    // endpoint. Each task holds its own copy of the URL.
    for (const auto& url : urls)
        pending.push_back(std::async(std::launch::async, [url, timeout] { return probeEndpoint(url, timeout); }));
    std::vector<EndpointProbe> probes;
    // Collecting in start order keeps probes in the order of urls, whichever answers first.
    for (auto& f : pending) probes.push_back(f.get());

    EndpointRanking out;
    // max_element returns the first of equal counts and the map is ordered by key, so a tie goes
    // to the lower ID: two votes each for 1 and 56 choose 1. With no successful probe expected
    // stays empty.
    if (!expected) {
        std::map<uint64_t, int> votes;
        for (const auto& p : probes)
            if (p.ok) ++votes[p.chainId];
        if (!votes.empty())
            expected = std::max_element(votes.begin(), votes.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                       })->first;
    }
    // Only endpoints on the expected chain set the height to compare with; another chain's block
    // numbers would make good endpoints look far behind.
    uint64_t best = 0;
    for (const auto& p : probes)
        if (p.ok && p.chainId == expected) best = std::max(best, p.blockNumber);
    // Failures must be tested first: expected can be empty only when every probe failed, so
    // *expected is never reached without a value. The lag is added on the left to avoid unsigned
    // underflow: with best 100, block 97 passes (97 + 3 = 100) and 96 is dropped as 4 behind.
    for (auto& p : probes) {
        if (!p.ok) out.dropped.push_back({p, p.error});
        else if (p.chainId != expected)
            out.dropped.push_back({p, "链ID " + std::to_string(p.chainId) + " 不是 " + std::to_string(*expected)});
        else if (p.blockNumber + kMaxLagBlocks < best)
            out.dropped.push_back({p, "落后 " + std::to_string(best - p.blockNumber) + " 个区块"});
        else out.usable.push_back(p);
    }
    // Being stable, the sort leaves endpoints of equal latency in the order of urls.
    std::stable_sort(out.usable.begin(), out.usable.end(),
                     [](const EndpointProbe& a, const EndpointProbe& b) { return a.roundTrip < b.roundTrip; });
    return out;
}

std::vector<std::string> describeRanking(const EndpointRanking& ranking) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < ranking.usable.size(); ++i) {
        const auto& p = ranking.usable[i];
        lines.push_back("节点排名" + std::to_string(i + 1) + ":" + p.origin + ",延迟 " + millis(p.roundTrip) +
                        ",区块 " + std::to_string(p.blockNumber));
    }
    for (const auto& [p, why] : ranking.dropped) lines.push_back("节点不可用:" + p.origin + "," + why);
    lines.push_back(ranking.usable.empty() ? "没有可用的节点" : "已选择最优节点:" + ranking.usable.front().origin);
    return lines;
}

}  // namespace app
