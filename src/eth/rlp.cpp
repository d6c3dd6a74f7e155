/*
 * Encodes items from the inside out and decodes them from the outside in. A list's header states
 * its payload length, so the children are encoded before it. The decoder moves one cursor through
 * the input: it reads a header, checks the length against the bytes left, then copies a string or
 * parses children up to the list's end. Malformed input comes back as an error, and the outermost
 * call also requires the cursor to have reached the end of the input.
 */
#include "eth/rlp.hpp"

namespace eth::rlp {

namespace {

// Up to 55 the length sits in the first byte itself; beyond that, the first byte tells how many
// big-endian length bytes follow. A string of 1024 bytes gets b9 04 00.
void appendHeader(Bytes& out, size_t len, uint8_t shortBase, uint8_t longBase) {
    if (len <= 55) {
        out.push_back(static_cast<uint8_t>(shortBase + len));
        return;
    }
    Bytes lenBytes;
    for (size_t v = len; v > 0; v >>= 8) lenBytes.insert(lenBytes.begin(), static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(longBase + lenBytes.size()));
    out.insert(out.end(), lenBytes.begin(), lenBytes.end());
}

struct Decoder {
    ByteView data;

    // Parses one item starting at pos; advances pos past it.
    Result<Item> item(size_t& pos, int depth) noexcept {
        if (depth > kMaxDepth) return fail("rlp: nesting too deep");
        if (pos >= data.size()) return fail("rlp: unexpected end of input");
        uint8_t b = data[pos];
        if (b < 0x80) {
            ++pos;
            return Item::str(Bytes{b});
        }
        bool isList = b >= 0xc0;
        uint8_t base = isList ? 0xc0 : 0x80;
        size_t len = 0;
        size_t headerLen = 1;
        if (b - base <= 55) {
            len = b - base;
        } else {
            // From 1 to 8: 0xb8 - 0x80 - 55 = 1, and 0xff - 0xc0 - 55 = 8.
            size_t lenOfLen = b - base - 55;
            if (pos + 1 + lenOfLen > data.size()) return fail("rlp: length past the end of input");
            if (data[pos + 1] == 0) return fail("rlp: leading zero in length");
            if (lenOfLen > sizeof(size_t)) return fail("rlp: length too large");
            for (size_t i = 0; i < lenOfLen; ++i) len = (len << 8) | data[pos + 1 + i];
            if (len <= 55) return fail("rlp: non-canonical long length");
            headerLen += lenOfLen;
        }
        size_t start = pos + headerLen;
        // Compared by subtraction, because start + len could wrap around for a huge length.
        if (start > data.size() || len > data.size() - start) return fail("rlp: payload past the end of input");
        size_t end = start + len;
        if (!isList) {
            if (len == 1 && data[start] < 0x80) return fail("rlp: non-canonical single byte");
            pos = end;
            return Item::str(Bytes(data.begin() + start, data.begin() + end));
        }
        Item out = Item::of({});
        size_t p = start;
        while (p < end) {
            auto child = item(p, depth + 1);
            if (!child) return child;
            // A child is checked against the whole input only, so an overrun of the list shows
            // here: in c1 82 61 62 the list ends at 2 but its child at 4.
            if (p > end) return fail("rlp: list item past the end of its list");
            out.list.push_back(std::move(*child));
        }
        pos = end;
        return out;
    }
};

}  // namespace

Bytes encodeString(ByteView bytes) {
    Bytes out;
    // A byte below 0x80 is its own encoding, while 0x80 becomes 81 80 and an empty string the lone
    // header 80.
    if (bytes.size() == 1 && bytes[0] < 0x80) return Bytes{bytes[0]};
    appendHeader(out, bytes.size(), 0x80, 0xb7);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes encodeUint(const BigInt& x) { return encodeString(toMinimalBE(x)); }

Bytes encodeListOf(const std::vector<Bytes>& encodedItems) {
    size_t total = 0;
    for (const auto& e : encodedItems) total += e.size();
    Bytes out;
    // Nine is the longest header: the first byte and eight length bytes.
    out.reserve(total + 9);
    appendHeader(out, total, 0xc0, 0xf7);
    for (const auto& e : encodedItems) out.insert(out.end(), e.begin(), e.end());
    return out;
}

Bytes encode(const Item& item) {
    if (!item.isList) return encodeString(item.bytes);
    std::vector<Bytes> parts;
    parts.reserve(item.list.size());
    for (const auto& child : item.list) parts.push_back(encode(child));
    return encodeListOf(parts);
}

Result<Item> decode(ByteView data) noexcept {
    try {
        Decoder d{data};
        size_t pos = 0;
        auto out = d.item(pos, 0);
        if (!out) return out;
        if (pos != data.size()) return fail("rlp: trailing bytes after the item");
        return out;
    } catch (...) {
        return fail("rlp: out of memory");
    }
}

}  // namespace eth::rlp
