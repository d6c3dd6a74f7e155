/*
 * Checks the relay client against a local server that plays the relay: what goes over the wire,
 * and which outcome each kind of answer leads to. The client's result is a success flag with a
 * message, and both are compared, while the server's recorded requests show whether anything was
 * sent at all. The last test puts an RpcStub in the role of the node in front of the relay, to fix
 * the order of the two steps in sendBundle.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "local_http_server.hpp"
#include "net/relay_client.hpp"
#include "rpc_stub.hpp"

using namespace std::chrono_literals;
using nettest::Exchange;
using nettest::LocalHttpServer;

namespace {

// 96 characters is a length the client accepts; a later test shows that 95, or 96 with a "-" among
// them, is refused.
const std::string kToken(96, 'a');

net::RelaySettings relayAt(const LocalHttpServer& server, std::string chain = "BSC") {
    return net::RelaySettings{std::move(chain), server.url("/relay"), kToken, 2s};
}

// The second transaction is just two bytes and begins with a small one, so a lost leading zero
// ("0x2c0" for "0x02c0") would show up in the expected body.
std::vector<eth::Bytes> twoTransactions() { return {eth::Bytes{0x02, 0xf8, 0x01, 0xAB}, eth::Bytes{0x02, 0xc0}}; }

TEST(RelayClient, PostsTheBundleAsOneCompactRequestToTheEndpointItself) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, R"({"jsonrpc":"2.0","id":1,"result":"0x1"})"); });
    // The chain is given in lower case here and in upper case by the helper's default; both have
    // to be accepted.
    const auto outcome = net::postBundle(net::HttpClient(), relayAt(server, "bsc"), twoTransactions(), 1000);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.message, "捆绑交易发送成功");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/relay");
    EXPECT_EQ(seen[0].header("Authorization"), kToken);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // Compared as text, not as parsed JSON, so key order and the absence of spaces count too. The
    // last block is the current one plus 8: 1000 gives 1008.
    EXPECT_EQ(seen[0].body,
              R"({"jsonrpc":"2.0","id":1,"method":"eth_sendMevBundle","params":[{"txs":["0x02f801ab","0x02c0"],)"
              R"("maxBlockNumber":1008}]})");
}

TEST(RelayClient, EveryAnswerHasItsOwnOutcome) {
    struct Case {
        const char* name;
        std::function<void(Exchange&)> answer;
        bool success;
        std::string message;  // expected message, or its start when it ends with ':'
    };
    // The relay's own error text ("bundle\nrejected") must not reach the message, which is a fixed
    // one. A 200 counts as success even when its body is not JSON.
    const Case cases[] = {
        {"429", [](Exchange& ex) { ex.reply(429, "slow down", "text/plain"); }, false, "请求失败,状态码:429"},
        {"500", [](Exchange& ex) { ex.reply(500, "{}"); }, false, "请求失败,状态码:500"},
        {"error inside 200",
         [](Exchange& ex) {
             ex.reply(200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"bundle\nrejected"}})");
         },
         false, "捆绑交易被拒绝:中继拒绝"},
        {"body cut short",
         [](Exchange& ex) {
             // Announces 100 bytes but delivers 10 and closes, so the client has a status but only
             // a part of the body. That yields a message of its own, unlike an answer that does
             // not come at all.
             ex.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"");
             ex.closeAfter();
         },
         false, "读取响应失败:"},
        {"closed without answer", [](Exchange& ex) { ex.closeAfter(); }, false, "请求发送失败"},
        {"silent", [](Exchange& ex) { ex.waitForClientClose(5s); }, false, "请求发送失败"},
        {"200 that is not JSON", [](Exchange& ex) { ex.reply(200, "ok", "text/plain"); }, true, "捆绑交易发送成功"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.answer);
        auto relay = relayAt(server);
        // Shorter than the 5 s the silent handler waits, so in that case it is the client that
        // gives up first.
        relay.timeout = 500ms;
        const auto outcome = net::postBundle(net::HttpClient(), relay, twoTransactions(), 7);
        EXPECT_EQ(outcome.success, c.success);
        // The detail behind the colon may vary, so only the start is fixed, and something must
        // follow it.
        if (c.message.ends_with(':'))
            EXPECT_TRUE(outcome.message.starts_with(c.message) && outcome.message.size() > c.message.size())
                << outcome.message;
        else EXPECT_EQ(outcome.message, c.message);
        // The message must not reveal the relay's address, whatever the failure.
        EXPECT_EQ(outcome.message.find("127.0.0.1"), std::string::npos) << outcome.message;
    }
}

TEST(RelayClient, NothingIsSentWithoutASupportedChainAnEndpointAndAValidToken) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, "{}"); });
    struct Case {
        net::RelaySettings relay;
        std::string message;
    };
    // Each entry breaks one condition: an unsupported chain, an empty endpoint, a token one
    // character short, and a token of the right length with a character that is not allowed.
    const Case cases[] = {
        {relayAt(server, "Polygon"), "当前链不支持捆绑买入功能"},
        {{"ETH", "", kToken, 1s}, "当前链未配置捆绑中继"},
        {{"ETH", server.url("/"), std::string(95, 'a'), 1s}, "捆绑中继令牌无效"},
        {{"ETH", server.url("/"), std::string(95, 'a') + "-", 1s}, "捆绑中继令牌无效"},
    };
    for (const Case& c : cases) {
        const auto outcome = net::postBundle(net::HttpClient(), c.relay, twoTransactions(), 1);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.message, c.message);
    }
    // One server is shared by all cases, so this single check after the loop covers each of them.
    EXPECT_TRUE(server.requests().empty());
}

TEST(RelayClient, TheNodeIsAskedForTheBlockFirst) {
    LocalHttpServer relay([](Exchange& ex) { ex.reply(200, "{}"); });
    {
        nettest::RpcStub node;
        node.setError("eth_blockNumber", -32000, "down");
        // Both the node and the chain are wrong here. Getting the block error and not the chain
        // error shows that the node is asked before the relay settings are checked.
        const auto outcome = net::sendBundle(net::RpcClient(node.url()), relayAt(relay, "Polygon"), twoTransactions());
        EXPECT_EQ(outcome.message, "获取区块失败");
    }
    nettest::RpcStub node;
    // 0x3e8 is 1000, which leads to the 1008 expected in the bundle at the end.
    node.setResult("eth_blockNumber", "0x3e8");
    EXPECT_EQ(net::sendBundle(net::RpcClient(node.url()), relayAt(relay, "Polygon"), twoTransactions()).message,
              "当前链不支持捆绑买入功能");
    // Checked before the successful call, to show that neither of the two refused bundles reached
    // the relay.
    EXPECT_TRUE(relay.requests().empty());
    EXPECT_TRUE(net::sendBundle(net::RpcClient(node.url()), relayAt(relay, "eth"), twoTransactions()).success);
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(relay.requests()[0].body)["params"][0]["maxBlockNumber"], 1008);
}

}  // namespace
