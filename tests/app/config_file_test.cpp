/*
 * Checks the configuration from the inside out: the AES layer, the JSON text, the file on disk and
 * finally SaveConfig with its log lines. One sample record and its exact JSON text serve all
 * layers, so the two must be changed together. Tests that touch the disk work in a temporary
 * directory, and those that depend on HOME or the key variable set it through ScopedEnv. The
 * logger, the environment and the file size limit belong to the whole process, so a test that
 * changes one has to put it back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "app/config_codec.hpp"
#include "app/config_file.hpp"
#include "app/logger.hpp"

namespace fs = std::filesystem;

namespace {

const std::string kKey(app::kDefaultConfigKey);
// Sixteen bytes long like a valid key, so a file written with it fails to read because the key
// differs and not because its length is wrong.
const std::string kOtherKey = "0123456789abcdef";

// A new directory for one test, removed with all its content when the object goes out of scope,
// also after a failed assertion has left the test early.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "dravolk-conf-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and returns a pointer to that same
        // buffer. The template therefore has to be writable, and path_ takes its copy before tmpl
        // is gone.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::string file(const char* name = "evm.conf") const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Sets a variable for one scope, or unsets it when value is null, and restores the earlier state
// in the destructor. The old value is copied first, since setenv may invalidate the pointer from
// getenv.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    // Tells a variable that was unset from one that was set to an empty text; old_ is empty in
    // both cases.
    bool had_ = false;
};

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Every field set, none to its empty value where the type allows it.
app::ConfigInfo sampleConfig() {
    app::ConfigInfo c;
    // The values are matched to the fields by position, so a field added or moved in one of the
    // page records shifts what follows it here.
    c.homePage = {"0x55d398326f99059fF775485246999027B3197955",
                  2,
                  true,
                  false,
                  "bp",
                  "sp",
                  "7",
                  "9",
                  1,
                  1,
                  "20",
                  "50",
                  "0.01",
                  "1000"};
    c.settingsPage = {true, "7890", eth::SecretText("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1"),
                      "bsc", "http://127.0.0.1:8545"};
    c.autoBuyPage = {"0.000001", "0.0005", "0.001", "", "", "100", "150", "5.1", 0};
    c.autoSellPage = {"0.002", "1", "2", "10", "20", "30", "60", "5", 1};
    c.brushing = {"0.0005", "5", "0.0005", "0.0005", "1", "1", "5", "5", "4:1", 0};
    c.fourMemePage = {"狗狗币", "DOGE", "<b>&</b>", "t.me/x", "https://x.io", "@x", "自动", "0.1", 3, 9};
    return c;
}

// The JSON text of sampleConfig(), as the file carries it.
const char* const kSampleJson =
    R"({"home_page":{"TokenAddress":"0x55d398326f99059fF775485246999027B3197955","Router":2,"UseJito":true,)"
    R"("Merge":false,"BuyPriorityFee":"bp","SellPriorityFee":"sp","BuySlippage":"7","SellSlippage":"9",)"
    R"("BuyModel":1,"SellModel":1,"BuyPercent":"20","SellPercent":"50","BuyAmount":"0.01","SellAmount":"1000"},)"
    R"("settings_page":{"UseProxy":true,"ProxyPort":"7890",)"
    R"("PrivateKey":"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318","ChainName":"bsc",)"
    R"("RpcText":"http://127.0.0.1:8545"},)"
    R"("auto_config_buy_page":{"TargetPrice":"0.000001","MinBalance":"0.0005","MaxBalance":"0.001",)"
    R"("MinPercent":"","MaxPercent":"","MinSpace":"100","MaxSpace":"150","Slippage":"5.1","Mode":0},)"
    R"("auto_config_sell_page":{"TargetPrice":"0.002","MinBalance":"1","MaxBalance":"2","MinPercent":"10",)"
    R"("MaxPercent":"20","MinSpace":"30","MaxSpace":"60","Slippage":"5","Mode":1},)"
    R"("brushing_config_backup":{"PriorityFees":"0.0005","Slippage":"5","MinBalance":"0.0005",)"
    R"("MaxBalance":"0.0005","MinSpace":"1","MaxSpace":"1","MinPercent":"5","MaxPercent":"5","Percent":"4:1",)"
    R"("Mode":0},)"
    R"("four_meme_config_page":{"Name":"狗狗币","Symbol":"DOGE","Description":"\u003cb\u003e\u0026\u003c/b\u003e",)"
    R"("Telegram":"t.me/x","Website":"https://x.io","Twitter":"@x","Gas":"自动","FirstBuyAmount":"0.1",)"
    R"("RaisedToken":3,"Tag":9}})";

// Empty texts, zeros and false values are written out as well, so even a default record carries
// every key.
const char* const kEmptyJson =
    R"({"home_page":{"TokenAddress":"","Router":0,"UseJito":false,"Merge":false,"BuyPriorityFee":"",)"
    R"("SellPriorityFee":"","BuySlippage":"","SellSlippage":"","BuyModel":0,"SellModel":0,"BuyPercent":"",)"
    R"("SellPercent":"","BuyAmount":"","SellAmount":""},)"
    R"("settings_page":{"UseProxy":false,"ProxyPort":"","PrivateKey":"","ChainName":"","RpcText":""},)"
    R"("auto_config_buy_page":{"TargetPrice":"","MinBalance":"","MaxBalance":"","MinPercent":"","MaxPercent":"",)"
    R"("MinSpace":"","MaxSpace":"","Slippage":"","Mode":0},)"
    R"("auto_config_sell_page":{"TargetPrice":"","MinBalance":"","MaxBalance":"","MinPercent":"","MaxPercent":"",)"
    R"("MinSpace":"","MaxSpace":"","Slippage":"","Mode":0},)"
    R"("brushing_config_backup":{"PriorityFees":"","Slippage":"","MinBalance":"","MaxBalance":"","MinSpace":"",)"
    R"("MaxSpace":"","MinPercent":"","MaxPercent":"","Percent":"","Mode":0},)"
    R"("four_meme_config_page":{"Name":"","Symbol":"","Description":"","Telegram":"","Website":"","Twitter":"",)"
    R"("Gas":"","FirstBuyAmount":"","RaisedToken":0,"Tag":0}})";

// Raw AES-128-CBC without padding, IV = key: for ciphertexts whose plaintext ends in bad padding.
std::string rawEncrypt(const std::string& plain, const std::string& key) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k);
    // With padding off, OpenSSL encrypts whole blocks only, so the plaintext must be a multiple of
    // 16 bytes. The caller supplies the padding bytes, which is how wrong ones get into the
    // ciphertext.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // EncryptUpdate may need up to one block more than its input. n1 and n2 then give the size
    // really written, and out is cut to that.
    std::string out(plain.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    out.resize(size_t(n1 + n2));
    return out;
}

// Keeps what the logger writes, one entry per line, behind a mutex so that lines from several
// threads cannot damage the vector.
struct Capture : app::LogOutput {
    std::mutex mu;
    std::vector<std::string> bodies;
    size_t write(std::string_view line) override {
        std::lock_guard lock(mu);
        // Cuts the first 20 characters and the last one from the line: a line of 30 characters
        // leaves a body of 9. The line must be at least 21 characters long for this arithmetic to
        // hold.
        bodies.emplace_back(line.substr(20, line.size() - 21));
        return line.size();
    }
};

// Runs fn with writes beyond `bytes` into any file failing, as on a full disk.
template <class F>
auto withFileSizeLimit(rlim_t bytes, F&& fn) {
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and that failure is what the callers want to
    // see.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers only the soft limit. The hard limit stays as it was, so the old value can be set
    // again without special rights. The limit applies to every file the process writes while fn
    // runs.
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = fn();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

// Hands SaveConfig a prepared record where a window would read its controls, so saving can be
// tested without any UI.
struct FixedView : app::ConfigView {
    app::ConfigInfo record;
    app::ConfigInfo readControls() override { return record; }
};

}  // namespace

TEST(ConfigCipher, RoundTripAndAlwaysOneToSixteenPaddingBytes) {
    for (size_t len : {0, 1, 15, 16, 17, 31, 32, 33, 160}) {
        std::string plain(len, '\0');
        for (size_t i = 0; i < len; ++i) plain[i] = char('a' + i % 26);
        auto cipher = app::AesEncrypt(plain, kKey);
        ASSERT_TRUE(cipher) << len;
        // Padding is added even to whole blocks: 15 bytes give 16, but 16 bytes give 32, and an
        // empty plaintext gives one block of pure padding. Without that extra block the end of the
        // plaintext could not be told from padding.
        EXPECT_EQ(cipher->size(), 16 * (len / 16 + 1)) << "a plaintext of " << len << " bytes";
        EXPECT_EQ(app::pkcs7Padding(plain, 16).size(), cipher->size());
        auto back = app::AesDecrypt(*cipher, kKey);
        ASSERT_TRUE(back) << len;
        EXPECT_EQ(*back, plain);
    }
    // With blocks of 4, "abc" lacks one byte and gets a single 1, while "abcd" is full and gets
    // four bytes of value 4.
    EXPECT_EQ(app::pkcs7Padding("abc", 4), std::string("abc\x01"));
    EXPECT_EQ(app::pkcs7Padding("abcd", 4), std::string("abcd\x04\x04\x04\x04"));
}

TEST(ConfigCipher, RejectsEverythingThatIsNotOurCiphertext) {
    std::string block(15, 'x');
    struct Case {
        const char* what;
        std::string cipher;
    };
    // The first four lengths are zero or no multiple of 16. The others are whole blocks that
    // decrypt but end in bad padding: a count of 0, 17 or 255 is outside 1 to 16, a count of 3
    // needs three bytes of value 3, and a final 15 behind bytes of value 16 disagrees with them.
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"fifteen bytes", std::string(15, 'x')},
        {"seventeen bytes", std::string(17, 'x')},
        {"last byte 0", rawEncrypt(block + '\0', kKey)},
        {"last byte 17", rawEncrypt(block + '\x11', kKey)},
        {"last byte 255", rawEncrypt(block + '\xff', kKey)},
        {"padding bytes disagree", rawEncrypt(std::string(13, 'x') + "\x01\x03\x03", kKey)},
        {"last block all 16 but one", rawEncrypt(std::string(16, 'x') + std::string(15, '\x10') + '\x0f', kKey)},
    };
    for (const auto& c : cases) EXPECT_FALSE(app::AesDecrypt(c.cipher, kKey)) << c.what;
    auto empty = app::AesDecrypt("", kKey);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "加密字符串错误！");
    // AES-128 needs a key of exactly 16 bytes; one of 9 is reported as an error and not filled up
    // or cut.
    EXPECT_FALSE(app::AesEncrypt("x", "short key"));
}

TEST(ConfigJson, KeysInTheirOrderCompactAndEscapedAsTheProgramWritesThem) {
    // Compared as text, not as parsed JSON, because the order of the keys, the missing spaces and
    // the escapes are part of what is checked.
    EXPECT_EQ(app::encodeConfig(app::ConfigInfo{}), kEmptyJson);
    EXPECT_EQ(app::encodeConfig(sampleConfig()), kSampleJson);
    auto back = app::decodeConfig(kSampleJson);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sampleConfig());
}

TEST(ConfigJson, ABadFieldKeepsItsDefaultAndTheRestIsRead) {
    struct Case {
        std::string json;
        bool ok;
        std::vector<std::string> skipped;
    };
    // A field of the wrong kind or range is skipped and reported by its path, and only text that
    // is no JSON object or null fails as a whole. Integers must fit 32 bits: 2147483647 is read,
    // 2147483648 is skipped, and so is 1.0. A null or unknown key is passed over without a report.
    // Skipped names follow the order of the record and not of the input, so home_page comes before
    // settings_page even when it is written second.
    const Case cases[] = {
        {R"({})", true, {}},
        {R"(null)", true, {}},
        {R"({"home_page":null,"settings_page":{"RpcText":null}})", true, {}},
        {R"({"extra":[1,2],"home_page":{"Unknown":{"a":1},"BuySlippage":"8"}})", true, {}},
        {R"({"four_meme_config_page":{"Tag":2147483647,"RaisedToken":-2147483648}})", true, {}},
        {R"({"four_meme_config_page":{"Tag":2147483648}})", true, {"four_meme_config_page.Tag"}},
        {R"({"four_meme_config_page":{"Tag":-2147483649}})", true, {"four_meme_config_page.Tag"}},
        {R"({"four_meme_config_page":{"Tag":1.0}})", true, {"four_meme_config_page.Tag"}},
        {R"({"home_page":{"Router":"1","BuyModel":1,"Merge":1}})", true, {"home_page.Router", "home_page.Merge"}},
        {R"({"settings_page":{"UseProxy":"true","ProxyPort":7890}})",
         true,
         {"settings_page.UseProxy", "settings_page.ProxyPort"}},
        {R"({"settings_page":"x","home_page":[]})", true, {"home_page", "settings_page"}},
        {R"([1,2,3])", false, {}},
        {R"("text")", false, {}},
        {R"({"home_page":{}} trailing)", false, {}},
        {R"({"home_page":)", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> skipped;
        EXPECT_EQ(bool(app::decodeConfig(c.json, &skipped)), c.ok) << c.json;
        EXPECT_EQ(skipped, c.skipped) << c.json;
    }
    // Tried both as the whole text and as the value of a known key, so the depth is limited at the
    // top level and inside a record alike.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(app::decodeConfig(deep)) << "deep nesting is refused without exhausting the stack";
    EXPECT_FALSE(app::decodeConfig(R"({"home_page":)" + deep + "}"));

    // The rest of the record and the other records survive one bad field.
    auto partial = app::decodeConfig(
        R"({"extra":1,"home_page":{"BuySlippage":"8","Router":4294967296},"settings_page":{"UseProxy":true,"PrivateKey":"k"}})");
    ASSERT_TRUE(partial);
    // Starts from defaults and sets just the three fields that must survive. Router stays at its
    // default because 4294967296 does not fit its range, while its neighbour BuySlippage is kept.
    app::ConfigInfo expected;
    expected.homePage.BuySlippage = "8";
    expected.settingsPage.UseProxy = true;
    expected.settingsPage.PrivateKey = eth::SecretText("k");
    EXPECT_EQ(*partial, expected);
}

TEST(ConfigJson, BrokenTextInsideStringsReadsAsReplacementCharacters) {
    struct Case {
        std::string json;
        std::string rpc;  // RpcText after decoding
    };
    const Case cases[] = {
        {"{\"settings_page\":{\"RpcText\":\"a\xff"
         "b\",\"PrivateKey\":\"k\"}}",
         "a\xEF\xBF\xBD"
         "b"},
        {R"({"settings_page":{"RpcText":"a\ud800b","PrivateKey":"k"}})",
         "a\xEF\xBF\xBD"
         "b"},
        {R"({"settings_page":{"RpcText":"\udc00","PrivateKey":"k"}})", "\xEF\xBF\xBD"},
        {R"({"settings_page":{"RpcText":"\ud83d\ude00","PrivateKey":"k"}})", "\xF0\x9F\x98\x80"},
        {"{\"settings_page\":{\"RpcText\":\"\xed\xa0\x80\xc0\xaf\",\"PrivateKey\":\"k\"}}",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"({"settings_page":{"RpcText":"\\ud800","PrivateKey":"k"}})", "\\ud800"},
    };
    for (const auto& c : cases) {
        auto config = app::decodeConfig(c.json);
        ASSERT_TRUE(config) << c.json;
        EXPECT_EQ(config->settingsPage.RpcText, c.rpc) << c.json;
        // The key follows the damaged text in the same record, so reading it shows that decoding
        // went on behind the repaired string.
        EXPECT_EQ(config->settingsPage.PrivateKey.view(), "k");
    }
}

TEST(ConfigFile, RoundTripOwnerOnlyAndOneExtraBlockForWholeBlocks) {
    TempDir dir;
    const std::string path = dir.file();
    // The existing file is readable by others, so the check for mode 0600 below proves that a save
    // tightens the rights and does not just keep those it finds.
    writeAll(path, "old content");
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(app::writeConfigFile(path, sampleConfig(), kKey));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(app::readConfigFile(path, kKey), sampleConfig());

    // Grow the token text until the JSON fills whole blocks: the file then has one more block.
    app::ConfigInfo c;
    while (app::encodeConfig(c).size() % 16 != 0) c.homePage.TokenAddress += 'a';
    // Each added 'a' lengthens the JSON by one byte, so the loop ends after at most 15 rounds. A
    // text of whole blocks then needs a full block of padding, 16 bytes more.
    size_t plain = app::encodeConfig(c).size();
    ASSERT_TRUE(app::writeConfigFile(path, c, kKey));
    EXPECT_EQ(fs::file_size(path), plain + 16);
    EXPECT_EQ(app::readConfigFile(path, kKey), c);

    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1)
        << "no temporary file is left beside the configuration";
}

TEST(ConfigFile, AnythingButOurFileReadsAsTheEmptyRecordAndIsToldApart) {
    TempDir dir;
    const std::string path = dir.file();
    const std::string good = *app::AesEncrypt(app::encodeConfig(sampleConfig()), kKey);
    std::string flipped = good;
    // Flips one bit in the middle of the ciphertext. In CBC mode this scrambles the block it lies
    // in and flips one bit of the next, while the last block and its padding stay valid, so the
    // damage has to be noticed in the decrypted text.
    flipped[good.size() / 2] ^= 0x40;

    using State = app::ConfigRead::State;
    struct Case {
        const char* what;
        std::function<void()> make;
        State state = State::Unreadable;
    };
    // A missing and an empty file both count as Missing, the state of a first start; the other
    // entries keep the default Unreadable. They fail at different depths: a size that is no
    // multiple of 16, bad padding, text that is no JSON, and JSON whose top level is not an
    // object.
    const Case cases[] = {
        {"missing", [&] { fs::remove(path); }, State::Missing},
        {"empty", [&] { writeAll(path, ""); }, State::Missing},
        {"one byte", [&] { writeAll(path, "x"); }},
        {"short of a block", [&] { writeAll(path, good.substr(0, good.size() - 1)); }},
        {"last block missing", [&] { writeAll(path, good.substr(0, good.size() - 16)); }},
        {"one byte flipped", [&] { writeAll(path, flipped); }},
        {"garbage", [&] { writeAll(path, std::string(64, '\x5a')); }},
        {"plain JSON", [&] { writeAll(path, kSampleJson); }},
        {"another key", [&] { ASSERT_TRUE(app::writeConfigFile(path, sampleConfig(), kOtherKey)); }},
        {"not JSON inside", [&] { writeAll(path, *app::AesEncrypt("not json at all", kKey)); }},
        {"a list inside", [&] { writeAll(path, *app::AesEncrypt(R"([{"settings_page":{}}])", kKey)); }},
        {"nested too deep inside",
         [&] {
             writeAll(path, *app::AesEncrypt(R"({"settings_page":{"RpcText":)" + std::string(50000, '[') + "}}", kKey));
         }},
        {"a directory",
         [&] {
             fs::remove(path);
             fs::create_directory(path);
         }},
    };
    for (const auto& c : cases) {
        // remove_all and not remove, so that each case starts from an absent path whatever kind of
        // entry the one before left there.
        fs::remove_all(path);
        c.make();
        const auto read = app::readConfig(path, kKey);
        EXPECT_EQ(read.config, app::ConfigInfo{}) << c.what;
        EXPECT_EQ(read.state, c.state) << c.what;
        // The reason is filled exactly when the state is Unreadable; a missing file is no error
        // and carries none.
        EXPECT_EQ(read.state == State::Unreadable, !read.reason.empty()) << c.what;
    }
}

TEST(ConfigFile, ASaveWritesThroughALinkToItsTarget) {
    TempDir dir;
    const fs::path real = fs::path(dir.path()) / "store" / "real.conf";
    fs::create_directories(real.parent_path());
    const std::string link = dir.file();
    // The link's target is relative, so it has to be resolved against the directory of the link
    // and not the working directory. Renaming a new file onto the link's own path would replace
    // the link, which the is_symlink check would show.
    fs::create_symlink("store/real.conf", link);  // relative and dangling until the first save
    ASSERT_TRUE(app::writeConfigFile(link, sampleConfig(), kKey));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(app::readConfigFile(real.string(), kKey), sampleConfig());
    EXPECT_EQ(app::readConfigFile(link, kKey), sampleConfig());
}

TEST(ConfigFile, AnUnreadableFileIsSetAsideOwnerOnly) {
    TempDir dir;
    const std::string path = dir.file();
    writeAll(path, "not ours");
    ::chmod(path.c_str(), 0644);
    // Setting aside moves the file and returns its new path. The content stays as it was, but the
    // rights go from 0644 down to owner read and write, since the file may still hold a private
    // key.
    auto first = app::setConfigAside(path);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readAll(*first), "not ours");
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A second one in the same second gets a name of its own.
    writeAll(path, "again");
    auto second = app::setConfigAside(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readAll(*first), "not ours");
    // Nothing is left at the path after the second move, so a third call reports an error instead
    // of inventing a file.
    EXPECT_FALSE(app::setConfigAside(path));
}

TEST(ConfigFile, AFailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file();
    ASSERT_TRUE(app::writeConfigFile(path, sampleConfig(), kKey));
    const std::string before = readAll(path);

    app::ConfigInfo big = sampleConfig();
    // The 8192 characters push the file well past the limit of 1024 bytes, so the write breaks off
    // partway. The old file must still be complete then, which requires the new content to be
    // written elsewhere first.
    big.fourMemePage.Description.assign(8192, 'd');
    auto result = withFileSizeLimit(1024, [&] { return app::writeConfigFile(path, big, kKey); });
    EXPECT_FALSE(result);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(app::readConfigFile(path, kKey), sampleConfig());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1)
        << "the temporary file is removed";
    // The message of a failed save may be logged or shown, so it must not contain the private key
    // from the record being written.
    EXPECT_EQ(result.error().message.find(sampleConfig().settingsPage.PrivateKey.view()), std::string::npos);
}

TEST(ConfigFile, TheKeySettingAndTheHomeDirectory) {
    struct Case {
        const char* env;
        std::string key;
    };
    // Only a value of exactly 16 bytes replaces the default key. The 9 bytes of "too short" and
    // the 17 of "seventeen bytes!!" are ignored, as are an empty and an unset variable.
    const Case cases[] = {
        {nullptr, kKey},
        {"", kKey},
        {"0123456789abcdef", "0123456789abcdef"},
        {"too short", kKey},
        {"seventeen bytes!!", kKey},
    };
    for (const auto& c : cases) {
        ScopedEnv env("DRAVOLK_CONFIG_KEY", c.env);
        EXPECT_EQ(app::configKey(), c.key) << (c.env ? c.env : "(unset)");
    }
    ScopedEnv home("HOME", "/home/somebody");
    EXPECT_EQ(app::confPath(), "/home/somebody/evm.conf");
}

TEST(ConfigFile, ADravolkFileDecryptsWithTheOpensslCommandLine) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    TempDir dir;
    const std::string path = dir.file();
    ASSERT_TRUE(app::writeConfigFile(path, sampleConfig(), kKey));
    std::string hex;
    // unsigned char keeps a byte of 0x80 or more from being sign-extended, which would print more
    // than two digits. The buffer holds two digits and the closing zero.
    for (unsigned char ch : kKey) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    const std::string out = dir.file("plain.json");
    // The same hex text is given as key and as IV, because the file format uses the key for both.
    // The openssl command removes the padding itself, so its output must equal the JSON byte for
    // byte.
    std::string cmd =
        "openssl enc -d -aes-128-cbc -K " + hex + " -iv " + hex + " -in '" + path + "' -out '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string plain = readAll(out);
    EXPECT_EQ(plain, kSampleJson);

    // ordered_json keeps the keys as they stand in the text; the ordinary json type would sort
    // them and hide a wrong order.
    auto root = nlohmann::ordered_json::parse(plain);
    std::vector<std::string> keys;
    for (auto it = root.begin(); it != root.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"home_page", "settings_page", "auto_config_buy_page", "auto_config_sell_page",
                                        "brushing_config_backup", "four_meme_config_page"}));
}

TEST(SaveConfig, WritesFixedValuesAndTheCarriedRecordAndLogsTheOutcome) {
    TempDir dir;
    // Has to be in place before the first confPath() call, since the path is derived from HOME.
    // From here on, saving and loading stay inside the temporary directory.
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv key("DRAVOLK_CONFIG_KEY", nullptr);
    auto out = std::make_shared<Capture>();
    app::logger().setOutput(out);

    // What was read at start: a carried record with some values, some empty, a stray mode.
    app::ConfigInfo atStart;
    atStart.brushing.Slippage = "7";
    atStart.brushing.MaxSpace = "9";
    atStart.brushing.Mode = 3;
    ASSERT_TRUE(app::writeConfigFile(app::confPath(), atStart, kKey));
    app::loadConfig();
    ASSERT_EQ(app::loadedConfig(), atStart);

    FixedView view;
    view.record = sampleConfig();
    // These values differ from what the file must contain: both flags on, a percentage and a mode
    // on the buy page, and an empty brushing record. SaveConfig has to replace them and not copy
    // them through.
    view.record.homePage.UseJito = true;
    view.record.homePage.Merge = true;
    view.record.autoBuyPage.MinPercent = "1";
    view.record.autoBuyPage.Mode = 4;
    view.record.brushing = {};
    ASSERT_TRUE(app::SaveConfig(view));

    app::ConfigInfo expected = sampleConfig();
    expected.homePage.UseJito = false;
    expected.homePage.Merge = false;
    expected.homePage.BuyPriorityFee.clear();
    expected.homePage.SellPriorityFee.clear();
    // The brushing page comes from the record read at start, not from the view. Its "7" and "9"
    // are kept, its empty fields get fixed values, and the stray mode 3 becomes 0.
    expected.brushing = {"0.0005", "7", "0.0005", "0.0005", "1", "9", "5", "5", "4:1", 0};
    EXPECT_EQ(app::readConfigFile(app::confPath(), kKey), expected);
    EXPECT_EQ(app::loadedConfig(), atStart) << "a save does not change the record read at start";

    // A save that cannot write keeps the previous file and says so.
    const std::string before = readAll(app::confPath());
    view.record.fourMemePage.Description.assign(8192, 'd');
    EXPECT_FALSE(withFileSizeLimit(1024, [&] { return app::SaveConfig(view); }));
    EXPECT_EQ(readAll(app::confPath()), before);

    // One line for each of the two saves, the success first. The failure line must go on after its
    // prefix, so that it gives a reason.
    ASSERT_EQ(out->bodies.size(), 2u);
    EXPECT_EQ(out->bodies[0], "已保存所有配置");
    EXPECT_TRUE(out->bodies[1].starts_with("保存失败:") && out->bodies[1].size() > std::string("保存失败:").size())
        << out->bodies[1];
    for (const auto& line : out->bodies)
        EXPECT_EQ(line.find(sampleConfig().settingsPage.PrivateKey.view()), std::string::npos);
    // The logger is shared by the whole process, so the capture is taken out again and later tests
    // do not write into it.
    app::logger().setOutput(nullptr);
}
