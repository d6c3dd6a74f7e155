/*
 * Parses 20-byte addresses and writes them as text, and derives CREATE2 addresses. Both the
 * checksum form and the derivation rest on keccak256.
 */
#include "eth/address.hpp"

#include <algorithm>

#include "eth/keccak.hpp"

namespace eth {

bool Address::isZero() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string Address::hex() const { return toHex0x(bytes); }

std::string Address::checksum() const {
    std::string lower = toHex(bytes);
    // The hash covers the 40 lowercase ASCII digits without "0x", not the 20 raw bytes.
    Hash32 h = keccak256(std::string_view(lower));
    std::string out = "0x";
    out.reserve(42);
    for (size_t i = 0; i < lower.size(); ++i) {
        char c = lower[i];
        // Digit i is paired with hash nibble i, high half first: digit 5 uses the low half of
        // h[2]. A letter turns uppercase when its nibble is 8 or more.
        uint8_t nib = (i % 2 == 0) ? (h[i / 2] >> 4) : (h[i / 2] & 0xf);
        if (c >= 'a' && c <= 'f' && nib >= 8) c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    return out;
}

Result<Address> parseAddress(std::string_view text) {
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return fail("invalid address: expected 0x and 40 hex digits");
    auto raw = fromHex(text.substr(2));
    if (!raw) return fail("invalid address: " + raw.error().message);
    Address a;
    std::copy(raw->begin(), raw->end(), a.bytes.begin());
    return a;
}

Result<std::string> toChecksum(std::string_view text) {
    if (text.size() == 40)
        return parseAddress("0x" + std::string(text)).map([](const Address& a) { return a.checksum(); });
    return parseAddress(text).map([](const Address& a) { return a.checksum(); });
}

Address create2Address(const Address& deployer, const Hash32& salt, const Hash32& initCodeHash) {
    Bytes buf;
    // 1 + 20 + 32 + 32 bytes; the order is fixed by CREATE2, and the address is the last 20 bytes
    // of the hash.
    buf.reserve(85);
    buf.push_back(0xff);
    buf.insert(buf.end(), deployer.bytes.begin(), deployer.bytes.end());
    buf.insert(buf.end(), salt.begin(), salt.end());
    buf.insert(buf.end(), initCodeHash.begin(), initCodeHash.end());
    Hash32 h = keccak256(buf);
    Address a;
    std::copy(h.begin() + 12, h.end(), a.bytes.begin());
    return a;
}

}  // namespace eth
