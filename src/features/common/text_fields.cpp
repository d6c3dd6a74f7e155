#include "features/common/text_fields.hpp"

#include "eth/text.hpp"

namespace common {

std::vector<std::string_view> splitFields(std::string_view line) {
    static constexpr std::string_view kSep = "----";
    std::vector<std::string_view> fields;
    for (;;) {
        size_t at = line.find(kSep);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) break;
        line.remove_prefix(at + kSep.size());
    }
    return fields;
}

namespace {

// Length of the white-space character that starts s, 0 when s does not start with one.
size_t spaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && s.size() >= 2) {
        unsigned char d = static_cast<unsigned char>(s[1]);
        return (d == 0x85 || d == 0xA0) ? 2 : 0;
    }
    if (s.size() < 3) return 0;
    unsigned char d = static_cast<unsigned char>(s[1]), e = static_cast<unsigned char>(s[2]);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
    if (c == 0xE2 && d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF))
        return 3;                                       // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white-space character that ends s, 0 when s does not end with one.
size_t spaceAtBack(std::string_view s) {
    for (size_t len : {size_t(1), size_t(2), size_t(3)}) {
        if (s.size() < len) break;
        if (spaceAtFront(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
    while (size_t n = spaceAtFront(text)) text.remove_prefix(n);
    while (size_t n = spaceAtBack(text)) text.remove_suffix(n);
    return text;
}

std::string firstChars(std::string_view text, size_t n) { return std::string(eth::utf8Prefix(text, n)); }

}  // namespace common
