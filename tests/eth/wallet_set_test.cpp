/*
 * Takes wallet sets through a full round: fresh keys are sealed under a password-derived key, the
 * text is parsed back and then opened with the password. Parsing needs no password and already
 * gives the count; only opening yields the key lines or a wrong-password error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "eth/wallet_set.hpp"

using namespace eth;

namespace {

// Lowers only the scrypt cost, to 1024, to keep the tests quick; n has to be a power of two.
KdfParams quickScrypt() {
    KdfParams p = freshKdf(KdfKind::Scrypt);
    p.n = 1024;
    return p;
}

}  // namespace

TEST(WalletSet, OpensToTheKeyFileLinesOfItsWallets) {
    std::vector<PrivateKey> keys;
    for (int i = 0; i < 3; ++i) keys.push_back(PrivateKey::generate());
    const KdfParams kdf = quickScrypt();
    const std::string text = walletSetJson(keys, *deriveKey(kdf, "set pw"), kdf);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["kind"], "dravolk-wallet-set");
    EXPECT_EQ(j["count"], 3);
    EXPECT_EQ(text.find(PrivateKeyHex(keys[0])), std::string::npos);
    EXPECT_EQ(text.find(toHex(keys[0].address().bytes)), std::string::npos) << "addresses are sealed too";

    auto file = parseWalletSet(text);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->count, 3u);
    auto plain = openWalletSet(*file, "set pw");
    ASSERT_TRUE(plain);
    std::string expected;
    // Lines are joined by newlines with none after the last, so the comparison also catches a
    // stray trailing newline.
    for (size_t i = 0; i < keys.size(); ++i)
        expected += (i ? "\n" : "") + PublicKeyHex(keys[i]) + "----" + PrivateKeyHex(keys[i]);
    EXPECT_EQ(plain->view(), expected);

    // Differs from the right password only in the case of one letter.
    auto wrong = openWalletSet(*file, "set pW");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, ErrorKind::WrongPassword);
}

// Covers a keystore of a single key, an unknown version, and the right kind and version without
// the remaining fields.
TEST(WalletSet, OtherFilesAreNotSets) {
    const KdfParams kdf = quickScrypt();
    const auto key = PrivateKey::generate();
    for (const std::string& other :
         {keystoreJson(key, *deriveKey(kdf, "pw"), kdf), std::string("{}"),
          std::string("{\"kind\":\"dravolk-wallet-set\",\"version\":2}"),
          std::string("{\"kind\":\"dravolk-wallet-set\",\"version\":1}"), std::string("not json")}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(parseWalletSet(other));
    }
    // An empty set is a set.
    auto empty = parseWalletSet(walletSetJson({}, *deriveKey(kdf, "pw"), kdf));
    ASSERT_TRUE(empty);
    EXPECT_EQ(openWalletSet(*empty, "pw")->view(), "");
}
