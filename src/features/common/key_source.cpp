/*
 * Turns a path into wallet lines, whatever kind of source lies there. ReadKeySource sends a folder
 * to readFolder, a file starting with '{' to readSealed, and the rest to ReadLines. Keystores are
 * parsed before the password is asked for, then opened through one KeystoreOpener and written out
 * by addWallet; a wallet set is decrypted as a whole and split into its lines. A sealed source
 * that fails yields an error and no lines.
 */
#include "features/common/key_source.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/dialogs.hpp"
#include "app/file_read.hpp"
#include "app/logger.hpp"
#include "eth/keystore.hpp"
#include "eth/wallet_set.hpp"

namespace common {

namespace {

// Also the dividing line in readSealed: a longer text is tried as a wallet set only.
constexpr size_t kMaxKeystoreBytes = 64 * 1024;
constexpr size_t kSniffBytes = 4096;

// Whether the file's first non-blank byte is '{' (a sealed file; a key file never starts so).
bool startsAsJson(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;  // never wait on a FIFO
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    char head[kSniffBytes];
    const size_t n = std::fread(head, 1, sizeof head, f.get());
    return eth::looksLikeJson(std::string_view(head, n));
}

// The hex text is a second copy of the key beside the one in the line, so it is wiped here; the
// line is wiped by the result's destructor.
void addWallet(ReadLinesResult& out, const eth::PrivateKey& key) {
    std::string hex = eth::PrivateKeyHex(key);
    out.lines.push_back(eth::PublicKeyHex(key) + "----" + hex);
    eth::wipeString(hex);
}

ReadLinesResult failed(eth::Error error) {
    ReadLinesResult out;
    out.error = std::move(error);
    return out;
}

std::optional<eth::SecretText> askFor(const PasswordAsker& ask, const std::string& path) {
    return ask("请输入密码:" + std::filesystem::path(path).filename().string());
}

const eth::Error kCancelled{"已取消输入密码"};

// Opens keystores with one password, deriving once per distinct set of parameters (an export of
// this program shares one salt across its files).
class KeystoreOpener {
public:
    explicit KeystoreOpener(eth::SecretText password) : password_(std::move(password)) {}
    eth::Result<eth::PrivateKey> open(const eth::Keystore& file) {
        // Looked up by equal parameters: 500 files sharing one salt and cost derive once, 500
        // files with their own salts derive 500 times.
        auto known =
            std::find_if(derived_.begin(), derived_.end(), [&](const auto& d) { return d.first == file.crypto.kdf; });
        if (known == derived_.end()) {
            auto key = eth::deriveKey(file.crypto.kdf, password_.view());
            if (!key) return tl::unexpected(key.error());
            derived_.emplace_back(file.crypto.kdf, *key);
            // emplace_back may move the vector's storage, so the iterator is taken anew.
            known = derived_.end() - 1;
        }
        return eth::openKeystore(file, known->second);
    }

private:
    eth::SecretText password_;
    std::vector<std::pair<eth::KdfParams, eth::DerivedKey>> derived_;
};

// The keystore files of a folder, in the order of their names; others are passed over.
eth::Result<std::vector<eth::Keystore>> keystoresIn(const std::string& path) {
    std::vector<std::filesystem::path> names;
    std::error_code ec;
    // An error while walking ends the loop and is reported after it, so a folder listed only in
    // part fails instead of importing some of its wallets.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so one entry that cannot be examined does not fail the folder. On an
        // error file_size returns the largest value, which the size limit then rejects.
        std::error_code kind;
        if (it->is_regular_file(kind) && it->file_size(kind) <= kMaxKeystoreBytes) names.push_back(it->path());
        // Counts every small regular file, keystore or not, since no content has been looked at
        // yet.
        if (names.size() > kMaxKeystoreFiles) return eth::fail("文件夹中的文件过多");
    }
    if (ec) return eth::fail("cannot read " + path + ": " + ec.message());
    // A directory is listed in no particular order; sorting keeps the wallets in the same order on
    // each import.
    std::sort(names.begin(), names.end());
    std::vector<eth::Keystore> files;
    for (const auto& name : names) {
        // Looks at no more than the first 4096 bytes, so unrelated files are not read whole.
        if (!startsAsJson(name.string())) continue;
        auto text = app::readRegularFile(name.string(), kMaxKeystoreBytes);
        if (!text) continue;
        if (auto file = eth::parseKeystore(*text)) files.push_back(std::move(*file));
    }
    return files;
}

ReadLinesResult openKeystores(const std::string& path, const std::vector<eth::Keystore>& files,
                              const PasswordAsker& ask) {
    // Tested before the password is asked for, so no dialog appears when there is nothing to open.
    if (files.empty()) return failed({"文件夹中没有密钥文件"});
    std::optional<eth::SecretText> password = askFor(ask, path);
    if (!password) return failed(kCancelled);
    KeystoreOpener opener(std::move(*password));
    ReadLinesResult out;
    for (const eth::Keystore& file : files) {
        auto key = opener.open(file);
        if (!key) return failed(key.error());  // one password for the import: all open or none
        addWallet(out, *key);
    }
    return out;
}

ReadLinesResult readFolder(const std::string& path, const PasswordAsker& ask) {
    auto files = keystoresIn(path);
    if (!files) return failed(files.error());
    return openKeystores(path, *files, ask);
}

ReadLinesResult readSealed(const std::string& path, const PasswordAsker& ask) {
    auto text = app::readRegularFile(path, eth::kMaxWalletSetBytes);
    if (!text) return failed(text.error());
    // A short text that is no keystore falls through to the wallet set parser.
    if (text->size() <= kMaxKeystoreBytes) {
        if (auto file = eth::parseKeystore(*text)) {
            // A keystore among others (a folder of them, as geth and exports keep them): offer
            // the whole folder, since the file dialog picks files only.
            const std::string folder = std::filesystem::path(path).parent_path().string();
            // A bare file name has an empty parent path, hence ".". The question comes last in the
            // condition, so it is put only when the folder was read and holds more than one
            // keystore; otherwise, or on No, just the chosen file is opened.
            if (auto all = keystoresIn(folder.empty() ? "." : folder);
                all && all->size() > 1 &&
                app::AskYesNo("该文件夹中共有" + std::to_string(all->size()) + "个密钥文件，是否全部导入？"))
                return openKeystores(folder, *all, ask);
            std::optional<eth::SecretText> password = askFor(ask, path);
            if (!password) return failed(kCancelled);
            KeystoreOpener opener(std::move(*password));
            auto key = opener.open(*file);
            if (!key) return failed(key.error());
            ReadLinesResult out;
            addWallet(out, *key);
            return out;
        }
    }
    auto set = eth::parseWalletSet(*text);
    if (!set) return failed(set.error());
    text->clear();
    text->shrink_to_fit();
    std::optional<eth::SecretText> password = askFor(ask, path);
    if (!password) return failed(kCancelled);
    auto plain = eth::openWalletSet(*set, password->view());
    // Wiped before the result is checked, so a failed opening drops it as early as a successful
    // one.
    password->wipe();
    if (!plain) return failed(plain.error());
    ReadLinesResult out;
    // A view into plain, which must outlive the loop; each line is copied out.
    std::string_view rest = plain->view();
    // "count" is the file's word: bounded by what the text can hold (a line is at least 64 bytes).
    out.lines.reserve(std::min(set->count, rest.size() / 64 + 1));
    // "a\r\n\nb\n" gives "a", "" and "b": blank lines stay, and the final LF adds no further line.
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return out;
}

}  // namespace

bool readableByOthers(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

ReadLinesResult ReadKeySource(const std::string& path, const PasswordAsker& ask) {
    const PasswordAsker asker = ask ? ask : [](const std::string& prompt) { return app::AskPassword(prompt); };
    struct stat st {};
    // Tested first because startsAsJson is false for a folder, which would then be read as a key
    // file. A path that stat cannot find also reaches ReadLines, which reports the open error.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return readFolder(path, asker);
    if (startsAsJson(path)) return readSealed(path, asker);
    if (readableByOthers(path)) app::logPrint("警告:账号文件权限过宽,其他用户可读取:" + path);
    return ReadLines(path);
}

}  // namespace common
