// What a key import reads: plain key files (with the warning for files others can read), encrypted
// wallet sets, keystore files and folders of them, each asking for its password once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/dialogs.hpp"
#include "eth/keystore.hpp"
#include "eth/wallet_set.hpp"
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"
#include "home_fakes.hpp"

using namespace hometest;
using common::ReadKeySource;

namespace {

// Each call takes fresh parameters, so two calls give two salts, which the folder test needs for
// its file c. Only n is lowered, to 1024, to keep the many scrypt derivations quick.
eth::KdfParams quick() {
    eth::KdfParams p = eth::freshKdf(eth::KdfKind::Scrypt);
    p.n = 1024;
    return p;
}

// Answers every prompt with the same password and counts the prompts.
struct Asker {
    std::optional<std::string> password;
    std::vector<std::string> prompts{};
    // The returned function points to this Asker, which must therefore outlive the read it is
    // passed to. A prompt is recorded before the password is looked at, so a cancelled one (no
    // password set) counts too.
    common::PasswordAsker fn() {
        return [this](const std::string& prompt) -> std::optional<eth::SecretText> {
            prompts.push_back(prompt);
            if (!password) return std::nullopt;
            return eth::SecretText(*password);
        };
    }
};

// A line that gives no key still takes its place as "bad line", so a comparison with hex_ fails at
// that position instead of seeing a shorter list.
std::vector<std::string> keysOf(const common::ReadLinesResult& read) {
    std::vector<std::string> keys;
    for (const auto& line : read.lines) {
        auto key = common::parseKeyLine(line);
        keys.push_back(key ? eth::PrivateKeyHex(*key) : "bad line");
    }
    return keys;
}

// Gives each test three fresh keys, a temporary folder and a captured log; hex_[i] is the text of
// keys_[i]. The logger is shared by the whole program, so TearDown takes the capture out again.
class KeySource : public ::testing::Test {
protected:
    void SetUp() override {
        app::logger().setOutput(log_);
        for (int i = 0; i < 3; ++i) {
            keys_.push_back(eth::PrivateKey::generate());
            hex_.push_back(eth::PrivateKeyHex(keys_.back()));
        }
    }
    void TearDown() override { app::logger().setOutput(nullptr); }
    void expectNoSecretsLogged(const std::string& password) {
        for (const auto& line : log_->all()) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
            for (const auto& h : hex_) EXPECT_EQ(line.find(h), std::string::npos) << line;
        }
    }

    TempDir dir_;
    std::shared_ptr<LogCapture> log_ = std::make_shared<LogCapture>();
    std::vector<eth::PrivateKey> keys_;
    std::vector<std::string> hex_;
};

}  // namespace

TEST_F(KeySource, APlainFileOthersCanReadIsWarnedAboutByName) {
    const std::string text = hex_[0] + "\n" + hex_[1];
    struct Case {
        mode_t mode;
        bool warned;
    } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}};
    // One read bit beyond the owner's is enough for the warning: 0640 adds it for the group, 0604
    // for everyone else, while 0600 and 0400 have neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        log_->clear();
        // The same path is written anew for each mode; the chmod to 0600 at the loop's end makes
        // it writable again after the 0400 case.
        const std::string path = dir_.write("keys.txt", text);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        Asker ask;
        auto read = ReadKeySource(path, ask.fn());
        ASSERT_FALSE(read.error);
        EXPECT_EQ(keysOf(read), (std::vector<std::string>{hex_[0], hex_[1]}));
        EXPECT_TRUE(ask.prompts.empty());
        EXPECT_EQ(log_->has("警告:账号文件权限过宽,其他用户可读取:" + path), c.warned);
        EXPECT_EQ(log_->all().size(), c.warned ? 1u : 0u);
        ::chmod(path.c_str(), 0600);
    }
    expectNoSecretsLogged("no password was typed");
}

TEST_F(KeySource, SealedFilesAskOnceAndGiveKeyFileLines) {
    const eth::KdfParams kdf = quick();
    // Both files are sealed with this one derived key and carry the same parameters, so "set pw"
    // opens either.
    const auto derived = *eth::deriveKey(kdf, "set pw");
    const std::string set = dir_.write("wallets.json", eth::walletSetJson(keys_, derived, kdf));
    const std::string single = dir_.write("one.json", eth::keystoreJson(keys_[1], derived, kdf));
    ::chmod(set.c_str(), 0644);  // sealed: no warning

    Asker ask{"set pw"};
    auto read = ReadKeySource(set, ask.fn());
    ASSERT_FALSE(read.error) << read.error->message;
    EXPECT_EQ(keysOf(read), hex_);
    EXPECT_EQ(read.lines[0], eth::PublicKeyHex(keys_[0]) + "----" + hex_[0]);
    EXPECT_EQ(ask.prompts, std::vector<std::string>{"请输入密码:wallets.json"});

    read = ReadKeySource(single, ask.fn());
    ASSERT_FALSE(read.error);
    EXPECT_EQ(keysOf(read), std::vector<std::string>{hex_[1]});
    // One Asker serves both reads and has been asked once by each, so the password of the first
    // read is not carried over to the second.
    EXPECT_EQ(ask.prompts.size(), 2u);
    EXPECT_TRUE(log_->all().empty());
}

TEST_F(KeySource, AFolderOfKeystoresOpensWithOnePasswordAndOneDerivationPerSalt) {
    const eth::KdfParams shared = quick();
    const auto derived = *eth::deriveKey(shared, "pw");
    std::filesystem::create_directory(dir_.path / "ks");
    auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream((dir_.path / "ks" / name).string()) << text;
    };
    // Two of one export (one salt), one of its own salt, and files that are no keystores.
    put("b", eth::keystoreJson(keys_[1], derived, shared));
    // Written after b but holding the first key, so the result equals hex_ only if the files are
    // taken by name and not in the order they were made.
    put("a", eth::keystoreJson(keys_[0], derived, shared));
    // Same password, other salt: the derived key of a and b can't open c, which needs a derivation
    // of its own but no second prompt.
    const eth::KdfParams own = quick();
    put("c", eth::keystoreJson(keys_[2], *eth::deriveKey(own, "pw"), own));
    put("notes.txt", "not a key");
    // Valid JSON with a version but no key in it. It must not be counted: the question below
    // speaks of three files.
    put("other.json", "{\"version\":3}");
    Asker ask{"pw"};
    auto read = ReadKeySource((dir_.path / "ks").string(), ask.fn());
    ASSERT_FALSE(read.error) << read.error->message;
    EXPECT_EQ(keysOf(read), hex_) << "in the order of the file names";
    EXPECT_EQ(ask.prompts.size(), 1u);

    // A keystore picked in such a folder offers the whole folder.
    app::ScriptedDialogs dialogs;
    // The service is program-wide and points to a local object, so it is set back to null before
    // dialogs goes out of scope.
    app::setDialogService(&dialogs);
    // Answering no reads just the picked file b, so hex_[1] alone; yes reads all three. Either way
    // the password is asked for once, which brings the prompts from 1 to 3.
    for (bool yes : {false, true}) {
        dialogs.clear();
        dialogs.answerNext(yes);
        read = ReadKeySource((dir_.path / "ks" / "b").string(), ask.fn());
        ASSERT_FALSE(read.error);
        EXPECT_EQ(dialogs.questions(), std::vector<std::string>{"该文件夹中共有3个密钥文件，是否全部导入？"});
        EXPECT_EQ(keysOf(read), yes ? hex_ : std::vector<std::string>{hex_[1]});
    }
    app::setDialogService(nullptr);
    EXPECT_EQ(ask.prompts.size(), 3u);

    std::filesystem::create_directory(dir_.path / "empty");
    read = ReadKeySource((dir_.path / "empty").string(), ask.fn());
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->message, "文件夹中没有密钥文件");
    EXPECT_EQ(ask.prompts.size(), 3u) << "nothing to open, nothing asked";
}

TEST_F(KeySource, AWrongPasswordACancelAndABrokenFileImportNothing) {
    const eth::KdfParams kdf = quick();
    const auto derived = *eth::deriveKey(kdf, "right");
    const std::string set = dir_.write("wallets.json", eth::walletSetJson(keys_, derived, kdf));
    std::filesystem::create_directory(dir_.path / "ks");
    std::ofstream((dir_.path / "ks" / "a").string()) << eth::keystoreJson(keys_[0], derived, kdf);
    // File b has the same salt as a but another password. "right" opens a and not b, and the key
    // of a must not be returned on its own.
    std::ofstream((dir_.path / "ks" / "b").string()) << eth::keystoreJson(keys_[1], *eth::deriveKey(kdf, "other"), kdf);
    const std::string broken = dir_.write("broken.json", "{\"kind\":\"dravolk-wallet-set\",\"version\":1}");
    // A set that claims more wallets than it holds opens to what it holds.
    {
        auto j = nlohmann::json::parse(eth::walletSetJson(keys_, derived, kdf));
        // Space for 2^60 entries can't be reserved, so a reader that sized its list by this field
        // would fail here.
        j["count"] = uint64_t(1) << 60;
        const std::string boasting = dir_.write("boasting.json", j.dump());
        Asker ask{"right"};
        auto read = ReadKeySource(boasting, ask.fn());
        ASSERT_FALSE(read.error);
        EXPECT_EQ(keysOf(read), hex_);
    }

    struct Case {
        const char* what;
        std::string path;
        std::optional<std::string> password;
        bool wrongPassword;
    } cases[] = {
        {"set, wrong password", set, "wrong", true},
        {"set, cancelled", set, std::nullopt, false},
        {"folder with a file of another password", (dir_.path / "ks").string(), "right", true},
        {"broken set", broken, "right", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Asker ask{c.password};
        auto read = ReadKeySource(c.path, ask.fn());
        ASSERT_TRUE(read.error);
        EXPECT_TRUE(read.lines.empty());
        // Compared both ways: a cancel and a broken file must report some other kind than a wrong
        // password.
        EXPECT_EQ(read.error->kind == eth::ErrorKind::WrongPassword, c.wrongPassword);
        for (const auto& h : hex_) EXPECT_EQ(read.error->message.find(h), std::string::npos);
    }
    // The log is not cleared between the cases, so this covers all the reads of the test.
    expectNoSecretsLogged("right");
}
