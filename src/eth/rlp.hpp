#pragma once
// Recursive Length Prefix encoding.
#include <vector>

#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/nesting.hpp"

namespace eth::rlp {

struct Item {
    bool isList = false;
    Bytes bytes;             // when !isList
    std::vector<Item> list;  // when isList

    static Item str(Bytes b) { return Item{false, std::move(b), {}}; }
    static Item of(std::vector<Item> items) { return Item{true, {}, std::move(items)}; }
    bool operator==(const Item&) const = default;
};

Bytes encode(const Item& item);
Bytes encodeString(ByteView bytes);
// A non-negative integer as its minimal big-endian bytes.
Bytes encodeUint(const BigInt& x);
// A list whose items are already encoded.
Bytes encodeListOf(const std::vector<Bytes>& encodedItems);

// Decodes exactly one item spanning the whole input. Rejects non-canonical forms (single bytes
// below 0x80 wrapped in a string header, long forms for short payloads, leading zero lengths),
// lengths past the end, trailing bytes and nesting deeper than kMaxDepth. Never throws.
constexpr int kMaxDepth = kMaxNesting;
Result<Item> decode(ByteView data) noexcept;

}  // namespace eth::rlp
