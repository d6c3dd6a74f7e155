/*
 * Turns memo text, files and key lists into the lines and keys that the wallet tools work on.
 * Files come in through two readers that differ only in the source they accept, keysOfLines parses
 * lines into keys, and takenOnce decides for walletKeyLines which wallets stay.
 */
#include "features/wallet_tools/wallet_lists.hpp"

#include <set>

#include "app/logger.hpp"
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"
#include "features/common/text_fields.hpp"

namespace tools {

std::vector<std::string> memoLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // "a\r\n\nb\n" gives "a", "" and "b": blank lines inside the text are kept. Without a
        // further LF, substr takes the whole rest and the loop ends below.
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string> walletKeyLines(const std::vector<eth::PrivateKey>& keys,
                                        const std::optional<eth::Address>& main) {
    std::vector<eth::Address> addresses;
    for (const eth::PrivateKey& key : keys) addresses.push_back(key.address());
    std::vector<std::string> lines;
    // takenOnce returns positions, which fit keys because addresses was filled in the same order.
    for (size_t i : takenOnce(addresses, main)) lines.push_back(eth::PrivateKeyHex(keys[i]));
    app::logPrint("账号数量", static_cast<uint64_t>(lines.size()));
    return lines;
}

std::optional<eth::SecretLines> readListFile(const std::string& path) {
    common::ReadLinesResult read = common::ReadLines(path);
    if (read.error) {
        app::logPrint("文件读取错误", eth::Error{*read.error});
        return std::nullopt;
    }
    app::logPrint("文件读取成功");
    return eth::SecretLines(std::move(read.lines));
}

std::optional<eth::SecretLines> readKeyListFile(const std::string& path) {
    common::ReadLinesResult read = common::ReadKeySource(path);
    if (read.error) {
        app::logPrint("文件读取错误", eth::Error{*read.error});
        return std::nullopt;
    }
    app::logPrint("文件读取成功");
    return eth::SecretLines(std::move(read.lines));
}

std::vector<eth::PrivateKey> keysOfLines(const std::vector<std::string>& lines) {
    // Empty lines are looked for before any parsing, so one anywhere gives an empty result without
    // a log line. A line of blanks is not empty here and goes on to the parser.
    for (const std::string& line : lines)
        if (line.empty()) return {};
    std::vector<eth::PrivateKey> keys;
    for (const std::string& line : lines) {
        auto key = common::parseKeyLine(common::trimSpace(line), common::KeyField::SecondOrOnly);
        if (!key) {
            app::logPrint("账号解析错误", key.error());
            // One bad line discards the keys parsed so far; callers get all keys or none.
            return {};
        }
        keys.push_back(*key);
    }
    return keys;
}

std::vector<size_t> takenOnce(const std::vector<eth::Address>& wallets, const std::optional<eth::Address>& main) {
    std::set<eth::Address> seen;
    std::vector<size_t> taken;
    bool mainLeftOut = false;
    for (size_t i = 0; i < wallets.size(); ++i) {
        // The main wallet is tested before the set, and the flag makes the log line appear once
        // however often that wallet occurs.
        if (main && wallets[i] == *main) mainLeftOut = true;
        else if (seen.insert(wallets[i]).second) taken.push_back(i);
    }
    if (mainLeftOut) app::logPrint("文件中包含主账号，已排除");
    return taken;
}

}  // namespace tools
