#include "app/config_file.hpp"

#include "eth/json_integer.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "app/logger.hpp"
#include "app/main_key_password.hpp"
#include "app/startup_notices.hpp"
#include "app/reason_text.hpp"
#include "eth/nesting.hpp"
#include "app/ui_thread.hpp"

namespace app {

using eth::fail;
using eth::Result;
using Json = nlohmann::ordered_json;

namespace {

constexpr size_t kBlock = 16;
// Far above any real record; a larger file is not ours and is not read into memory.
constexpr off_t kMaxFileSize = 16 << 20;

// Wipes a buffer that held the plaintext (it carries the main wallet's key).
struct Wipe {
    std::string& s;
    ~Wipe() {
        if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    }
};

// Wipes every string value of a JSON tree (a configuration tree carries the main wallet's key).
// The tree is at most kMaxNesting deep; the walk keeps its own stack all the same.
void wipeStrings(Json& root) noexcept {
    std::vector<Json*> todo{&root};
    while (!todo.empty()) {
        Json* j = todo.back();
        todo.pop_back();
        if (j->is_string()) {
            auto& s = j->get_ref<std::string&>();
            if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
        } else if (j->is_structured()) {
            for (auto& child : *j) todo.push_back(&child);
        }
    }
}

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

template <class F>
void eachRecord(ConfigInfo& c, F&& f) {
    f("home_page", c.homePage);
    f("settings_page", c.settingsPage);
    f("auto_config_buy_page", c.autoBuyPage);
    f("auto_config_sell_page", c.autoSellPage);
    f("brushing_config_backup", c.brushing);
    f("four_meme_config_page", c.fourMemePage);
}

template <class R>
Json encodeRecord(R record) {
    Json out = Json::object();
    eachField(record, [&](const char* key, auto& value) {
        out[key] = value;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            OPENSSL_cleanse(value.data(), value.size());
    });
    return out;
}

// Reads the fields of one record; a field of the wrong type or range keeps its default and is
// named in `skipped`.
template <class R>
void decodeRecord(const Json& in, R& record, const char* recordKey, std::vector<std::string>& skipped) {
    eachField(record, [&](const char* key, auto& value) {
        auto it = in.find(key);
        if (it == in.end() || it->is_null()) return;
        using T = std::decay_t<decltype(value)>;
        bool ok = false;
        if constexpr (std::is_same_v<T, std::string>) {
            if ((ok = it->is_string())) value = it->template get<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if ((ok = it->is_boolean())) value = it->template get<bool>();
        } else {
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
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    const unsigned char d = byte(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;   // overlong, a surrogate, or past U+10FFFF
    return n;
}

// The value of the \uXXXX escape at text[i] (text[i] == '\\'), or -1.
int escapedUnit(std::string_view text, size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const char c = text[k];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The writer escapes <, >, & and the two Unicode line separators inside strings as \uXXXX, as
// the program always has; none of them can occur outside a string in compact JSON.
std::string escapeForHtml(const std::string& json) {
    std::string out;
    // Sized up front: a buffer that grows leaves copies of the text (and the key in it) behind.
    size_t escapes = 0;
    for (char c : json) escapes += (c == '<' || c == '>' || c == '&' || c == '\xE2');
    out.reserve(json.size() + 5 * escapes);
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else out += c;
    }
    return out;
}

Result<std::string> aesCbc(std::string_view in, std::string_view key, bool encrypt) {
    if (key.size() != kBlock) return fail("the configuration key must be 16 bytes");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return fail("cipher context unavailable");
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k, encrypt ? 1 : 0) != 1)
        return fail("cipher initialisation failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);  // the padding is ours, on both sides
    std::string out(in.size() + kBlock, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return fail("cipher failed");
    }
    out.resize(size_t(n1 + n2));
    return out;
}

std::mutex loadedMu;
// Why saves are refused in this run (a file that could not be read stays where it is), or empty.
std::string& saveRefusal() {
    static auto* r = new std::string;
    return *r;
}

ConfigInfo& loadedRecord() {
    static auto* record = new ConfigInfo;
    return *record;
}


}  // namespace

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(size > 0 ? size_t(size) : 16384, '\0');
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return ".";
}

std::string configKey() {
    if (const char* env = std::getenv("DRAVOLK_CONFIG_KEY"); env && *env) {
        if (std::strlen(env) == kBlock) return env;
        static std::once_flag warned;
        std::call_once(warned, [] {
            std::cerr << "DRAVOLK_CONFIG_KEY must be 16 bytes long; the built-in key is used\n";
        });
    }
    return std::string(kDefaultConfigKey);
}

std::string confPath() {
    std::string home = homeDirectory();
    if (home.empty() || home.back() != '/') home += '/';
    return home + std::string(kConfigFileName);
}

std::string pkcs7Padding(std::string_view data, size_t blockSize) {
    size_t n = blockSize - data.size() % blockSize;
    std::string out(data);
    out.append(n, static_cast<char>(n));
    return out;
}

Result<std::string> AesEncrypt(std::string_view plaintext, std::string_view key) {
    std::string padded = pkcs7Padding(plaintext, kBlock);
    Wipe wipe{padded};
    return aesCbc(padded, key, true);
}

Result<std::string> AesDecrypt(std::string_view ciphertext, std::string_view key) {
    if (ciphertext.empty()) return fail("加密字符串错误！");
    if (ciphertext.size() % kBlock != 0) return fail("ciphertext length is not a multiple of 16");
    auto plain = aesCbc(ciphertext, key, false);
    if (!plain) return plain;
    std::string& p = *plain;
    size_t n = static_cast<unsigned char>(p.back());
    bool ok = n >= 1 && n <= kBlock && n <= p.size();
    for (size_t i = 0; ok && i < n; ++i) ok = static_cast<unsigned char>(p[p.size() - 1 - i]) == n;
    if (!ok) {
        OPENSSL_cleanse(p.data(), p.size());
        return fail("bad padding");
    }
    p.resize(p.size() - n);
    return plain;
}

std::string encodeConfig(const ConfigInfo& config) {
    Json root = Json::object();
    WipeJson wipeTree{root};
    ConfigInfo copy = config;
    Wipe wipeKey{copy.settingsPage.PrivateKey};
    eachRecord(copy, [&](const char* key, const auto& record) { root[key] = encodeRecord(record); });
    std::string text = dumpInPlace(root);
    Wipe wipeText{text};
    return escapeForHtml(text);
}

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
                out.append(json.substr(i, std::min<size_t>(2, json.size() - i)));   // the escape and its letter
                i += 2;
            }
            continue;
        }
        if (c == '"') inString = !inString;
        const size_t n = utf8Length(json, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(json.substr(i, n));
            i += n;
        }
    }
    return out;
}

Result<ConfigInfo> decodeConfig(std::string_view json, std::vector<std::string>* skipped) noexcept {
    try {
        if (!eth::jsonDepthWithin(json)) return fail("nested too deep");
        std::string text = repairJsonText(json);
        Wipe wipe{text};
        Json root = Json::parse(text);
        WipeJson wipeTree{root};
        ConfigInfo out;
        std::vector<std::string> bad;
        if (root.is_null()) return out;
        if (!root.is_object()) return fail("not a JSON object");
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

ConfigRead readConfig(const std::string& path, std::string_view key) noexcept {
    ConfigRead out;
    try {
        // Never blocks: a FIFO or a device opens at once and is refused below as no regular file.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return out;
            out.state = ConfigRead::State::Unreadable;
            out.reason = "文件无法打开";
            return out;
        }
        struct stat st{};
        std::string data;
        out.state = ConfigRead::State::Unreadable;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            out.reason = "不是普通文件";
        } else if (st.st_size > kMaxFileSize) {
            out.regularFile = true;
            out.reason = "文件过大";
        } else {
            out.regularFile = true;
            data.resize(size_t(st.st_size));
            size_t got = 0;
            while (got < data.size()) {
                ssize_t n = ::read(fd, data.data() + got, data.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += size_t(n);
            }
            data.resize(got);
            if (data.empty()) out.state = ConfigRead::State::Missing;
        }
        ::close(fd);
        if (!out.reason.empty() || data.empty()) return out;
        auto plain = AesDecrypt(data, key);
        if (!plain) {
            out.reason = "密钥不符";
            return out;
        }
        Wipe wipe{*plain};
        auto config = decodeConfig(*plain, &out.skipped);
        if (!config) {
            out.reason = reasonText(config.error());
            return out;
        }
        out.state = ConfigRead::State::Read;
        out.config = std::move(*config);
        return out;
    } catch (...) {
        out = ConfigRead{};
        out.state = ConfigRead::State::Unreadable;
        out.reason = "内存不足";
        return out;
    }
}

ConfigInfo readConfigFile(const std::string& path, std::string_view key) noexcept {
    return readConfig(path, key).config;
}

std::string fileErrorText(std::string_view what, int err) {
    const char* why = nullptr;
    switch (err) {
        case EACCES:
        case EPERM: why = "没有权限"; break;
        case ENOSPC: why = "磁盘已满"; break;
        case EDQUOT: why = "超出磁盘配额"; break;
        case EROFS: why = "只读文件系统"; break;
        case EEXIST: why = "文件已存在"; break;
        case ENOENT:
        case ENOTDIR: why = "目录不存在"; break;
        case ENAMETOOLONG: why = "文件名过长"; break;
        case EIO: why = "读写错误"; break;
        default: break;
    }
    std::string text(what);
    if (why) text += std::string("：") + why;
    return text;
}

Result<std::string> setConfigAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string target = path + ".unreadable-" + stamp;
    for (int n = 2; ::access(target.c_str(), F_OK) == 0; ++n) target = path + ".unreadable-" + stamp + "-" + std::to_string(n);
    if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT)
        return fail(fileErrorText("无法设为仅本人可读", errno));
    if (::rename(path.c_str(), target.c_str()) != 0) return fail(fileErrorText("无法改名", errno));
    return target;
}

namespace {

// A link is written through to the file it names (links of links followed), so that the link stays.
std::string throughLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

}  // namespace

namespace {
Result<void> writeFile(const std::string& linkOrPath, std::string_view data, unsigned mode, WriteStage* failedAt,
                       bool exclusive, bool* existed = nullptr);
}  // namespace

Result<void> writeFileAtomically(const std::string& linkOrPath, std::string_view data, unsigned mode,
                                 WriteStage* failedAt) {
    return writeFile(linkOrPath, data, mode, failedAt, false);
}

Result<bool> createFileExclusively(const std::string& path, std::string_view data, unsigned mode,
                                   WriteStage* failedAt) {
    bool existed = false;
    auto r = writeFile(path, data, mode, failedAt, true, &existed);
    if (existed) return false;
    if (!r) return tl::unexpected(r.error());
    return true;
}

namespace {

Result<void> writeFile(const std::string& linkOrPath, std::string_view data, unsigned mode, WriteStage* failedAt,
                       bool exclusive, bool* existed) {
    const std::string path = exclusive ? linkOrPath : throughLinks(linkOrPath);
    // Only a regular file is replaced (a link is followed only to one): never a device or a FIFO.
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (failedAt) *failedAt = WriteStage::Create;
        return fail("不是普通文件，未写入");
    }
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string tmp = path + ".XXXXXX";
    WriteStage ignored;
    WriteStage& stage = failedAt ? *failedAt : ignored;
    stage = WriteStage::Create;
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(fileErrorText("无法创建临时文件", errno));
    auto abandon = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(fileErrorText(what, err));
    };
    if (::fchmod(fd, mode) != 0) return abandon("无法设置文件权限");
    stage = WriteStage::Write;
    size_t put = 0;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return abandon("写入失败");
        }
        put += size_t(n);
    }
    if (::fsync(fd) != 0) return abandon("写入磁盘失败");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(fileErrorText("写入失败", err));
    }
    if (exclusive) {
        // A hard link never replaces what is there: EEXIST leaves the existing file whole.
        if (::link(tmp.c_str(), path.c_str()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            if (err == EEXIST && existed) *existed = true;
            return fail(fileErrorText("无法创建文件", err));
        }
        ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(fileErrorText("无法替换文件", err));
    }
    // Make the rename itself durable; a failure here no longer endangers either version.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

Result<void> writeConfigFile(const std::string& path, const ConfigInfo& config, std::string_view key) {
    std::string json = encodeConfig(config);
    Wipe wipe{json};
    auto cipher = AesEncrypt(json, key);
    if (!cipher) return tl::unexpected(cipher.error());
    return writeFileAtomically(path, *cipher, 0600);
}

BrushingConfigBackup carriedBrushing(const BrushingConfigBackup& loaded) {
    BrushingConfigBackup out = loaded;
    auto orDefault = [](std::string& v, const char* def) {
        if (v.empty()) v = def;
    };
    orDefault(out.PriorityFees, "0.0005");
    orDefault(out.Slippage, "5");
    orDefault(out.MinBalance, "0.0005");
    orDefault(out.MaxBalance, "0.0005");
    orDefault(out.MinSpace, "1");
    orDefault(out.MaxSpace, "1");
    orDefault(out.MinPercent, "5");
    orDefault(out.MaxPercent, "5");
    orDefault(out.Percent, "4:1");
    out.Mode = 0;
    return out;
}

ConfigInfo recordForSave(const ConfigInfo& fromControls, const ConfigInfo& loaded) {
    ConfigInfo out = fromControls;
    out.homePage.UseJito = false;
    out.homePage.Merge = false;
    out.homePage.BuyPriorityFee.clear();
    out.homePage.SellPriorityFee.clear();
    out.autoBuyPage.MinPercent.clear();
    out.autoBuyPage.MaxPercent.clear();
    out.autoBuyPage.Mode = 0;
    out.brushing = carriedBrushing(loaded.brushing);
    return out;
}

void loadConfig() {
    const std::string path = confPath();
    ConfigRead read = readConfig(path, configKey());
    auto tell = [](const std::string& line, bool box = false) { noteAtStart(line, box); };
    std::string refusal;
    if (read.state == ConfigRead::State::Unreadable) {
        // Whatever is there may hold a key: it is kept, never overwritten by the next save.
        std::string line = "配置文件无法读取:" + read.reason;
        std::optional<std::string> aside;
        if (read.regularFile) {
            auto moved = setConfigAside(path);
            if (moved) aside = *moved;
            else line += ",原文件无法移开:" + reasonText(moved.error());
        }
        if (aside) line += ",原文件已移至:" + *aside;
        else {
            line += ",本次运行不会保存配置";
            refusal = "原配置文件无法读取,未覆盖(" + read.reason + ")";
        }
        tell(line, true);
    } else if (!read.skipped.empty()) {
        std::string names;
        for (const auto& name : read.skipped) names += (names.empty() ? "" : ",") + name;
        tell("配置项无效,已使用默认值:" + names);
    }
    std::lock_guard lock(loadedMu);
    loadedRecord() = std::move(read.config);
    saveRefusal() = refusal;
}

ConfigInfo loadedConfig() {
    std::lock_guard lock(loadedMu);
    return loadedRecord();
}

void setLoadedMainKey(std::string text) {
    std::lock_guard lock(loadedMu);
    std::string& key = loadedRecord().settingsPage.PrivateKey;
    OPENSSL_cleanse(key.data(), key.size());
    key = std::move(text);
}

bool SaveConfig(ConfigView& view, std::string* error) {
    ConfigInfo fromControls;
    UiThread::sync([&] { fromControls = view.readControls(); });
    ConfigInfo record = recordForSave(fromControls, loadedConfig());
    // With a password, the key goes in as a keystore (or the stored one is carried).
    {
        std::string stored = storedMainKey(record.settingsPage.PrivateKey);
        OPENSSL_cleanse(record.settingsPage.PrivateKey.data(), record.settingsPage.PrivateKey.size());
        record.settingsPage.PrivateKey = std::move(stored);
    }
    std::string refused;
    {
        std::lock_guard lock(loadedMu);
        refused = saveRefusal();
    }
    auto written = refused.empty() ? writeConfigFile(confPath(), record, configKey())
                                   : Result<void>(fail(refused));
    OPENSSL_cleanse(fromControls.settingsPage.PrivateKey.data(), fromControls.settingsPage.PrivateKey.size());
    OPENSSL_cleanse(record.settingsPage.PrivateKey.data(), record.settingsPage.PrivateKey.size());
    if (!written) {
        logPrint("保存失败:", reasonText(written.error()));
        if (error) *error = written.error().message;
        return false;
    }
    logPrint("已保存所有配置");
    return true;
}

}  // namespace app
