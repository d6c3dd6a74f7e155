/*
 * Writes a list of private keys into the home directory under a newly asked password, either as
 * one encrypted JSON file or as a folder with one keystore file per key. Both entry points follow
 * the same path: an empty list ends before the password prompt, a free name is found by trying
 * numbered suffixes, and the result is logged and shown. Names come from the time the caller
 * passes in, and nothing already on disk is replaced. Without a password nothing is written.
 */
#include "features/wallet_tools/sealed_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/file_write.hpp"
#include "app/logger.hpp"
#include "app/new_password.hpp"
#include "eth/wallet_set.hpp"

namespace tools {

namespace {

std::string localStem(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    // strftime returns the number of characters written without the terminator, which gives the
    // string its exact length.
    return std::string(name, std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M-%S", &local));
}

std::string utcStamp(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char name[64];
    return std::string(name, std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%S.000000000Z", &utc));
}

void reportFailure(app::WriteStage stage, const eth::Error& error) {
    app::logPrint(stage == app::WriteStage::Create ? "创建账号文件错误" : "保存账号错误", error);
}

}  // namespace

std::optional<std::string> SaveEncryptedSet(const std::vector<eth::PrivateKey>& keys, std::time_t when) {
    if (keys.empty()) return std::nullopt;
    std::optional<app::NewPassword> password = app::askNewPassword("钱包文件");
    if (!password) return std::nullopt;
    const std::string content = eth::walletSetJson(keys, password->key, password->kdf);
    const std::string stem = app::homeDirectory() + "/" + localStem(when);
    std::string path = stem + ".json";
    app::WriteStage stage = app::WriteStage::Create;
    auto written = app::createFileExclusively(path, content, 0600, &stage);
    // A result holding false means the name is taken, so the next one is tried: stem.json,
    // stem-2.json, up to stem-999.json. A real error ends the loop at once and keeps its stage for
    // the report.
    for (int n = 2; written && !*written && n < 1000; ++n) {
        path = stem + "-" + std::to_string(n) + ".json";
        written = app::createFileExclusively(path, content, 0600, &stage);
    }
    if (written && !*written) written = eth::fail("文件已存在");
    if (!written) {
        reportFailure(stage, written.error());
        return std::nullopt;
    }
    app::logPrintf("保存成功,文件径路:%s", path);
    app::ShowMessage("保存成功:" + path);
    return path;
}

std::optional<std::string> ExportKeystores(const std::vector<eth::PrivateKey>& keys, std::time_t when) {
    if (keys.empty()) return std::nullopt;
    std::optional<app::NewPassword> password = app::askNewPassword("密钥文件");
    if (!password) return std::nullopt;
    const std::string stem = app::homeDirectory() + "/" + localStem(when) + "-keystore";
    std::string dir = stem;
    int made = ::mkdir(dir.c_str(), 0700);
    // errno counts only after a failed mkdir, hence the test of made first. Any error other than
    // an existing name ends the search.
    for (int n = 2; made != 0 && errno == EEXIST && n < 1000; ++n) {
        dir = stem + "-" + std::to_string(n);
        made = ::mkdir(dir.c_str(), 0700);
    }
    if (made != 0) {
        reportFailure(app::WriteStage::Create, eth::Error{std::string("cannot create ") + std::strerror(errno)});
        return std::nullopt;
    }
    // One stamp serves the whole export, so only the address tells the files apart; a key listed
    // twice ends in "文件已存在".
    const std::string stamp = utcStamp(when);
    for (const eth::PrivateKey& key : keys) {
        const std::string path = dir + "/UTC--" + stamp + "--" + eth::toHex(key.address().bytes);
        app::WriteStage stage = app::WriteStage::Create;
        auto written =
            app::createFileExclusively(path, eth::keystoreJson(key, password->key, password->kdf), 0600, &stage);
        if (written && !*written) written = eth::fail("文件已存在");
        // The first failure ends the export without a folder result; files written before it stay
        // on disk.
        if (!written) {
            reportFailure(stage, written.error());
            return std::nullopt;
        }
    }
    app::logPrintf("导出成功,文件夹路径:%s", dir);
    app::ShowMessage("导出成功:" + dir);
    return dir;
}

}  // namespace tools
