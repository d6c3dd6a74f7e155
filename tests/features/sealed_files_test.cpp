// Wallets written under a password: the encrypted set and the keystore export, owner-only, never
// over another file, and read back by the imports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/dialogs.hpp"
#include "app/new_password.hpp"
#include "eth/keystore.hpp"
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/wallet_tools/sealed_files.hpp"
#include "home_fakes.hpp"

using namespace hometest;

namespace {

// Saves generated wallets through the two password-protected writers, the encrypted set and the
// keystore folder, and reads the result back through the import path to compare private keys. The
// fixture points HOME at a temporary folder and replaces the process-wide dialogs, logger output
// and key derivation settings, so each test must queue its typed passwords before it calls a
// writer. File modes, names, prompts and log lines are checked along the way.
class SealedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) oldHome_ = h;
        setenv("HOME", home_.path.c_str(), 1);
        // The scrypt cost is lowered because the tests encrypt and decrypt many times; n has to
        // stay a power of two.
        eth::KdfParams quick;
        quick.n = 1024;
        app::setNewPasswordKdfForTesting(quick);
        app::setDialogService(&dialogs_);
        app::logger().setOutput(log_);
        for (int i = 0; i < 3; ++i) keys_.push_back(eth::PrivateKey::generate());
    }
    void TearDown() override {
        // The dialog service was given a plain pointer to a member of this fixture, so it is
        // detached here before that member is destroyed.
        app::logger().setOutput(nullptr);
        app::setDialogService(nullptr);
        app::setNewPasswordKdfForTesting(std::nullopt);
        setenv("HOME", oldHome_.c_str(), 1);
    }
    mode_t modeOf(const std::string& path) {
        // Zeroed first, so a failed stat yields mode 0, which matches neither 0600 nor 0700 and
        // fails the comparison.
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Drops the file type bits and keeps the permissions, so a folder compares as 0700.
        return st.st_mode & 0777;
    }
    // Imports a file or a folder, answering each password request with the same text. A failed
    // read comes back as a single "error: ..." entry, so the comparison with the expected keys
    // fails and prints the reason.
    std::vector<std::string> keysRead(const std::string& path, const char* password) {
        auto read = common::ReadKeySource(path, [&](const std::string&) { return eth::SecretText(password); });
        std::vector<std::string> out;
        if (read.error) return {"error: " + read.error->message};
        for (const auto& line : read.lines) out.push_back(eth::PrivateKeyHex(*common::parseKeyLine(line)));
        return out;
    }
    std::vector<std::string> hex() {
        std::vector<std::string> out;
        for (const auto& k : keys_) out.push_back(eth::PrivateKeyHex(k));
        return out;
    }

    TempDir home_;
    std::string oldHome_;
    app::ScriptedDialogs dialogs_;
    std::shared_ptr<LogCapture> log_ = std::make_shared<LogCapture>();
    std::vector<eth::PrivateKey> keys_;
    // As UTC this is 2024-03-05 07:08:09, the time expected in the keystore names below.
    const std::time_t when_ = 1709622489;  // a fixed moment names the files
};

}  // namespace

TEST_F(SealedFiles, AnEncryptedSetIsWrittenOwnerOnlyBesideEarlierOnesAndOpensToTheSameWallets) {
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        // One answer for the prompt and one for its repetition.
        dialogs_.passwordNext("set pw");
        dialogs_.passwordNext("set pw");
        auto path = tools::SaveEncryptedSet(keys_, when_);
        ASSERT_TRUE(path);
        paths.push_back(*path);
        EXPECT_EQ(modeOf(*path), 0600u);
        EXPECT_EQ(keysRead(*path, "set pw"), hex());
        EXPECT_TRUE(log_->has("保存成功,文件径路:" + *path));
    }
    // Cuts the five characters of ".json" and puts "-2.json" in their place: the first file keeps
    // its name and the later one gives way.
    EXPECT_EQ(paths[1], paths[0].substr(0, paths[0].size() - 5) + "-2.json") << "a second save in the same second";
    // Two prompts per save; reading back adds none, since keysRead answers through its own
    // callback.
    EXPECT_EQ(dialogs_.passwordPrompts(),
              (std::vector<std::string>{"请输入新的钱包文件密码", "请再次输入新的钱包文件密码",
                                        "请输入新的钱包文件密码", "请再次输入新的钱包文件密码"}));
    // No log line may contain a private key, although the path of the file is logged.
    for (const auto& line : log_->all())
        for (const auto& h : hex()) EXPECT_EQ(line.find(h), std::string::npos);
}

TEST_F(SealedFiles, AKeystoreExportIsOneFilePerWalletInANewOwnerOnlyFolder) {
    dialogs_.passwordNext("ks pw");
    dialogs_.passwordNext("ks pw");
    auto dir = tools::ExportKeystores(keys_, when_);
    ASSERT_TRUE(dir);
    EXPECT_EQ(modeOf(*dir), 0700u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(*dir)) {
        ++files;
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test.
        EXPECT_EQ(name.rfind("UTC--2024-03-05T07-08-09.000000000Z--", 0), 0u) << name;
        EXPECT_EQ(modeOf(entry.path().string()), 0600u);
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        auto key = eth::decryptKeystore(text, "ks pw");
        ASSERT_TRUE(key);
        // The name ends in the wallet's address, 20 bytes as 40 hex digits, which must belong to
        // the key sealed inside.
        EXPECT_EQ(name.substr(name.size() - 40), eth::toHex(key->address().bytes));
    }
    EXPECT_EQ(files, keys_.size());
    // The folder imports back in one go, the password asked once.
    std::vector<std::string> expected = hex();
    // Both lists are sorted because a folder listing has no guaranteed order.
    std::vector<std::string> back = keysRead(*dir, "ks pw");
    std::sort(expected.begin(), expected.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, expected);

    // A second export in the same second gets a folder of its own.
    dialogs_.passwordNext("ks pw");
    dialogs_.passwordNext("ks pw");
    auto second = tools::ExportKeystores(keys_, when_);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *dir + "-2");
}

TEST_F(SealedFiles, NothingIsWrittenWithoutAGoodNewPassword) {
    struct Case {
        const char* what;
        // A nullopt entry stands for a dialog the user cancelled, which must end the save without
        // a message.
        std::vector<std::optional<std::string>> typed;
        std::vector<std::string> messages;
    } cases[] = {
        {"cancelled", {std::nullopt}, {}},
        {"different", {"a", "b"}, {"两次输入的密码不一致"}},
        {"empty", {""}, {"密码不能为空"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case left, so the messages compared belong to this case alone.
        dialogs_.clear();
        for (const auto& t : c.typed) dialogs_.passwordNext(t);
        EXPECT_FALSE(tools::SaveEncryptedSet(keys_, when_));
        EXPECT_EQ(dialogs_.messages(), c.messages);
    }
    // Checked once after the three refusals: not even an empty folder may remain under HOME.
    EXPECT_TRUE(std::filesystem::is_empty(home_.path));
}
