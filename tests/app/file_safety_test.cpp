// What the program reads and writes at start and at close, when what is on disk is not what it
// expects: a configuration it cannot read is never written over and is told in a message box; only
// regular files are read or replaced, without blocking on a FIFO; the chains file is bounded; a chain
// record's block time is range-checked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/chain_table.hpp"
#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/file_write.hpp"
#include "app/logger.hpp"
#include "app/startup_notices.hpp"
#include "chain/receipts.hpp"

namespace fs = std::filesystem;

namespace {

class Home : public ::testing::Test {
protected:
    fs::path dir_ = fs::temp_directory_path() / ("dravolk-files-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string oldHome_;
    app::ScriptedDialogs dialogs_;

    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", dir_.c_str(), 1);
        app::setDialogService(&dialogs_);
        (void)app::takeStartupNotices();
    }
    void TearDown() override {
        app::setDialogService(nullptr);
        // Later tests of the process start from a missing (readable) configuration: loaded from the
        // emptied test home, never from the real one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        app::loadConfig();
        (void)app::takeStartupNotices();
        setenv("HOME", oldHome_.c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string conf() const { return app::confPath(); }
};

struct FixedView : app::ConfigView {
    app::ConfigInfo readControls() override {
        app::ConfigInfo c;
        c.settingsPage.RpcText = "http://127.0.0.1:8545";
        return c;
    }
};

bool isFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

// Things in evm.conf's place that are not the program's regular file: each is read at once (a FIFO
// never blocks), told in a message box at start, and left exactly as it is by every save of the run.
TEST_F(Home, AConfigurationThatCannotBeReadIsNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> intact;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, isFifo},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         [](const std::string& p) { return fs::is_symlink(p) && fs::is_character_file("/dev/null"); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(conf());
        c.make(conf());
        app::loadConfig();
        const std::vector<app::StartupNotice> notices = app::takeStartupNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].box);
        EXPECT_EQ(notices[0].text.rfind("配置文件无法读取:", 0), 0u) << notices[0].text;
        FixedView view;
        std::string why;
        EXPECT_FALSE(app::SaveConfig(view, &why));
        EXPECT_EQ(why.rfind("原配置文件无法读取,未覆盖", 0), 0u) << why;
        EXPECT_TRUE(c.intact(conf()));
    }
}

TEST_F(Home, AnUnreadableRegularFileIsMovedAsideToldInABoxAndTheSaveWritesAFreshOne) {
    std::ofstream(conf()) << "not ours";
    app::loadConfig();
    auto notices = app::takeStartupNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].text.find("原文件已移至:"), std::string::npos);
    // Shown once the window exists: a line in the log and a message box.
    app::noteAtStart(notices[0].text, true);
    auto lines = std::make_shared<std::vector<std::string>>();
    struct Out : app::LogOutput {
        std::shared_ptr<std::vector<std::string>> lines;
        size_t write(std::string_view l) override {
            lines->emplace_back(l.substr(20, l.size() - 21));
            return l.size();
        }
    };
    auto out = std::make_shared<Out>();
    out->lines = lines;
    app::logger().setOutput(out);
    app::showStartupNotices();
    app::logger().setOutput(nullptr);
    EXPECT_EQ(*lines, std::vector<std::string>{notices[0].text});
    EXPECT_EQ(dialogs_.messages(), std::vector<std::string>{notices[0].text});
    FixedView view;
    EXPECT_TRUE(app::SaveConfig(view));
}

TEST_F(Home, AWriteFollowsALinkOnlyToARegularFile) {
    const std::string target = (dir_ / "real.conf").string();
    std::ofstream(target) << "old";
    fs::create_symlink(target, conf());
    EXPECT_TRUE(app::writeFileAtomically(conf(), "new"));
    EXPECT_TRUE(fs::is_symlink(conf()));
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string toFifo = (dir_ / "to-fifo").string();
    fs::create_symlink(fifo, toFifo);
    for (const std::string& p : {fifo, toFifo}) {
        auto r = app::writeFileAtomically(p, "x");
        EXPECT_FALSE(r) << p;
        EXPECT_TRUE(isFifo(fifo));
    }
}

// A write that fails says what and why in the user's words, whichever way the file is made.
TEST_F(Home, AFailedWriteSaysWhyInChinese) {
    const std::string missing = (dir_ / "no-such-folder" / "keys.txt").string();
    auto atomic = app::writeFileAtomically(missing, "x");
    ASSERT_FALSE(atomic);
    EXPECT_EQ(atomic.error().message, "无法创建临时文件：目录不存在");
    auto exclusive = app::createFileExclusively(missing, "x");
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.error().message, "无法创建临时文件：目录不存在");
    EXPECT_EQ(app::fileErrorText("无法创建文件", EEXIST), "无法创建文件：文件已存在");
    EXPECT_EQ(app::fileErrorText("写入失败", ENOSPC), "写入失败：磁盘已满");
    EXPECT_EQ(app::fileErrorText("写入失败", EBADF), "写入失败");
}

TEST_F(Home, AKeyFileIsCreatedOnlyWhereNothingIs) {
    const std::string path = (dir_ / "keys.txt").string();
    auto first = app::createFileExclusively(path, "first");
    ASSERT_TRUE(first && *first);
    auto second = app::createFileExclusively(path, "second");
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "a temporary file was left";
}

TEST_F(Home, AChainsFileIsReadOnlyWhenItIsARegularFileOfBoundedSize) {
    const std::string fifo = (dir_ / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir_ / "big.json").string();
    {
        std::ofstream out(big);
        out << "[" << std::string(size_t(app::kMaxChainsFileBytes), ' ') << "]";
    }
    std::vector<std::string> warnings;
    app::ChainSupply s = app::composeChainSupply(
        app::builtinChainTable(), {"/dev/zero", fifo, big}, [](const char*) { return std::optional<std::string>(); },
        [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings.size(), 3u);
    EXPECT_EQ(s.chains.size(), 2u);  // the built-in table alone
}

TEST(BlockTime, AValueOutOfRangeFallsBackToTheChainsDefaultWithALine) {
    struct Case {
        const char* record;
        int64_t want;
        bool told;
    } cases[] = {
        {R"({"name":"X","block_time":0})", 3, true},
        {R"({"name":"X","block_time":-1})", 3, true},
        {R"({"name":"ETH","block_time":2305843009213693952})", 12, true},
        {R"({"name":"X","block_time":601})", 3, true},
        {R"({"name":"X","block_time":600})", 600, false},
        {R"({"name":"X","block_time":1})", 1, false},
        {R"({"name":"X"})", 3, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        app::ChainSupply supply;
        supply.chains = {c.record};
        supply.feeReceiver = "0x0000000000000000000000000000000000000000";
        app::ChainTable t = app::decodeChainSupply(supply, [&](const std::string& w) { warnings.push_back(w); });
        ASSERT_EQ(t.chains.size(), 1u) << c.record;
        EXPECT_EQ(t.chains[0].BlockTime, c.want) << c.record;
        EXPECT_EQ(warnings.size(), c.told ? 1u : 0u) << c.record;
    }
    // The waits' limits never overflow, whatever they are handed.
    EXPECT_EQ(chain::waitLimit(0), std::chrono::seconds(8));
    EXPECT_EQ(chain::waitLimit(uint64_t(1) << 61), std::chrono::seconds(8 * chain::kMaxBlockTimeSeconds));
    EXPECT_EQ(chain::waitLimit(uint64_t(-1)), std::chrono::seconds(8 * chain::kMaxBlockTimeSeconds));
    EXPECT_EQ(chain::waitLimit(3), std::chrono::seconds(24));
}
