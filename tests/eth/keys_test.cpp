/*
 * Exercises the path of a private key from typed text to signed output: parsing, address
 * derivation, message signatures, type 2 transactions and CREATE2 addresses, with the Keccak hash
 * beneath them. Many results are compared with fixed vectors, so one differing byte in hashing,
 * encoding or signing fails a test. Parsers report refusal through a result that tests false.
 * Error messages must not repeat key text, and the containers for secrets must be empty once wiped
 * or moved from.
 */
#include <gtest/gtest.h>

#include "eth/address.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"
#include "eth/secret_text.hpp"
#include "eth/transaction.hpp"

using namespace eth;

TEST(Keccak, OfficialAndPeerVectors) {
    EXPECT_EQ(toHex(keccak256(std::string_view(""))),
              "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_EQ(toHex(keccak256(std::string_view("abc"))),
              "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    // 200 bytes exceed the 136-byte block that Keccak-256 absorbs at a time, so this vector covers
    // a message of more than one block, which the short texts do not.
    Bytes a3(200, 0xa3);
    EXPECT_EQ(toHex(keccak256(a3)), "3a57666b048777f2c953dc4456f45a2588e1cb6f2da760122d530ac2ce607d4a");
}

TEST(Address, Eip55Examples) {
    const char* examples[] = {
        "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
        "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
        "0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
        "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26",
    };
    for (const char* e : examples) {
        SCOPED_TRACE(e);
        // The input is lowercased so that the expected capitals can only come from checksum(), not
        // from the text that was parsed.
        std::string lower = e;
        for (auto& c : lower) c = static_cast<char>(tolower(c));
        auto a = parseAddress(lower);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->checksum(), e);
    }
    for (const char* bad :
         {"", "0x", "5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAe",
          "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAedd", "0xZaAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseAddress(bad));
    }
}

TEST(Keys, ParseValidatesRangeAndForm) {
    // n is the order of the secp256k1 group. A valid key lies between 1 and n - 1, so both ends
    // are tried, along with 0 and n just outside them.
    const std::string n = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
    const std::string nMinus1 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {std::string(63, '0') + "1", true},
        {nMinus1, true},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140", true},
        {std::string(64, '0'), false},
        {n, false},
        {std::string(64, 'f'), false},
        {std::string(65, '1'), false},
        {std::string(63, '1'), false},
        {"0x" + std::string(62, '1'), false},
        {std::string(63, '1') + "g", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto k = PrivateKey::parse(c.text);
        EXPECT_EQ(bool(k), c.ok);
        // The refused text must not appear in the error message, since it may be a nearly correct
        // key. The empty text is left out because find("") matches at position 0 of any message.
        if (!k && !c.text.empty()) {
            EXPECT_EQ(k.error().message.find(c.text), std::string::npos);
        }
    }
    // With both flags true, surrounding whitespace and a lowercase 0x are removed before the
    // digits are read; an uppercase 0X is still refused.
    auto trimmed = parsePrivateKeyText("  0x" + std::string(63, '0') + "1\n", true, true);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(PublicKeyHex(*trimmed), "0x7E5F4552091A69125d5DfCb7b8C2659029395Bdf");
    EXPECT_FALSE(parsePrivateKeyText("0X" + std::string(63, '0') + "1", true, true));
}

// The one reader of typed keys: the settings page, key files and dravolk-cli accept the same texts.
TEST(Keys, TypedKeyReader) {
    const std::string one = std::string(63, '0') + "1";
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {one, true},
        {"0x" + one, true},
        {std::string(63, '0') + "A", true},
        {"0X" + one, false},
        {"0x0x" + one.substr(2), false},
        {" " + one, false},
        {one + "\n", false},
        {"0x", false},
    };
    // The 0x0x text has 64 characters after its first 0x, so a length check alone would let it
    // through; the x among the digits is what refuses it.
    for (const auto& c : cases) {
        auto k = readPrivateKey(c.text);
        EXPECT_EQ(bool(k), c.ok) << c.text;
        if (!k) {
            EXPECT_EQ(k.error().message.find(one.substr(50)), std::string::npos) << c.text;
        }
    }
}

TEST(Keys, SecretTextIsWipedWhenDroppedOrMoved) {
    SecretText a(std::string(64, 'a'));
    // b is a separate copy, so moving a into c and wiping c leave it whole.
    SecretText b = a.copy();
    SecretText c = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(c.view(), std::string(64, 'a'));
    c.wipe();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(b.view(), std::string(64, 'a'));
    b = SecretText(std::string("x"));
    EXPECT_EQ(b.view(), "x");
    std::string plain(64, 'k');
    wipeString(plain);
    EXPECT_TRUE(plain.empty());

    // The empty second line counts as an entry, so size() is 2, and empty() speaks of the list and
    // not of the text in it.
    SecretLines lines(std::vector<std::string>{std::string(64, 'a'), ""});
    SecretLines moved = std::move(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(moved.lines(), (std::vector<std::string>{std::string(64, 'a'), ""}));
    lines = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(lines.size(), 2u);
    lines.wipe();
    EXPECT_TRUE(lines.empty());
}

TEST(Keys, AddressAndHexForms) {
    auto k = PrivateKey::parse("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1");
    ASSERT_TRUE(k);
    // PublicKeyHex returns the checksummed 20-byte address, not the curve point.
    EXPECT_EQ(PublicKeyHex(*k), "0x2c7536E3605D9C16a7a3D7b1898e529396a65c23");
    auto small = PrivateKey::parse("00000000000000000000000000000000000000000000000000000000000000AB");
    ASSERT_TRUE(small);
    // A small key keeps its leading zeros: AB comes back as 62 zeros followed by ab, in lowercase.
    EXPECT_EQ(PrivateKeyHex(*small), "00000000000000000000000000000000000000000000000000000000000000ab");
    PrivateKey fresh = PrivateKey::generate();
    EXPECT_EQ(PrivateKeyHex(fresh).size(), 64u);
    EXPECT_NE(PrivateKeyHex(fresh), PrivateKeyHex(PrivateKey::generate()));
}

TEST(Keys, SignaturesRecoverTheSigner) {
    auto k = PrivateKey::parse("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1");
    ASSERT_TRUE(k);
    Hash32 digest = keccak256(std::string_view("message"));
    auto rec = recoverAddress(digest, k->sign(digest));
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, k->address());
}

TEST(PersonalSign, MatchesEthers) {
    auto k = PrivateKey::parse("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1");
    ASSERT_TRUE(k);
    std::string msg = "hello dravolk";
    // The 65 bytes are r, s and v, and the closing 1c is v = 28. A fixed expected value works only
    // because the signing nonce is deterministic.
    EXPECT_EQ(toHex0x(personalSign(*k, view(msg))),
              "0x1c81965d7268e087db851f60dfa36de89adbca570b1a09749aae3ab24b981f08"
              "07668dfe23096a23e4ed594ee29ccd16a02ab48fee65702ce3e3f89faef29bd91c");
}

TEST(Transaction, SignedDynamicFeeMatchesEthers) {
    auto k = PrivateKey::parse("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1");
    ASSERT_TRUE(k);
    DynamicFeeTx tx;
    tx.chainId = 56;
    tx.nonce = 7;
    tx.maxPriorityFeePerGas = 1000000000;
    tx.maxFeePerGas = 3000000000u;
    tx.gasLimit = 210000;
    tx.to = *parseAddress("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    tx.value = pow10(18);
    tx.data = *fromHex("a9059cbb");
    Hash32 key{};
    key[31] = 1;
    tx.accessList.push_back({*parseAddress("0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"), {key}});
    auto s = signTx(tx, *k);
    ASSERT_TRUE(s);
    // The leading 02 is the EIP-1559 transaction type. The fields follow in RLP, where numbers
    // lose their leading zeros: 210000 becomes 83 033450, a length mark and three bytes.
    EXPECT_EQ(
        toHex0x(s->raw),
        "0x02f8b03807843b9aca0084b2d05e0083033450945aaeb6053f3e94c9b9a09f33669435e7ef1beaed880de0b6b3a764000084a9059cb"
        "bf838f794fb6916095ca1df60bb79ce92ce3ea74c37c5d359e1a00000000000000000000000000000000000000000000000000000000000"
        "00000180a0ee1d2f89bd8e0088ef9268a50a21f60a196275468a2a0a183f995ee42243d5afa072e4b1ba2ec8c57946317be72824d7987b1"
        "01c5b69b5fc9ad99dc2566fb4fd08");
    EXPECT_EQ(toHex0x(s->hash), "0xc4678d455ba2482255e56db798617abf8142e10414ed461655e410a7752507b6");
}

TEST(Transaction, RefusesValuesOutsideTheirWidth) {
    auto k = PrivateKey::parse(std::string(63, '0') + "1");
    ASSERT_TRUE(k);
    DynamicFeeTx tx;
    tx.chainId = 1;
    tx.nonce = BigInt(1) << 64;
    EXPECT_FALSE(signTx(tx, *k));
    // The nonce is put back to 0 so that value is the sole reason for the refusals that follow;
    // 2^256 - 1 is the largest value that fits.
    tx.nonce = 0;
    tx.value = -1;
    EXPECT_FALSE(signTx(tx, *k));
    tx.value = BigInt(1) << 256;
    EXPECT_FALSE(signTx(tx, *k));
    tx.value = (BigInt(1) << 256) - 1;
    EXPECT_TRUE(signTx(tx, *k));
}

TEST(Create2, Eip1014Examples) {
    struct Case {
        const char *deployer, *salt, *initCode, *address;
    };
    const Case cases[] = {
        {"0x0000000000000000000000000000000000000000",
         "0x0000000000000000000000000000000000000000000000000000000000000000", "0x00",
         "0x4D1A2e2bB4F88F0250f26Ffff098B0b30B26BF38"},
        {"0xdeadbeef00000000000000000000000000000000",
         "0x000000000000000000000000feed000000000000000000000000000000000000", "0x00",
         "0xD04116cDd17beBE565EB2422F2497E06cC1C9833"},
        {"0x00000000000000000000000000000000deadbeef",
         "0x00000000000000000000000000000000000000000000000000000000cafebabe",
         "0xdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeef",
         "0x1d8bfDC5D46DC4f61D6b6115972536eBE6A8854C"},
        {"0x0000000000000000000000000000000000000000",
         "0x0000000000000000000000000000000000000000000000000000000000000000", "0x",
         "0xE33C0C7F7df4809055C3ebA6c09CFe4BaF1BD9e0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Hash32 salt;
        auto s = *fromHex(c.salt);
        // The copy writes as many bytes as the salt text holds into a 32-byte array that has no
        // initial value, so each salt in the table needs exactly 64 digits.
        std::copy(s.begin(), s.end(), salt.begin());
        // create2Address takes the hash of the init code, so the last case, with no code at all,
        // uses the hash of zero bytes instead of leaving it out.
        EXPECT_EQ(create2Address(*parseAddress(c.deployer), salt, keccak256(*fromHex(c.initCode))).checksum(),
                  c.address);
    }
}
