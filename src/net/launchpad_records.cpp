/*
 * Converts between the launchpad's JSON and plain structs. Requests are built key by key in an
 * ordered object and dumped to text. Replies go through parseObject(), then a Reader copies fields
 * into a struct that starts at zero values and keeps the first type fault, which the decoder turns
 * into a failed result. createArgSalt() works on hex text taken from a decoded reply.
 */
#include "net/launchpad_records.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "eth/nesting.hpp"

namespace net {

using Json = nlohmann::ordered_json;

namespace {

// The order of these assignments is the order of the keys in the text, since ordered_json keeps
// insertion order. Empty strings are written too, unlike the request's links.
Json raisedTokenValue(const RaisedToken& t) {
    Json j;
    j["symbol"] = t.symbol;
    j["nativeSymbol"] = t.nativeSymbol;
    j["symbolAddress"] = t.symbolAddress;
    j["deployCost"] = t.deployCost;
    j["buyFee"] = t.buyFee;
    j["sellFee"] = t.sellFee;
    j["minTradeFee"] = t.minTradeFee;
    j["b0Amount"] = t.b0Amount;
    j["totalBAmount"] = t.totalBAmount;
    j["totalAmount"] = t.totalAmount;
    j["logoUrl"] = t.logoUrl;
    j["tradeLevel"] = t.tradeLevel;
    j["status"] = t.status;
    j["buyTokenLink"] = t.buyTokenLink;
    j["reservedNumber"] = t.reservedNumber;
    j["saleRate"] = t.saleRate;
    j["networkCode"] = t.networkCode;
    j["platform"] = t.platform;
    return j;
}

// Lenient field reads: absent or null keeps the zero value; another type is an error.
struct Reader {
    // A reference, so the parsed object must outlive the Reader.
    const Json& object;
    std::string error;

    const Json* at(const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }
    void text(const char* key, std::string& out) {
        if (const Json* v = at(key)) {
            if (v->is_string()) out = v->get<std::string>();
            else fault(key, "a string");
        }
    }
    void integer(const char* key, int64_t& out) {
        if (const Json* v = at(key)) {
            // A number written with a fraction, such as 24.0, is parsed as a float and refused
            // here, as is a quoted "24".
            if (v->is_number_integer()) out = v->get<int64_t>();
            else fault(key, "an integer");
        }
    }
    void fault(const char* key, const char* what) {
        // Later faults are dropped and reading goes on, so a decoder has to check error after its
        // last read.
        if (error.empty()) error = std::string("\"") + key + "\" is not " + what;
    }
};

eth::Result<Json> parseObject(std::string_view body) {
    // Nesting is checked on the raw text, before the parser builds anything from it.
    if (!eth::jsonDepthWithin(body)) return eth::fail("reply nested too deep");
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded()) return eth::fail("reply is not JSON");
    if (!j.is_object()) return eth::fail("reply is not a JSON object");
    return j;
}

void readEnvelope(Reader& r, int64_t& code, std::string& msg) {
    r.integer("code", code);
    r.text("msg", msg);
}

}  // namespace

std::string nonceRequestJson(const std::string& address, const std::string& networkCode) {
    Json j;
    j["accountAddress"] = address;
    j["verifyType"] = "LOGIN";
    j["networkCode"] = networkCode;
    // dump() throws when a string is not valid UTF-8, here and in the other two request writers.
    return j.dump();
}

std::string loginInfoJson(const std::string& address, const std::string& networkCode, const std::string& signature) {
    Json verify;
    verify["address"] = address;
    verify["networkCode"] = networkCode;
    verify["signature"] = signature;
    verify["verifyType"] = "LOGIN";
    Json j;
    j["region"] = "WEB";
    j["langType"] = "EN";
    j["loginIp"] = "";
    j["inviteCode"] = "";
    j["verifyInfo"] = std::move(verify);
    j["walletName"] = "MetaMask";
    return j.dump();
}

std::string fourMemeRequestJson(const FourMemeRequest& q) {
    Json j;
    j["name"] = q.name;
    j["shortName"] = q.shortName;
    j["desc"] = q.desc;
    if (!q.webUrl.empty()) j["webUrl"] = q.webUrl;
    if (!q.twitterUrl.empty()) j["twitterUrl"] = q.twitterUrl;
    if (!q.telegramUrl.empty()) j["telegramUrl"] = q.telegramUrl;
    j["totalSupply"] = q.totalSupply;
    j["raisedAmount"] = q.raisedAmount;
    j["saleRate"] = q.saleRate;
    j["reserveRate"] = q.reserveRate;
    j["imgUrl"] = q.imgUrl;
    j["raisedToken"] = raisedTokenValue(q.raisedToken);
    j["launchTime"] = q.launchTime;
    j["funGroup"] = q.funGroup;
    j["preSale"] = q.preSale;
    j["clickFun"] = q.clickFun;
    j["symbol"] = q.symbol;
    j["label"] = q.label;
    j["lpTradingFee"] = q.lpTradingFee;
    return j.dump();
}

eth::Result<HttpResp> decodeHttpResp(std::string_view body) noexcept {
    // The function is noexcept, so an exception leaving it would end the process; a failed
    // allocation, for example, becomes an error result here.
    try {
        auto j = parseObject(body);
        if (!j) return tl::unexpected(j.error());
        HttpResp out;
        Reader r{*j, {}};
        readEnvelope(r, out.code, out.msg);
        r.text("data", out.data);
        if (!r.error.empty()) return eth::fail(r.error);
        return out;
    } catch (const std::exception& e) {
        return eth::fail(e.what());
    }
}

eth::Result<MemeCreateResp> decodeMemeCreateResp(std::string_view body) noexcept {
    try {
        auto j = parseObject(body);
        if (!j) return tl::unexpected(j.error());
        MemeCreateResp out;
        Reader r{*j, {}};
        readEnvelope(r, out.code, out.msg);
        // Absent or null data leaves the zero record, so a refusal carrying only code and msg
        // still decodes; the caller has to look at code.
        if (const Json* data = r.at("data")) {
            if (!data->is_object()) return eth::fail("\"data\" is not an object");
            Reader d{*data, {}};
            FourMemeResp& f = out.data;
            d.integer("tokenId", f.tokenId);
            d.text("totalAmount", f.totalAmount);
            d.text("saleAmount", f.saleAmount);
            d.integer("template", f.template_);
            d.integer("launchTime", f.launchTime);
            d.integer("serverTime", f.serverTime);
            d.text("createArg", f.createArg);
            d.text("signature", f.signature);
            d.text("bamount", f.bamount);
            d.text("tamount", f.tamount);
            // This Reader has its own error, checked before it goes out of scope, so a fault
            // inside data is reported ahead of one in the envelope.
            if (!d.error.empty()) return eth::fail(d.error);
        }
        if (!r.error.empty()) return eth::fail(r.error);
        return out;
    } catch (const std::exception& e) {
        return eth::fail(e.what());
    }
}

eth::Result<eth::Hash32> createArgSalt(std::string_view createArg) {
    auto code = eth::fromHex(createArg);
    if (!code) return eth::fail("createArg is not hex: " + code.error().message);
    if (code->size() < 32) return eth::fail("createArg is shorter than one word");
    uint64_t offset = 0;
    // The word is big-endian and its last 8 bytes give the offset: a word ending in 00 20 yields
    // 32.
    for (size_t i = 24; i < 32; ++i) offset = (offset << 8) | (*code)[i];
    // Testing the size first keeps the subtraction from wrapping, and comparing this way avoids an
    // overflow in offset + 64. With 96 bytes the largest accepted offset is 32.
    if (code->size() < 64 || offset > code->size() - 64)
        return eth::fail("createArg is too short for the salt at offset " + std::to_string(offset));
    eth::Hash32 salt{};
    // Skips the record's first word: offset 32 copies bytes 64 to 95.
    std::copy_n(code->begin() + static_cast<std::ptrdiff_t>(offset + 32), 32, salt.begin());
    return salt;
}

}  // namespace net
