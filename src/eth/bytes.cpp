/*
 * Converts between bytes and hex text, high nibble first in both directions; fromHex takes either
 * letter case.
 */
#include "eth/bytes.hpp"

namespace eth {

namespace {
constexpr char kDigits[] = "0123456789abcdef";

// The value 0..15 of a hex digit, or -1 for any other character, which fromHex turns into a
// failure.
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string toHex(ByteView data) {
    std::string out(data.size() * 2, '0');
    for (size_t i = 0; i < data.size(); ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0xf];
    }
    return out;
}

std::string toHex0x(ByteView data) { return "0x" + toHex(data); }

Result<Bytes> fromHex(std::string_view text) {
    // A bare "0x" leaves no digits and decodes to an empty result, not a failure.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.size() % 2 != 0) return fail("hex string has odd length");
    Bytes out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(text[2 * i]);
        int lo = nibble(text[2 * i + 1]);
        // Tested before the two halves are joined, as a -1 would otherwise end up as ordinary bits
        // of the byte.
        if (hi < 0 || lo < 0) return fail("invalid hex digit");
        out[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    return out;
}

}  // namespace eth
