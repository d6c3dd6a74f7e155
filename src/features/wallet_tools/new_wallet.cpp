/*
 * Generates wallets into the rows of a view, either plain ones at once or ones whose address
 * matches a pattern through a background search, and saves, exports or copies the keys found
 * there. The view's rows are the only list of results: the save, export and copy actions parse the
 * keys from them again. A search shares its state with the UI through a Run object and a cancel
 * flag, both made anew for each search. Its thread adds rows through UiThread::sync, while a timer
 * on the UI thread turns the shared counters into progress text.
 */
#include "features/wallet_tools/new_wallet.hpp"
#include "features/wallet_tools/sealed_files.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/background.hpp"
#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/file_write.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "eth/keys.hpp"

namespace tools {

namespace {

// The mode value that selects the pattern search; Start treats every other value as plain
// generation.
constexpr int kVanityMode = 1;  // "靓号钱包"
// Workers beyond this many only add threads: the search is bound by the processor's cores.
constexpr long kMaxWorkers = 1024;

// A decimal integer as typed; anything else (a blank, a sign alone, a number out of range) is 0.
long decimalOrZero(const std::string& text) {
    long n = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus but no plus, so one leading plus is stepped over: "+5" gives 5.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, n);
    // The whole text must be used up, so "5 " and "5a" give 0, and so does a number too large for
    // a long. Start refuses 0 and negative values alike.
    return ec == std::errc() && end == last && first != last ? n : 0;
}

const char* refusal(eth::VanityPatternError error) {
    switch (error) {
        case eth::VanityPatternError::PrefixNotHex: return "前缀设置错误：只能包含十六进制字符0-9、a-f、A-F";
        case eth::VanityPatternError::SuffixNotHex: return "后缀设置错误：只能包含十六进制字符0-9、a-f、A-F";
        case eth::VanityPatternError::PrefixTooLong: return "前缀设置错误：不能超过40位";
        case eth::VanityPatternError::SuffixTooLong: return "后缀设置错误：不能超过40位";
        case eth::VanityPatternError::PrefixSuffixConflict: return "前缀与后缀设置冲突：重叠的字符不一致";
    }
    return "靓号设置错误";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The keys of the rows whose key text parses once its blanks are removed, in row order.
std::vector<eth::PrivateKey> rowKeys(const NewWalletView& view) {
    std::vector<eth::PrivateKey> keys;
    for (int row = 0; row < view.rowCount(); ++row) {
        std::string text = view.rowKeyText(row);
        std::erase_if(text, isBlank);
        if (auto key = eth::PrivateKey::parse(text)) keys.push_back(*key);
    }
    return keys;
}

std::string walletLine(const eth::PrivateKey& key) { return eth::PublicKeyHex(key) + "----" + eth::PrivateKeyHex(key); }

}  // namespace

// The state of one search, held by both the controller and the background task. If a new search
// replaces run_, the old task keeps counting in its own Run and cannot disturb the new figures.
// The fields both threads change are atomic, and the rest but endShown are const.
struct NewWallet::Run {
    Run(const eth::VanityPattern& p, uint64_t w, std::shared_ptr<eth::VanityStats> s)
        : pattern(p), wanted(w), stats(std::move(s)) {}
    const eth::VanityPattern pattern;
    const uint64_t wanted;
    const std::shared_ptr<eth::VanityStats> stats;
    // A steady clock, so a change of the system time during a search does not distort the rate.
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::atomic<uint64_t> found{0};
    std::atomic<bool> ended{false};
    bool endShown = false;  // UI thread only
};

// Built on the first call and kept until the program exits, which is why the background search may
// hold a plain this.
NewWallet& NewWallet::shared() {
    static NewWallet controller;
    return controller;
}

// Local time down to the second, zero-padded from year to second so that names sort by time. The
// result has 23 characters, of which Save cuts the last 4.
std::string NewWallet::keyFileName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    return std::string(name, std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M-%S.txt", &local));
}

void NewWallet::OnModeChange() {
    if (view_) view_->setPrettySettingsEnabled(view_->inputs().mode == kVanityMode);
}

// Returns true only when a search is now running in the background. False covers both a refused
// input and plain generation, which is already finished by then; on those paths the start button
// is released here.
bool NewWallet::Start() {
    if (!view_) return false;
    const NewWalletInputs in = view_->inputs();
    const long wanted = decimalOrZero(in.num);
    if (wanted <= 0) {
        app::logPrint("生成数量设置错误");
        view_->releaseStart();
        return false;
    }
    if (in.mode != kVanityMode) {
        app::logPrint("开始生成普通钱包");
        cancelCreate_ = std::make_shared<std::atomic<bool>>(false);
        // Runs on the calling thread, so all the rows are in place when Start returns.
        for (long i = 0; i < wanted; ++i) {
            eth::PrivateKey key = eth::PrivateKey::generate();
            view_->appendRow(eth::PublicKeyHex(key), eth::PrivateKeyHex(key));
        }
        view_->releaseStart();
        return false;
    }
    const long workers = decimalOrZero(in.threadCount);
    if (workers <= 0) {
        app::logPrint("线程数设置错误");
        view_->releaseStart();
        return false;
    }
    auto pattern = eth::VanityPattern::make(in.prefix, in.suffix, in.caseSensitive);
    if (!pattern) {
        app::logPrint(refusal(pattern.error()));
        view_->releaseStart();
        return false;
    }
    startVanity(wanted, workers, *pattern);
    view_->setStartCaption("取消");
    return true;
}

void NewWallet::startVanity(long wanted, long workers, const eth::VanityPattern& pattern) {
    app::logPrint("开始生成靓号钱包");
    // Each search gets a flag of its own. Resetting a shared one could revive a cancelled search
    // that has not stopped yet.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelCreate_ = cancel;
    auto stats = std::make_shared<eth::VanityStats>();
    stats_ = stats;
    auto run = std::make_shared<Run>(pattern, uint64_t(wanted), stats);
    run_ = run;
    app::runInBackground([this, cancel, stats, run, pattern, wanted, workers] {
        // The typed thread count is capped, so 5000 starts 1024 workers. The cast to unsigned is
        // sound because Start has refused counts below 1.
        eth::runVanitySearch(
            pattern, unsigned(std::min(workers, kMaxWorkers)), uint64_t(wanted), *cancel,
            [this, run](const eth::VanityWallet& wallet, bool last) {
                run->found.fetch_add(1);
                app::logPrint("生成成功：", wallet.checksum);
                const std::string key = eth::PrivateKeyHex(wallet.key);
                app::UiThread::sync([&] {
                    if (!view_) return;
                    view_->appendRow(wallet.checksum, key);
                    // The button is released along with the last wanted wallet; after a cancel
                    // StopCreate restores the caption instead.
                    if (last) view_->releaseStart();
                });
            },
            *stats);
        // Set once the search has returned, finished or cancelled, so that the timer shows the
        // final figures once and then stops.
        run->ended = true;
    });
}

namespace {

// Changes unit at 90 seconds, 90 minutes and 48 hours, so small values keep some detail: 89
// seconds stay seconds, 90 become 1.5 minutes, 5400 become 1.5 hours and 172800 become 2 days.
std::string chineseDuration(double seconds) {
    char text[48];
    if (seconds < 90) std::snprintf(text, sizeof text, "%.0f 秒", seconds);
    else if (seconds < 90 * 60) std::snprintf(text, sizeof text, "%.1f 分钟", seconds / 60);
    else if (seconds < 48 * 3600) std::snprintf(text, sizeof text, "%.1f 小时", seconds / 3600);
    else std::snprintf(text, sizeof text, "%.0f 天", seconds / 86400);
    return text;
}

}  // namespace

std::string NewWallet::progressText(const eth::VanityPattern& pattern, uint64_t candidates, double seconds,
                                    uint64_t found, uint64_t wanted) {
    // The inner min keeps the unsigned subtraction from wrapping: with 6 found of 5 wanted it
    // gives 5 - 5 = 0 left, not a huge number.
    const auto e = eth::estimateVanity(pattern, candidates, seconds, wanted - std::min(found, wanted));
    char rate[48];
    // From 10000 a second on, the rate is shown in units of ten thousand, so 36000 reads as 4.
    if (e.rate < 1e4) std::snprintf(rate, sizeof rate, "%.0f 地址/秒", e.rate);
    else std::snprintf(rate, sizeof rate, "%.0f 万地址/秒", e.rate / 1e4);
    std::string text =
        std::string("速率：") + rate + "，已找到 " + std::to_string(found) + "/" + std::to_string(wanted);
    // Without a measured rate there is nothing to estimate from, so only the speed and the count
    // are shown.
    if (e.rate > 0) {
        text += "，每个约需 " + chineseDuration(e.secondsPerWallet);
        if (found < wanted) text += "，剩余约 " + chineseDuration(e.secondsLeft);
    }
    return text;
}

void NewWallet::OnProgressTimer() {
    if (!view_ || !run_ || run_->endShown) return;
    // The end is read before the counters. If it is already set, the counters below are final and
    // this last refresh shows them; read afterwards, it could mark as shown figures taken before
    // the end.
    run_->endShown = run_->ended.load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_->started).count();
    view_->setProgressText(
        progressText(run_->pattern, run_->stats->candidates.load(), seconds, run_->found.load(), run_->wanted));
}

void NewWallet::StopCreate() {
    app::logPrint("取消");
    // Only raises the flag: the search ends in its own time, and a wallet found just before that
    // may still add a row.
    cancelCreate_->store(true);
    if (view_) view_->setStartCaption("开始生成");
}

void NewWallet::Save() {
    if (!view_) return;
    const std::vector<eth::PrivateKey> keys = rowKeys(*view_);
    if (keys.empty()) return;
    std::string content;
    for (const auto& key : keys) {
        if (!content.empty()) content += '\n';
        content += walletLine(key);
    }
    // Never over another file: two saves in one second get "-2", "-3", … before ".txt".
    const std::string base = keyFileName(clock_ ? clock_() : std::time(nullptr));
    // Drops the ".txt" so that a number can go between the stem and the ending.
    const std::string stem = app::homeDirectory() + "/" + base.substr(0, base.size() - 4);
    std::string path = stem + ".txt";
    app::WriteStage stage = app::WriteStage::Create;
    // The result has two levels: an error when the write failed, otherwise false when the name is
    // taken. Mode 0600 lets only the owner read and write the file.
    auto written = app::createFileExclusively(path, content, 0600, &stage);
    // Only a taken name leads to another try, with "-2" up to "-999"; a real error ends the loop
    // at once.
    for (int n = 2; written && !*written && n < 1000; ++n) {
        path = stem + "-" + std::to_string(n) + ".txt";
        written = app::createFileExclusively(path, content, 0600, &stage);
    }
    // Every name was taken, so this is turned into an error and reported by the same branch as the
    // others.
    if (written && !*written) written = eth::fail("文件已存在");
    // Placed before the error check so that the key text is overwritten after a failed save as
    // well as a good one.
    std::fill(content.begin(), content.end(), '\0');
    if (!written) {
        // The stage left by the last attempt tells whether the file could not be created or its
        // content could not be written.
        app::logPrint(stage == app::WriteStage::Create ? "创建账号文件错误" : "保存账号错误", written.error());
        return;
    }
    app::logPrintf("保存成功,文件径路:%s", path);
    app::ShowMessage("保存成功:" + path);
}

// Takes the time from clock_ when one is set, as Save and ExportKeystore do, and the system time
// otherwise.
void NewWallet::SaveEncrypted() {
    if (!view_) return;
    SaveEncryptedSet(rowKeys(*view_), clock_ ? clock_() : std::time(nullptr));
}

void NewWallet::ExportKeystore() {
    if (!view_) return;
    ExportKeystores(rowKeys(*view_), clock_ ? clock_() : std::time(nullptr));
}

// The three copy commands share this and differ only in the text per row. Rows without a readable
// key are left out, so there may be fewer lines than rows.
void NewWallet::copy(CopyForm form) {
    if (!view_) return;
    std::string text;
    for (const auto& key : rowKeys(*view_)) {
        if (!text.empty()) text += '\n';
        switch (form) {
            case CopyForm::All: text += walletLine(key); break;
            case CopyForm::Addresses: text += eth::PublicKeyHex(key); break;
            case CopyForm::Keys: text += eth::PrivateKeyHex(key); break;
        }
    }
    auto copied = view_->setClipboardText(text);
    // Overwritten once the clipboard call has returned, whether or not it succeeded.
    std::fill(text.begin(), text.end(), '\0');
    if (!copied) {
        app::logPrint("复制失败：", copied.error());
        app::ShowMessage("复制失败");
        return;
    }
    app::ShowMessage("已复制");
}

void NewWallet::CopyAll() { copy(CopyForm::All); }
void NewWallet::CopyAddress() { copy(CopyForm::Addresses); }
void NewWallet::CopyPrivateKeys() { copy(CopyForm::Keys); }

void NewWallet::Clear() {
    if (view_) view_->clearRows();
}

}  // namespace tools
