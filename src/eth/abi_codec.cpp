/*
 * Converts between ABI values and bytes in the head/tail layout. Encoding recurses between
 * encodeSeq, which lays out a run of values, and encodeValue, which writes one value and calls
 * encodeSeq again for arrays and tuples. Decoding mirrors this: the Decoder reads a static value
 * in place or follows its offset to a tail, and nested lists come back through seq. One Decoder
 * serves a whole decode call, so nested values share its budget.
 */
#include "eth/abi.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "eth/keccak.hpp"

#include "eth/abi_internal.hpp"

namespace eth::abi {

using nlohmann::json;
using namespace detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

BigInt pow2(unsigned n) {
    BigInt out;
    mpz_ui_pow_ui(out.get_mpz_t(), 2, n);
    return out;
}

// Built once on first use. It is added to negative integers when encoding and subtracted again
// when decoding.
const BigInt& two256() {
    static const BigInt v = pow2(256);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Encoding

void putWord(Bytes& out, uint64_t v) {
    // The resize zeroes the whole word, so only the low eight bytes need writing, last one first:
    // 0x0102 puts 0x02 at offset 31 and 0x01 at offset 30.
    size_t at = out.size();
    out.resize(at + 32, 0);
    for (int i = 0; i < 8; ++i) out[at + 31 - i] = static_cast<uint8_t>(v >> (8 * i));
}

// Pads on the right to a multiple of 32. The outer % 32 keeps full words from gaining an extra
// one: 5 bytes get 27 zeros, 32 bytes get none.
void putPadded(Bytes& out, ByteView data) {
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + (32 - data.size() % 32) % 32, 0);
}

Result<void> encodeValue(const Type& t, const Value& v, Bytes& out);

// Appends all heads, then all tails. typeAt maps an index to its type, so arrays and tuples share
// this code; callers with one type per index must compare the counts first. For (uint256,string)
// with 7 and "abc", headTotal is 64: the head holds 7 and the offset 64, the tail holds the length
// 3 and one padded word.
template <typename TypeAt>
Result<void> encodeSeq(TypeAt typeAt, const Value::List& values, Bytes& out) {
    uint64_t headTotal = 0;
    for (size_t i = 0; i < values.size(); ++i) headTotal += typeAt(i).headSize();
    Bytes head, tail;
    head.reserve(headTotal);
    for (size_t i = 0; i < values.size(); ++i) {
        const Type& t = typeAt(i);
        if (t.isDynamic()) {
            // The offset counts from the start of this sequence's heads. It must be written before
            // the value is appended, while tail.size() still marks where the value will begin.
            putWord(head, headTotal + tail.size());
            if (auto r = encodeValue(t, values[i], tail); !r) return r;
        } else {
            if (auto r = encodeValue(t, values[i], head); !r) return r;
        }
    }
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return {};
}

Result<void> encodeValue(const Type& t, const Value& v, Bytes& out) {
    switch (t.kind) {
        case Kind::Uint:
        case Kind::Int: {
            const BigInt* x = v.integer();
            if (!x) return tl::unexpected(shapeError(t, v));
            // Without this check an int8 of -200 would still fit 32 bytes once 2^256 is added, and
            // be encoded silently. In range, the addition gives two's complement: -1 becomes 32
            // bytes of 0xff.
            if (auto r = checkRange(t, *x); !r) return r;
            auto word = toFixedBE(sgn(*x) < 0 ? BigInt(*x + two256()) : *x, 32);
            if (!word) return tl::unexpected(word.error());
            out.insert(out.end(), word->begin(), word->end());
            return {};
        }
        case Kind::Address: {
            const Address* a = v.address();
            if (!a) return tl::unexpected(shapeError(t, v));
            out.resize(out.size() + 12, 0);
            out.insert(out.end(), a->bytes.begin(), a->bytes.end());
            return {};
        }
        case Kind::Bool: {
            const bool* b = v.boolean();
            if (!b) return tl::unexpected(shapeError(t, v));
            putWord(out, *b ? 1 : 0);
            return {};
        }
        case Kind::FixedBytes: {
            const Bytes* b = v.bytes();
            if (!b) return tl::unexpected(shapeError(t, v));
            // A shorter value is refused, not padded to size; the zeros added below only fill the
            // word.
            if (b->size() != t.size)
                return fail(typeName(t) + " needs exactly " + std::to_string(t.size) + " bytes, got " +
                            std::to_string(b->size()));
            putPadded(out, *b);
            return {};
        }
        case Kind::Bytes:
        case Kind::String: {
            ByteView data;
            if (t.kind == Kind::Bytes) {
                const Bytes* b = v.bytes();
                if (!b) return tl::unexpected(shapeError(t, v));
                data = *b;
            } else {
                const std::string* s = v.string();
                if (!s) return tl::unexpected(shapeError(t, v));
                data = view(*s);
            }
            // The length is the unpadded size, which lets a reader tell content from padding.
            // Empty content is this zero word alone.
            putWord(out, data.size());
            putPadded(out, data);
            return {};
        }
        case Kind::Array:
        case Kind::FixedArray: {
            const Value::List* l = v.list();
            if (!l) return tl::unexpected(shapeError(t, v));
            if (t.kind == Kind::FixedArray && l->size() != t.size)
                return fail(typeName(t) + " needs " + std::to_string(t.size) + " elements, got " +
                            std::to_string(l->size()));
            // T[k] has no length word, as its count is part of the type. For T[], element offsets
            // count from after this word, because encodeSeq starts its own heads there;
            // Decoder::tail skips the word to match.
            if (t.kind == Kind::Array) putWord(out, l->size());
            const Type& e = t.children[0];
            return encodeSeq([&](size_t) -> const Type& { return e; }, *l, out);
        }
        case Kind::Tuple: {
            const Value::List* l = v.list();
            if (!l) return tl::unexpected(shapeError(t, v));
            if (l->size() != t.children.size())
                return fail(typeName(t) + " needs " + std::to_string(t.children.size()) + " components, got " +
                            std::to_string(l->size()));
            return encodeSeq([&](size_t i) -> const Type& { return t.children[i]; }, *l, out);
        }
    }
    return fail("unknown type");
}

// ---------------------------------------------------------------------------------------------
// Decoding

class Decoder {
public:
    // The budget is the number of 32-byte words that may still be visited. Several offsets may
    // point at the same tail, so nested arrays could otherwise expand a small input into a huge
    // result.
    explicit Decoder(uint64_t budget) : budget_(budget) {}

    // Reads heads one after another from the start of frame and resolves offsets against that same
    // frame. reserve allocates at once, so count must already be bounded: elements checks it
    // against the frame, components takes it from the type.
    template <typename TypeAt>
    Result<Value::List> seq(TypeAt typeAt, uint64_t count, ByteView frame) {
        Value::List out;
        out.reserve(count);
        uint64_t pos = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const Type& t = typeAt(i);
            auto v = value(t, frame, pos);
            if (!v) return tl::unexpected(v.error());
            out.push_back(std::move(*v));
            // A head is not always one word: a static (uint256,bool) takes 64 bytes, a dynamic
            // type 32 for its offset.
            pos += t.headSize();
        }
        return out;
    }

    // `count` elements of one type. Every head must lie inside the frame, which also bounds
    // the element count (and the allocation) by the size of the input.
    Result<Value::List> elements(const Type& e, uint64_t count, ByteView frame) {
        // Dividing avoids the overflow that count * headSize could hit. A 100-byte frame with
        // 32-byte heads allows 100 / 32 = 3 elements; a count of 0 gives an empty list.
        if (count > frame.size() / e.headSize()) return fail("数组长度超出数据");
        return seq([&](uint64_t) -> const Type& { return e; }, count, frame);
    }

    Result<Value::List> components(const Type& t, ByteView frame) {
        return seq([&](uint64_t i) -> const Type& { return t.children[i]; }, t.children.size(), frame);
    }

    // For a dynamic type the word at pos is an offset from the start of frame, not from pos.
    Result<Value> value(const Type& t, ByteView frame, uint64_t pos) {
        if (!t.isDynamic()) return staticAt(t, frame, pos);
        auto off = small(frame, pos, "offset");
        if (!off) return tl::unexpected(off.error());
        if (*off > frame.size()) return fail("offset " + std::to_string(*off) + " beyond the data");
        return tail(t, frame.subspan(*off));
    }

private:
    // The 32-byte word at pos, counted against the budget.
    Result<const uint8_t*> word(ByteView frame, uint64_t pos) {
        // Testing pos first keeps the subtraction from wrapping, while pos + 32 could overflow.
        if (pos > frame.size() || frame.size() - pos < 32) return fail("data too short");
        if (budget_ == 0) return fail("encoding refers to the same data too often");
        --budget_;
        return frame.data() + pos;
    }

    // A word holding an offset or a length: must fit in 64 bits (checked further by callers).
    Result<uint64_t> small(ByteView frame, uint64_t pos, const char* what) {
        auto w = word(frame, pos);
        if (!w) return tl::unexpected(w.error());
        const uint8_t* p = *w;
        // The word is big-endian, so a value that fits 64 bits has 24 leading zero bytes.
        for (int i = 0; i < 24; ++i)
            if (p[i] != 0) return fail(std::string(what) + " too large");
        uint64_t v = 0;
        for (int i = 24; i < 32; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Expects a type for which isDynamic is false. Nested tuples and fixed arrays recurse over a
    // view that starts at pos and may run past the value's end, which is harmless because no
    // offsets are resolved inside it.
    Result<Value> staticAt(const Type& t, ByteView frame, uint64_t pos) {
        switch (t.kind) {
            case Kind::Tuple:
            case Kind::FixedArray: {
                if (pos > frame.size()) return fail("data too short");
                ByteView sub = frame.subspan(pos);
                auto l = t.kind == Kind::Tuple ? components(t, sub) : elements(t.children[0], t.size, sub);
                if (!l) return tl::unexpected(l.error());
                return Value(std::move(*l));
            }
            default: break;
        }
        auto w = word(frame, pos);
        if (!w) return tl::unexpected(w.error());
        const uint8_t* p = *w;
        auto allEqual = [&](size_t from, size_t to, uint8_t b) {
            for (size_t i = from; i < to; ++i)
                if (p[i] != b) return false;
            return true;
        };
        switch (t.kind) {
            case Kind::Uint: {
                // For uint8, high is 32 - 1 = 31, so bytes 0 to 30 must be zero. For uint256 it is
                // 0 and nothing is checked.
                size_t high = 32 - t.size / 8;
                if (!allEqual(0, high, 0)) return fail("dirty high bits in " + typeName(t));
                return Value(fromBytesBE(ByteView(p, 32)));
            }
            case Kind::Int: {
                size_t high = 32 - t.size / 8;
                // The sign is the top bit of the first byte belonging to the type. An int8 ending
                // in 0xfe needs 31 bytes of 0xff before it; the word reads as 2^256 - 2, and
                // subtracting 2^256 gives -2.
                bool negative = (p[high] & 0x80) != 0;
                if (!allEqual(0, high, negative ? 0xff : 0x00))
                    return fail("high bits of " + typeName(t) + " are not its sign extension");
                BigInt x = fromBytesBE(ByteView(p, 32));
                if (negative) x -= two256();
                return Value(std::move(x));
            }
            case Kind::Address: {
                if (!allEqual(0, 12, 0)) return fail("dirty high bits in address");
                Address a;
                std::copy(p + 12, p + 32, a.bytes.begin());
                return Value(a);
            }
            case Kind::Bool: {
                if (!allEqual(0, 31, 0) || p[31] > 1) return fail("invalid bool");
                return Value(p[31] == 1);
            }
            case Kind::FixedBytes: {
                // bytesN is left-aligned, so the padding is at the end: bytes 4 to 31 for bytes4.
                if (!allEqual(t.size, 32, 0)) return fail("dirty padding in " + typeName(t));
                return Value(Bytes(p, p + t.size));
            }
            default: return fail("unexpected dynamic type");
        }
    }

    Result<Value> tail(const Type& t, ByteView data) {
        switch (t.kind) {
            case Kind::Bytes:
            case Kind::String: {
                auto len = small(data, 0, "length");
                if (!len) return tl::unexpected(len.error());
                // The subtraction cannot wrap, because small has just read a full word from data.
                // Passing this test also keeps the rounding below from overflowing.
                if (*len > data.size() - 32) return fail("length " + std::to_string(*len) + " beyond the data");
                // Content is charged by the word, rounded up, before it is copied: 33 bytes cost
                // (33 + 31) / 32 = 2, an empty string nothing beyond its length word.
                uint64_t words = (*len + 31) / 32;
                if (words > budget_) return fail("encoding refers to the same data too often");
                budget_ -= words;
                const uint8_t* p = data.data() + 32;
                if (t.kind == Kind::Bytes) return Value(Bytes(p, p + *len));
                return Value(std::string(reinterpret_cast<const char*>(p), *len));
            }
            case Kind::Array: {
                auto len = small(data, 0, "length");
                if (!len) return tl::unexpected(len.error());
                auto l = elements(t.children[0], *len, data.subspan(32));
                if (!l) return tl::unexpected(l.error());
                return Value(std::move(*l));
            }
            case Kind::FixedArray: {
                auto l = elements(t.children[0], t.size, data);
                if (!l) return tl::unexpected(l.error());
                return Value(std::move(*l));
            }
            case Kind::Tuple: {
                auto l = components(t, data);
                if (!l) return tl::unexpected(l.error());
                return Value(std::move(*l));
            }
            default: return fail("unexpected static type");
        }
    }

    uint64_t budget_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the other parts of the ABI

namespace detail {

std::string typeName(const Type& t) { return t.canonical(); }

// Expects an integer type: whatever is not Uint is treated as Int. uint8 accepts 0 to 255; int8,
// with half = 128, accepts -128 to 127.
Result<void> checkRange(const Type& t, const BigInt& v) {
    if (t.kind == Kind::Uint) {
        if (sgn(v) < 0 || v >= pow2(t.size)) return fail("value " + toDec(v) + " out of range for " + typeName(t));
    } else {
        BigInt half = pow2(t.size - 1);
        if (v < -half || v >= half) return fail("value " + toDec(v) + " out of range for " + typeName(t));
    }
    return {};
}

// The cases follow the order of the alternatives in Value::data and must change with it.
const char* shapeName(const Value& v) {
    switch (v.data.index()) {
        case 0: return "integer";
        case 1: return "address";
        case 2: return "bool";
        case 3: return "bytes";
        case 4: return "string";
        default: return "list";
    }
}

Error shapeError(const Type& t, const Value& v) {
    return Error{"expected a value of type " + typeName(t) + ", got " + shapeName(v)};
}

Selector selectorOf(const Hash32& h) { return {h[0], h[1], h[2], h[3]}; }

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Encoding and decoding

Result<Bytes> encode(const std::vector<Type>& types, const Values& values) noexcept {
    // An exception leaving this noexcept function, such as a failed allocation, would end the
    // program.
    try {
        // encodeSeq loops over values but indexes types, so a longer value list would read past
        // the end of types.
        if (types.size() != values.size())
            return fail("expected " + std::to_string(types.size()) + " values, got " + std::to_string(values.size()));
        Bytes out;
        auto r = encodeSeq([&](size_t i) -> const Type& { return types[i]; }, values, out);
        if (!r) return tl::unexpected(r.error());
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

Result<Values> decode(const std::vector<Type>& types, ByteView data) noexcept {
    try {
        if (types.empty()) return Values{};
        // 64 bytes give 16 * (2 + 1) = 48 words. The + 1 keeps the budget above zero for inputs
        // under 32 bytes.
        uint64_t budget = kMaxDecodeInflation * (data.size() / 32 + 1);
        Decoder d(budget);
        uint64_t headSize = 0;
        for (const Type& t : types) headSize += t.headSize();
        if (headSize > data.size())
            return fail("data too short: " + std::to_string(data.size()) + " bytes for " + joinTypes(types));
        Values out;
        out.reserve(types.size());
        uint64_t pos = 0;
        // The same walk as Decoder::seq, written out so that an error can carry the index and type
        // of the top-level value.
        for (size_t i = 0; i < types.size(); ++i) {
            auto v = d.value(types[i], data, pos);
            if (!v) return fail("value " + std::to_string(i) + " (" + types[i].canonical() + "): " + v.error().message);
            out.push_back(std::move(*v));
            pos += types[i].headSize();
        }
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

Selector selector(std::string_view canonicalSignature) { return selectorOf(keccak256(canonicalSignature)); }

}  // namespace eth::abi
