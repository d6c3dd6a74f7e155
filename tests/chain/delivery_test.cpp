// What deliver() concludes from the node's answers: the send's answer, then the look by hash and
// by the sender's mined nonce. Only a transaction known absent and unable to land is NotLanded.
#include <gtest/gtest.h>

#include <optional>

#include "chain/delivery.hpp"
#include "rpc_stub.hpp"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const char* kHash = "0xc4678d455ba2482255e56db798617abf8142e10414ed461655e410a7752507b6";

// One row scripts the node and states the verdict. byHash and minedNonce work together: json() and
// nullptr are the same null value, so a null byHash means "not found" when minedNonce is given and
// "the look fails" when it is not.
struct Case {
    const char* name;
    std::optional<std::string> sendError;  // none: the node takes it
    bool sendGarbled;                      // the answer is not a hash
    json byHash;                           // eth_getTransactionByHash's result (absent: the method fails)
    std::optional<uint64_t> minedNonce;    // none: the method fails
    chain::Landing want;
    int sends;  // eth_sendRawTransaction calls made
};

TEST(Delivery, ConcludesFromTheChainNotFromTheSendsAnswer) {
    const json pending = {{"hash", kHash}, {"blockNumber", nullptr}};
    const json mined = {{"hash", kHash}, {"blockNumber", "0x5"}};
    const Case cases[] = {
        {"taken at once", std::nullopt, false, nullptr, 7, chain::Landing::OnChain, 1},
        {"nonce too low, ours mined", "nonce too low", false, mined, 8, chain::Landing::OnChain, 1},
        {"already known, ours pending", "already known", false, pending, 7, chain::Landing::OnChain, 1},
        {"nonce too low, another took it", "nonce too low", false, nullptr, 8, chain::Landing::NotLanded, 1},
        {"refused, nothing pending", "insufficient funds for gas * price + value", false, nullptr, 7,
         chain::Landing::NotLanded, 1},
        {"garbled answer, nothing found: re-sent, then unknown", std::nullopt, true, nullptr, 7,
         chain::Landing::Unknown, 3},
        {"garbled answer, found pending", std::nullopt, true, pending, 7, chain::Landing::OnChain, 1},
        {"refused and the look fails: unknown", "nonce too low", false, json(), std::nullopt, chain::Landing::Unknown,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stub for each row, so the count of sends starts at zero and no answer is left
        // over from the row before.
        nettest::RpcStub node;
        if (c.sendError) node.setError("eth_sendRawTransaction", -32000, *c.sendError);
        else node.setResult("eth_sendRawTransaction", c.sendGarbled ? json("ok") : json(kHash));
        // With a null byHash and no minedNonce neither look is scripted, so both fail. That is the
        // only row where the node says nothing about the transaction after its refusal.
        if (!c.byHash.is_null() || c.minedNonce) node.setResult("eth_getTransactionByHash", c.byHash);
        // The decimal digits are sent as hex, which agree only up to 9, so the nonces in the table
        // stay single digits.
        if (c.minedNonce) node.setResult("eth_getTransactionCount", "0x" + std::to_string(*c.minedNonce));
        net::RpcClient rpc(node.url());
        // The transaction's nonce is 7. A mined count of 7 means that nonce is still free, while 8
        // means a transaction with nonce 7 has been mined, ours or another.
        chain::SignedTx tx{{0x02, 0x01}, {}, {}, 7};
        // Two more tries, 1 ms apart, follow the first send, which is why the Unknown rows expect
        // 3 sends. A row settled by its first look expects 1.
        const chain::Delivery d = chain::deliver(rpc, tx, {2, 1ms});
        EXPECT_EQ(d.landing, c.want);
        EXPECT_EQ(node.callsOf("eth_sendRawTransaction").size(), size_t(c.sends));
        if (c.want == chain::Landing::Unknown) {
            EXPECT_EQ(d.error.kind, eth::ErrorKind::OutcomeUnknown);
        }
        if (c.want == chain::Landing::NotLanded) {
            EXPECT_EQ(d.error.kind, eth::ErrorKind::NotLanded);
        }
    }
}

TEST(Delivery, NodeRefusalsThatMeanLookItUpAreTold) {
    for (const char* message :
         {"nonce too low", "already known", "Known transaction: 0xab", "replacement transaction underpriced"}) {
        nettest::RpcStub node;
        // Each refusal here carries the same code, -32000, so only the message text can tell a
        // used nonce from a plain refusal such as the one for insufficient funds below.
        node.setError("eth_sendRawTransaction", -32000, message);
        net::RpcClient rpc(node.url());
        auto sent = rpc.sendRawTransaction(eth::Bytes{0x02});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, eth::ErrorKind::NonceUsed) << message;
    }
    nettest::RpcStub node;
    node.setError("eth_sendRawTransaction", -32000, "insufficient funds");
    EXPECT_EQ(net::RpcClient(node.url()).sendRawTransaction(eth::Bytes{0x02}).error().kind,
              eth::ErrorKind::NodeRefused);
}

}  // namespace
