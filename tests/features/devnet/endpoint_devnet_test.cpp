// 测试 and 选择最优节点 against the local chain: the node itself, a slow way to it, a node that
// answers another chain ID and one that is stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/chain_table.hpp"
#include "app/endpoint_probe.hpp"
#include "devnet_fixture.hpp"
#include "local_http_server.hpp"
#include "net/http_client.hpp"

using namespace std::chrono_literals;
using namespace devnet;

namespace {

// A node in front of the devnet: every request passes on after `delay`; with `chainId` set, the
// chain ID it answers is that one.
std::unique_ptr<nettest::LocalHttpServer> frontNode(const std::string& target, std::chrono::milliseconds delay,
                                                    std::optional<std::string> chainId = std::nullopt) {
    // The handler outlives this call, so it holds copies of its settings and not references.
    return std::make_unique<nettest::LocalHttpServer>([target, delay, chainId](nettest::Exchange& ex) {
        std::this_thread::sleep_for(delay);
        // Parsing without exceptions: a body that is not JSON gives a discarded value, fails
        // is_object() and is passed on unchanged. So is a batch, which is an array; the chain ID
        // is replaced for single requests.
        const auto request = nlohmann::json::parse(ex.request.body, nullptr, false);
        if (chainId && request.is_object() && request.value("method", "") == "eth_chainId")
            return (void)ex.reply(
                200, nlohmann::json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", *chainId}}.dump());
        net::HttpClient http;
        auto r = http.post(target, ex.request.body, {{"Content-Type", "application/json"}});
        // The devnet's own status and body go back as they are; 502 is answered when the devnet
        // could not be reached.
        if (r) ex.reply(int(r->status), r->body);
        else ex.reply(502, "{}");
    });
}

class EndpointDevnet : public DevnetTest {};

TEST_F(EndpointDevnet, TheFastHealthyNodeIsChosenAndTestReportsEachCase) {
    std::ifstream in(net().chainFile);
    std::stringstream record;
    record << in.rdbuf();
    const auto chain = app::decodeChainInfo(record.str());
    ASSERT_TRUE(chain) << chain.error().message;
    const auto expected = app::knownChainId(*chain);
    ASSERT_EQ(expected, net().chainId) << "the local chain's record names its own chain ID";

    // 300 ms is well inside the 3 s limit given to the probes, so this node stays usable and
    // merely ranks behind the direct one.
    auto slow = frontNode(net().rpcUrl, 300ms);
    auto foreign = frontNode(net().rpcUrl, 0ms, "0x61");
    // Nothing listens on this port. The path plays the part of an access key, which the lines
    // shown to the user must not contain.
    const std::string stopped =
        "http://127.0.0.1:" + std::to_string(nettest::LocalHttpServer::unusedPort()) + "/SECRETKEY";
    // The best node stands last, so it cannot come first just by keeping the list's order.
    const std::vector<std::string> urls = {slow->url("/SECRETKEY"), foreign->url("/"), stopped, net().rpcUrl};

    const auto ranking = app::rankEndpoints(urls, expected, 3s);
    ASSERT_EQ(ranking.usable.size(), 2u);
    EXPECT_EQ(ranking.usable[0].url, net().rpcUrl);
    EXPECT_EQ(ranking.usable[1].url, slow->url("/SECRETKEY"));
    // The node with the foreign chain ID and the stopped one.
    EXPECT_EQ(ranking.dropped.size(), 2u);
    const auto lines = app::describeRanking(ranking);
    EXPECT_EQ(lines.back(), "已选择最优节点:" + net::urlOrigin(net().rpcUrl));

    const std::string id = std::to_string(net().chainId);
    struct Case {
        std::string url;
        std::string start;
    };
    // Beginnings only, since the rest varies from run to run. The foreign node's 0x61 is 97 in
    // decimal: a single test reports it as a success with a warning, although the ranking drops
    // it.
    const Case cases[] = {
        {net().rpcUrl, "节点测试成功:链ID " + id + ",区块 "},
        {slow->url("/SECRETKEY"), "节点测试成功:链ID " + id + ",区块 "},
        {foreign->url("/"), "节点测试成功:链ID 97(注意:当前链" + chain->Name + "的链ID是" + id + "),"},
        {stopped, "节点测试失败:"},
    };
    for (const Case& c : cases) {
        const std::string line = app::describeProbe(app::probeEndpoint(c.url, 3s), chain->Name, expected);
        EXPECT_TRUE(line.starts_with(c.start)) << line;
        EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
    }
    for (const auto& line : lines) EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
}

}  // namespace
