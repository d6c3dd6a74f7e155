/*
 * Probes stub JSON-RPC nodes over local HTTP and checks the Chinese lines a user would read. A
 * Node answers the chain id, latest block and tip; a probe of its URL becomes one line, and a list
 * of URLs becomes a ranking with its reasons. URLs carry SECRETKEY in their paths so the tests can
 * show that the key stays out of the text. The last test needs no node: it maps a chain record to
 * an id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/endpoint_probe.hpp"
#include "local_http_server.hpp"
#include "rpc_stub.hpp"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The stub's block timestamp 0x6553f100 is 1700000000, so a probe on this clock sees a block 100
// seconds old.
constexpr std::time_t kNow = 1700000100;

// A node of the given chain at the given block, answering after `delay`.
struct Node {
    nettest::RpcStub stub;
    Node(uint64_t chainId, uint64_t block, std::chrono::milliseconds delay = 0ms) {
        // Delay and result are captured by value because the stub calls the responder after this
        // constructor has returned.
        auto after = [delay](json result) {
            return [delay, result](const json&) {
                std::this_thread::sleep_for(delay);
                return result;
            };
        };
        char chain[32], number[32];
        std::snprintf(chain, sizeof chain, "0x%llx", static_cast<unsigned long long>(chainId));
        std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(block));
        stub.setResponder("eth_chainId", after(chain));
        stub.setResponder("eth_getBlockByNumber", after({{"number", number},
                                                         {"hash", "0x" + std::string(64, 'c')},
                                                         {"timestamp", "0x6553f100"},
                                                         {"gasLimit", "0x1c9c380"},
                                                         {"baseFeePerGas", "0x7"},
                                                         {"transactions", json::array()}}));
        stub.setResponder("eth_maxPriorityFeePerGas", after("0x3b9aca00"));
    }
    std::string url(const std::string& path = "") const { return stub.url() + path; }
};

TEST(EndpointProbe, OneLineSaysWhatTheNodeIsOrWhyItFailed) {
    Node bsc(56, 1000);
    const auto probe = app::probeEndpoint(bsc.url("v1/SECRETKEY"), 2s, [] { return kNow; });
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.blockNumber, 1000u);
    EXPECT_EQ(probe.blockAgeSeconds, 100);
    std::string line = app::describeProbe(probe, "BSC", 56);
    EXPECT_TRUE(line.starts_with("节点测试成功:链ID 56,区块 1000(100秒前),小费 1 gwei,延迟 ")) << line;

    line = app::describeProbe(probe, "ETH", 1);
    EXPECT_TRUE(line.starts_with("节点测试成功:链ID 56(注意:当前链ETH的链ID是1),")) << line;

    // Nothing listens on this port, so the connection fails; the exact line expected below has no
    // room for the URL.
    const std::string stopped =
        "http://127.0.0.1:" + std::to_string(nettest::LocalHttpServer::unusedPort()) + "/v1/SECRETKEY";
    line = app::describeProbe(app::probeEndpoint(stopped, 2s), "BSC", 56);
    EXPECT_EQ(line, "节点测试失败:网络连接失败");
    EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
}

TEST(EndpointProbe, TheFastestHealthyNodeOfTheChainIsChosen) {
    // The lag is measured within the chain: 1001 - 990 = 11 blocks drops lagging, while fast, one
    // block behind, stays usable. Block 5000 of chain 97 must not count, or the lag would be 4010.
    Node fast(56, 1000, 0ms), slow(56, 1001, 400ms), lagging(56, 990), otherChain(97, 5000);
    const std::string stopped =
        "http://127.0.0.1:" + std::to_string(nettest::LocalHttpServer::unusedPort()) + "/key/SECRETKEY";
    const std::vector<std::string> urls = {slow.url("a/SECRETKEY"), stopped, otherChain.url(), lagging.url(),
                                           fast.url("b")};
    // Without an expected chain the outcome must be the same: three of the four answering nodes
    // report 56.
    for (std::optional<uint64_t> expected : {std::optional<uint64_t>(56), std::optional<uint64_t>()}) {
        const auto ranking = app::rankEndpoints(urls, expected, 2s);
        ASSERT_EQ(ranking.usable.size(), 2u);
        EXPECT_EQ(ranking.usable[0].url, fast.url("b"));
        EXPECT_EQ(ranking.usable[1].url, slow.url("a/SECRETKEY"));
        ASSERT_EQ(ranking.dropped.size(), 3u);
        const auto lines = app::describeRanking(ranking);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_TRUE(lines[0].starts_with("节点排名1:" + net::urlOrigin(fast.url()) + ",延迟 ")) << lines[0];
        EXPECT_EQ(lines.back(), "已选择最优节点:" + net::urlOrigin(fast.url()));
        for (const auto& line : lines) EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
        EXPECT_NE(lines[3].find("不是 56"), std::string::npos) << lines[3];
        EXPECT_NE(lines[4].find("落后 11 个区块"), std::string::npos) << lines[4];
    }
    EXPECT_EQ(app::describeRanking(app::rankEndpoints({stopped}, 56, 1s)).back(), "没有可用的节点");
}

TEST(EndpointProbe, TheChainIdOfARecordComesFirstThenItsName) {
    app::ChainInfo chain;
    chain.Name = "bsc";
    EXPECT_EQ(app::knownChainId(chain), 56u);
    chain.ChainId = 31337;  // a local chain that takes BSC's name
    EXPECT_EQ(app::knownChainId(chain), 31337u);
    chain = {};
    chain.Name = "Polygon";
    EXPECT_EQ(app::knownChainId(chain), std::nullopt);
}

}  // namespace
