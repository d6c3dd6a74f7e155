/*
 * Checks the rules for building a vanity pattern and its two ways of matching. A table of prefixes
 * and suffixes fixes which pairs are refused and with which error. Then patterns cut from the
 * addresses of small known keys are run against all those addresses, with HasPrefix and HasSuffix
 * as the reference for both the match on text and the quicker match on the words of the key's
 * hash.
 */
#include <gtest/gtest.h>

#include "eth/amounts.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"
#include "eth/vanity_pattern.hpp"

using namespace eth;

TEST(VanityPattern, RefusesWhatCanNeverMatch) {
    using E = VanityPatternError;
    // One digit more than the 40 that an address has.
    const std::string digits41(41, 'a');
    struct Case {
        std::string prefix;
        std::string suffix;
        bool caseSensitive;
        std::optional<E> error;
    } cases[] = {
        {"", "", true, {}},
        {"aBc", "09F", true, {}},
        {"0xab", "", true, E::PrefixNotHex},
        {"ag", "", false, E::PrefixNotHex},
        {"ab ", "", false, E::PrefixNotHex},
        {"", "z", false, E::SuffixNotHex},
        {"", "１", false, E::SuffixNotHex},  // a full-width digit
        {digits41, "", false, E::PrefixTooLong},
        {"", digits41, false, E::SuffixTooLong},
        {std::string(40, 'a'), std::string(40, 'A'), false, {}},
        {std::string(40, 'a'), std::string(40, 'A'), true, E::PrefixSuffixConflict},
        {std::string(30, '1'), std::string(20, '1'), true, {}},
        {std::string(30, '1').c_str(), "2" + std::string(19, '1'), true, E::PrefixSuffixConflict},
    };
    // Prefix and suffix may overlap if they agree on the shared digits. With 30 and 20 digits they
    // share 30 + 20 - 40 = 10, starting at digit 20, where a suffix beginning with 2 meets a 1 of
    // the prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix + "|" + c.suffix + "|" + (c.caseSensitive ? "cs" : "ci"));
        auto p = VanityPattern::make(c.prefix, c.suffix, c.caseSensitive);
        if (c.error) {
            ASSERT_FALSE(p);
            EXPECT_EQ(p.error(), *c.error);
        } else {
            ASSERT_TRUE(p);
        }
    }
}

// The nibble test never refuses an address that HasPrefix and HasSuffix accept, and the full test
// is exactly theirs.
TEST(VanityPattern, AgreesWithHasPrefixAndHasSuffix) {
    // Addresses of keys 1..400 and the patterns cut from some of them, in either case.
    std::vector<std::pair<std::array<uint8_t, 64>, std::string>> wallets;
    // The scalar is big-endian, so 400 (0x190) puts 0x01 in byte 30 and 0x90 in byte 31.
    for (unsigned k = 1; k <= 400; ++k) {
        std::array<uint8_t, 32> scalar{};
        scalar[30] = uint8_t(k >> 8);
        scalar[31] = uint8_t(k);
        auto key = PrivateKey::fromBytes(ByteView(scalar.data(), 32));
        wallets.push_back({key->publicKey(), PublicKeyHex(*key)});
    }
    auto upper = [](std::string s) {
        for (auto& c : s) c = char(toupper(c));
        return s;
    };
    for (size_t w = 0; w < 40; ++w) {
        const std::string& text = wallets[w].second;
        // The text starts with "0x", so digits begin at index 2 and the last two are at 40 and 41.
        // The upper-case pair can fail on its own wallet when case counts.
        for (auto [prefix, suffix] :
             {std::pair{text.substr(2, 3), std::string()}, std::pair{std::string(), text.substr(40)},
              std::pair{upper(text.substr(2, 1)), upper(text.substr(41))}}) {
            for (bool cs : {true, false}) {
                auto p = VanityPattern::make(prefix, suffix, cs);
                ASSERT_TRUE(p);
                for (const auto& [pub, address] : wallets) {
                    // An address is the last 20 of the hash's 32 bytes, so its first digit is the
                    // high nibble of byte 12, which lies in words[1].
                    Hash32 h = keccak256(ByteView(pub.data(), pub.size()));
                    uint64_t words[4];
                    std::memcpy(words, h.data(), 32);  // little-endian words, as keccak256Of64 gives them
                    const bool expected = HasPrefix(address, prefix, cs) && HasSuffix(address, suffix, cs);
                    ASSERT_EQ(p->matches(address), expected) << address << " " << prefix << "|" << suffix;
                    if (expected) {
                        ASSERT_TRUE(p->nibblesMatch(words)) << address << " " << prefix << "|" << suffix;
                    }
                    // Hash nibbles carry no case. Without case the nibble test must therefore
                    // agree both ways, while with case it may let through addresses that the full
                    // test refuses.
                    if (!cs) {
                        ASSERT_EQ(p->nibblesMatch(words), expected) << address;
                    }
                }
            }
        }
    }
}
