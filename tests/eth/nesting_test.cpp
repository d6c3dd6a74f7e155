/*
 * Checks that jsonDepthWithin counts nested brackets and braces, skips those inside strings, and
 * accepts a depth equal to the limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "eth/nesting.hpp"

TEST(JsonDepth, CountsNestingOutsideStringsOnly) {
    struct Case {
        std::string text;
        int max;
        bool within;
    };
    // An escaped backslash leaves the next quote to close the string, so the arrays after it
    // count: depth 3 against a limit of 2.
    const Case cases[] = {
        {"{}", 1, true},
        {"[[]]", 1, false},
        {R"({"a":[{"b":1}]})", 3, true},
        {R"({"a":[{"b":1}]})", 2, false},
        {R"({"a":"[[[[[[{{{{"})", 1, true},
        {R"({"a":"\"[[["})", 1, true},
        {R"(["\\",[[]]])", 2, false},
        {std::string(100000, '['), 64, false},
        {std::string(64, '[') + std::string(64, ']'), 64, true},
    };
    for (const Case& c : cases) EXPECT_EQ(eth::jsonDepthWithin(c.text, c.max), c.within) << c.text.substr(0, 40);
}
