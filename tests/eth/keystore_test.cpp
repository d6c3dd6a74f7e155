/*
 * Tests reading and writing of version 3 keystores, JSON files that hold an encrypted private key.
 * The path is parseKeystore for the text, deriveKey for the password and openKeystore to decrypt
 * with the derived key, while decryptKeystore takes text and password in one call. keystoreJson
 * writes a file from a key that was derived beforehand. A failed MAC is reported as
 * ErrorKind::WrongPassword. seal and unseal use derived keys in the same way for arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "eth/keystore.hpp"

using namespace eth;
using nlohmann::json;

namespace {

// The Web3 Secret Storage definition's test vectors (password "testpassword").
const char* kPbkdf2Vector =
    R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"6087dab2f9fdbbfaddc31a909735c1e6"},
 "ciphertext":"5318b4d5bcd28de64ee5559e671353e16f075ecae9f99c7a79a38af5f869aa46","kdf":"pbkdf2",
 "kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256","salt":"ae3cd4e7013836a3df6bd7241b12db061dbe2c6785853cce422d148a624ce0bd"},
 "mac":"517ead924a9d0dc3124507e3393d175ce3ff7c1e96529c6c555ce9e51205e9b2"},
 "id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})";
const char* kScryptVector =
    R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"740770fce12ce862af21264dab25f1da"},
 "ciphertext":"dd8a1132cf57db67c038c6763afe2cbe6ea1949a86abc5843f8ca656ebbb1ea2","kdf":"scrypt",
 "kdfparams":{"dklen":32,"n":262144,"p":1,"r":8,"salt":"25710c2ccd7c610b24d068af83b959b7a0e5f40641f0c82daeb1345766191034"},
 "mac":"337aeb86505d2d0bb620effe57f18381377d67d76dac1090626aa5cd20886a7c"},
 "id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})";
const char* kSecret = "7a25969b6df2f315f2043eb0f401fbfeb10f706daca2550f2252c6a893e915ba";

// Cheap parameters for the cases that are not about the derivation's cost.
KdfParams quick(KdfKind kind) {
    // Both cost fields are set whatever the kind: n belongs to scrypt, which needs a power of two,
    // and c is the PBKDF2 iteration count. The salt from freshKdf stays as it was drawn.
    KdfParams p = freshKdf(kind);
    p.n = 1024;
    p.c = 1000;
    return p;
}

// The same kdf goes into the derivation and into the JSON, since a reader has to repeat the
// derivation from the recorded salt and costs. With two different ones the file would not open
// under its own password.
std::string quickKeystore(const PrivateKey& key, std::string_view password, KdfKind kind = KdfKind::Scrypt) {
    const KdfParams kdf = quick(kind);
    return keystoreJson(key, *deriveKey(kdf, password), kdf);
}

}  // namespace

TEST(Keystore, PublicVectorsDeriveAndDecrypt) {
    // PBKDF2: end to end.
    auto file = parseKeystore(kPbkdf2Vector);
    ASSERT_TRUE(file) << file.error().message;
    auto derived = deriveKey(file->crypto.kdf, "testpassword");
    ASSERT_TRUE(derived);
    EXPECT_EQ(toHex(derived->bytes()), "f06d69cdc7da0faffb1008270bca38f5e31891a3a773950e6d0fea48a7188551");
    auto key = openKeystore(*file, *derived);
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(PrivateKeyHex(*key), kSecret);

    // Scrypt: the definition's current vector lists a derived key that scrypt does not give for its
    // parameters (ethers.js computes the same b4130d… as we do); its cipher and MAC are those of
    // the listed key, so they are checked with it.
    file = parseKeystore(kScryptVector);
    ASSERT_TRUE(file) << file.error().message;
    derived = deriveKey(file->crypto.kdf, "testpassword");
    ASSERT_TRUE(derived);
    EXPECT_EQ(toHex(derived->bytes()), "b4130dc81619f55f01a84b16c68f54fc0a166a2ca5903d9b24d2262dbd0420ec");
    // The MAC is checked with the derived key, so a key that is not the file's shows as a wrong
    // password even though the password was the right one.
    EXPECT_EQ(openKeystore(*file, *derived).error().kind, ErrorKind::WrongPassword);
    DerivedKey listed;
    const Bytes listedBytes = *fromHex("7446f59ecc301d2d79bc3302650d8a5cedc185ccbb4bf3ca1ebd2c163eaa6c2d");
    // Filling the key by hand goes around the derivation, so that the MAC and cipher are tested
    // alone.
    std::copy(listedBytes.begin(), listedBytes.end(), listed.bytes().begin());
    key = openKeystore(*file, listed);
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(PrivateKeyHex(*key), kSecret);

    // Its first version (r = 1, p = 8) breaks scrypt's bound N < 2^(16·r) of RFC 7914, which
    // OpenSSL and ethers.js enforce: refused, not derived.
    json older = json::parse(kScryptVector);
    // N is 262144 = 2^18. With r = 1 the bound is 2^16 = 65536, so N is too large, while the r = 8
    // of the current vector puts the bound at 2^128.
    older["crypto"]["kdfparams"]["r"] = 1;
    older["crypto"]["kdfparams"]["p"] = 8;
    auto refused = decryptKeystore(older.dump(), "testpassword");
    ASSERT_FALSE(refused);
    // The refusal must not read as a wrong password, because no other password could open this
    // file.
    EXPECT_NE(refused.error().kind, ErrorKind::WrongPassword);
}

TEST(Keystore, RoundTripsBothKindsWithWhatPeersWrite) {
    const auto key = *PrivateKey::parse(kSecret);
    for (KdfKind kind : {KdfKind::Scrypt, KdfKind::Pbkdf2}) {
        const std::string text = quickKeystore(key, "密码 pass", kind);
        const json j = json::parse(text);
        EXPECT_EQ(j["version"], 3);
        // The address is written as hex without 0x. Further down, id is a 36-character UUID whose
        // character at index 14 is the version digit 4.
        EXPECT_EQ(j["address"], toHex(key.address().bytes));
        EXPECT_EQ(j["crypto"]["cipher"], "aes-128-ctr");
        EXPECT_EQ(j["crypto"]["kdf"], kind == KdfKind::Scrypt ? "scrypt" : "pbkdf2");
        EXPECT_EQ(j["id"].get<std::string>().size(), 36u);
        EXPECT_EQ(j["id"].get<std::string>()[14], '4');
        auto back = decryptKeystore(text, "密码 pass");
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->bytes(), key.bytes());
        // The older capitalised section name reads the same.
        json older = j;
        older["Crypto"] = older["crypto"];
        // Dropping the lowercase section makes the reader rely on the capitalised one alone.
        older.erase("crypto");
        EXPECT_TRUE(decryptKeystore(older.dump(), "密码 pass"));
    }
    // The defaults are those of ethers.js (scrypt) and geth (PBKDF2).
    EXPECT_EQ(freshKdf(KdfKind::Scrypt).n, 131072u);
    EXPECT_EQ(freshKdf(KdfKind::Scrypt).r, 8u);
    EXPECT_EQ(freshKdf(KdfKind::Scrypt).p, 1u);
    EXPECT_EQ(freshKdf(KdfKind::Pbkdf2).c, 262144u);
    EXPECT_NE(freshKdf(KdfKind::Scrypt).salt, freshKdf(KdfKind::Scrypt).salt);
}

TEST(Keystore, WrongPasswordAndChangedFilesAreRefusedWithoutKeyMaterial) {
    const auto key = *PrivateKey::parse(kSecret);
    const std::string password = "correct horse";
    const std::string text = quickKeystore(key, password);
    auto wrong = decryptKeystore(text, "correct horsf");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, ErrorKind::WrongPassword);

    const json j = json::parse(text);
    // Changes one digit of the second byte: a 0 becomes 1 and any other digit becomes 0. Length
    // and hex form stay valid, so the refusal comes from the contents and not from the parsing.
    auto flipHex = [](std::string hex) {
        hex[2] = hex[2] == '0' ? '1' : '0';
        return hex;
    };
    // wrongPassword marks the changes that surface as a failed MAC; a new salt is among them
    // because it yields another derived key. False means only that the error kind is not checked.
    // With n = 2^40 and r = 8, scrypt would need 128 * n * r = 2^50 bytes, so that entry has to be
    // refused before any derivation starts.
    struct Change {
        const char* what;
        std::function<void(json&)> apply;
        bool wrongPassword;
    } changes[] = {
        {"ciphertext", [&](json& f) { f["crypto"]["ciphertext"] = flipHex(f["crypto"]["ciphertext"]); }, true},
        {"mac", [&](json& f) { f["crypto"]["mac"] = flipHex(f["crypto"]["mac"]); }, true},
        {"salt", [&](json& f) { f["crypto"]["kdfparams"]["salt"] = flipHex(f["crypto"]["kdfparams"]["salt"]); }, true},
        // The MAC does not cover the IV: another key comes out, whose address differs.
        {"iv", [&](json& f) { f["crypto"]["cipherparams"]["iv"] = flipHex(f["crypto"]["cipherparams"]["iv"]); }, false},
        {"address", [&](json& f) { f["address"] = std::string(40, '1'); }, false},
        {"cipher", [&](json& f) { f["crypto"]["cipher"] = "aes-128-cbc"; }, false},
        {"iv length", [&](json& f) { f["crypto"]["cipherparams"]["iv"] = "00"; }, false},
        {"dklen", [&](json& f) { f["crypto"]["kdfparams"]["dklen"] = 16; }, false},
        {"n not a power of two", [&](json& f) { f["crypto"]["kdfparams"]["n"] = 1000; }, false},
        {"n beyond the memory bound", [&](json& f) { f["crypto"]["kdfparams"]["n"] = uint64_t(1) << 40; }, false},
        {"n as text", [&](json& f) { f["crypto"]["kdfparams"]["n"] = "1024"; }, false},
        {"unknown kdf", [&](json& f) { f["crypto"]["kdf"] = "argon2"; }, false},
        {"short salt", [&](json& f) { f["crypto"]["kdfparams"]["salt"] = "00"; }, false},
        {"version", [&](json& f) { f["version"] = 2; }, false},
        {"no crypto", [&](json& f) { f.erase("crypto"); }, false},
        {"ciphertext of another length", [&](json& f) { f["crypto"]["ciphertext"] = "00"; }, false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Starting from a fresh copy of the valid file leaves a single change as the cause of each
        // refusal.
        json changed = j;
        c.apply(changed);
        auto r = decryptKeystore(changed.dump(), password);
        ASSERT_FALSE(r);
        if (c.wrongPassword) {
            EXPECT_EQ(r.error().kind, ErrorKind::WrongPassword);
        }
        EXPECT_EQ(r.error().message.find(kSecret), std::string::npos);
        EXPECT_EQ(r.error().message.find(password), std::string::npos);
    }
    // A rewritten PBKDF2 section with another prf.
    json pb = json::parse(quickKeystore(key, password, KdfKind::Pbkdf2));
    pb["crypto"]["kdfparams"]["prf"] = "hmac-sha512";
    EXPECT_FALSE(decryptKeystore(pb.dump(), password));
    // The prf is restored first, so the iteration count is the only thing left to refuse.
    pb["crypto"]["kdfparams"]["prf"] = "hmac-sha256";
    pb["crypto"]["kdfparams"]["c"] = 20'000'000;
    EXPECT_FALSE(decryptKeystore(pb.dump(), password));
}

TEST(Keystore, OutsideTextIsBounded) {
    EXPECT_FALSE(parseKeystore(""));
    EXPECT_FALSE(parseKeystore("not json"));
    EXPECT_FALSE(parseKeystore("[1,2]"));
    EXPECT_FALSE(parseKeystore(std::string(100, '[') + std::string(100, ']')));
    // Leading whitespace is legal JSON and the vector behind it is valid, so only the length of
    // the text can cause this refusal.
    EXPECT_FALSE(parseKeystore(std::string(70'000, ' ') + kPbkdf2Vector));
    EXPECT_TRUE(looksLikeJson(" \n{\"version\":3}"));
    // A raw key in hex must not be taken for a keystore, while whitespace before the opening brace
    // is allowed.
    EXPECT_FALSE(looksLikeJson("0x" + std::string(kSecret)));
    EXPECT_FALSE(looksLikeJson(""));
}

TEST(Keystore, SealingAnyPlaintext) {
    const KdfParams kdf = quick(KdfKind::Scrypt);
    auto key = deriveKey(kdf, "pw");
    ASSERT_TRUE(key);
    const std::string plain = "line one\nline two";
    const Sealed s = seal(*key, kdf, view(plain));
    EXPECT_NE(std::string(s.ciphertext.begin(), s.ciphertext.end()), plain);
    auto back = unseal(*key, s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->view(), plain);
    // Two seals of one plaintext differ (fresh IV).
    EXPECT_NE(seal(*key, kdf, view(plain)).ciphertext, s.ciphertext);
    auto other = deriveKey(kdf, "pw2");
    // The same salt with another password gives another key, and unseal reports that as
    // WrongPassword instead of returning garbled text.
    EXPECT_EQ(unseal(*other, s).error().kind, ErrorKind::WrongPassword);
}
