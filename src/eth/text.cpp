/*
 * Counts and cuts UTF-8 text by the bytes that start a character, and compares text with only
 * ASCII letters folded.
 */
#include "eth/text.hpp"

namespace eth {

namespace {
// Continuation bytes are 10xxxxxx: in C3 A9 (é) only the second is one, so the pair counts once.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

size_t utf8Length(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if (!isContinuation(c)) ++n;
    return n;
}

std::string_view utf8Prefix(std::string_view text, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            // Cuts where the next character starts, which keeps the n-th one whole: "éa" with n =
            // 1 is cut at byte 2.
            if (seen == n) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace eth
