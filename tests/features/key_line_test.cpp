// Which field of a wallet-list line holds the key, by each list's rule, and what makes a key text.
#include <gtest/gtest.h>

#include "features/common/key_line.hpp"
#include "home_fakes.hpp"

using common::KeyField;
using namespace hometest;

TEST(KeyLine, EachRuleFindsItsField) {
    const std::string k = hexKey(7);
    const std::string o = hexKey(9);
    const std::string a = addressOf(8);
    constexpr auto Import = KeyField::Import, Second = KeyField::SecondOrOnly, First = KeyField::FirstKey;
    struct Case {
        std::string line;
        KeyField rule;
        std::string key;  // the key found, empty for none
    } cases[] = {
        // The key file's rule: the second of two fields, otherwise the first.
        {k, Import, k},
        {"0x" + k, Import, k},
        {a + "----" + k, Import, k},                   // address, key
        {k + "----note----more", Import, k},           // key and two remarks
        {"----" + k, Import, k},                       // empty first field, key second
        {"  \t" + k + " \t", Import, k},               // white space trimmed
        {"\xe3\x80\x80" + k + "\xc2\xa0", Import, k},  // ideographic and no-break spaces trimmed
        {a + "---- 0x" + k + " ", Import, k},
        {k + "----" + a, Import, ""},  // two fields: the address is taken
        {k + "----", Import, ""},      // two fields, the second empty
        {"0X" + k, Import, ""},        // only a lower-case x prefix is removed
        {"0x0x" + k, Import, ""},
        {"", Import, ""},
        {k.substr(0, 63), Import, ""},
        {k + "0", Import, ""},
        {std::string(64, '0'), Import, ""},                                                // zero is no key
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", Import, ""},  // the curve order
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140", Import,
         "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140"},  // order − 1, upper case
        {std::string("\0\xff", 2) + k, Import, ""},
        // A balance query's list: the only field, otherwise the second, however many follow.
        {k, Second, k},
        {" 0x" + k + " ", Second, k},
        {a + "----" + k, Second, k},
        {a + "----" + k + "----" + o, Second, k},  // the second of three, not the first
        {k + "----note----more", Second, ""},
        {k + "----" + a, Second, ""},
        // The collection's import: the first field that holds a key, wherever it is.
        {k + "----" + a, First, k},
        {a + "----" + k, First, k},
        {"note----" + o + "----" + k, First, o},
        {"x---- 0x" + k + " ", First, k},
        {a + "----note", First, ""},
        {"0X" + k, First, ""},
        {"", First, ""},
    };
    for (const auto& c : cases) {
        auto key = common::parseKeyLine(c.line, c.rule);
        EXPECT_EQ(bool(key), !c.key.empty()) << c.line << " rule " << int(c.rule);
        if (key) {
            EXPECT_EQ(eth::PrivateKeyHex(*key), c.key) << c.line;
        }
        // An error never repeats the key text.
        if (!key) {
            EXPECT_EQ(key.error().message.find(k.substr(0, 16)), std::string::npos) << c.line;
        }
    }
}

TEST(KeyLine, AmountAndKeyLines) {
    const std::string k = hexKey(7);
    struct Case {
        std::string line;
        bool ok;
        std::string amount, key;  // as written
    } cases[] = {
        {"0.5----" + k, true, "0.5", k},
        {" 0.5 ---- 0x" + k, true, " 0.5 ", " 0x" + k},  // as written: the caller trims what it needs
        {"----" + k, true, "", k},
        {k, false, "", ""},  // not drawn yet
        {"0.5----" + k + "----x", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto fields = common::amountKeyLine(c.line);
        ASSERT_EQ(bool(fields), c.ok) << c.line;
        if (!fields) continue;
        EXPECT_EQ(fields->amount, c.amount);
        EXPECT_EQ(fields->key, c.key);
    }
}
