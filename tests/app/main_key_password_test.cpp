/*
 * Drives the main key's password through its whole life and checks the result in the config file
 * on disk as well as in memory. Each test queues the answers the password dialogs will give, calls
 * the app function that asks for them, then saves and reads the file back. The view's record
 * stands in for the settings page, so the key a save sees is whatever the test last put there.
 * Protection state, dialogs, logger and HOME are shared by the process, so the fixture sets them
 * before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/main_key_password.hpp"
#include "app/new_password.hpp"
#include "app/startup_notices.hpp"

namespace fs = std::filesystem;

namespace {

// Both keys are 64 hex digits without "0x", the form PrivateKeyHex gives back, so the texts
// compare directly.
const std::string kKey = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const std::string kOtherKey = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";

// Joins all output into one string, so a single search at the end can show that a secret was never
// logged.
struct Capture : app::LogOutput {
    std::mutex mu;
    std::string all;
    size_t write(std::string_view line) override {
        std::lock_guard lock(mu);
        all += line;
        return line.size();
    }
};

struct View : app::ConfigView {
    app::ConfigInfo record;
    app::ConfigInfo readControls() override { return record; }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A home of its own with a cheap key derivation, the scripted dialogs and a captured log; a
// restart is loadConfig and unlockMainKey again.
class MainKeyPassword : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs this writable string rather than a
        // constant.
        std::string tmpl = (fs::temp_directory_path() / "dravolk-mainkey-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        if (const char* h = std::getenv("HOME")) oldHome_ = h;
        setenv("HOME", dir_.c_str(), 1);
        // A key inherited from the shell must not reach the tests.
        unsetenv("DRAVOLK_CONFIG_KEY");
        eth::KdfParams quick;
        quick.n = 1024;
        app::setNewPasswordKdfForTesting(quick);
        app::resetMainKeyProtection();
        app::setDialogService(&dialogs_);
        app::logger().setOutput(log_);
        view_.record.settingsPage.PrivateKey = eth::SecretText(kKey);
        view_.record.settingsPage.ChainName = "BSC";
    }
    void TearDown() override {
        app::logger().setOutput(nullptr);
        // The service is a plain pointer to a fixture member, so it is cleared before the fixture
        // is destroyed.
        app::setDialogService(nullptr);
        app::setNewPasswordKdfForTesting(std::nullopt);
        app::resetMainKeyProtection();
        app::takeStartupNotices();
        if (oldHome_.empty()) unsetenv("HOME");
        else setenv("HOME", oldHome_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // Passwords must be queued before this call, since unlocking asks for them at once. The reset
    // comes first so that nothing remembered from the previous run can open the key.
    void restart() {
        app::resetMainKeyProtection();
        app::loadConfig();
        app::unlockMainKey();
    }
    // Reads the file anew on each call, so checks see what was saved and not what is in memory.
    app::ConfigInfo onDisk() { return app::readConfigFile(app::confPath(), app::configKey()); }
    std::string storedKeyText() { return std::string(onDisk().settingsPage.PrivateKey.view()); }
    // Answers are used in the order given; a nullptr becomes nullopt, a cancelled dialog.
    void passwords(std::initializer_list<const char*> typed) {
        for (const char* p : typed) dialogs_.passwordNext(p ? std::optional<std::string>(p) : std::nullopt);
    }

    fs::path dir_;
    std::string oldHome_;
    app::ScriptedDialogs dialogs_;
    std::shared_ptr<Capture> log_ = std::make_shared<Capture>();
    View view_;
};

}  // namespace

// The steps build on each other: each starts from the password and file the one before left
// behind.
TEST_F(MainKeyPassword, SetRestartUnlockChangeAndRemove) {
    restart();
    EXPECT_EQ(app::mainKeyProtection(), app::MainKeyProtection::None);
    ASSERT_TRUE(app::SaveConfig(view_));
    EXPECT_EQ(storedKeyText(), kKey) << "without a password nothing changes";

    // Set: the file keeps its format; "PrivateKey" holds a keystore of the key.
    passwords({"pw one", "pw one"});
    ASSERT_TRUE(app::SetMainKeyPassword());
    ASSERT_TRUE(app::SaveConfig(view_));
    const std::string sealed = storedKeyText();
    EXPECT_TRUE(eth::looksLikeJson(sealed));
    // The key's hex text must not appear anywhere inside the keystore.
    EXPECT_EQ(sealed.find(kKey), std::string::npos);
    EXPECT_EQ(eth::PrivateKeyHex(*eth::decryptKeystore(sealed, "pw one")), kKey);
    EXPECT_EQ(onDisk().settingsPage.ChainName, "BSC");

    // Restart: one wrong try, then the right one; the page gets the key text as before.
    passwords({"pw two", "pw one"});
    restart();
    EXPECT_EQ(app::mainKeyProtection(), app::MainKeyProtection::Unlocked);
    EXPECT_EQ(app::loadedConfig().settingsPage.PrivateKey.view(), kKey);
    // Three tries are allowed, so one wrong answer leaves 3 - 1 = 2.
    EXPECT_EQ(dialogs_.messages(), std::vector<std::string>{"主账号密码错误,还可尝试2次"});

    // A key typed since is sealed with the same password; a typo keeps the stored key.
    view_.record.settingsPage.PrivateKey = eth::SecretText(kOtherKey);
    ASSERT_TRUE(app::SaveConfig(view_));
    EXPECT_EQ(eth::PrivateKeyHex(*eth::decryptKeystore(storedKeyText(), "pw one")), kOtherKey);
    // Dropping the first digit leaves 63, which is no key. The save still succeeds, but the
    // keystore of the last good key stays.
    view_.record.settingsPage.PrivateKey = eth::SecretText(kOtherKey.substr(1));
    ASSERT_TRUE(app::SaveConfig(view_));
    EXPECT_EQ(eth::PrivateKeyHex(*eth::decryptKeystore(storedKeyText(), "pw one")), kOtherKey);
    // Puts the first key back in the page, as the saves below are expected to seal it.
    view_.record.settingsPage.PrivateKey = eth::SecretText(kKey);

    // Change: the current password first, then the new one twice.
    passwords({"pw one", "新密码", "新密码"});
    ASSERT_TRUE(app::SetMainKeyPassword());
    ASSERT_TRUE(app::SaveConfig(view_));
    // The old password must stop working, not merely be joined by the new one.
    EXPECT_FALSE(eth::decryptKeystore(storedKeyText(), "pw one"));
    EXPECT_EQ(eth::PrivateKeyHex(*eth::decryptKeystore(storedKeyText(), "新密码")), kKey);
    passwords({"新密码"});
    restart();
    EXPECT_EQ(app::loadedConfig().settingsPage.PrivateKey.view(), kKey);

    // Remove: the current password, then the key is stored as text again.
    passwords({"新密码"});
    ASSERT_TRUE(app::RemoveMainKeyPassword());
    ASSERT_TRUE(app::SaveConfig(view_));
    EXPECT_EQ(storedKeyText(), kKey);
    restart();
    EXPECT_EQ(app::mainKeyProtection(), app::MainKeyProtection::None);
    EXPECT_EQ(app::loadedConfig().settingsPage.PrivateKey.view(), kKey);

    // Neither the key nor a password reached the log.
    for (const std::string& secret : {kKey, kOtherKey, std::string("pw one"), std::string("新密码")})
        EXPECT_EQ(log_->all.find(secret), std::string::npos) << secret;
}

TEST_F(MainKeyPassword, ThreeWrongPasswordsOrACancelLeaveTheStoredKey) {
    passwords({"right", "right"});
    ASSERT_TRUE(app::SetMainKeyPassword());
    ASSERT_TRUE(app::SaveConfig(view_));
    const std::string file = readAll(app::confPath());
    const std::string sealed = storedKeyText();

    // The first round uses up all three tries; the second cancels, which ends the asking after a
    // single prompt.
    for (auto typed :
         {std::initializer_list<const char*>{"a", "b", "c"}, std::initializer_list<const char*>{nullptr}}) {
        // Forgets the previous round's prompts and messages, so the count below covers this
        // restart alone.
        dialogs_.clear();
        passwords(typed);
        restart();
        EXPECT_EQ(readAll(app::confPath()), file) << "start-up never writes";
        EXPECT_EQ(app::mainKeyProtection(), app::MainKeyProtection::Locked);
        EXPECT_EQ(app::loadedConfig().settingsPage.PrivateKey.view(), "") << "the page's key box stays empty";
        EXPECT_EQ(dialogs_.passwordPrompts().size(), typed.size());
        // Every save of the run carries the stored keystore, whatever the key box holds.
        for (const std::string& typedKey : {std::string(), kOtherKey}) {
            // While locked there is no password to seal with, so neither an empty box nor another
            // key may replace the keystore. Its text stays identical, not just its content.
            view_.record.settingsPage.PrivateKey = eth::SecretText(typedKey);
            ASSERT_TRUE(app::SaveConfig(view_));
            EXPECT_EQ(storedKeyText(), sealed);
        }
        // Nor can the password be set or removed without it.
        EXPECT_FALSE(app::SetMainKeyPassword());
        EXPECT_FALSE(app::RemoveMainKeyPassword());
        EXPECT_EQ(storedKeyText(), sealed);
    }
    // These messages are from the last round, where cancelling the unlock showed none, so the
    // refusal to set a password comes first.
    EXPECT_EQ(dialogs_.messages().front(), "主账号未解锁,无法设置密码,请重启程序后输入密码");
    // The right password on the next start opens it.
    passwords({"right"});
    // Failed starts do not count against later ones: the next restart asks afresh.
    restart();
    EXPECT_EQ(app::loadedConfig().settingsPage.PrivateKey.view(), kKey);
}

TEST_F(MainKeyPassword, RefusedPasswordChangesChangeNothing) {
    passwords({"right", "right"});
    ASSERT_TRUE(app::SetMainKeyPassword());
    ASSERT_TRUE(app::SaveConfig(view_));
    struct Case {
        const char* what;
        std::initializer_list<const char*> typed;
        const char* message;  // nullptr: cancelled, no message
    } cases[] = {
        {"wrong current password", {"wrong"}, "主账号密码错误"},
        {"two different new passwords", {"right", "new1", "new2"}, "两次输入的密码不一致"},
        {"empty new password", {"right", ""}, "密码不能为空"},
        {"cancelled", {"right", nullptr}, nullptr},
    };
    // Every case relies on "right" still being the password, so a refusal that changed it would
    // also break the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.clear();
        passwords(c.typed);
        EXPECT_FALSE(app::SetMainKeyPassword());
        if (c.message) {
            EXPECT_EQ(dialogs_.messages(), std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(dialogs_.messages().empty());
        }
        ASSERT_TRUE(app::SaveConfig(view_));
        // Saving after the refusal shows that no half-made change was waiting to be written.
        EXPECT_TRUE(eth::decryptKeystore(storedKeyText(), "right"));
    }
    dialogs_.clear();
    passwords({"wrong"});
    EXPECT_FALSE(app::RemoveMainKeyPassword());
    // A wrong answer here refuses the removal but does not lock a key that is already open.
    EXPECT_EQ(app::mainKeyProtection(), app::MainKeyProtection::Unlocked);
    // After the reset no password is known to be set, so removal is refused for that reason. The
    // earlier wrong-password message is still in the list, hence back().
    app::resetMainKeyProtection();
    EXPECT_FALSE(app::RemoveMainKeyPassword());
    EXPECT_EQ(dialogs_.messages().back(), "未设置主账号密码");
}
