// Reading key files: lines, line ends and the line limit.
#include <gtest/gtest.h>

#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"
#include "home_fakes.hpp"

using namespace hometest;
using common::ReadLines;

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
        {"a\r\nb\r\n", {"a", "b"}},  // CR before LF dropped
        {"a\r\r\nb", {"a\r", "b"}},  // only the one CR before the LF
        {"a\rb\n", {"a\rb"}},        // a CR inside a line stays
        {"\n", {""}},
        {"a\n\n\nb\n", {"a", "", "", "b"}},                                            // blank lines kept
        {"  a  \n", {"  a  "}},                                                        // no trimming
        {std::string("\0\xff\x01\n\xfe", 5), {std::string("\0\xff\x01", 3), "\xfe"}},  // binary bytes
        {"\xEF\xBB\xBF"
         "a\r\nb",
         {"a", "b"}},  // a byte-order mark at the start is no part of the line
        {"\xEF\xBB\xBF", {}},
        {"a\n\xEF\xBB\xBF"
         "b",
         {"a",
          "\xEF\xBB\xBF"
          "b"}},  // only at the start of the file
    };
    for (const auto& c : cases) {
        auto r = ReadLines(dir.write("k.txt", c.content));
        EXPECT_FALSE(r.error) << r.error->message;
        EXPECT_EQ(r.lines, c.lines);
    }
}

TEST(KeyFileLines, AUtf16FileIsToldWithWhatToDo) {
    TempDir dir;
    for (const std::string& content :
         {std::string("\xFF\xFE"
                      "a\0b\0",
                      6),
          std::string("\xFE\xFF\0a", 4), std::string("a\0b\0", 4), std::string("\0a\0b", 4)}) {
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
        {max + "\r\n", false, 0},  // the CR counts before it is dropped
        {max + "a\n", false, 0},   // 65,536 bytes before the line end
        {max + "a", true, 0},      // a last line without end may fill the buffer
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
