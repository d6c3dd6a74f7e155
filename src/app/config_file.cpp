/*
 * Loads and saves the encrypted settings record and keeps the process's copy of it. Loading runs
 * path and key lookup, read, decrypt and decode, then stores the record together with a save
 * refusal, both guarded by one mutex. Saving merges the control values with the loaded record and
 * goes to disk only while the refusal is empty. loadConfig therefore has to run before the first
 * SaveConfig: without it the carried fields fall back to defaults and an unreadable file is not
 * noticed.
 */
#include "app/config_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>

#include "app/config_codec.hpp"
#include "app/file_read.hpp"
#include "app/file_write.hpp"
#include "app/logger.hpp"
#include "app/main_key_password.hpp"
#include "app/reason_text.hpp"
#include "app/startup_notices.hpp"
#include "app/ui_thread.hpp"

namespace app {

using eth::fail;
using eth::Result;

namespace {

// configKey checks only the environment key against this length; the built-in key is returned
// unchecked, so it must have this length itself.
constexpr size_t kKeySize = 16;
// Far above any real record; a larger file is not ours and is not read into memory.
constexpr off_t kMaxFileSize = 16 << 20;

// Guards both loadedRecord() and saveRefusal(). They return references, so the lock must be held
// for as long as the reference is used.
std::mutex loadedMu;
// Why saves are refused in this run (a file that could not be read stays where it is), or empty.
std::string& saveRefusal() {
    // Allocated once and never deleted, so a thread still running during static destruction cannot
    // meet a destroyed string. loadedRecord() does the same.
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
    // sysconf returns -1 when the system sets no limit; 16384 bytes are used then.
    std::string buf(size > 0 ? size_t(size) : 16384, '\0');
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so result must be tested as well.
    // pw_dir points into buf; returning a std::string copies it before buf is destroyed.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return ".";
}

std::string configKey() {
    if (const char* env = std::getenv("DRAVOLK_CONFIG_KEY"); env && *env) {
        // strlen counts bytes, not characters: sixteen non-ASCII characters in UTF-8 are longer
        // than 16 and are refused.
        if (std::strlen(env) == kKeySize) return env;
        // Every load and save asks for the key, so the warning is limited to one per run.
        static std::once_flag warned;
        std::call_once(warned,
                       [] { std::cerr << "DRAVOLK_CONFIG_KEY must be 16 bytes long; the built-in key is used\n"; });
    }
    return std::string(kDefaultConfigKey);
}

std::string confPath() {
    std::string home = homeDirectory();
    // "/home/u" and "/home/u/" both give "/home/u/evm.conf". The empty test comes first because
    // back() on an empty string is undefined.
    if (home.empty() || home.back() != '/') home += '/';
    return home + std::string(kConfigFileName);
}

ConfigRead readConfig(const std::string& path, std::string_view key) noexcept {
    ConfigRead out;
    try {
        // Never blocks: a FIFO or a device is refused as no regular file.
        FileRead file = readFileAtMost(path, kMaxFileSize);
        // Set before the first return, because loadConfig uses it to decide whether the file can
        // be moved aside.
        out.regularFile = file.regular;
        if (file.outcome == FileRead::Outcome::Missing ||
            (file.outcome == FileRead::Outcome::Read && file.data.empty()))
            return out;
        // Assumed from here on, so each early return below reports Unreadable with its reason;
        // only a complete decode changes it to Read.
        out.state = ConfigRead::State::Unreadable;
        switch (file.outcome) {
            case FileRead::Outcome::Missing:
            case FileRead::Outcome::Read: break;
            case FileRead::Outcome::NotRegular: out.reason = "不是普通文件"; break;
            case FileRead::Outcome::TooLarge: out.reason = "文件过大"; break;
            case FileRead::Outcome::Failed: out.reason = file.regular ? "文件无法读取" : "文件无法打开"; break;
        }
        // An empty reason means the switch found no failure and file.data holds the ciphertext.
        if (!out.reason.empty()) return out;
        auto plain = AesDecrypt(file.data, key);
        // Any decryption failure is reported as a key mismatch, a damaged file included. A wrong
        // key can by chance leave valid padding; that text is left to decodeConfig.
        if (!plain) {
            out.reason = "密钥不符";
            return out;
        }
        // The plain text contains the private key, so it is moved into secret text rather than
        // kept in an ordinary string.
        const eth::SecretText text(std::move(*plain));
        auto config = decodeConfig(text.view(), &out.skipped);
        if (!config) {
            out.reason = reasonText(config.error());
            return out;
        }
        out.state = ConfigRead::State::Read;
        out.config = std::move(*config);
        return out;
    } catch (...) {
        // Drops whatever was filled in so far. regularFile goes back to false too, so loadConfig
        // leaves the file in place and refuses saves instead of moving a file that may be intact.
        out = ConfigRead{};
        out.state = ConfigRead::State::Unreadable;
        out.reason = "内存不足";
        return out;
    }
}

ConfigInfo readConfigFile(const std::string& path, std::string_view key) noexcept {
    return readConfig(path, key).config;
}

Result<std::string> setConfigAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string target = path + ".unreadable-" + stamp;
    // rename replaces an existing target silently, so a free name is sought first: the plain
    // stamp, then the stamp with "-2", "-3" and so on.
    for (int n = 2; ::access(target.c_str(), F_OK) == 0; ++n)
        target = path + ".unreadable-" + stamp + "-" + std::to_string(n);
    // Permissions are narrowed before the rename, so the file never appears under its new name
    // with wider ones. A missing file passes here and is reported by the rename.
    if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT) return fail(fileErrorText("无法设为仅本人可读", errno));
    if (::rename(path.c_str(), target.c_str()) != 0) return fail(fileErrorText("无法改名", errno));
    return target;
}

Result<void> writeConfigFile(const std::string& path, const ConfigInfo& config, std::string_view key) {
    const eth::SecretText json(encodeConfig(config));
    // Encryption finishes before the file is touched, so its failure leaves the old file as it
    // was.
    auto cipher = AesEncrypt(json.view(), key);
    if (!cipher) return tl::unexpected(cipher.error());
    return writeFileAtomically(path, *cipher, 0600);
}

BrushingConfigBackup carriedBrushing(const BrushingConfigBackup& loaded) {
    BrushingConfigBackup out = loaded;
    // Only an empty text is replaced: Slippage "" becomes "5", while "7" stays "7".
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
    // Only the buy page loses these values; autoSellPage keeps its percentages and Mode as the
    // controls gave them.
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
        // A directory or device at the path is not renamed; it stays and blocks saving for this
        // run.
        if (read.regularFile) {
            auto moved = setConfigAside(path);
            if (moved) aside = *moved;
            else line += ",原文件无法移开:" + reasonText(moved.error());
        }
        // Once the file is moved the path is free and saves may go on; otherwise the refusal set
        // below protects what is still there.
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
    // Taken only after the file work, so readers of the record do not wait for the disk. The
    // refusal is assigned even when empty, which lifts one left by an earlier load.
    std::lock_guard lock(loadedMu);
    loadedRecord() = std::move(read.config);
    saveRefusal() = refusal;
}

ConfigInfo loadedConfig() {
    std::lock_guard lock(loadedMu);
    return loadedRecord();
}

// Changes memory only; the file keeps its text until a save.
void setLoadedMainKey(eth::SecretText text) {
    std::lock_guard lock(loadedMu);
    loadedRecord().settingsPage.PrivateKey = std::move(text);
}

bool SaveConfig(ConfigView& view, std::string* error) {
    ConfigInfo fromControls;
    // The local is captured by reference, which holds because sync returns only after the lambda
    // has run.
    UiThread::sync([&] { fromControls = view.readControls(); });
    ConfigInfo record = recordForSave(fromControls, loadedConfig());
    // With a password, the key goes in as a keystore (or the stored one is carried).
    record.settingsPage.PrivateKey = storedMainKey(record.settingsPage.PrivateKey.view());
    // Copied under the lock so that encrypting and writing happen without it.
    std::string refused;
    {
        std::lock_guard lock(loadedMu);
        refused = saveRefusal();
    }
    // A refusal becomes a failed result and so takes the same logging and error path as a failed
    // write.
    auto written = refused.empty() ? writeConfigFile(confPath(), record, configKey()) : Result<void>(fail(refused));
    if (!written) {
        logPrint("保存失败:", reasonText(written.error()));
        if (error) *error = written.error().message;
        return false;
    }
    logPrint("已保存所有配置");
    return true;
}

}  // namespace app
