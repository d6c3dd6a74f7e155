/*
 * Sends a set of signed transactions to a bundle relay and turns whatever comes back into a
 * success flag and one log line. sendBundle reads the current block from the node and hands it to
 * postBundle, which checks the settings, builds the JSON-RPC body and makes a single HTTP post. A
 * received answer goes to bundleOutcome, where the HTTP status is judged before the body.
 * Transport failures are mapped in postBundle itself, and only those set answerLost.
 */
#include "net/relay_client.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "eth/nesting.hpp"

namespace net {

namespace {

// The size test comes first because std::equal takes its length from a alone and would read past a
// shorter b. The casts matter because tolower is undefined for a negative char.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The relay's own words, shown in the log: printable, one line, not too long.
std::string relayText(std::string text) {
    constexpr std::size_t kMax = 200;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (text.size() > kMax) {
        // A character that straddles the limit is dropped whole: with a three-byte one at bytes
        // 199 to 201, text[200] is a continuation byte, so cut steps back to 199. The ellipsis
        // comes on top of the 200 bytes.
        std::size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        text.resize(cut);
        text += "…";
    }
    return text;
}

// The "error" of a JSON-RPC answer, if it has one.
std::optional<std::string> rpcError(const std::string& body) {
    if (!eth::jsonDepthWithin(body)) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which the is_object test below turns
    // away.
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object() || !reply.contains("error") || reply["error"].is_null()) return std::nullopt;
    const nlohmann::json& e = reply["error"];
    if (e.is_object() && e.contains("message") && e["message"].is_string())
        return relayText(e["message"].get<std::string>());
    if (e.is_string()) return relayText(e.get<std::string>());
    return relayText(e.dump());
}

// The relay's reason for refusing a bundle, as a short phrase of the user's.
std::string relayReason(const std::string& text) {
    std::string l = text;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* part) { return l.find(part) != std::string::npos; };
    // The tests run in order and the first hit wins: "execution reverted: nonce too low" counts as
    // a failed simulation, not as a nonce error.
    if (has("simulat") || has("revert")) return "模拟执行失败";
    if (has("rate") || has("too many")) return "请求过多";
    if (has("nonce")) return "交易序号错误";
    if (has("underpriced") || has("gas price") || has("fee")) return "gas价格过低";
    if (has("unauthori") || has("token")) return "中继令牌无效";
    return "中继拒绝";
}

}  // namespace

std::string mevRequestBody(const std::vector<eth::Bytes>& signedTxs, uint64_t maxBlockNumber) {
    nlohmann::ordered_json txs = nlohmann::ordered_json::array();
    for (const eth::Bytes& tx : signedTxs) txs.push_back(eth::toHex0x(tx));
    nlohmann::ordered_json param;
    param["txs"] = std::move(txs);
    param["maxBlockNumber"] = maxBlockNumber;
    // ordered_json keeps members in insertion order, where plain json would sort them by key.
    nlohmann::ordered_json request;
    request["jsonrpc"] = "2.0";
    request["id"] = 1;
    request["method"] = "eth_sendMevBundle";
    request["params"] = nlohmann::ordered_json::array({std::move(param)});
    return request.dump();
}

bool relaySupported(std::string_view chainName) {
    return equalsNoCase(chainName, "ETH") || equalsNoCase(chainName, "BSC");
}

bool validRelayToken(std::string_view token) {
    return token.size() == kRelayTokenLength &&
           std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

BundleOutcome postBundle(const HttpClient& http, const RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs,
                         uint64_t blockNumber) {
    // These three checks come before any request is built, so their failures leave answerLost
    // false: nothing was posted.
    if (!relaySupported(relay.chainName)) return {false, "当前链不支持捆绑买入功能"};
    if (relay.endpoint.empty()) return {false, "当前链未配置捆绑中继"};
    if (!validRelayToken(relay.token)) return {false, "捆绑中继令牌无效"};
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = relay.endpoint;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", relay.token}};
    // The last block the bundle may land in: read at block 100, it is 108.
    request.body = mevRequestBody(signedTxs, blockNumber + kBundleBlocks);
    request.timeout = relay.timeout;
    request.maxResponseBytes = 1u << 20;
    auto response = http.perform(request);
    if (!response) {
        // A body cut off after its status line came is a read failure; anything else had no answer.
        switch (response.error().kind) {
            case eth::ErrorKind::ReplyCut: return {false, "读取响应失败:响应不完整", true};
            case eth::ErrorKind::ReplyTooLarge: return {false, "读取响应失败:响应过大", true};
            default: return {false, "请求发送失败", true};
        }
    }
    return bundleOutcome(*response);
}

BundleOutcome bundleOutcome(const HttpResponse& response) {
    // An answer did arrive here, so answerLost keeps its default of false whatever the verdict.
    if (response.status != 200) return {false, "请求失败,状态码:" + std::to_string(response.status)};
    if (auto error = rpcError(response.body)) return {false, "捆绑交易被拒绝:" + relayReason(*error)};
    return {true, "捆绑交易发送成功"};
}

BundleOutcome sendBundle(const RpcClient& rpc, const RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs) {
    auto block = rpc.blockNumber();
    if (!block) return {false, "获取区块失败"};
    // Sent once: a relay that drops the connection may already hold the bundle.
    static const HttpClient http([] {
        HttpClient::Options o;
        o.freshConnection = true;
        return o;
    }());
    return postBundle(http, relay, signedTxs, *block);
}

}  // namespace net
