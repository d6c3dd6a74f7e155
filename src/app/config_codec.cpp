/*
 * Turns a ConfigInfo into encrypted text and back. On the way out, encodeConfig builds a JSON tree
 * record by record, dumps it and escapes the result, and AesEncrypt then pads and encrypts that
 * text. On the way in, AesDecrypt checks and strips the padding, and decodeConfig repairs the
 * text, parses it and fills the records field by field. Both directions walk the same eachRecord
 * and eachField lists, so key names and order are defined once. Since the tree and its text carry
 * a private key, buffers are sized before they are filled and wiped when dropped.
 */
#include "app/config_codec.hpp"

#include <memory>
#include <type_traits>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "eth/json_integer.hpp"
#include "eth/nesting.hpp"
#include "eth/secret_text.hpp"

namespace app {

using eth::fail;
using eth::Result;
using Json = nlohmann::ordered_json;

namespace {

// The AES block size, which is also the length of a 128-bit key and of the CBC IV, so one constant
// serves for all three.
constexpr size_t kBlock = 16;

// Wipes every string value of a JSON tree (a configuration tree carries the main wallet's key).
// The tree is at most kMaxNesting deep; the walk keeps its own stack all the same.
void wipeStrings(Json& root) noexcept {
    std::vector<Json*> todo{&root};
    while (!todo.empty()) {
        Json* j = todo.back();
        todo.pop_back();
        if (j->is_string()) {
            eth::wipeString(j->get_ref<std::string&>());
        } else if (j->is_structured()) {
            // Iterating an object yields its values, so key names are not wiped. The stored
            // pointers stay valid because the walk overwrites text but never adds or removes
            // nodes.
            for (auto& child : *j) todo.push_back(&child);
        }
    }
}

// Scope guard holding a reference: declare it after the tree it wipes, so that it is destroyed
// first, while the strings still exist. It then covers early returns and exceptions too.
struct WipeJson {
    Json& j;
    ~WipeJson() { wipeStrings(j); }
};

// Counts what a dump writes.
struct DumpLength : nlohmann::detail::output_adapter_protocol<char> {
    size_t n = 0;
    void write_character(char) override { ++n; }
    void write_characters(const char*, std::size_t length) override { n += length; }
};

// The compact dump written into a buffer of its final size: a growing buffer would leave copies
// of the text behind in freed memory.
std::string dumpInPlace(const Json& root) {
    using Serializer = nlohmann::detail::serializer<Json>;
    auto length = std::make_shared<DumpLength>();
    // Both passes must use the same indent, flags and error handler. If they differed, the count
    // could fall short and the second pass would reallocate, leaving a copy of the text behind.
    Serializer(length, ' ', Json::error_handler_t::replace).dump(root, false, false, 0);
    std::string text;
    text.reserve(length->n);
    Serializer(nlohmann::detail::output_adapter<char>(text), ' ', Json::error_handler_t::replace)
        .dump(root, false, false, 0);
    return text;
}

// ---- Field lists: names and order of the JSON keys.

template <class F>
void eachField(HomeBatchConfigBackup& r, F&& f) {
    // These names are the stored format. After a rename, the value under the old key counts as
    // unknown and is dropped without an entry in `skipped`. The output follows the order here
    // because Json is the ordered variant.
    f("TokenAddress", r.TokenAddress);
    f("Router", r.Router);
    f("UseJito", r.UseJito);
    f("Merge", r.Merge);
    f("BuyPriorityFee", r.BuyPriorityFee);
    f("SellPriorityFee", r.SellPriorityFee);
    f("BuySlippage", r.BuySlippage);
    f("SellSlippage", r.SellSlippage);
    f("BuyModel", r.BuyModel);
    f("SellModel", r.SellModel);
    f("BuyPercent", r.BuyPercent);
    f("SellPercent", r.SellPercent);
    f("BuyAmount", r.BuyAmount);
    f("SellAmount", r.SellAmount);
}

template <class F>
void eachField(SettingsConfigBackup& r, F&& f) {
    f("UseProxy", r.UseProxy);
    f("ProxyPort", r.ProxyPort);
    f("PrivateKey", r.PrivateKey);
    f("ChainName", r.ChainName);
    f("RpcText", r.RpcText);
}

template <class F>
void eachField(AutoConfigBackup& r, F&& f) {
    f("TargetPrice", r.TargetPrice);
    f("MinBalance", r.MinBalance);
    f("MaxBalance", r.MaxBalance);
    f("MinPercent", r.MinPercent);
    f("MaxPercent", r.MaxPercent);
    f("MinSpace", r.MinSpace);
    f("MaxSpace", r.MaxSpace);
    f("Slippage", r.Slippage);
    f("Mode", r.Mode);
}

template <class F>
void eachField(BrushingConfigBackup& r, F&& f) {
    f("PriorityFees", r.PriorityFees);
    f("Slippage", r.Slippage);
    f("MinBalance", r.MinBalance);
    f("MaxBalance", r.MaxBalance);
    f("MinSpace", r.MinSpace);
    f("MaxSpace", r.MaxSpace);
    f("MinPercent", r.MinPercent);
    f("MaxPercent", r.MaxPercent);
    f("Percent", r.Percent);
    f("Mode", r.Mode);
}

template <class F>
void eachField(FourMemeConfigBackup& r, F&& f) {
    f("Name", r.Name);
    f("Symbol", r.Symbol);
    f("Description", r.Description);
    f("Telegram", r.Telegram);
    f("Website", r.Website);
    f("Twitter", r.Twitter);
    f("Gas", r.Gas);
    f("FirstBuyAmount", r.FirstBuyAmount);
    f("RaisedToken", r.RaisedToken);
    f("Tag", r.Tag);
}

// Walks the top-level records as eachField walks the fields of one. The callback sees a different
// record type on each call, so it has to be generic.
template <class F>
void eachRecord(ConfigInfo& c, F&& f) {
    f("home_page", c.homePage);
    f("settings_page", c.settingsPage);
    f("auto_config_buy_page", c.autoBuyPage);
    f("auto_config_sell_page", c.autoSellPage);
    f("brushing_config_backup", c.brushing);
    f("four_meme_config_page", c.fourMemePage);
}

// The record is a copy: the field lists walk mutable records. Its key wipes itself.
template <class R>
Json encodeRecord(R record) {
    Json out = Json::object();
    eachField(record, [&](const char* key, auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, eth::SecretText>)
            out[key] = std::string(value.view());  // moved into the tree, which is wiped
        else out[key] = value;
    });
    return out;
}

// Reads the fields of one record; a field of the wrong type or range keeps its default and is
// named in `skipped`.
template <class R>
void decodeRecord(const Json& in, R& record, const char* recordKey, std::vector<std::string>& skipped) {
    eachField(record, [&](const char* key, auto& value) {
        auto it = in.find(key);
        // A missing or null key is no error: the field keeps its value and nothing is reported.
        if (it == in.end() || it->is_null()) return;
        using T = std::decay_t<decltype(value)>;
        bool ok = false;
        if constexpr (std::is_same_v<T, std::string>) {
            if ((ok = it->is_string())) value = it->template get<std::string>();
        } else if constexpr (std::is_same_v<T, eth::SecretText>) {
            if ((ok = it->is_string())) value = eth::SecretText(it->template get<std::string>());
        } else if constexpr (std::is_same_v<T, bool>) {
            if ((ok = it->is_boolean())) value = it->template get<bool>();
        } else {
            // A field of a fifth type stops the build here until it gets a branch of its own.
            static_assert(std::is_same_v<T, int32_t>);
            if (auto v = eth::jsonInteger<int32_t>(*it)) {
                value = *v;
                ok = true;
            }
        }
        if (!ok) skipped.push_back(std::string(recordKey) + "." + key);
    });
}

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so they get 0
    // just like a stray continuation byte.
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Reading the second byte is in bounds, as n is at least 2 here and the sequence fits.
    // Example: ED A0 80 has the right shape but would decode to the surrogate U+D800, so it is
    // refused.
    const unsigned char d = byte(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;  // overlong, a surrogate, or past U+10FFFF
    return n;
}

// The value of the \uXXXX escape at text[i] (text[i] == '\\'), or -1.
int escapedUnit(std::string_view text, size_t i) {
    // The bounds test comes first, so callers may pass an index at or past the end, as the
    // look-ahead for a low surrogate does.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const char c = text[k];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The writer escapes <, >, & and the two Unicode line separators inside strings as \uXXXX, as
// the program always has; none of them can occur outside a string in compact JSON.
std::string escapeForHtml(std::string_view json) {
    std::string out;
    // Sized up front: a buffer that grows leaves copies of the text (and the key in it) behind.
    size_t escapes = 0;
    // Each escape turns one byte into six, hence five extra: "a<b" needs 3 + 5 = 8. Every E2 byte
    // is counted, even one that starts another character such as the euro sign, so the estimate
    // can be too high but not too low.
    for (char c : json) escapes += (c == '<' || c == '>' || c == '&' || c == '\xE2');
    out.reserve(json.size() + 5 * escapes);
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                 (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else out += c;
    }
    return out;
}

// One CBC pass in either direction, with the key passed as the IV as well. Input must be whole
// blocks: with OpenSSL's padding off, the final call fails on a partial one.
Result<std::string> aesCbc(std::string_view in, std::string_view key, bool encrypt) {
    // OpenSSL reads 16 bytes through the bare pointer for the key and again for the IV, so a
    // shorter key would be read past its end.
    if (key.size() != kBlock) return fail("配置密钥长度错误");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return fail("加密组件不可用");
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k, encrypt ? 1 : 0) != 1)
        return fail("加密初始化失败");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);  // the padding is ours, on both sides
    std::string out(in.size() + kBlock, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) {
        // A failed decryption may already have written plaintext here.
        eth::wipeString(out);
        return fail("加解密失败");
    }
    out.resize(size_t(n1 + n2));
    return out;
}

}  // namespace

// blockSize must be 1 to 255, as the count is stored in a single byte. 20 bytes with blocks of 16
// get 16 - 4 = 12 bytes of value 12; 16 bytes get a whole extra block, so there is always padding
// to remove.
std::string pkcs7Padding(std::string_view data, size_t blockSize) {
    size_t n = blockSize - data.size() % blockSize;
    std::string out(data);
    out.append(n, static_cast<char>(n));
    return out;
}

Result<std::string> AesEncrypt(std::string_view plaintext, std::string_view key) {
    const eth::SecretText padded(pkcs7Padding(plaintext, kBlock));
    return aesCbc(padded.view(), key, true);
}

Result<std::string> AesDecrypt(std::string_view ciphertext, std::string_view key) {
    if (ciphertext.empty()) return fail("加密字符串错误！");
    if (ciphertext.size() % kBlock != 0) return fail("密文长度错误");
    auto plain = aesCbc(ciphertext, key, false);
    if (!plain) return plain;
    std::string& p = *plain;
    // back() is valid because the input was a nonempty multiple of 16. If the last byte is 12, the
    // last 12 bytes must all be 12, and 32 bytes shrink to 20.
    size_t n = static_cast<unsigned char>(p.back());
    bool ok = n >= 1 && n <= kBlock && n <= p.size();
    for (size_t i = 0; ok && i < n; ++i) ok = static_cast<unsigned char>(p[p.size() - 1 - i]) == n;
    if (!ok) {
        eth::wipeString(p);
        return fail("密钥不符或文件已损坏");
    }
    p.resize(p.size() - n);
    return plain;
}

// Works on a copy because eachRecord takes a mutable ConfigInfo. The returned string holds the key
// in clear, so wiping it falls to the caller.
std::string encodeConfig(const ConfigInfo& config) {
    Json root = Json::object();
    WipeJson wipeTree{root};
    ConfigInfo copy = config;
    eachRecord(copy, [&](const char* key, const auto& record) { root[key] = encodeRecord(record); });
    const eth::SecretText text(dumpInPlace(root));
    return escapeForHtml(text.view());
}

// Makes one pass, tracking whether it is inside a string. Without it the parser would reject the
// whole text over a single bad byte.
std::string repairJsonText(std::string_view json) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(3 * json.size());  // the most a byte can become; the buffer never moves
    bool inString = false;
    for (size_t i = 0; i < json.size();) {
        const char c = json[i];
        if (inString && c == '\\') {
            const int unit = escapedUnit(json, i);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int low = escapedUnit(json, i + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    out.append(json.substr(i, 12));
                    i += 12;
                } else {
                    out += "\\uFFFD";
                    i += 6;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                out += "\\uFFFD";
                i += 6;
            } else {
                out.append(json.substr(i, std::min<size_t>(2, json.size() - i)));  // the escape and its letter
                i += 2;
            }
            continue;
        }
        if (c == '"') inString = !inString;
        const size_t n = utf8Length(json, i);
        if (n == 0) {
            out += kReplacement;
            // Advances one byte only, since the next may be valid: in C3 22 the quote must still
            // close the string.
            ++i;
        } else {
            out.append(json.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Depth is checked on the raw text before a tree is built. Parser exceptions become a failed
// Result, as nothing may leave a noexcept function.
Result<ConfigInfo> decodeConfig(std::string_view json, std::vector<std::string>* skipped) noexcept {
    try {
        if (!eth::jsonDepthWithin(json)) return fail("嵌套过深");
        const eth::SecretText text(repairJsonText(json));
        Json root = Json::parse(text.view());
        WipeJson wipeTree{root};
        ConfigInfo out;
        std::vector<std::string> bad;
        // A null document gives the default configuration. This return, like the failing ones,
        // leaves *skipped as the caller passed it.
        if (root.is_null()) return out;
        if (!root.is_object()) return fail("格式错误");
        eachRecord(out, [&](const char* key, auto& record) {
            auto it = root.find(key);
            if (it == root.end() || it->is_null()) return;
            if (it->is_object()) decodeRecord(*it, record, key, bad);
            else bad.push_back(key);
        });
        if (skipped) *skipped = std::move(bad);
        return out;
    } catch (const std::exception&) {
        return fail("not valid JSON");
    }
}

}  // namespace app
