// Reading key files: lines, line ends and the line limit; which field holds the key.
#include <gtest/gtest.h>

#include "features/home/key_file.hpp"
#include "home_fakes.hpp"

using namespace hometest;
using home::ReadLines;

TEST(KeyFileLines, LineEndsAndBlankLines) {
    TempDir dir;
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},          // CR before LF dropped
        {"a\r\r\nb", {"a\r", "b"}},          // only the one CR before the LF
        {"a\rb\n", {"a\rb"}},                // a CR inside a line stays
        {"\n", {""}},
        {"a\n\n\nb\n", {"a", "", "", "b"}},  // blank lines kept
        {"  a  \n", {"  a  "}},              // no trimming
        {std::string("\0\xff\x01\n\xfe", 5), {std::string("\0\xff\x01", 3), "\xfe"}},  // binary bytes
        {"\xEF\xBB\xBF" "a\r\nb", {"a", "b"}},    // a byte-order mark at the start is no part of the line
        {"\xEF\xBB\xBF", {}},
        {"a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},   // only at the start of the file
    };
    for (const auto& c : cases) {
        auto r = ReadLines(dir.write("k.txt", c.content));
        EXPECT_FALSE(r.error) << r.error->message;
        EXPECT_EQ(r.lines, c.lines);
    }
}

TEST(KeyFileLines, AUtf16FileIsToldWithWhatToDo) {
    TempDir dir;
    for (const std::string& content : {std::string("\xFF\xFE" "a\0b\0", 6), std::string("\xFE\xFF\0a", 4),
                                       std::string("a\0b\0", 4), std::string("\0a\0b", 4)}) {
        auto r = ReadLines(dir.write("k.txt", content));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->message, "文件是UTF-16编码，请另存为UTF-8编码后再导入");
        EXPECT_TRUE(r.lines.empty());
    }
}

TEST(KeyFileLines, LineLimit) {
    TempDir dir;
    const std::string max(65535, 'a');
    struct Case {
        std::string content;
        bool ok;
        size_t before;  // lines read before the failure
    } cases[] = {
        {max + "\n", true, 0},
        {max + "\r\n", false, 0},               // the CR counts before it is dropped
        {max + "a\n", false, 0},                 // 65,536 bytes before the line end
        {max + "a", true, 0},                    // a last line without end may fill the buffer
        {max + "aa", false, 0},
        {"x\ny\n" + std::string(70000, 'k') + "\nz\n", false, 2},  // a 70,000-byte line
        {"x\n" + std::string(70000, 'k'), false, 1},
    };
    for (const auto& c : cases) {
        auto r = ReadLines(dir.write("k.txt", c.content));
        EXPECT_EQ(!r.error, c.ok) << c.content.size();
        if (!c.ok) {
            EXPECT_EQ(r.lines.size(), c.before);
            EXPECT_NE(r.error->message.find("longer than 65535 bytes"), std::string::npos);
        }
    }
    auto missing = ReadLines((dir.path / "nope.txt").string());
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->message.find("nope.txt"), std::string::npos);
}

TEST(KeyFileFields, WhichFieldHoldsTheKey) {
    const std::string k = hexKey(7);
    const std::string a = addressOf(8);
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {k, true},
        {"0x" + k, true},
        {a + "----" + k, true},                  // address, key
        {k + "----note----more", true},          // key and two remarks
        {"----" + k, true},                      // empty first field, key second
        {"  \t" + k + " \t", true},              // white space trimmed
        {"\xe3\x80\x80" + k + "\xc2\xa0", true}, // ideographic and no-break spaces trimmed
        {a + "---- 0x" + k + " ", true},
        {k + "----" + a, false},                 // two fields: the address is taken
        {k + "----", false},                     // two fields, the second empty
        {"0X" + k, false},                       // only a lower-case x prefix is removed
        {"0x0x" + k, false},
        {"", false},
        {k.substr(0, 63), false},
        {k + "0", false},
        {std::string(64, '0'), false},           // zero is no key
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", false},  // the curve order
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140", true},   // order − 1, upper case
        {std::string("\0\xff", 2) + k, false},
    };
    for (const auto& c : cases) {
        auto key = home::parseKeyLine(c.line);
        EXPECT_EQ(bool(key), c.ok) << c.line;
        if (key && c.line.find(k) != std::string::npos) {
            EXPECT_EQ(eth::PrivateKeyHex(*key), k);
        }
        if (!key) {  // an error never repeats the key text
            EXPECT_EQ(key.error().message.find(k.substr(0, 16)), std::string::npos);
        }
    }
}
