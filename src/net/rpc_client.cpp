/*
 * Talks JSON-RPC to an Ethereum node and turns its loosely typed replies into checked C++ values
 * or error texts. A typed method goes through typedCall to request, which numbers the call, posts
 * it and passes the answer to decodeRpcReply; the resulting JSON then goes to one of the rpc
 * decoders. Each layer reports failure as a Result, and guarded converts exceptions into the same
 * form. Text from the node passes through cleanText before it enters an error message. Calls on
 * one client share the HTTP client and the id counter, and no order of calls is needed.
 */
#include "net/rpc_client.hpp"

#include "eth/nesting.hpp"

#include <cctype>
#include <cstdio>
#include <exception>
#include <utility>

namespace net {

using nlohmann::json;

namespace {

// Counted in bytes, not characters, by cleanText; it also bounds exception texts in guarded.
constexpr std::size_t kMaxNodeMessage = 300;
constexpr std::size_t kMaxRevertData = 1024;  // characters of "0x…" shown in an error text

// Length of the well-formed UTF-8 sequence of two to four bytes at text[i], or 0.
std::size_t utf8Sequence(std::string_view text, std::size_t i) {
    // Reads the byte k places after i without a bounds check, so the length test below must pass
    // before k goes above 0.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = b(0);
    // The lead byte fixes the length: "中" is E4 B8 AD, so E4 gives 3. C0, C1 and F5 upward get 0
    // because no well-formed sequence starts with them, and so does a stray continuation byte.
    std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(k) & 0xc0) != 0x80) return 0;
    if (c == 0xe0 && b(1) < 0xa0) return 0;  // overlong
    if (c == 0xed && b(1) > 0x9f) return 0;  // surrogate
    if (c == 0xf0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xf4 && b(1) > 0x8f) return 0;  // beyond U+10FFFF
    return n;
}

// Printable ASCII, well-formed UTF-8 characters (a node's Chinese message stays readable) and
// blanks only; runs of white space collapsed, cut at limit (never inside a character).
std::string cleanText(std::string_view text, std::size_t limit) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Tested before each input character, so the last one may overshoot a little: at 299 of
        // 300 bytes, a pending blank and a four-byte character still go in, giving 304 before the
        // dots.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        if (std::isspace(c)) {
            // A blank is only remembered here and written once a further character follows.
            // Leading and trailing white space therefore vanish, and line breaks become single
            // spaces, which keeps an error text on one line.
            blank = !out.empty();
            ++i;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? utf8Sequence(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // One question mark stands for one bad byte, and scanning resumes at the very next
            // byte, so a broken sequence does not swallow the valid text after it.
            out += '?';
            ++i;
        }
    }
    return out;
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw. Compact output: an indent of -1 means no line breaks.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The node's error object as an error text: its message, then its data if any.
std::optional<std::string> nodeErrorText(const json& reply) {
    // A discarded parse is not an object either, so decodeRpcReply can pass in the result of a
    // failed parse and gets nullopt.
    if (!reply.is_object()) return std::nullopt;
    const auto it = reply.find("error");
    if (it == reply.end() || it->is_null()) return std::nullopt;
    const json& error = *it;
    // An error of the wrong shape still counts as a failure; ignoring it could let a "result"
    // beside it be taken as good.
    if (!error.is_object()) return "malformed error object in reply";
    std::string text;
    if (const auto message = error.find("message"); message != error.end() && message->is_string())
        text = cleanText(message->get_ref<const std::string&>(), kMaxNodeMessage);
    // Reached when the message is missing, not a string, or only white space. A code of -32000
    // then gives "node error -32000".
    if (text.empty()) {
        text = "node error";
        if (const auto code = error.find("code"); code != error.end() && code->is_number_integer())
            text += " " + std::to_string(code->get<long long>());
    }
    // Revert data is a hex string; some development nodes wrap it as {"data": "0x…", …}.
    // Other structured values are left out (dumping them would walk untrusted nesting).
    const auto data = error.find("data");
    // Points into the reply instead of copying it, and becomes null when there is nothing fit to
    // show.
    const json* shown = data == error.end() ? nullptr : &*data;
    if (shown && shown->is_object()) {
        const auto inner = shown->find("data");
        shown = inner != shown->end() && inner->is_string() ? &*inner : nullptr;
    }
    if (shown && shown->is_string())
        text += " (data " + cleanText(shown->get_ref<const std::string&>(), kMaxRevertData) + ")";
    else if (shown && (shown->is_number() || shown->is_boolean())) text += " (data " + dumpJson(*shown) + ")";
    return text;
}

// Accepts the id as a number or as its decimal text, so both 7 and "7" answer request 7. A missing
// or null id does not match.
bool idMatches(const json& reply, uint64_t id) {
    const auto it = reply.find("id");
    if (it == reply.end()) return false;
    if (it->is_number_unsigned()) return it->get<uint64_t>() == id;
    // The sign test must come before the cast, which would turn -1 into the largest 64-bit value.
    if (it->is_number_integer()) return it->get<long long>() >= 0 && static_cast<uint64_t>(it->get<long long>()) == id;
    if (it->is_string()) return it->get_ref<const std::string&>() == std::to_string(id);
    return false;
}

template <typename T>
eth::Result<T> withContext(const std::string& context, eth::Result<T> result) {
    if (!result) return eth::failWith(context, result.error());
    return result;
}

// Checks the prefix and every digit, then returns the digits without "0x". The view points into
// the string held by value, so it is valid only while that JSON value lives unchanged. A bare "0x"
// gives an empty view, and the callers decide whether that is acceptable.
eth::Result<std::string_view> hexDigits(const json& value, const char* what) {
    if (!value.is_string()) return eth::fail(std::string("not a hex ") + what);
    std::string_view text = value.get_ref<const std::string&>();
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return eth::fail(std::string("not a hex ") + what);
    text.remove_prefix(2);
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return eth::fail(std::string("not a hex ") + what);
    return text;
}

// Puts the member's name before the decoder's text, for example "gasUsed: not a hex quantity". A
// null member is not treated as missing: it goes to the decoder. The object must be a JSON object,
// which the callers check first.
template <typename T, typename Decode>
eth::Result<T> field(const json& object, const char* name, Decode decode) {
    const auto it = object.find(name);
    if (it == object.end()) return eth::fail(std::string("missing ") + name);
    auto decoded = decode(*it);
    if (!decoded) return eth::fail(std::string(name) + ": " + decoded.error().message);
    return decoded;
}

// Absent or null → nullopt.
template <typename T, typename Decode>
eth::Result<std::optional<T>> optionalField(const json& object, const char* name, Decode decode) {
    // Two levels of result: the outer one fails when a value is present but malformed, while the
    // inner optional is empty when there is no value. Callers must test the outer one before
    // reading the inner.
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::optional<T>{};
    auto decoded = decode(*it);
    if (!decoded) return eth::fail(std::string(name) + ": " + decoded.error().message);
    return std::optional<T>(std::move(*decoded));
}

eth::Result<LogEntry> parseLog(const json& value) {
    if (!value.is_object()) return eth::fail("log is not an object");
    LogEntry log;
    auto address = field<eth::Address>(value, "address", rpc::parseAddressValue);
    if (!address) return eth::fail(address.error().message);
    log.address = *address;
    const auto topics = value.find("topics");
    // Missing topics leave the list empty, but a present value must be an array of 32-byte hashes.
    // Their order is kept, since a topic's position carries its meaning.
    if (topics != value.end()) {
        if (!topics->is_array()) return eth::fail("topics: not an array");
        for (const json& topic : *topics) {
            auto hash = rpc::parseHash(topic);
            if (!hash) return eth::fail("topics: " + hash.error().message);
            log.topics.push_back(*hash);
        }
    }
    auto data = field<eth::Bytes>(value, "data", rpc::parseData);
    if (!data) return eth::fail(data.error().message);
    log.data = std::move(*data);
    return log;
}

// Runs body and turns anything it throws into a failed Result named after the method. The failure
// must convert to body's return type, which is why the lambdas passed in spell that type out.
// Where guarded calls are nested, the innermost catches first, so the method name is added once.
template <typename F>
auto guarded(std::string_view method, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        return eth::fail(std::string(method) + ": " + cleanText(e.what(), kMaxNodeMessage));
    } catch (...) {
        return eth::fail(std::string(method) + ": unexpected failure");
    }
}

}  // namespace

namespace rpc {

eth::Result<eth::BigInt> parseQuantity(const json& value) {
    auto digits = hexDigits(value, "quantity");
    if (!digits) return eth::fail(digits.error().message);
    // 64 digits are 256 bits, the width of an EVM word. Leading zeros count towards that limit
    // here, unlike in parseQuantityU64.
    if (digits->empty() || digits->size() > 64) return eth::fail("not a hex quantity");
    eth::BigInt out;
    if (out.set_str(std::string(*digits), 16) != 0) return eth::fail("not a hex quantity");
    return out;
}

eth::Result<uint64_t> parseQuantityU64(const json& value) {
    auto digits = hexDigits(value, "quantity");
    if (!digits) return eth::fail(digits.error().message);
    if (digits->empty()) return eth::fail("not a hex quantity");
    // Leading zeros are dropped before the length is judged, so a padded small number still fits.
    // The last digit is kept, which leaves "0" for zero.
    std::string_view text = *digits;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Sixteen hex digits are exactly 64 bits, so the shifts below cannot push a set bit out.
    if (text.size() > 16) return eth::fail("quantity does not fit in 64 bits");
    uint64_t out = 0;
    for (char c : text) {
        const int nibble = std::isdigit(static_cast<unsigned char>(c))
                               ? c - '0'
                               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        // Each digit moves the earlier ones up by four bits: "0x1a" gives 1, then 1 * 16 + 10 =
        // 26.
        out = (out << 4) | static_cast<uint64_t>(nibble);
    }
    return out;
}

eth::Result<eth::Bytes> parseData(const json& value) {
    auto digits = hexDigits(value, "data string");
    if (!digits) return eth::fail(digits.error().message);
    // Two digits make a byte, so an odd count has no single reading and is refused rather than
    // padded.
    if (digits->size() % 2 != 0) return eth::fail("hex data of odd length");
    return eth::fromHex(*digits);
}

eth::Result<eth::Hash32> parseHash(const json& value) {
    auto bytes = parseData(value);
    if (!bytes) return eth::fail(bytes.error().message);
    // The size must be checked before the copy, because out has a fixed 32 bytes and std::copy
    // does not check its target.
    if (bytes->size() != 32) return eth::fail("not a 32-byte hash");
    eth::Hash32 out{};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

eth::Result<eth::Address> parseAddressValue(const json& value) {
    if (!value.is_string()) return eth::fail("not an address");
    auto address = eth::parseAddress(value.get_ref<const std::string&>());
    // The parser's own error is replaced by a fixed short text, so the node's value is not
    // repeated in the message.
    if (!address) return eth::fail("not an address");
    return address;
}

eth::Result<BlockHeader> parseHeader(const json& value) {
    // A node answers null for a block it does not have; testing this first gives a clearer error
    // than the shape check below.
    if (value.is_null()) return eth::fail("no such block");
    if (!value.is_object()) return eth::fail("block is not an object");
    BlockHeader header;
    auto number = field<uint64_t>(value, "number", parseQuantityU64);
    if (!number) return eth::fail(number.error().message);
    auto hash = field<eth::Hash32>(value, "hash", parseHash);
    if (!hash) return eth::fail(hash.error().message);
    auto timestamp = field<uint64_t>(value, "timestamp", parseQuantityU64);
    if (!timestamp) return eth::fail(timestamp.error().message);
    auto gasLimit = field<uint64_t>(value, "gasLimit", parseQuantityU64);
    if (!gasLimit) return eth::fail(gasLimit.error().message);
    // Only this member may be absent or null. A base fee that is present but malformed still fails
    // the whole header.
    auto baseFee = optionalField<eth::BigInt>(value, "baseFeePerGas", parseQuantity);
    if (!baseFee) return eth::fail(baseFee.error().message);
    header.number = *number;
    header.hash = *hash;
    header.timestamp = *timestamp;
    header.gasLimit = *gasLimit;
    header.baseFeePerGas = std::move(*baseFee);
    return header;
}

eth::Result<Receipt> parseReceipt(const json& value) {
    if (!value.is_object()) return eth::fail("receipt is not an object");
    Receipt receipt;
    // Required, so a receipt from before the Byzantium fork, which carries a state root in place
    // of a status, is refused.
    auto status = field<uint64_t>(value, "status", parseQuantityU64);
    if (!status) return eth::fail(status.error().message);
    auto txHash = field<eth::Hash32>(value, "transactionHash", parseHash);
    if (!txHash) return eth::fail(txHash.error().message);
    auto blockHash = field<eth::Hash32>(value, "blockHash", parseHash);
    if (!blockHash) return eth::fail(blockHash.error().message);
    auto blockNumber = field<uint64_t>(value, "blockNumber", parseQuantityU64);
    if (!blockNumber) return eth::fail(blockNumber.error().message);
    auto gasUsed = field<uint64_t>(value, "gasUsed", parseQuantityU64);
    if (!gasUsed) return eth::fail(gasUsed.error().message);
    auto price = optionalField<eth::BigInt>(value, "effectiveGasPrice", parseQuantity);
    if (!price) return eth::fail(price.error().message);
    // Nodes send null here for an ordinary transaction, which optionalField reads as no address.
    auto created = optionalField<eth::Address>(value, "contractAddress", parseAddressValue);
    if (!created) return eth::fail(created.error().message);
    receipt.status = *status;
    receipt.transactionHash = *txHash;
    receipt.blockHash = *blockHash;
    receipt.blockNumber = *blockNumber;
    receipt.gasUsed = *gasUsed;
    receipt.effectiveGasPrice = std::move(*price);
    receipt.contractAddress = *created;
    // Missing or null logs give an empty list, but one malformed entry fails the whole receipt, so
    // a caller does not get a partial list.
    if (const auto logs = value.find("logs"); logs != value.end() && !logs->is_null()) {
        if (!logs->is_array()) return eth::fail("logs: not an array");
        for (const json& entry : *logs) {
            auto log = parseLog(entry);
            if (!log) return eth::fail("logs: " + log.error().message);
            receipt.logs.push_back(std::move(*log));
        }
    }
    return receipt;
}

eth::Result<std::string> quantityText(const eth::BigInt& value) {
    // Without this test the sign would land after the prefix, as in "0x-5". A valid 255 gives
    // "0xff".
    if (sgn(value) < 0) return eth::fail("negative quantity");
    return "0x" + value.get_str(16);
}

}  // namespace rpc

RpcClient::RpcClient(std::string url) : RpcClient(std::move(url), Options{}) {}

// The options are taken by value so that the headers can be moved out of them. HttpClient::Options
// is filled by position, so the three values must follow the order of its members.
RpcClient::RpcClient(std::string url, Options options)
    : url_(std::move(url)),
      http_(HttpClient::Options{options.timeout, options.maxResponseBytes, std::move(options.headers)}) {}

// Unset fields are left out rather than sent as zero or null, so the node applies its own
// defaults. Fails only for a negative amount, with the field's name in the text but not the
// method's; the callers add that.
eth::Result<json> RpcClient::callMessageJson(const CallMessage& message) {
    json out = json::object();
    if (message.from) out["from"] = message.from->hex();
    if (message.to) out["to"] = message.to->hex();
    if (message.gas) {
        // The longest text is "0x", 16 digits and the terminating zero, 19 characters in all.
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(*message.gas));
        out["gas"] = text;
    }
    // Pointers to the optionals let one loop handle all three without copying big integers; they
    // refer to message, which outlives the loop.
    const std::pair<const char*, const std::optional<eth::BigInt>*> amounts[] = {
        {"value", &message.value},
        {"maxFeePerGas", &message.maxFeePerGas},
        {"maxPriorityFeePerGas", &message.maxPriorityFeePerGas},
    };
    for (const auto& [name, amount] : amounts) {
        if (!*amount) continue;
        auto text = rpc::quantityText(**amount);
        if (!text) return eth::fail(std::string(name) + ": " + text.error().message);
        out[name] = *text;
    }
    if (!message.data.empty()) {
        // Older nodes know "data", newer ones "input"; both accept the pair when equal.
        const std::string data = eth::toHex0x(message.data);
        out["input"] = data;
        out["data"] = data;
    }
    return out;
}

eth::Result<json> RpcClient::request(std::string_view method, const json& params) const {
    return guarded(method, [&]() -> eth::Result<json> {
        // The cleaned, shortened name is for error texts only; the envelope carries the method
        // exactly as given.
        const std::string name = cleanText(method, 64);
        if (!params.is_array() && !params.is_object())
            return eth::fail(name + ": params must be an array or an object");
        // Relaxed order is enough, because threads need only distinct ids and the atomic increment
        // gives them that. The old value is returned, so a new client's first request has id 1.
        const uint64_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
        json envelope = {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}, {"params", params}};

        auto reply = http_.post(url_, dumpJson(envelope), {{"Content-Type", "application/json"}});
        if (!reply) return eth::failWith(name, reply.error());

        return decodeRpcReply(name, reply->status, reply->body, id);
    });
}

// The order of the checks decides which error is reported: nesting, HTTP status, empty or invalid
// body, node error, id, and last the result. The error kind set here is what callers such as
// sendRawTransaction branch on.
eth::Result<json> decodeRpcReply(std::string_view method, long status, const std::string& body, uint64_t id) {
    const std::string name = cleanText(method, 64);
    // Nothing nested deeper than the bound is parsed, so nothing later walks it recursively.
    if (!eth::jsonDepthWithin(body)) return eth::fail(name + ": reply nested too deep", eth::ErrorKind::BadReply);
    // Exceptions are off, so bad JSON gives a discarded value. It is not reported yet, because a
    // failed HTTP status says more: a 502 with an HTML page should read as a 502, not as invalid
    // JSON.
    json parsed = json::parse(body, nullptr, false);
    if (status < 200 || status >= 300) {
        // Some providers answer rate limits and bad requests with a JSON-RPC error body.
        if (auto nodeError = nodeErrorText(parsed))
            return eth::fail(*nodeError + " (HTTP status " + std::to_string(status) + ")", eth::ErrorKind::HttpStatus);
        // The body is not shown: some providers echo the request, API key and all.
        return eth::fail(name + ": HTTP status " + std::to_string(status), eth::ErrorKind::HttpStatus);
    }
    if (body.empty()) return eth::fail(name + ": empty reply", eth::ErrorKind::BadReply);
    if (parsed.is_discarded()) return eth::fail(name + ": invalid JSON in reply", eth::ErrorKind::BadReply);
    if (!parsed.is_object())
        return eth::fail(name + ": reply is not a JSON-RPC response object", eth::ErrorKind::BadReply);
    // Must come before the id check: JSON-RPC answers with a null id when the request could not be
    // read, and the node's explanation would otherwise be lost behind an id mismatch.
    if (auto nodeError = nodeErrorText(parsed)) return eth::fail(*nodeError, eth::ErrorKind::NodeRefused);
    if (!idMatches(parsed, id))
        return eth::fail(name + ": reply id does not match the request", eth::ErrorKind::BadReply);
    const auto result = parsed.find("result");
    // Only a missing member fails. A null result is valid and passes through, since
    // transactionByHash and transactionReceipt rely on it to mean "not found".
    if (result == parsed.end())
        return eth::fail(name + ": reply has neither result nor error", eth::ErrorKind::BadReply);
    return std::move(*result);  // a move: a copy would recurse through untrusted nesting
}

namespace {

// Joins request with a decoder for its result. T must be named by the caller because it cannot be
// deduced, and decode must return a Result of that T.
template <typename T, typename Decode>
eth::Result<T> typedCall(const RpcClient& client, const char* method, const json& params, Decode decode) {
    return guarded(method, [&]() -> eth::Result<T> {
        auto result = client.request(method, params);
        // Passed on unchanged, kind included: request has already worded the error, and another
        // prefix would name the method twice.
        if (!result) return tl::unexpected(result.error());
        auto decoded = decode(*result);
        if (!decoded)
            return eth::fail(std::string(method) + ": unexpected result (" + decoded.error().message + ")",
                             eth::ErrorKind::BadReply);
        return decoded;
    });
}

}  // namespace

eth::Result<uint64_t> RpcClient::chainId() const {
    // A reply of "0x38" gives chain id 56.
    return typedCall<uint64_t>(*this, "eth_chainId", json::array(), rpc::parseQuantityU64);
}

eth::Result<uint64_t> RpcClient::blockNumber() const {
    return typedCall<uint64_t>(*this, "eth_blockNumber", json::array(), rpc::parseQuantityU64);
}

// The block goes to the node unchecked, as a tag such as "latest" or a hex number. The amount is
// in wei and needs a big integer: 20 ether is 2 * 10^19 wei, already more than 64 bits hold.
eth::Result<eth::BigInt> RpcClient::balance(const eth::Address& account, std::string_view block) const {
    return typedCall<eth::BigInt>(*this, "eth_getBalance", json::array({account.hex(), std::string(block)}),
                                  rpc::parseQuantity);
}

eth::Result<BlockHeader> RpcClient::latestHeader() const {
    // The false asks for transaction hashes instead of full transactions, which keeps the reply
    // smaller; parseHeader reads neither.
    return typedCall<BlockHeader>(*this, "eth_getBlockByNumber", json::array({"latest", false}), rpc::parseHeader);
}

eth::Result<eth::BigInt> RpcClient::maxPriorityFeePerGas() const {
    return typedCall<eth::BigInt>(*this, "eth_maxPriorityFeePerGas", json::array(), rpc::parseQuantity);
}

// Also counts the transactions waiting in the node's pool. With nonces 0 to 4 mined and 5 waiting,
// this gives 6 while minedNonce gives 5.
eth::Result<uint64_t> RpcClient::pendingNonce(const eth::Address& account) const {
    return typedCall<uint64_t>(*this, "eth_getTransactionCount", json::array({account.hex(), "pending"}),
                               rpc::parseQuantityU64);
}

eth::Result<uint64_t> RpcClient::estimateGas(const CallMessage& message) const {
    // The outer guard covers building the message, which happens before typedCall's own guard is
    // in place.
    return guarded("eth_estimateGas", [&]() -> eth::Result<uint64_t> {
        auto arg = callMessageJson(message);
        // The text from callMessageJson names only the field, so the method is added here:
        // "eth_estimateGas: value: negative quantity".
        if (!arg) return eth::fail("eth_estimateGas: " + arg.error().message);
        return typedCall<uint64_t>(*this, "eth_estimateGas", json::array({*arg}), rpc::parseQuantityU64);
    });
}

eth::Result<eth::Bytes> RpcClient::call(const CallMessage& message) const {
    return guarded("eth_call", [&]() -> eth::Result<eth::Bytes> {
        auto arg = callMessageJson(message);
        if (!arg) return eth::fail("eth_call: " + arg.error().message);
        // The returned bytes are the contract's raw output, still ABI-encoded. A revert arrives as
        // a node error, not as data.
        return typedCall<eth::Bytes>(*this, "eth_call", json::array({*arg, "latest"}), rpc::parseData);
    });
}

namespace {

// Node refusals that say the transaction, or another with its nonce, is already there.
bool nonceUsedText(std::string_view message) {
    // Works on a lowercase copy because nodes differ in capitals; the signs below must therefore
    // be written in lowercase. They are matched anywhere in the text, so "Nonce too low: next
    // nonce 7" is found.
    std::string lower(message);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* sign : {"nonce too low", "already known", "known transaction", "already imported",
                             "replacement transaction underpriced", "already exists", "nonce has already been used"})
        if (lower.find(sign) != std::string::npos) return true;
    return false;
}

}  // namespace

eth::Result<eth::Hash32> RpcClient::sendRawTransaction(eth::ByteView signedTx) const {
    auto sent =
        typedCall<eth::Hash32>(*this, "eth_sendRawTransaction", json::array({eth::toHex0x(signedTx)}), rpc::parseHash);
    // Only the kind changes and the node's text stays. Just NodeRefused errors are examined, so a
    // time-out or a malformed reply is not mistaken for a used nonce.
    if (!sent && sent.error().kind == eth::ErrorKind::NodeRefused && nonceUsedText(sent.error().message))
        sent.error().kind = eth::ErrorKind::NonceUsed;
    return sent;
}

// Leaves out waiting transactions, so a sent nonce below this value has been used in a block, by
// that transaction or by another with the same nonce.
eth::Result<uint64_t> RpcClient::minedNonce(const eth::Address& account) const {
    return typedCall<uint64_t>(*this, "eth_getTransactionCount", json::array({account.hex(), "latest"}),
                               rpc::parseQuantityU64);
}

// Three answers must be told apart: a failed Result when the lookup itself failed, an empty
// optional when the node does not know the hash, and a TxPlace otherwise.
eth::Result<std::optional<TxPlace>> RpcClient::transactionByHash(const eth::Hash32& hash) const {
    return typedCall<std::optional<TxPlace>>(
        *this, "eth_getTransactionByHash", json::array({eth::toHex0x(hash)}),
        [](const json& value) -> eth::Result<std::optional<TxPlace>> {
            if (value.is_null()) return std::optional<TxPlace>{};
            if (!value.is_object()) return eth::fail("unexpected result: transaction is not an object");
            // Null while the transaction is pending, which leaves the block in TxPlace empty.
            auto block = optionalField<uint64_t>(value, "blockNumber", rpc::parseQuantityU64);
            if (!block) return eth::fail(block.error().message);
            return std::optional<TxPlace>(TxPlace{*block});
        });
}

eth::Result<std::optional<Receipt>> RpcClient::transactionReceipt(const eth::Hash32& hash) const {
    return typedCall<std::optional<Receipt>>(*this, "eth_getTransactionReceipt", json::array({eth::toHex0x(hash)}),
                                             [](const json& value) -> eth::Result<std::optional<Receipt>> {
                                                 // Must be caught before parseReceipt, which would
                                                 // refuse null as not being an object and turn
                                                 // ordinary waiting into an error.
                                                 if (value.is_null()) return std::optional<Receipt>{};
                                                 auto receipt = rpc::parseReceipt(value);
                                                 if (!receipt) return eth::fail(receipt.error().message);
                                                 return std::optional<Receipt>(std::move(*receipt));
                                             });
}

}  // namespace net
