#pragma once
// Small text helpers every layer uses: UTF-8 character counts and prefixes, ASCII case folding.
#include <cstddef>
#include <string>
#include <string_view>

namespace eth {

// Characters (code points) of a UTF-8 text; continuation bytes are not counted.
size_t utf8Length(std::string_view text);
// The first n characters of a UTF-8 text (as printf's "%.ns" cuts by characters).
std::string_view utf8Prefix(std::string_view text, size_t n);

// 'A'..'Z' to 'a'..'z'; every other byte as it is.
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
std::string asciiLower(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Whether text starts with prefix, ignoring ASCII case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace eth
