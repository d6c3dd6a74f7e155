/*
 * Drives RpcClient over real HTTP and compares both what it sends and what it returns. Where a
 * well-behaved node is enough, an RpcStub gives prepared results by method and records the calls;
 * where the reply itself must be broken, a LocalHttpServer handler writes it. Most tests walk a
 * table of cases with a new server for each, so that recorded calls do not mix. Failures are
 * expected as error values with a text and a kind, not as exceptions. The last test calls the
 * value decoders directly, without a server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "local_http_server.hpp"
#include "net/rpc_client.hpp"
#include "rpc_stub.hpp"

using namespace std::chrono_literals;
using net::CallMessage;
using net::RpcClient;
using nettest::Exchange;
using nettest::LocalHttpServer;
using nettest::RpcStub;
using nlohmann::json;

namespace {

// Dereferences the parse result unchecked, so it is meant only for the valid constants below.
eth::Address address(std::string_view text) { return *eth::parseAddress(text); }
// Builds the 32 bytes whose hex form is the digit repeated 64 times, so hash('a') is the decoded
// counterpart of hashText('a').
eth::Hash32 hash(char digit) {
    eth::Hash32 out{};
    auto bytes = *eth::fromHex(std::string(64, digit));
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}
std::string hashText(char digit) { return "0x" + std::string(64, digit); }

// Input in mixed case; the tests expect the client to send the same address in lower case, which
// is the next constant.
const std::string kAccountText = "0x52908400098527886E0F7030069857D2E4169EE7";  // EIP-55 form
const std::string kAccountLower = "0x52908400098527886e0f7030069857d2e4169ee7";
const std::string kTokenLower = "0xde709f2102306220921060314715629080e2fb77";
// Expected to appear whole and unchanged in the error text when a node attaches it to a revert.
const std::string kRevertData =
    "0x08c379a00000000000000000000000000000000000000000000000000000000000000020"
    "0000000000000000000000000000000000000000000000000000000000000006"
    "5061757365640000000000000000000000000000000000000000000000000000";

// The prefix keeps a failed call from matching an expected value, and the test output then shows
// the reason in place of the value.
std::string fail(const eth::Error& e) { return "error: " + e.message; }

// --- each method: what it sends and what it makes of the answer ------------------------------

TEST(RpcClient, MethodsSendTheirParamsAndDecodeTheirResults) {
    // The methods return different types, so each case turns its result into text. That lets one
    // loop compare them all.
    struct Case {
        const char* method;
        json result;
        std::function<std::string(const RpcClient&)> invoke;  // the decoded value as text
        json expectedParams;
        std::string expectedValue;
    };
    // Has no destination, and the expected params accordingly hold only "from" and "value".
    CallMessage transfer;
    transfer.from = address(kAccountText);
    transfer.value = eth::BigInt("1000000000000000000");
    // The call data is expected twice, under "input" and under "data", since nodes differ in which
    // name they read.
    CallMessage query;
    query.from = address(kAccountText);
    query.to = address(kTokenLower);
    query.data = *eth::fromHex("70a08231");
    const eth::Bytes rawTx = *eth::fromHex("02f86b3801843b9aca00");

    // The lambdas capture transfer, query and rawTx by reference, so these must be declared before
    // the table. Some results are picked for their form: "0x01b4" has a leading zero and still
    // means 436, the second balance is 2^96 and needs more than 64 bits, and "0x" is a valid empty
    // call result.
    const Case cases[] = {
        {"eth_chainId", "0x38",
         [](const RpcClient& c) {
             auto r = c.chainId();
             return r ? std::to_string(*r) : fail(r.error());
         },
         json::array(), "56"},
        {"eth_blockNumber", "0x01b4",
         [](const RpcClient& c) {
             auto r = c.blockNumber();
             return r ? std::to_string(*r) : fail(r.error());
         },
         json::array(), "436"},
        {"eth_getBalance", "0xde0b6b3a7640000",
         [&](const RpcClient& c) {
             auto r = c.balance(address(kAccountText));
             return r ? eth::toDec(*r) : fail(r.error());
         },
         json::array({kAccountLower, "latest"}), "1000000000000000000"},
        {"eth_getBalance", "0x1000000000000000000000000",  // beyond 64 bits
         [&](const RpcClient& c) {
             auto r = c.balance(address(kAccountText));
             return r ? eth::toDec(*r) : fail(r.error());
         },
         json::array({kAccountLower, "latest"}), "79228162514264337593543950336"},
        {"eth_maxPriorityFeePerGas", "0x3b9aca00",
         [](const RpcClient& c) {
             auto r = c.maxPriorityFeePerGas();
             return r ? eth::toDec(*r) : fail(r.error());
         },
         json::array(), "1000000000"},
        {"eth_getTransactionCount", "0x7",
         [&](const RpcClient& c) {
             auto r = c.pendingNonce(address(kAccountText));
             return r ? std::to_string(*r) : fail(r.error());
         },
         json::array({kAccountLower, "pending"}), "7"},
        {"eth_estimateGas", "0xcf08",
         [&](const RpcClient& c) {
             auto r = c.estimateGas(transfer);
             return r ? std::to_string(*r) : fail(r.error());
         },
         json::array({{{"from", kAccountLower}, {"value", "0xde0b6b3a7640000"}}}), "53000"},
        {"eth_call", "0x000000000000000000000000000000000000000000000000000000000000002a",
         [&](const RpcClient& c) {
             auto r = c.call(query);
             return r ? eth::toHex(*r) : fail(r.error());
         },
         json::array({{{"from", kAccountLower}, {"to", kTokenLower}, {"input", "0x70a08231"}, {"data", "0x70a08231"}},
                      "latest"}),
         "000000000000000000000000000000000000000000000000000000000000002a"},
        {"eth_call", "0x",
         [&](const RpcClient& c) {
             auto r = c.call(query);
             return r ? "size " + std::to_string(r->size()) : fail(r.error());
         },
         json::array({{{"from", kAccountLower}, {"to", kTokenLower}, {"input", "0x70a08231"}, {"data", "0x70a08231"}},
                      "latest"}),
         "size 0"},
        {"eth_sendRawTransaction", hashText('a'),
         [&](const RpcClient& c) {
             auto r = c.sendRawTransaction(rawTx);
             return r ? eth::toHex0x(*r) : fail(r.error());
         },
         json::array({"0x02f86b3801843b9aca00"}), hashText('a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // A new stub for each case, so its list holds only this case's call. eth_getBalance and
        // eth_call occur twice in the table and would otherwise add up.
        RpcStub node;
        node.setResult(c.method, c.result);
        RpcClient client(node.url());
        EXPECT_EQ(c.invoke(client), c.expectedValue);
        const auto calls = node.calls();
        // Has to be an ASSERT: the lines below index calls[0], which must not happen on an empty
        // list.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["jsonrpc"], "2.0");
        // Only the type of the id is fixed; which number the client starts with is left open.
        EXPECT_TRUE(calls[0]["id"].is_number_unsigned());
        EXPECT_EQ(calls[0]["method"], c.method);
        // Whole JSON values are compared, so a superfluous field or a null in place of a missing
        // one fails too.
        EXPECT_EQ(calls[0]["params"], c.expectedParams);
    }
}

TEST(RpcClient, CallMessageCarriesEachSetFieldOnly) {
    CallMessage full;
    full.from = address(kAccountText);
    full.to = address(kTokenLower);
    full.gas = 300000;
    // A zero that was set is not the same as a value that was not set: it has to go out as "0x0",
    // while the "empty" case below sends no value field at all.
    full.value = eth::BigInt(0);
    full.data = *eth::fromHex("a9059cbb00");
    full.maxFeePerGas = eth::BigInt("3000000000");
    full.maxPriorityFeePerGas = eth::BigInt("1000000000");

    CallMessage creation = full;  // no destination: a contract creation
    // The unset fields must vanish from the JSON object, not turn into null.
    creation.to.reset();
    creation.gas.reset();

    struct Case {
        const char* name;
        CallMessage message;
        json expected;
    };
    // Quantities are expected as hex without leading zeros: gas 300000 becomes "0x493e0" and the
    // 3000000000 fee becomes "0xb2d05e00".
    const Case cases[] = {
        {"full",
         full,
         {{"from", kAccountLower},
          {"to", kTokenLower},
          {"gas", "0x493e0"},
          {"value", "0x0"},
          {"input", "0xa9059cbb00"},
          {"data", "0xa9059cbb00"},
          {"maxFeePerGas", "0xb2d05e00"},
          {"maxPriorityFeePerGas", "0x3b9aca00"}}},
        {"creation",
         creation,
         {{"from", kAccountLower},
          {"value", "0x0"},
          {"input", "0xa9059cbb00"},
          {"data", "0xa9059cbb00"},
          {"maxFeePerGas", "0xb2d05e00"},
          {"maxPriorityFeePerGas", "0x3b9aca00"}}},
        {"empty", CallMessage{}, json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpcStub node;
        // The answer only has to decode, here to 21000; the test is about the params that went
        // out.
        node.setResult("eth_estimateGas", "0x5208");
        auto gas = RpcClient(node.url()).estimateGas(c.message);
        ASSERT_TRUE(gas) << gas.error().message;
        const auto calls = node.callsOf("eth_estimateGas");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], json::array({c.expected}));
    }

    // A hex quantity has no sign, so a negative value cannot be expressed. The client must refuse
    // it before sending, which the empty call list at the end confirms.
    CallMessage negative;
    negative.value = eth::BigInt(-1);
    RpcStub node;
    auto refused = RpcClient(node.url()).estimateGas(negative);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "eth_estimateGas: value: negative quantity");
    EXPECT_TRUE(node.calls().empty());
}

TEST(RpcClient, LatestHeaderWithAndWithoutBaseFee) {
    // The hex values decode to the numbers checked below: 0x2a is 42, 0x6553f100 is 1700000000 and
    // 0x1c9c380 is 30000000.
    json block = {{"number", "0x2a"},        {"hash", hashText('c')},  {"timestamp", "0x6553f100"},
                  {"gasLimit", "0x1c9c380"}, {"baseFeePerGas", "0x7"}, {"transactions", json::array()}};
    RpcStub node;
    node.setResult("eth_getBlockByNumber", block);
    RpcClient client(node.url());
    auto header = client.latestHeader();
    ASSERT_TRUE(header) << header.error().message;
    EXPECT_EQ(header->number, 42u);
    EXPECT_EQ(header->hash, hash('c'));
    EXPECT_EQ(header->timestamp, 1700000000u);
    EXPECT_EQ(header->gasLimit, 30000000u);
    ASSERT_TRUE(header->baseFeePerGas);
    EXPECT_EQ(*header->baseFeePerGas, 7);
    // The second parameter, false, asks the node for transaction hashes in place of full
    // transaction objects, which a header has no use for.
    EXPECT_EQ(node.callsOf("eth_getBlockByNumber").at(0), json::array({"latest", false}));

    block.erase("baseFeePerGas");  // a chain before London
    // Replaces the earlier result for the same method, so the same client now sees a block without
    // the fee field.
    node.setResult("eth_getBlockByNumber", block);
    header = client.latestHeader();
    ASSERT_TRUE(header) << header.error().message;
    // A missing base fee is a valid answer that leaves the field empty; it must not be read as 0
    // or reported as an error.
    EXPECT_FALSE(header->baseFeePerGas);
}

// Builds a new, complete receipt on each call, so that a test can remove or spoil one field
// without affecting others. It also carries fields that no test here looks at, such as logsBloom
// and type, as a node's reply would.
json sampleReceipt() {
    return {
        {"blockHash", hashText('b')},
        {"blockNumber", "0x1b4"},
        {"contractAddress", nullptr},
        {"cumulativeGasUsed", "0x33bc"},
        {"effectiveGasPrice", "0x3b9aca07"},
        {"from", kAccountLower},
        {"gasUsed", "0xb411"},
        {"logs",
         json::array({{{"address", kTokenLower},
                       {"topics", json::array({"0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef",
                                               "0x00000000000000000000000052908400098527886e0f7030069857d2e4169ee7"})},
                       {"data", "0x00000000000000000000000000000000000000000000000000000000000003e8"},
                       {"logIndex", "0x0"},
                       {"removed", false}}})},
        {"logsBloom", "0x" + std::string(512, '0')},
        {"status", "0x1"},
        {"to", kTokenLower},
        {"transactionHash", hashText('a')},
        {"transactionIndex", "0x0"},
        {"type", "0x2"},
    };
}

// The result has two levels: the outer one says whether the call worked, the inner one whether
// there is a receipt. Both must be checked before the receipt is used.
TEST(RpcClient, ReceiptIsDecodedOrAbsent) {
    RpcStub node;
    RpcClient client(node.url());

    node.setResult("eth_getTransactionReceipt", sampleReceipt());
    auto mined = client.transactionReceipt(hash('a'));
    ASSERT_TRUE(mined) << mined.error().message;
    ASSERT_TRUE(*mined);
    // Refers into mined, which therefore has to stay alive and unchanged while r is in use.
    const net::Receipt& r = **mined;
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.blockNumber, 436u);
    EXPECT_EQ(r.blockHash, hash('b'));
    EXPECT_EQ(r.transactionHash, hash('a'));
    // 0xb411 is 46097; further down, 0x3b9aca07 gives the price 1000000007 and the log's 0x3e8
    // gives 1000.
    EXPECT_EQ(r.gasUsed, 46097u);
    ASSERT_TRUE(r.effectiveGasPrice);
    EXPECT_EQ(eth::toDec(*r.effectiveGasPrice), "1000000007");
    EXPECT_FALSE(r.contractAddress);
    ASSERT_EQ(r.logs.size(), 1u);
    EXPECT_EQ(r.logs[0].address.hex(), kTokenLower);
    ASSERT_EQ(r.logs[0].topics.size(), 2u);
    EXPECT_EQ(eth::toHex(r.logs[0].topics[1]), "00000000000000000000000052908400098527886e0f7030069857d2e4169ee7");
    EXPECT_EQ(eth::toDec(eth::fromBytesBE(r.logs[0].data)), "1000");
    EXPECT_EQ(node.callsOf("eth_getTransactionReceipt").at(0), json::array({hashText('a')}));

    // The other shape of a receipt: a failed contract creation with an address, no logs and no
    // effective price.
    json creation = sampleReceipt();
    creation["status"] = "0x0";
    creation["contractAddress"] = kTokenLower;
    creation["logs"] = json::array();
    creation.erase("effectiveGasPrice");
    node.setResult("eth_getTransactionReceipt", creation);
    auto reverted = client.transactionReceipt(hash('a'));
    // Status 0 reports a failed transaction, but the call that fetched the receipt has succeeded,
    // so this must not be an error.
    ASSERT_TRUE(reverted && *reverted) << (reverted ? "none" : reverted.error().message);
    EXPECT_EQ((*reverted)->status, 0u);
    ASSERT_TRUE((*reverted)->contractAddress);
    EXPECT_EQ((*reverted)->contractAddress->hex(), kTokenLower);
    EXPECT_FALSE((*reverted)->effectiveGasPrice);
    EXPECT_TRUE((*reverted)->logs.empty());

    // A null result stands for a transaction without a receipt yet. The call succeeds and the
    // inner value is empty.
    node.setResult("eth_getTransactionReceipt", nullptr);
    auto pending = client.transactionReceipt(hash('a'));
    ASSERT_TRUE(pending) << pending.error().message;
    EXPECT_FALSE(*pending);
}

TEST(RpcClient, RawRequestPassesParamsAndResultThrough) {
    RpcStub node;
    // Sends the params back inside the result, so one comparison covers both directions.
    node.setResponder("eth_sendMevBundle", [](const json& params) { return json{{"echo", params}}; });
    RpcClient::Options options;
    // Extra headers come on top of the client's own; the checks below find this one next to the
    // JSON content type.
    options.headers = {{"Authorization", "relay-token"}};
    RpcClient client(node.url(), options);

    const json params = json::array({{{"txs", json::array({"0x02f8"})}, {"maxBlockNumber", 100}}});
    auto result = client.request("eth_sendMevBundle", params);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, json({{"echo", params}}));
    EXPECT_EQ(node.server().requests().at(0).header("authorization"), "relay-token");
    EXPECT_EQ(node.server().requests().at(0).header("content-type"), "application/json");

    // Here null is a result like any other. It must come back as a JSON null and not be mistaken
    // for a reply without a result.
    node.setResult("net_version", nullptr);
    auto nothing = client.request("net_version", json::array());
    ASSERT_TRUE(nothing) << nothing.error().message;
    EXPECT_TRUE(nothing->is_null());

    // JSON-RPC allows only an array or an object as params, so a bare number is refused locally.
    auto badParams = client.request("eth_chainId", 5);
    ASSERT_FALSE(badParams);
    EXPECT_EQ(badParams.error().message, "eth_chainId: params must be an array or an object");
    // Still two, the bundle and net_version: the refused call did not reach the node.
    EXPECT_EQ(node.calls().size(), 2u);

    // The node's own message arrives as it is, without the method name that the client puts in
    // front of errors it finds itself.
    auto unknown = client.request("eth_unknown", json::array());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "the method eth_unknown does not exist/is not available");
}

// --- misbehaving endpoints -------------------------------------------------------------------

// Answers a JSON-RPC request with `body` (the id of the request substituted for "$ID").
std::function<void(Exchange&)> answerWith(int status, std::string body) {
    // Copies status and body, because the handler runs long after answerWith() has returned.
    return [status, body](Exchange& ex) {
        std::string text = body;
        // With exceptions switched off, a body that cannot be parsed gives a value that is not an
        // object, and the id then falls back to null.
        const json request = json::parse(ex.request.body, nullptr, false);
        const std::string id = request.is_object() ? request.value("id", json()).dump() : "null";
        // Replaces each occurrence until none is left. dump() keeps the id's JSON type, so a
        // number goes in without quotes and matches the one the client sent.
        for (size_t at; (at = text.find("$ID")) != std::string::npos;) text.replace(at, 3, id);
        ex.reply(status, text);
    };
}

TEST(RpcClient, EveryFailureBecomesAnErrorValue) {
    // All cases call chainId(), so any difference in the outcome comes from the reply alone.
    struct Case {
        const char* name;
        std::function<void(Exchange&)> handler;   // empty: nothing listens
        std::vector<std::string> expected;        // substrings of the error text
        eth::ErrorKind kind;                      // what the caller can test
        std::chrono::milliseconds timeout = 20s;  // ample for streaming 32 MiB
    };
    // The order of the client's checks shows here. An HTTP error status decides the kind even when
    // the body holds a valid error object, whose message is still shown. A reply with the wrong id
    // is refused although its result is fine. The nesting of 500000 brackets must end in an error
    // and not in an exhausted stack. The last result, 2^64, is one more than 64 bits can hold.
    const Case cases[] = {
        {"connection refused",
         nullptr,
         {"eth_chainId: POST http://127.0.0.1:", "connect"},
         eth::ErrorKind::Unreachable},
        {"HTTP 500",
         answerWith(500, "<html><body>upstream exploded</body></html>"),
         {"eth_chainId: HTTP status 500"},
         eth::ErrorKind::HttpStatus},
        {"HTTP 429 with an error object",
         answerWith(429, R"({"jsonrpc":"2.0","id":$ID,"error":{"code":-32005,"message":"rate limit exceeded"}})"),
         {"rate limit exceeded (HTTP status 429)"},
         eth::ErrorKind::HttpStatus},
        {"invalid JSON",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"result":"0x38")"),
         {"eth_chainId: invalid JSON in reply"},
         eth::ErrorKind::BadReply},
        {"not JSON at all",
         answerWith(200, "<html>gateway</html>"),
         {"eth_chainId: invalid JSON in reply"},
         eth::ErrorKind::BadReply},
        {"empty body", answerWith(200, ""), {"eth_chainId: empty reply"}, eth::ErrorKind::BadReply},
        {"node error with revert data",
         answerWith(200,
                    R"({"jsonrpc":"2.0","id":$ID,"error":{"code":3,"message":"execution reverted: Paused","data":")" +
                        kRevertData + R"("}})"),
         {"execution reverted: Paused (data " + kRevertData + ")"},
         eth::ErrorKind::NodeRefused},
        {"node error without message",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"error":{"code":-32000}})"),
         {"node error -32000"},
         eth::ErrorKind::NodeRefused},
        {"error is not an object",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"error":"boom"})"),
         {"malformed error object in reply"},
         eth::ErrorKind::NodeRefused},
        {"truncated body",
         [](Exchange& ex) {
             // Promises 200 bytes, sends only the beginning of a reply and closes. The status is
             // 200, so only the missing bytes give the failure away.
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"res");
             ex.closeAfter();
         },
         {"eth_chainId: POST http://127.0.0.1:", "truncated"},
         eth::ErrorKind::ReplyCut},
        {"100 MB reply with length",
         [](Exchange& ex) { nettest::streamFiller(ex, 100'000'000, false); },
         {"eth_chainId: POST http://127.0.0.1:", "too large"},
         eth::ErrorKind::ReplyTooLarge},
        {"100 MB reply chunked",
         [](Exchange& ex) { nettest::streamFiller(ex, 100'000'000, true); },
         {"eth_chainId: POST http://127.0.0.1:", "too large"},
         eth::ErrorKind::ReplyTooLarge},
        {"slow reply",
         [](Exchange& ex) { ex.waitForClientClose(); },
         {"eth_chainId: POST http://127.0.0.1:", "timed out after 1000 ms"},
         eth::ErrorKind::Timeout,
         1000ms},
        {"id of another request",
         answerWith(200, R"({"jsonrpc":"2.0","id":987654,"result":"0x38"})"),
         {"eth_chainId: reply id does not match the request"},
         eth::ErrorKind::BadReply},
        {"batch array",
         answerWith(200, R"([{"jsonrpc":"2.0","id":$ID,"result":"0x38"}])"),
         {"eth_chainId: reply is not a JSON-RPC response object"},
         eth::ErrorKind::BadReply},
        {"neither result nor error",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID})"),
         {"eth_chainId: reply has neither result nor error"},
         eth::ErrorKind::BadReply},
        {"result is a number",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"result":56})"),
         {"eth_chainId: unexpected result (not a hex quantity)"},
         eth::ErrorKind::BadReply},
        {"result is decimal text",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"result":"56"})"),
         {"eth_chainId: unexpected result (not a hex quantity)"},
         eth::ErrorKind::BadReply},
        {"result is bare 0x",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"result":"0x"})"),
         {"eth_chainId: unexpected result (not a hex quantity)"},
         eth::ErrorKind::BadReply},
        {"deeply nested result",
         answerWith(
             200, R"({"jsonrpc":"2.0","id":$ID,"result":)" + std::string(500000, '[') + std::string(500000, ']') + "}"),
         {"eth_chainId: reply nested too deep"},
         eth::ErrorKind::BadReply},
        {"deeply nested error data",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"error":{"code":3,"message":"execution reverted","data":)" +
                             std::string(500000, '[') + std::string(500000, ']') + "}}"),
         {"eth_chainId: reply nested too deep"},
         eth::ErrorKind::BadReply},
        {"error data wrapped in an object",
         answerWith(
             200,
             R"({"jsonrpc":"2.0","id":$ID,"error":{"code":-32603,"message":"Error: reverted","data":{"message":"x","data":"0x08c379a0"}}})"),
         {"Error: reverted (data 0x08c379a0)"},
         eth::ErrorKind::NodeRefused},
        {"result beyond 64 bits",
         answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"result":"0x10000000000000000"})"),
         {"eth_chainId: unexpected result (quantity does not fit in 64 bits)"},
         eth::ErrorKind::BadReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional, because the refused connection needs an address where no server runs. For the
        // other cases it lives until the end of the round, longer than the client call.
        std::optional<LocalHttpServer> server;
        std::string url = "http://127.0.0.1:" + std::to_string(LocalHttpServer::unusedPort()) + "/";
        // A std::function made from nullptr tests as false, so that case keeps the URL with the
        // unused port.
        if (c.handler) {
            server.emplace(c.handler);
            url = server->url("/");
        }
        RpcClient::Options options;
        options.timeout = c.timeout;
        auto chainId = RpcClient(url, options).chainId();
        // On an unexpected success the decoded number is printed, and the test stops before
        // error() is read from a result that has none.
        ASSERT_FALSE(chainId) << "decoded " << *chainId;
        // Only parts of the text are compared, as some messages contain the port, which changes
        // from run to run.
        for (const std::string& part : c.expected)
            EXPECT_NE(chainId.error().message.find(part), std::string::npos) << chainId.error().message;
        EXPECT_EQ(chainId.error().kind, c.kind) << chainId.error().message;
        // The word occurs only in the body of the HTTP 500 case, so that is the case in which this
        // check can fail.
        EXPECT_EQ(chainId.error().message.find("upstream"), std::string::npos) << "no reply body is shown";
    }
}

TEST(RpcClient, ResultsOfTheWrongShapeAreRejected) {
    const std::string sender = kAccountText;
    struct Case {
        const char* method;
        json result;
        std::function<std::string(const RpcClient&)> invoke;  // the error text, or "ok"
        std::string expected;
    };
    // Generic over the result type, so one helper serves all methods. If bad data is accepted, the
    // "ok" shows up in the failure output.
    auto errorOf = [](const auto& r) { return r ? std::string("ok") : r.error().message; };
    // These lambdas hold references to errorOf and sender, so both have to outlive the table. The
    // arguments hardly matter, since the stub's answer is fixed in advance.
    const auto balance = [&](const RpcClient& c) { return errorOf(c.balance(address(sender))); };
    const auto header = [&](const RpcClient& c) { return errorOf(c.latestHeader()); };
    const auto receipt = [&](const RpcClient& c) { return errorOf(c.transactionReceipt(hash('a'))); };
    const auto call = [&](const RpcClient& c) { return errorOf(c.call(CallMessage{})); };
    const auto send = [&](const RpcClient& c) { return errorOf(c.sendRawTransaction(eth::Bytes{1, 2})); };
    const auto nonce = [&](const RpcClient& c) { return errorOf(c.pendingNonce(address(sender))); };

    // Each variant starts from a good receipt and spoils one field, so the error can only come
    // from that field.
    json noStatus = sampleReceipt();
    noStatus.erase("status");
    json badTopic = sampleReceipt();
    // Two bytes where a topic needs 32. The expected text names the path to the fault, "logs:
    // topics:".
    badTopic["logs"][0]["topics"][0] = "0x1234";
    json badCreation = sampleReceipt();
    badCreation["contractAddress"] = "0x1234";
    json logsNotArray = sampleReceipt();
    logsNotArray["logs"] = "none";
    json headerNumberless = {{"hash", hashText('c')}, {"timestamp", "0x1"}, {"gasLimit", "0x1"}};
    // The base fee may be missing, but when it is present it must be a hex string; the JSON number
    // 7 is an error and not treated as absent.
    json headerBadFee = {
        {"number", "0x1"}, {"hash", hashText('c')}, {"timestamp", "0x1"}, {"gasLimit", "0x1"}, {"baseFeePerGas", 7}};

    // 65 hex digits are one more than 256 bits can need. A null result is an error for a balance
    // or a block, unlike for a receipt, where it means there is none yet.
    const Case cases[] = {
        {"eth_getBalance", nullptr, balance, "eth_getBalance: unexpected result (not a hex quantity)"},
        {"eth_getBalance", "0x" + std::string(65, 'f'), balance,
         "eth_getBalance: unexpected result (not a hex quantity)"},
        {"eth_getBalance", "-0x1", balance, "eth_getBalance: unexpected result (not a hex quantity)"},
        {"eth_getTransactionCount", json::array(), nonce,
         "eth_getTransactionCount: unexpected result (not a hex quantity)"},
        {"eth_getBlockByNumber", nullptr, header, "eth_getBlockByNumber: unexpected result (no such block)"},
        {"eth_getBlockByNumber", "0x1", header, "eth_getBlockByNumber: unexpected result (block is not an object)"},
        {"eth_getBlockByNumber", headerNumberless, header, "eth_getBlockByNumber: unexpected result (missing number)"},
        {"eth_getBlockByNumber", headerBadFee, header, "unexpected result (baseFeePerGas: not a hex quantity)"},
        {"eth_getTransactionReceipt", "0x1", receipt, "unexpected result (receipt is not an object)"},
        {"eth_getTransactionReceipt", noStatus, receipt, "unexpected result (missing status)"},
        {"eth_getTransactionReceipt", badTopic, receipt, "unexpected result (logs: topics: not a 32-byte hash)"},
        {"eth_getTransactionReceipt", badCreation, receipt, "unexpected result (contractAddress: not an address)"},
        {"eth_getTransactionReceipt", logsNotArray, receipt, "unexpected result (logs: not an array)"},
        {"eth_call", "0xabc", call, "eth_call: unexpected result (hex data of odd length)"},
        {"eth_call", "abcd", call, "eth_call: unexpected result (not a hex data string)"},
        {"eth_call", json::object(), call, "eth_call: unexpected result (not a hex data string)"},
        {"eth_sendRawTransaction", "0x1234", send, "eth_sendRawTransaction: unexpected result (not a 32-byte hash)"},
        {"eth_sendRawTransaction", true, send, "eth_sendRawTransaction: unexpected result (not a hex data string)"},
    };
    for (const Case& c : cases) {
        // A whole receipt would flood the output, so the trace shows only the first 60 characters
        // of the JSON.
        SCOPED_TRACE(std::string(c.method) + " " + c.result.dump().substr(0, 60));
        RpcStub node;
        node.setResult(c.method, c.result);
        const std::string message = c.invoke(RpcClient(node.url()));
        // Searched for and not compared in full, because several expected texts leave out the
        // method name in front.
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(RpcClient, ErrorTextsStayShortAndLeaveTheRequestOut) {
    const std::string marker = std::string(40, 'e');  // call data that must not be echoed
    CallMessage message;
    // 40 hex digits, that is 20 bytes of 0xee. The run is long enough not to occur in an error
    // text by chance.
    message.data = *eth::fromHex(marker);

    struct Case {
        const char* name;
        std::function<void(Exchange&)> handler;
    };
    const std::string longText(20000, 'z');
    // The texts of 20000 characters test the cutting, once in an HTTP error page and once in both
    // the message and the data of a node error. The last case brings a zero byte, a line feed and
    // an escape sequence, written as JSON escapes so that the reply itself stays valid JSON.
    const Case cases[] = {
        {"long HTML error page", answerWith(502, "<html>" + longText + "</html>")},
        {"long node message and data", answerWith(200, R"({"jsonrpc":"2.0","id":$ID,"error":{"code":3,"message":")" +
                                                           longText + R"(","data":"0x)" + longText + R"("}})")},
        {"control characters",
         answerWith(
             200, "{\"jsonrpc\":\"2.0\",\"id\":$ID,\"error\":{\"code\":1,\"message\":\"a\\u0000b\\nc\\u001b[31m\"}}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.handler);
        auto result = RpcClient(server.url("/")).call(message);
        ASSERT_FALSE(result);
        const std::string& text = result.error().message;
        // Leaves room for a shortened message plus shortened data, yet is far below the 20000
        // characters either of them had.
        EXPECT_LT(text.size(), 1600u) << text.substr(0, 200);
        EXPECT_EQ(text.find(marker), std::string::npos);
        // Only printable ASCII may remain, 0x20 to 0x7e, so that the text stays on one line and
        // cannot steer a terminal. That is right for these cases, whose texts are ASCII apart from
        // the control characters; the next test covers others.
        for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << int(ch);
    }
}

TEST(RpcClient, ANodesChineseMessageStaysReadableAndIsCutBetweenCharacters) {
    std::string many;
    // 200 times four characters of three bytes each makes 2400 bytes, well beyond the limit of
    // 300.
    for (int i = 0; i < 200; ++i) many += "余额不足";
    // The control character in the second case must come out as a single "?" while the Chinese
    // characters around it stay whole. In the third, the cut falls on a character boundary,
    // because 300 is a multiple of 3.
    struct Case {
        std::string message;
        std::string want;
    } cases[] = {
        {"交易被拒绝：余额不足", "交易被拒绝：余额不足"},
        {"gas\\u0007不足", "gas?不足"},
        {many, many.substr(0, 300) + "..."},  // 300 bytes: exactly 100 characters
    };
    for (const Case& c : cases) {
        // The handler refers to c, which is fine because the server is destroyed, and its threads
        // joined, before the loop moves on.
        LocalHttpServer server([&](Exchange& ex) {
            nlohmann::json request = nlohmann::json::parse(ex.request.body);
            nlohmann::json reply = {
                {"jsonrpc", "2.0"},
                {"id", request["id"]},
                {"error", {{"code", -32000}, {"message", nlohmann::json::parse("\"" + c.message + "\"")}}}};
            ex.reply(200, reply.dump());
        });
        auto result = RpcClient(server.url("/")).sendRawTransaction(eth::Bytes{0x02});
        ASSERT_FALSE(result);
        // Compared in full, so nothing may be added around the node's message, neither the method
        // name nor the error code.
        EXPECT_EQ(result.error().message, c.want);
    }
}

TEST(RpcClient, ConcurrentCallsEachGetTheirOwnAnswer) {
    RpcStub node;
    // The balance of an account is the account read as a number.
    node.setResponder("eth_getBalance", [](const json& params) {
        // Works only on its own params and shares no state, so it gives the same answer in
        // whatever order the calls arrive.
        const std::string account = params.at(0).get<std::string>();
        return json("0x" + account.substr(2));
    });
    // One const client is shared by all threads; a reply handed to the wrong caller would show up
    // as a wrong balance.
    const RpcClient client(node.url());
    constexpr int kThreads = 8;
    constexpr int kCalls = 20;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads are already
        // running. The rest is shared by reference and outlives the join.
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kCalls; ++i) {
                eth::Address account{};
                // Thread and call number go into the last two bytes, so each call has an account
                // of its own. For t = 2 and i = 5 they are 0x03 and 0x05, and the expected balance
                // is 3 * 256 + 5 = 773. With i at most 20, no two calls can yield the same number.
                account.bytes[18] = static_cast<uint8_t>(t + 1);
                account.bytes[19] = static_cast<uint8_t>(i);
                auto balance = client.balance(account);
                // Failed calls and wrong balances both leave the counter alone, so a single
                // comparison after the join finds either.
                if (balance && *balance == (t + 1) * 256 + i) ++good;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), kThreads * kCalls);

    // Every request carried an id of its own.
    std::set<uint64_t> ids;
    for (const json& call : node.calls()) ids.insert(call["id"].get<uint64_t>());
    // The set drops duplicates, so it reaches 160 entries only if no id was used twice, even by
    // calls running at the same time.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kCalls));
}

// --- value decoders --------------------------------------------------------------------------

TEST(RpcDecoders, QuantitiesDataAndHashes) {
    // One input goes through all three decoders, which shows where their rules differ.
    struct Case {
        json input;
        std::string quantity;  // parseQuantity as decimal, or "!" for an error
        std::string u64;       // parseQuantityU64
        std::string data;      // parseData as hex
    };
    // Quantities may have any number of digits up to 256 bits, while data needs whole bytes: "0x0"
    // is a quantity but not data, "0x" is empty data but not a quantity. Leading zeros do not
    // count against the 64-bit limit, as the row with twenty of them shows. 2^64 fails only the
    // 64-bit decoder among the two for quantities, and its 17 digits rule it out as data.
    const Case cases[] = {
        {"0x0", "0", "0", "!"},
        {"0x00", "0", "0", "00"},
        {"0xff", "255", "255", "ff"},
        {"0XFF", "255", "255", "ff"},
        {"0x00000000000000000000ffffffffffffffff", "18446744073709551615", "18446744073709551615",
         "00000000000000000000ffffffffffffffff"},
        {"0x10000000000000000", "18446744073709551616", "!", "!"},
        {"0x" + std::string(64, 'f'), "115792089237316195423570985008687907853269984665640564039457584007913129639935",
         "!", std::string(64, 'f')},
        {"0x1" + std::string(64, '0'), "!", "!", "!"},
        {"0x", "!", "!", ""},
        {"ff", "!", "!", "!"},
        {"0xfg", "!", "!", "!"},
        {"0x-1", "!", "!", "!"},
        {" 0x1", "!", "!", "!"},
        {255, "!", "!", "!"},
        {nullptr, "!", "!", "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        auto quantity = net::rpc::parseQuantity(c.input);
        EXPECT_EQ(quantity ? eth::toDec(*quantity) : "!", c.quantity);
        auto u64 = net::rpc::parseQuantityU64(c.input);
        EXPECT_EQ(u64 ? std::to_string(*u64) : "!", c.u64);
        auto data = net::rpc::parseData(c.input);
        EXPECT_EQ(data ? eth::toHex(*data) : "!", c.data);
    }

    // A hash needs exactly 64 digits; 62 and 66 are one byte too few and one too many.
    EXPECT_TRUE(net::rpc::parseHash(hashText('0')));
    EXPECT_FALSE(net::rpc::parseHash("0x" + std::string(62, '0')));
    EXPECT_FALSE(net::rpc::parseHash("0x" + std::string(66, '0')));
    EXPECT_EQ(net::rpc::parseAddressValue(kAccountText)->hex(), kAccountLower);
    // The first 40 characters include the "0x", so just 38 digits or 19 bytes remain, one byte
    // short of an address.
    EXPECT_FALSE(net::rpc::parseAddressValue(kAccountLower.substr(0, 40)));

    // The encoder writes the shortest form: zero keeps a single digit, and 4096 gets no leading
    // zeros. A negative number has no such form and gives an error.
    EXPECT_EQ(*net::rpc::quantityText(eth::BigInt(0)), "0x0");
    EXPECT_EQ(*net::rpc::quantityText(eth::BigInt(4096)), "0x1000");
    EXPECT_FALSE(net::rpc::quantityText(eth::BigInt(-5)));
}

}  // namespace
