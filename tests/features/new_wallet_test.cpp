// The wallet generator's controller with a fake page: plain and vanity runs, the toggle, cancel,
// the saved key file and the copy commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "../app/fake_ui_thread.hpp"
#include "app/background.hpp"
#include "app/dialogs.hpp"
#include "eth/amounts.hpp"
#include "features/wallet_tools/new_wallet.hpp"
#include "home_fakes.hpp"

using hometest::LogCapture;
using hometest::TempDir;
using tools::NewWallet;

namespace {

// The page as the controller sees it; releasing the toggle runs the handler as the page's does.
struct FakePage : tools::NewWalletView {
    NewWallet* controller = nullptr;
    tools::NewWalletInputs in{0, "1", "", "", "50", true};
    bool down = false;
    bool prettyEnabled = false;
    std::string caption = "开始生成";
    std::vector<std::pair<std::string, std::string>> rows;
    std::string clipboard;
    std::optional<std::string> clipboardFailure;
    std::vector<std::string> progress;

    tools::NewWalletInputs inputs() const override { return in; }
    void setPrettySettingsEnabled(bool enabled) override { prettyEnabled = enabled; }
    void setStartCaption(const std::string& c) override { caption = c; }
    // Clears down before calling StopCreate, so a release that comes back here from the controller
    // returns at once, and a toggle that is already up does nothing.
    void releaseStart() override {
        if (!down) return;
        down = false;
        controller->StopCreate();
    }
    int rowCount() const override { return int(rows.size()); }
    std::string rowKeyText(int row) const override { return rows[size_t(row)].second; }
    void appendRow(const std::string& address, const std::string& key) override { rows.emplace_back(address, key); }
    void clearRows() override { rows.clear(); }
    eth::Result<void> setClipboardText(const std::string& text) override {
        if (clipboardFailure) return eth::fail(*clipboardFailure);
        clipboard = text;
        return {};
    }
    void setProgressText(const std::string& text) override { progress.push_back(text); }
};

// Runs a real controller against the fake page, with HOME pointing into a temporary folder because
// Save writes there. Logger, dialog service and HOME are program-wide, so TearDown puts them back,
// but only after the background runs have ended, since a run may still log.
class NewWalletTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.controller = &controller;
        controller.setView(&page);
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
        // Copied before setenv replaces it. getenv gives null when HOME is unset, and a
        // std::string can't be made from that.
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home.path.c_str(), 1);
    }
    void TearDown() override {
        // A test that failed midway may leave a search running; without this release waitForRuns
        // could wait for it without end.
        if (page.down) ui.run([&] { page.releaseStart(); });
        waitForRuns();
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
        setenv("HOME", oldHome.c_str(), 1);
    }
    // Presses the toggle on the UI thread, as a click does; gives the caption the click left.
    std::string press() {
        // Inside the call, down is set before Start because Start may release the toggle before it
        // returns, as a plain run and refused inputs do. The caption is copied in the same UI
        // call, so it is the one Start left.
        std::string caption;
        ui.run([&] {
            page.down = true;
            controller.Start();
            caption = page.caption;
        });
        return caption;
    }
    void release() {
        ui.run([&] { page.releaseStart(); });
    }
    void waitForRuns() {
        while (app::runningBackgroundTasks() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // An empty call sent after the last task has ended, so that page updates the tasks posted
        // are done before the test looks at the page.
        ui.run([] {});
    }
    void vanity(const char* num, const char* threads, const char* prefix, const char* suffix, bool caseSensitive) {
        page.in = {1, num, prefix, suffix, threads, caseSensitive};
    }
    // Lists whatever is in HOME, temporary files included. The order is unspecified, so the tests
    // look only at how many there are.
    std::vector<std::string> savedFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home.path))
            names.push_back(e.path().filename().string());
        return names;
    }

    FakeUiThread ui;
    NewWallet controller;
    FakePage page;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    TempDir home;
    std::string oldHome;
};

}  // namespace

TEST_F(NewWalletTest, ModeEnablesThePrettySettings) {
    // Starting with 1 matters: the page begins with the settings disabled, so a first 0 would pass
    // even if the handler did nothing. The 0 and 1 after it check both directions.
    for (int mode : {1, 0, 1}) {
        page.in.mode = mode;
        ui.run([&] { controller.OnModeChange(); });
        EXPECT_EQ(page.prettyEnabled, mode == 1);
    }
}

TEST_F(NewWalletTest, PlainRunMakesTheNumberAndReleasesTheToggle) {
    page.in.num = "3";
    press();
    ASSERT_EQ(page.rows.size(), 3u);
    for (const auto& [address, key] : page.rows) {
        auto parsed = eth::PrivateKey::parse(key);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(address, eth::PublicKeyHex(*parsed));
        EXPECT_EQ(key, eth::PrivateKeyHex(*parsed));
    }
    EXPECT_FALSE(page.down);
    EXPECT_EQ(page.caption, "开始生成");
    // The release at the end of a finished run logs 取消 too, not just a stop by the user. The exact
    // list also shows that no key was logged.
    EXPECT_EQ(log->all(), (std::vector<std::string>{"开始生成普通钱包", "取消"}));
}

// Inputs that are refused before any work: the log line, then the release.
TEST_F(NewWalletTest, RefusedInputs) {
    // The first case is a plain run, the others are vanity runs. Forty ones fill all 40 digits of
    // an address, so a suffix of 2 asks for another digit at the last place, where the prefix
    // wants 1.
    struct Case {
        tools::NewWalletInputs in;
        const char* line;
    } cases[] = {
        {{0, "0", "", "", "50", true}, "生成数量设置错误"},
        {{1, "abc", "", "", "50", true}, "生成数量设置错误"},
        {{1, "-2", "", "", "50", true}, "生成数量设置错误"},
        {{1, "99999999999999999999999", "", "", "50", true}, "生成数量设置错误"},
        {{1, "2", "", "", "0", true}, "线程数设置错误"},
        {{1, "2", "", "", "八", true}, "线程数设置错误"},
        {{1, "2", "0xab", "", "8", true}, "前缀设置错误：只能包含十六进制字符0-9、a-f、A-F"},
        {{1, "2", "", "ag", "8", false}, "后缀设置错误：只能包含十六进制字符0-9、a-f、A-F"},
        {{1, "2", std::string(41, '1'), "", "8", true}, "前缀设置错误：不能超过40位"},
        {{1, "2", "", std::string(41, '1'), "8", true}, "后缀设置错误：不能超过40位"},
        {{1, "2", std::string(40, '1'), "2", "8", true}, "前缀与后缀设置冲突：重叠的字符不一致"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log->clear();
        page.in = c.in;
        press();
        EXPECT_EQ(log->all(), (std::vector<std::string>{c.line, "取消"}));
        EXPECT_FALSE(page.down);
        EXPECT_EQ(page.caption, "开始生成");
        EXPECT_TRUE(page.rows.empty());
        EXPECT_EQ(app::runningBackgroundTasks(), 0);
    }
}

// Eight workers that match at once (an empty pattern matches every address) add exactly N rows.
TEST_F(NewWalletTest, VanityRunAddsExactlyTheNumberWanted) {
    // With 8 threads and at most 7 wallets wanted, more matches can turn up than are needed; the
    // surplus must be dropped without a row or a success line.
    for (const char* num : {"1", "2", "7"}) {
        page.rows.clear();
        log->clear();
        vanity(num, "8", "", "", true);
        EXPECT_EQ(press(), "取消");
        waitForRuns();
        ASSERT_EQ(page.rows.size(), size_t(std::stoi(num)));
        EXPECT_FALSE(page.down);
        EXPECT_EQ(page.caption, "开始生成");
        EXPECT_EQ(log->count("生成成功："), page.rows.size());
        EXPECT_EQ(log->all().front(), "开始生成靓号钱包");
        EXPECT_EQ(log->all().back(), "取消");
    }
}

TEST_F(NewWalletTest, VanityRowsMatchAndKeysNeverReachTheLog) {
    // Each end fixes one digit (1 in 16) and its letter case (1 in 2), so about one address in 32
    // · 32 = 1,024 matches, and four wallets take some 4,096 tries.
    vanity("4", "4", "a", "B", true);
    press();
    waitForRuns();
    ASSERT_EQ(page.rows.size(), 4u);
    for (const auto& [address, key] : page.rows) {
        auto parsed = eth::PrivateKey::parse(key);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(eth::PublicKeyHex(*parsed), address);
        EXPECT_TRUE(eth::HasPrefix(address, "a", true) && eth::HasSuffix(address, "B", true)) << address;
        EXPECT_TRUE(log->has("生成成功：" + address));
        for (const auto& line : log->all()) EXPECT_EQ(line.find(key), std::string::npos);
    }
}

TEST_F(NewWalletTest, ReleasingStopsTheSearchAndKeepsTheRows) {
    vanity("3", "50", "0123456789abcdef0", "", true);  // never found within the test
    press();
    // There are no stats until a run has started. Waiting for 50 · 256 = 12,800 candidates makes
    // sure the release meets a search that is under way.
    while (!controller.lastRunStats() || controller.lastRunStats()->candidates.load() < 50 * 256)
        std::this_thread::yield();
    // Put in by hand, as the search finds nothing: it shows that stopping leaves the table alone.
    page.rows.emplace_back("0xkept", "kept");
    release();
    waitForRuns();  // the run's task ends only when all 50 workers have stopped
    // Read after the wait and again 30 ms later; a worker still searching would raise the count in
    // between.
    const uint64_t after = controller.lastRunStats()->candidates.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(controller.lastRunStats()->candidates.load(), after);
    EXPECT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.caption, "开始生成");
    EXPECT_EQ(log->all().back(), "取消");
}

TEST_F(NewWalletTest, SaveWritesTheGoodRowsOwnerOnly) {
    // A fixed clock makes the file name known: months count from 0, so 2 is March, giving
    // 2024-03-05-07-08-09. With tm_isdst at -1 mktime works out summer time for the local zone
    // itself.
    controller.setClock([] {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 7;
        t.tm_min = 8;
        t.tm_sec = 9;
        t.tm_isdst = -1;
        return std::mktime(&t);
    });
    const auto a = eth::PrivateKey::generate(), b = eth::PrivateKey::generate();
    // Row one has blanks before, inside and after a good key, which is still read as that key. Row
    // two keeps its 64 characters but ends in z, which is no hex digit, so it is left out.
    page.rows = {{eth::PublicKeyHex(a), " " + eth::PrivateKeyHex(a).insert(10, " ") + "\t"},
                 {"0xdamaged", eth::PrivateKeyHex(b).substr(1) + "z"},
                 {"0xwrong-address-cell", eth::PrivateKeyHex(b)}};
    ui.run([&] { controller.Save(); });
    const std::string path = home.path.string() + "/2024-03-05-07-08-09.txt";
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f) << "no file " << path;
    std::stringstream content;
    content << f.rdbuf();
    // Addresses derived from the keys; a line feed between lines, none after the last.
    EXPECT_EQ(content.str(), eth::PublicKeyHex(a) + "----" + eth::PrivateKeyHex(a) + "\n" + eth::PublicKeyHex(b) +
                                 "----" + eth::PrivateKeyHex(b));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(savedFiles().size(), 1u) << "a temporary file was left behind";
    EXPECT_TRUE(log->has("保存成功,文件径路:" + path));
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"保存成功:" + path}));

    // Saved again in the same second: a file of its own beside the first, which keeps its keys.
    page.rows.pop_back();
    // The clock still gives the same name, so this save gets the ending -2. Only key a is left to
    // write; had it replaced the first file, the comparison below would miss key b.
    ui.run([&] { controller.Save(); });
    const std::string second = home.path.string() + "/2024-03-05-07-08-09-2.txt";
    ASSERT_EQ(::stat(second.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(savedFiles().size(), 2u);
    std::ifstream again(path, std::ios::binary);
    std::stringstream first;
    first << again.rdbuf();
    EXPECT_EQ(first.str(), content.str());
    EXPECT_TRUE(log->has("保存成功,文件径路:" + second));
}

TEST_F(NewWalletTest, SaveWithoutGoodRowsOrPlaceWritesNothing) {
    page.rows = {{"0xdamaged", "not a key"}};
    ui.run([&] { controller.Save(); });
    EXPECT_TRUE(savedFiles().empty());
    EXPECT_TRUE(log->all().empty());

    page.rows = {{"x", eth::PrivateKeyHex(eth::PrivateKey::generate())}};
    // Now the row is good but the folder doesn't exist. The failure is logged, and no message box
    // claims a save.
    setenv("HOME", (home.path / "missing").c_str(), 1);
    ui.run([&] { controller.Save(); });
    ASSERT_EQ(log->all().size(), 1u);
    EXPECT_EQ(log->all()[0], "创建账号文件错误无法创建临时文件：目录不存在");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(NewWalletTest, CopyCommandsSkipDamagedRows) {
    const auto a = eth::PrivateKey::generate(), b = eth::PrivateKey::generate();
    page.rows = {
        {"0xstale", eth::PrivateKeyHex(a)}, {"0xdamaged", "zz"}, {eth::PublicKeyHex(b), eth::PrivateKeyHex(b) + " "}};
    // The expected text is built from the keys, not from the cells: the stale address of row one
    // and the trailing blank of row three must not reach the clipboard.
    const std::string A = eth::PublicKeyHex(a), B = eth::PublicKeyHex(b);
    const std::string ka = eth::PrivateKeyHex(a), kb = eth::PrivateKeyHex(b);
    struct Case {
        void (NewWallet::*command)();
        std::string clipboard;
    } cases[] = {
        {&NewWallet::CopyAll, A + "----" + ka + "\n" + B + "----" + kb},
        {&NewWallet::CopyAddress, A + "\n" + B},
        {&NewWallet::CopyPrivateKeys, ka + "\n" + kb},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        ui.run([&] { (controller.*c.command)(); });
        EXPECT_EQ(page.clipboard, c.clipboard);
        EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"已复制"}));
    }
    page.rows.clear();
    ui.run([&] { controller.CopyAll(); });
    // The last case left private keys in the clipboard; copying an empty table must replace them
    // with empty text rather than do nothing.
    EXPECT_EQ(page.clipboard, "");

    dialogs.clear();
    page.clipboardFailure = "no clipboard";
    // The table is still empty, yet the clipboard is tried, and its failure reaches both the log
    // and the user.
    ui.run([&] { controller.CopyAddress(); });
    EXPECT_TRUE(log->has("复制失败：剪贴板不可用"));
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"复制失败"}));
}

TEST_F(NewWalletTest, ClearRemovesEveryRow) {
    page.in.num = "2";
    press();
    ui.run([&] { controller.Clear(); });
    EXPECT_TRUE(page.rows.empty());
}

// The rate is candidates / seconds, in units of 万 (10,000) when large: 12,000,000 / 10 = 1,200,000
// is 120 万, while 5,000 is written out. The time per wallet is the expected tries / rate: 16^12 /
// 10,000,000 is about 28,147,498 s, or 326 days. Times the wallets still wanted it gives the
// remaining time, which is left out at 2/2.
TEST(NewWalletProgress, RateAndTimeToExpect) {
    struct Case {
        const char* prefix;
        bool caseSensitive;
        uint64_t candidates;
        double seconds;
        uint64_t found, wanted;
        const char* text;
    } cases[] = {
        // 16^4 tries per wallet at 1.2 M/s: 0.05 s each.
        {"dead", false, 12'000'000, 10, 1, 3, "速率：120 万地址/秒，已找到 1/3，每个约需 0 秒，剩余约 0 秒"},
        // 16^8 = 4.3 G at 10 M/s: 7.2 minutes each, the two left 14.3.
        {"deadbeef", false, 100'000'000, 10, 0, 2,
         "速率：1000 万地址/秒，已找到 0/2，每个约需 7.2 分钟，剩余约 14.3 分钟"},
        // Case counts twice per letter: 16^8 · 2^8 at 10 M/s is 30.5 hours; digits have no case.
        {"deadbeef", true, 100'000'000, 10, 0, 1,
         "速率：1000 万地址/秒，已找到 0/1，每个约需 30.5 小时，剩余约 30.5 小时"},
        {"12345678", true, 100'000'000, 10, 0, 1,
         "速率：1000 万地址/秒，已找到 0/1，每个约需 7.2 分钟，剩余约 7.2 分钟"},
        {"0123456789ab", false, 100'000'000, 10, 0, 1,
         "速率：1000 万地址/秒，已找到 0/1，每个约需 326 天，剩余约 326 天"},
        {"12", false, 5000, 1, 2, 2, "速率：5000 地址/秒，已找到 2/2，每个约需 0 秒"},
        {"12", false, 0, 0, 0, 2, "速率：0 地址/秒，已找到 0/2"},  // nothing measured yet
    };
    for (const auto& c : cases) {
        auto pattern = eth::VanityPattern::make(c.prefix, "", c.caseSensitive);
        ASSERT_TRUE(pattern);
        // In the case with 0 seconds there is no rate to divide by, so the text stops after the
        // found count.
        EXPECT_EQ(NewWallet::progressText(*pattern, c.candidates, c.seconds, c.found, c.wanted), c.text) << c.prefix;
    }
}

// While a run searches, every tick of the page's clock shows its progress; once it has ended, one
// last tick shows the final figures and later ones leave them.
TEST_F(NewWalletTest, ProgressWhileAVanityRunSearches) {
    vanity("1", "2", "0123456789abcdef", "", true);  // far beyond this test's time
    ui.run([&] { controller.OnProgressTimer(); });
    EXPECT_TRUE(page.progress.empty()) << "no run yet";
    press();
    while (controller.lastRunStats()->candidates.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above for a first candidate matters: at a rate of 0 the text has no time estimate,
    // and the search for 每个约需 below would fail.
    ui.run([&] { controller.OnProgressTimer(); });
    ASSERT_EQ(page.progress.size(), 1u);
    EXPECT_EQ(page.progress[0].rfind("速率：", 0), 0u) << page.progress[0];
    EXPECT_NE(page.progress[0].find("，已找到 0/1，每个约需 "), std::string::npos) << page.progress[0];
    release();
    waitForRuns();
    // The run has ended: the first of these two ticks adds the final text, the second adds
    // nothing, so with the one from the search there are 2.
    ui.run([&] { controller.OnProgressTimer(); });
    ui.run([&] { controller.OnProgressTimer(); });
    EXPECT_EQ(page.progress.size(), 2u);
}
