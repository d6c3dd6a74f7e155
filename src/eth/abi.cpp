/*
 * Converts between Solidity ABI type texts, JSON, typed values and the binary call encoding. Type
 * texts and interface JSON become Type trees, and every later step walks such a tree next to a
 * value. Encoding splits a sequence into a head and a tail; decoding reverses that within frames,
 * where offsets count from the start of the enclosing sequence. The tree's isDynamic and headSize
 * decide the layout in both directions, so the two must stay in agreement. Decoding is strict
 * about padding bits in single words and limits its work with a budget. Public parse, encode and
 * decode calls are noexcept and return failures as results.
 */
#include "eth/abi.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "eth/keccak.hpp"
#include "eth/nesting.hpp"

namespace eth::abi {

namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Type text

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
// Names start with a letter, '_' or '$'; digits may only follow. Used for function names in
// signatures and in interface JSON.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// Returns a view into the same text, so the caller's text must outlive it. An all-blank text gives
// an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Positive decimal without leading zeros, at most 10 digits; 0 on failure.
uint64_t parseSize(std::string_view digits) {
    // Ten digits at most keep the sum far below 64 bits, so it cannot overflow. Zero can mean
    // failure because no width, byte count or array length may be 0.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
    uint64_t v = 0;
    for (char c : digits) {
        if (!isDigit(c)) return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

// Whole words are matched before prefixes, so plain "bytes" is the dynamic type and "bytes4" the
// fixed one. "uint" and "int" without a width mean 256 bits, and canonical() later spells that
// width out.
Result<Type> elementary(std::string_view word) {
    // Gives what follows the prefix, or nothing when the word does not start with it.
    auto sized = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (word.substr(0, prefix.size()) == prefix) return word.substr(prefix.size());
        return std::nullopt;
    };
    if (word == "address") return Type::address();
    if (word == "bool") return Type::boolean();
    if (word == "string") return Type::string();
    if (word == "bytes") return Type::bytes();
    if (word == "uint") return Type::unsignedInt(256);
    if (word == "int") return Type::signedInt(256);
    if (auto rest = sized("uint")) {
        uint64_t bits = parseSize(*rest);
        // Widths run from 8 to 256 in steps of 8: "uint24" passes, while "uint12", "uint264" and
        // "uint08" fail, the last because parseSize refuses a leading zero.
        if (bits == 0 || bits > 256 || bits % 8 != 0) return fail("invalid integer width: " + std::string(word));
        return Type::unsignedInt(static_cast<uint32_t>(bits));
    }
    if (auto rest = sized("int")) {
        uint64_t bits = parseSize(*rest);
        if (bits == 0 || bits > 256 || bits % 8 != 0) return fail("invalid integer width: " + std::string(word));
        return Type::signedInt(static_cast<uint32_t>(bits));
    }
    if (auto rest = sized("bytes")) {
        uint64_t n = parseSize(*rest);
        // One word is the most a fixed byte type can fill, so "bytes32" passes and "bytes33"
        // fails.
        if (n == 0 || n > 32) return fail("invalid fixed bytes size: " + std::string(word));
        return Type::fixedBytes(static_cast<uint32_t>(n));
    }
    return fail("unknown type: " + std::string(word));
}

// Checks the limits on a type whose children already satisfy them.
Result<Type> checked(Type t) {
    if (t.kind == Kind::FixedArray) {
        // Must come before the division by t.size below.
        if (t.size == 0) return fail("fixed array of length 0");
        const Type& e = t.children[0];
        // Dividing the limit instead of multiplying the sizes avoids overflow with a large length.
        // Dynamic elements are exempt, because the array then takes a single offset word in the
        // head.
        if (!e.isDynamic() && e.headSize() > kMaxStaticSize / t.size) return fail("type too large");
    } else if (t.kind == Kind::Tuple) {
        if (t.children.empty()) return fail("empty tuple");
        uint64_t total = 0;
        for (const Type& c : t.children) {
            // The limit is tested after each addition, so the sum stays small however many
            // components there are.
            total += c.headSize();
            if (total > kMaxStaticSize) return fail("type too large");
        }
    }
    return t;
}

// Recursive descent over one type text with a single cursor that moves forward. Methods stop at
// the first character they cannot use, so the caller must test atEnd() to reject leftover text.
// The parser keeps a view, and the text must outlive it.
class TypeParser {
public:
    explicit TypeParser(std::string_view s) : s_(s) {}

    // Reads a base type, either a parenthesised tuple or a word, then its array suffixes. For
    // "(uint8,bytes)[2]" the tuple is read through components and suffixes wraps it in a fixed
    // array of 2. The depth limit also bounds the recursion on the program's stack.
    Result<Type> type(int depth) {
        if (depth > kMaxTypeDepth) return fail("type nested too deeply");
        Result<Type> base = fail("");
        // Skips the five letters and leaves the cursor on '(', so "tuple(bool)" and "(bool)" give
        // the same type.
        if (rest().substr(0, 6) == "tuple(") i_ += 5;
        if (peek() == '(') {
            ++i_;
            // components stops in front of the closing parenthesis, which is checked and consumed
            // here.
            auto list = components(depth + 1, ')');
            if (!list) return tl::unexpected(list.error());
            if (peek() != ')') return fail("expected ')' in type");
            ++i_;
            base = checked(Type::tuple(std::move(*list)));
        } else {
            size_t start = i_;
            while (i_ < s_.size() && (isLower(s_[i_]) || isDigit(s_[i_]))) ++i_;
            if (start == i_) return fail(errorAt("expected a type"));
            base = elementary(s_.substr(start, i_ - start));
        }
        if (!base) return base;
        return suffixes(std::move(*base), depth);
    }

    // Array suffixes "[]" and "[k]" after a base type.
    Result<Type> suffixes(Type t, int depth) {
        // Suffixes apply from left to right, each wrapping what was built so far: "uint8[2][]" is
        // a dynamic array whose elements are uint8[2]. Each one counts as a nesting level, so a
        // long run of "[]" hits the depth limit too.
        while (peek() == '[') {
            if (++depth > kMaxTypeDepth) return fail("type nested too deeply");
            ++i_;
            size_t start = i_;
            while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
            std::string_view digits = s_.substr(start, i_ - start);
            if (peek() != ']') return fail(errorAt("expected ']'"));
            ++i_;
            if (digits.empty()) {
                // Needs no size check, since a dynamic array takes one head word whatever its
                // element is.
                t = Type::array(std::move(t));
            } else {
                uint64_t k = parseSize(digits);
                // parseSize allows ten digits but the length is stored in 32 bits: 4294967296
                // would become 0 in the cast, so it is refused here.
                if (k == 0 || k > UINT32_MAX) return fail("invalid array length: " + std::string(digits));
                auto c = checked(Type::fixedArray(std::move(t), static_cast<uint32_t>(k)));
                if (!c) return c;
                t = std::move(*c);
            }
        }
        return t;
    }

    // Comma-separated types up to (not including) `close` or the end; blanks around commas.
    Result<std::vector<Type>> components(int depth, char close) {
        std::vector<Type> out;
        skipBlanks();
        // With '\0' as the closing character this also catches an empty text, because peek()
        // returns '\0' at the end.
        if (peek() == close) return fail("empty tuple");
        for (;;) {
            // A comma must be followed by another type: for "uint8," this call finds no word and
            // fails.
            auto t = type(depth);
            if (!t) return tl::unexpected(t.error());
            out.push_back(std::move(*t));
            skipBlanks();
            if (peek() != ',') break;
            ++i_;
            skipBlanks();
        }
        return out;
    }

    bool atEnd() const { return i_ == s_.size(); }
    std::string errorAt(std::string_view what) const {
        return std::string(what) + " at position " + std::to_string(i_) + " in '" + std::string(s_) + "'";
    }

private:
    // Yields '\0' at the end, so callers can compare the next character without a bounds test of
    // their own.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    std::string_view rest() const { return s_.substr(i_); }
    void skipBlanks() {
        while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
    }

    std::string_view s_;
    size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Numbers

BigInt pow2(unsigned n) {
    BigInt out;
    mpz_ui_pow_ui(out.get_mpz_t(), 2, n);
    return out;
}

// Used for the two's complement conversion of negative numbers in both directions; computed once.
const BigInt& two256() {
    static const BigInt v = pow2(256);
    return v;
}

std::string typeName(const Type& t) { return t.canonical(); }

// Expects an integer type. uint8 accepts 0 to 255, and int8 accepts -128 to 127: with half = 128
// the lower bound is included and the upper one is not.
Result<void> checkRange(const Type& t, const BigInt& v) {
    if (t.kind == Kind::Uint) {
        if (sgn(v) < 0 || v >= pow2(t.size))
            return fail("value " + toDec(v) + " out of range for " + typeName(t));
    } else {
        BigInt half = pow2(t.size - 1);
        if (v < -half || v >= half) return fail("value " + toDec(v) + " out of range for " + typeName(t));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Encoding

void putWord(Bytes& out, uint64_t v) {
    // Appends a 32-byte big-endian word. The resize zeroes all of it, then the eight bytes of v
    // fill the end: for v = 64, the last byte is 0x40.
    size_t at = out.size();
    out.resize(at + 32, 0);
    for (int i = 0; i < 8; ++i) out[at + 31 - i] = static_cast<uint8_t>(v >> (8 * i));
}

void putPadded(Bytes& out, ByteView data) {
    out.insert(out.end(), data.begin(), data.end());
    // Pads with zeros to the next multiple of 32: 5 bytes get 27 more. The outer modulo makes the
    // padding 0, not 32, when the length is already a multiple or is zero.
    out.resize(out.size() + (32 - data.size() % 32) % 32, 0);
}

const char* shapeName(const Value& v) {
    // The numbers are positions in the variant that Value holds, so this list must follow any
    // change in the order of its alternatives.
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

// Declared ahead because encodeValue and encodeSeq call each other for nested types.
Result<void> encodeValue(const Type& t, const Value& v, Bytes& out);

// Encodes a sequence as heads followed by tails. Static values stand in the head; a dynamic one
// leaves an offset there and its content in the tail. For (uint256, string) the heads take 64
// bytes, so the string's offset is 64 and its length word comes first in the tail. typeAt(i)
// supplies the types, which lets arrays, tuples and argument lists share this code.
template <typename TypeAt>
Result<void> encodeSeq(TypeAt typeAt, const Value::List& values, Bytes& out) {
    uint64_t headTotal = 0;
    // The whole head size must be known before the first offset can be written.
    for (size_t i = 0; i < values.size(); ++i) headTotal += typeAt(i).headSize();
    Bytes head, tail;
    head.reserve(headTotal);
    for (size_t i = 0; i < values.size(); ++i) {
        const Type& t = typeAt(i);
        if (t.isDynamic()) {
            // The offset counts from the start of this sequence, not of the full output. It has to
            // be written before encodeValue extends the tail, or it would point past the content.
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

// Appends the encoding of v to out after checking that its shape fits the type. On failure out may
// already hold part of the value; encode then drops the whole buffer.
Result<void> encodeValue(const Type& t, const Value& v, Bytes& out) {
    switch (t.kind) {
        case Kind::Uint:
        case Kind::Int: {
            const BigInt* x = v.integer();
            if (!x) return tl::unexpected(shapeError(t, v));
            if (auto r = checkRange(t, *x); !r) return r;
            // Two's complement in 256 bits: -1 becomes 2^256 - 1, which is 32 bytes of 0xff. The
            // range check before it keeps the result within 32 bytes.
            auto word = toFixedBE(sgn(*x) < 0 ? BigInt(*x + two256()) : *x, 32);
            if (!word) return tl::unexpected(word.error());
            out.insert(out.end(), word->begin(), word->end());
            return {};
        }
        case Kind::Address: {
            const Address* a = v.address();
            if (!a) return tl::unexpected(shapeError(t, v));
            // Twelve zero bytes place the 20-byte address at the right end of its word.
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
            // A shorter value is an error and is not filled up with zeros. Fixed bytes stand at
            // the left of their word, unlike numbers and addresses.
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
            // The length word holds the count before padding. An empty text is therefore just a
            // zero word.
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
            // The length is written for dynamic arrays alone, as a fixed array has it in its type.
            // Since encodeSeq starts its own count after this word, element offsets do not include
            // it.
            if (t.kind == Kind::Array) putWord(out, l->size());
            const Type& e = t.children[0];
            return encodeSeq([&](size_t) -> const Type& { return e; }, *l, out);
        }
        case Kind::Tuple: {
            const Value::List* l = v.list();
            if (!l) return tl::unexpected(shapeError(t, v));
            // Keeps the lookup of child i below within bounds.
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
    // Reads values out of untrusted bytes. One instance serves a whole decode call, so its budget
    // covers all nested values together. A frame is the byte range from which the offsets of one
    // sequence are counted; entering a dynamic value narrows the frame to its content.
    explicit Decoder(uint64_t budget) : budget_(budget) {}

    // Mirrors encodeSeq: each value's head is at pos, which advances by the head size of its type.
    // The caller must have bounded count, as it is reserved up front.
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
            pos += t.headSize();
        }
        return out;
    }

    // `count` elements of one type. Every head must lie inside the frame, which also bounds
    // the element count (and the allocation) by the size of the input.
    Result<Value::List> elements(const Type& e, uint64_t count, ByteView frame) {
        // The division avoids overflow for a large count. A frame of 320 bytes admits at most 10
        // elements of uint256, so a length word claiming millions fails before memory is reserved.
        if (count > frame.size() / e.headSize()) return fail("array of " + std::to_string(count) + " elements beyond the data");
        return seq([&](uint64_t) -> const Type& { return e; }, count, frame);
    }

    Result<Value::List> components(const Type& t, ByteView frame) {
        return seq([&](uint64_t i) -> const Type& { return t.children[i]; }, t.children.size(), frame);
    }

    // A static value is read in place at pos. A dynamic one has an offset there, counted from the
    // start of the frame, and its content is read from a frame beginning at that offset.
    Result<Value> value(const Type& t, ByteView frame, uint64_t pos) {
        if (!t.isDynamic()) return staticAt(t, frame, pos);
        auto off = small(frame, pos, "offset");
        if (!off) return tl::unexpected(off.error());
        // An offset equal to the frame size passes and leaves an empty frame; the next read in it
        // then fails.
        if (*off > frame.size()) return fail("offset " + std::to_string(*off) + " beyond the data");
        return tail(t, frame.subspan(*off));
    }

private:
    // The 32-byte word at pos, counted against the budget.
    Result<const uint8_t*> word(ByteView frame, uint64_t pos) {
        // Testing pos first and then subtracting avoids the overflow that pos + 32 could have.
        if (pos > frame.size() || frame.size() - pos < 32) return fail("data too short");
        // Offsets may point several times at the same bytes, so a short input could otherwise
        // expand into a huge result. Charging each word read puts a ceiling on that.
        if (budget_ == 0) return fail("encoding refers to the same data too often");
        --budget_;
        return frame.data() + pos;
    }

    // A word holding an offset or a length: must fit in 64 bits (checked further by callers).
    Result<uint64_t> small(ByteView frame, uint64_t pos, const char* what) {
        auto w = word(frame, pos);
        if (!w) return tl::unexpected(w.error());
        const uint8_t* p = *w;
        // A nonzero byte among the first 24 means the number exceeds 64 bits. It is refused, since
        // dropping those bytes would turn it into another, valid-looking number.
        for (int i = 0; i < 24; ++i)
            if (p[i] != 0) return fail(std::string(what) + " too large");
        uint64_t v = 0;
        for (int i = 24; i < 32; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Static tuples and fixed arrays have no offsets: their parts lie one after another from pos
    // and are read through the same sequence code. The other static kinds take exactly one word.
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
                // Number of leading bytes the type does not use: 31 for uint8 and 0 for uint256,
                // where the test passes trivially.
                size_t high = 32 - t.size / 8;
                if (!allEqual(0, high, 0)) return fail("dirty high bits in " + typeName(t));
                return Value(fromBytesBE(ByteView(p, 32)));
            }
            case Kind::Int: {
                size_t high = 32 - t.size / 8;
                // The sign is the top bit of the type's own first byte. For an int8 word of 32
                // bytes 0xff that is p[31], the 31 bytes before it must match it, and subtracting
                // 2^256 gives -1.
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
                // Any number besides 0 and 1 is an error and is not read as true.
                if (!allEqual(0, 31, 0) || p[31] > 1) return fail("invalid bool");
                return Value(p[31] == 1);
            }
            case Kind::FixedBytes: {
                // Fixed bytes sit at the left, so here the unused bytes are at the end: for
                // bytes4, bytes 4 to 31 must be zero.
                if (!allEqual(t.size, 32, 0)) return fail("dirty padding in " + typeName(t));
                return Value(Bytes(p, p + t.size));
            }
            default: return fail("unexpected dynamic type");
        }
    }

    // Reads the content of a dynamic value from a frame that begins where its offset pointed.
    // Bytes, strings and dynamic arrays start with a length word; fixed arrays and tuples begin
    // directly with their heads.
    Result<Value> tail(const Type& t, ByteView data) {
        switch (t.kind) {
            case Kind::Bytes:
            case Kind::String: {
                auto len = small(data, 0, "length");
                if (!len) return tl::unexpected(len.error());
                // The subtraction cannot wrap, because reading the length has already proved that
                // 32 bytes are present. The padding after the content is neither required nor
                // examined.
                if (*len > data.size() - 32) return fail("length " + std::to_string(*len) + " beyond the data");
                // Copied bytes are charged by the word as well, 33 bytes costing 2. Otherwise many
                // offsets to one long string would pass the budget cheaply.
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
                // Element offsets count from behind the length word, matching what encodeValue
                // writes.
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

    // Words that may still be read or copied before decoding gives up.
    uint64_t budget_;
};

// ---------------------------------------------------------------------------------------------
// JSON helpers

// Replaces invalid UTF-8 sequences by U+FFFD so that the text can be written as JSON.
std::string sanitizeUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        // n is the number of continuation bytes the lead byte announces and cp the code point
        // collected so far. Bytes that cannot start a character, such as 0x80 or 0xc0, leave n at
        // 0 and count as invalid.
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
        if (c >= 0xc2 && c <= 0xdf) { n = 1; cp = c & 0x1f; }
        else if (c >= 0xe0 && c <= 0xef) { n = 2; cp = c & 0x0f; }
        else if (c >= 0xf0 && c <= 0xf4) { n = 3; cp = c & 0x07; }
        // The sequence must fit in the text: i + n is its last byte, so a character cut off at the
        // end is invalid.
        bool ok = n > 0 && i + n < s.size();
        if (ok) {
            for (size_t k = 1; k <= n; ++k) {
                if ((static_cast<uint8_t>(s[i + k]) & 0xc0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3f);
            }
        }
        if (ok) {
            // Overlong forms, surrogates and values above U+10FFFF.
            if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
                ok = false;
        }
        if (ok) {
            out.append(s, i, n + 1);
            i += n + 1;
        } else {
            out += "\xef\xbf\xbd";
            // Only one byte is skipped, so what follows a broken lead byte is examined afresh:
            // 0xe2 followed by 'A' gives U+FFFD and then 'A'.
            ++i;
        }
    }
    return out;
}

Result<BigInt> integerFromJson(const json& j) {
    if (j.is_number_unsigned()) return BigInt(static_cast<unsigned long>(j.get<uint64_t>()));
    if (j.is_number_integer()) return BigInt(static_cast<long>(j.get<int64_t>()));
    // The JSON parser turns integers beyond 64 bits into floating point, which loses digits.
    // Refusing these avoids encoding a slightly different number.
    if (j.is_number_float()) return fail("number " + j.dump() + " is not an integer; write large numbers as strings");
    if (!j.is_string()) return fail("expected a number, got " + j.dump());
    std::string_view s = j.get_ref<const std::string&>();
    // The sign is taken off here and applied again at the end, so parseBigInt gets an unsigned
    // text. A second sign, as in "--5" or "-+5", is refused, and so is a leading '+'.
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return fail("invalid number: " + j.get<std::string>());
    auto x = parseBigInt(s);
    if (!x) return fail("invalid number: " + j.get<std::string>());
    return negative ? BigInt(-*x) : *x;
}

Result<Address> addressFromJson(const json& j) {
    if (!j.is_string()) return fail("expected an address, got " + j.dump());
    const std::string& s = j.get_ref<const std::string&>();
    auto a = parseAddress(s);
    if (!a) return tl::unexpected(a.error());
    bool upper = std::any_of(s.begin() + 2, s.end(), [](char c) { return c >= 'A' && c <= 'F'; });
    bool lower = std::any_of(s.begin() + 2, s.end(), [](char c) { return c >= 'a' && c <= 'f'; });
    // Mixed case is taken as a checksum and must match exactly. An address in one case carries no
    // checksum and is accepted as it is.
    if (upper && lower && a->checksum() != s) return fail("bad address checksum: " + s);
    return a;
}

// Declared ahead because a tuple's components are parameters themselves.
Result<Type> paramTypeFromJson(const json& j, int depth);

Result<Param> paramFromJson(const json& j, int depth) {
    if (!j.is_object()) return fail("parameter is not an object");
    Param p;
    // A missing name or "indexed", or one of the wrong JSON type, keeps the default; the type is
    // the part that must be valid.
    if (auto it = j.find("name"); it != j.end() && it->is_string()) p.name = it->get<std::string>();
    if (auto it = j.find("indexed"); it != j.end() && it->is_boolean()) p.indexed = it->get<bool>();
    auto t = paramTypeFromJson(j, depth);
    if (!t) return tl::unexpected(t.error());
    p.type = std::move(*t);
    return p;
}

Result<Type> paramTypeFromJson(const json& j, int depth) {
    if (depth > kMaxTypeDepth) return fail("type nested too deeply");
    auto it = j.find("type");
    if (it == j.end() || !it->is_string()) return fail("parameter without a type");
    const std::string& text = it->get_ref<const std::string&>();
    // Interface JSON writes a tuple as "tuple" plus array suffixes, with its parts under
    // "components". All other texts, including an inline "tuple(...)", are complete by themselves
    // and go to the type parser.
    if (text.rfind("tuple", 0) != 0 || (text.size() > 5 && text[5] == '(')) {
        return parseType(text);
    }
    auto comps = j.find("components");
    if (comps == j.end() || !comps->is_array()) return fail("tuple without components");
    // Built field by field because Type::tuple would leave the component names empty. children and
    // names grow together and keep the same length.
    Type tuple;
    tuple.kind = Kind::Tuple;
    tuple.size = 0;
    for (const json& c : *comps) {
        // The deeper level counts against the same limit as nested type texts, which bounds this
        // recursion.
        auto p = paramFromJson(c, depth + 1);
        if (!p) return tl::unexpected(p.error());
        tuple.children.push_back(std::move(p->type));
        tuple.names.push_back(std::move(p->name));
    }
    // Rejects an empty component list and a static size over the limit before suffixes can
    // multiply it.
    auto base = checked(std::move(tuple));
    if (!base) return base;
    // What follows the five letters of "tuple": for "tuple[3][]" the suffix parser receives
    // "[3][]". Other text, as in "tuplex", is left unread and fails the atEnd test.
    std::string_view rest = std::string_view(text).substr(5);
    TypeParser sp(rest);
    auto full = sp.suffixes(std::move(*base), depth);
    if (!full) return full;
    if (!sp.atEnd()) return fail("invalid type: " + text);
    return full;
}

Result<std::vector<Param>> paramsFromJson(const json& entry, const char* key) {
    std::vector<Param> out;
    auto it = entry.find(key);
    // A missing or null list means no parameters, so an entry without "outputs" is valid.
    if (it == entry.end() || it->is_null()) return out;
    if (!it->is_array()) return fail(std::string(key) + " is not an array");
    for (const json& p : *it) {
        auto r = paramFromJson(p, 0);
        if (!r) return tl::unexpected(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}

std::string mutabilityOf(const json& entry) {
    if (auto it = entry.find("stateMutability"); it != entry.end() && it->is_string()) return it->get<std::string>();
    // Older interface JSON has these two flags in place of stateMutability. When both are set,
    // "constant" wins.
    bool constant = entry.value("constant", false);
    bool payable = entry.value("payable", false);
    if (constant) return "view";
    return payable ? "payable" : "nonpayable";
}

// A selector is the first four bytes of the signature's keccak hash.
Selector selectorOf(const Hash32& h) { return {h[0], h[1], h[2], h[3]}; }

// Joins without blanks, as the text goes into hashed signatures, where a blank would change the
// selector.
std::string joinTypes(const std::vector<Type>& types) {
    std::string out;
    for (size_t i = 0; i < types.size(); ++i) {
        if (i) out += ',';
        out += types[i].canonical();
    }
    return out;
}

std::vector<Type> typesOf(const std::vector<Param>& ps) {
    std::vector<Type> out;
    out.reserve(ps.size());
    for (const Param& p : ps) out.push_back(p.type);
    return out;
}

Result<json> parseJsonText(std::string_view text, const char* what) {
    // The nesting is measured on the raw text before parsing, so deeply nested input does not
    // reach code that recurses over the document.
    if (!jsonDepthWithin(text)) return fail(std::string(what) + " nested too deep");
    // With exceptions switched off, a syntax error yields a discarded value, which is tested next.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail(std::string("invalid JSON in ") + what);
    return j;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Type

Type Type::tuple(std::vector<Type> components) {
    Type t{Kind::Tuple, 0, std::move(components), {}};
    // Gives each component an empty name, so names can be indexed like children.
    t.names.resize(t.children.size());
    return t;
}

// The exact spelling that selectors and topics are hashed from: widths are written out and a tuple
// is its parenthesised parts without the word "tuple". Parsing "uint" therefore prints "uint256".
// Component names do not appear.
std::string Type::canonical() const {
    switch (kind) {
        case Kind::Uint: return "uint" + std::to_string(size);
        case Kind::Int: return "int" + std::to_string(size);
        case Kind::Address: return "address";
        case Kind::Bool: return "bool";
        case Kind::Bytes: return "bytes";
        case Kind::FixedBytes: return "bytes" + std::to_string(size);
        case Kind::String: return "string";
        case Kind::Array: return children[0].canonical() + "[]";
        case Kind::FixedArray: return children[0].canonical() + "[" + std::to_string(size) + "]";
        case Kind::Tuple: return "(" + joinTypes(children) + ")";
    }
    return "?";
}

// A dynamic type is one whose encoded size depends on the value. Fixed arrays and tuples inherit
// this from their parts, so string[2] is dynamic and uint8[2] is not.
bool Type::isDynamic() const {
    switch (kind) {
        case Kind::Bytes:
        case Kind::String:
        case Kind::Array: return true;
        case Kind::FixedArray: return children[0].isDynamic();
        case Kind::Tuple: return std::any_of(children.begin(), children.end(), [](const Type& c) { return c.isDynamic(); });
        default: return false;
    }
}

// Bytes the type occupies in its sequence's head: 32 for the offset of a dynamic type, otherwise
// its full encoded size. (uint8,bytes3)[2] takes 2 * 64 = 128. Small types still fill a whole
// word.
uint64_t Type::headSize() const {
    if (isDynamic()) return 32;
    switch (kind) {
        case Kind::FixedArray: return children[0].headSize() * size;
        case Kind::Tuple: {
            uint64_t total = 0;
            for (const Type& c : children) total += c.headSize();
            return total;
        }
        default: return 32;
    }
}

// Component names are ignored, so tuples differing in names alone are equal. Size is compared just
// for the kinds where it has a meaning.
bool Type::operator==(const Type& o) const {
    if (kind != o.kind || children.size() != o.children.size()) return false;
    switch (kind) {
        case Kind::Uint:
        case Kind::Int:
        case Kind::FixedBytes:
        case Kind::FixedArray:
            if (size != o.size) return false;
            break;
        default: break;
    }
    for (size_t i = 0; i < children.size(); ++i)
        if (!(children[i] == o.children[i])) return false;
    return true;
}

// Parses one complete type text. Standard exceptions, such as a failed allocation, become an error
// result here and in the other noexcept functions, since one that escaped would terminate the
// program.
Result<Type> parseType(std::string_view text) noexcept {
    try {
        text = trim(text);
        TypeParser p(text);
        auto t = p.type(0);
        if (!t) return t;
        // The parser stops at the first character it cannot use, so "uint8 x" is rejected here and
        // not accepted as uint8.
        if (!p.atEnd()) return fail(p.errorAt("unexpected text"));
        return t;
    } catch (const std::exception& e) {
        return fail(std::string("type parsing failed: ") + e.what());
    }
}

Result<std::vector<Type>> parseTypeList(std::string_view text) noexcept {
    try {
        text = trim(text);
        // No types at all is a valid list here, as in "f()", although an empty tuple inside a type
        // is refused.
        if (text.empty()) return std::vector<Type>{};
        TypeParser p(text);
        // '\0' stands for no closing character: the list runs to the end of the text.
        auto list = p.components(0, '\0');
        if (!list) return list;
        if (!p.atEnd()) return fail(p.errorAt("unexpected text"));
        return list;
    } catch (const std::exception& e) {
        return fail(std::string("type parsing failed: ") + e.what());
    }
}

std::string Signature::canonical() const { return name + "(" + joinTypes(inputs) + ")"; }

Result<Signature> parseSignature(std::string_view text) noexcept {
    try {
        text = trim(text);
        size_t i = 0;
        if (text.empty() || !isIdentStart(text[0])) return fail("invalid signature: " + std::string(text));
        while (i < text.size() && isIdentChar(text[i])) ++i;
        Signature sig;
        sig.name = std::string(text.substr(0, i));
        // The parenthesis must follow the name directly. The two tests also guarantee at least two
        // characters from i on, so the subtraction in the substring length cannot wrap.
        if (i >= text.size() || text[i] != '(' || text.back() != ')')
            return fail("invalid signature: " + std::string(text));
        // Takes what lies between the outer parentheses: "f(uint8)" has 8 characters and i = 1, so
        // 5 are taken from position 2. A text with a "returns (...)" part fails, because the list
        // parser stops at the inner ')'.
        auto list = parseTypeList(text.substr(i + 1, text.size() - i - 2));
        if (!list) return tl::unexpected(list.error());
        sig.inputs = std::move(*list);
        return sig;
    } catch (const std::exception& e) {
        return fail(std::string("signature parsing failed: ") + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding and decoding

Result<Bytes> encode(const std::vector<Type>& types, const Values& values) noexcept {
    try {
        // encodeSeq asks for a type per value, so the counts must agree before it runs.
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
        // Without types the data is not looked at, whatever its length. Surplus bytes are not
        // reported for other type lists either.
        if (types.empty()) return Values{};
        // The budget grows with the input: 64 bytes give 3 times the constant. The added 1 keeps
        // it above zero for inputs shorter than one word.
        uint64_t budget = kMaxDecodeInflation * (data.size() / 32 + 1);
        Decoder d(budget);
        uint64_t headSize = 0;
        for (const Type& t : types) headSize += t.headSize();
        // Checking all the heads at once gives a message naming the full type list, before single
        // values are tried.
        if (headSize > data.size())
            return fail("data too short: " + std::to_string(data.size()) + " bytes for " + joinTypes(types));
        Values out;
        out.reserve(types.size());
        uint64_t pos = 0;
        // The same walk as Decoder::seq, done here so that an error can name the position and type
        // of the top-level value that failed.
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

// Hashes the text as given. It must already be canonical: "f(uint)" gives a different selector
// from "f(uint256)".
Selector selector(std::string_view canonicalSignature) { return selectorOf(keccak256(canonicalSignature)); }

// ---------------------------------------------------------------------------------------------
// Interface

std::vector<Type> Function::inputTypes() const { return typesOf(inputs); }
std::vector<Type> Function::outputTypes() const { return typesOf(outputs); }
// Uses rawName, because name may carry a number added to tell overloads apart, which must not
// enter the hash.
std::string Function::signature() const { return rawName + "(" + joinTypes(inputTypes()) + ")"; }
Selector Function::selector() const { return abi::selector(signature()); }

// Call data is the four selector bytes followed by the encoded arguments. Offsets inside the
// arguments count from after the selector, since the body is encoded on its own.
Result<Bytes> Function::encodeCall(const Values& args) const noexcept {
    try {
        auto body = encode(inputTypes(), args);
        if (!body) return fail(signature() + ": " + body.error().message);
        Selector sel = selector();
        Bytes out(sel.begin(), sel.end());
        out.insert(out.end(), body->begin(), body->end());
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

Result<Values> Function::decodeCall(ByteView callData) const noexcept {
    try {
        Selector sel = selector();
        // The size is tested first, as std::equal reads four bytes from the data.
        if (callData.size() < 4 || !std::equal(sel.begin(), sel.end(), callData.begin()))
            return fail("call data does not start with the selector of " + signature());
        return decode(inputTypes(), callData.subspan(4));
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

// Decodes return data, which has no selector in front. A function without outputs accepts any
// data.
Result<Values> Function::decodeOutput(ByteView data) const noexcept {
    try {
        return decode(outputTypes(), data);
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

std::string Event::signature() const { return name + "(" + joinTypes(typesOf(inputs)) + ")"; }
// The full 32-byte hash, where a function uses just its first four bytes.
Hash32 Event::topic() const { return keccak256(signature()); }

// Looks up the unique name given by parseInterface, so an overload is found by its numbered name.
// The pointer refers into the functions vector and becomes invalid when that changes or the
// interface goes away.
const Function* Interface::function(std::string_view name) const {
    for (const Function& f : functions)
        if (f.name == name) return &f;
    return nullptr;
}

// Hashes the signatures one by one until one matches, so a lookup costs a keccak run per function
// tried.
const Function* Interface::functionBySelector(const Selector& sel) const {
    for (const Function& f : functions)
        if (f.selector() == sel) return &f;
    return nullptr;
}

// Event names are not made unique, so of several events with the same name the first is returned.
const Event* Interface::event(std::string_view name) const {
    for (const Event& e : events)
        if (e.name == name) return &e;
    return nullptr;
}

// Reads a contract's JSON interface entry by entry. One bad entry fails the whole interface, so a
// caller does not get a partial one.
Result<Interface> parseInterface(std::string_view text) noexcept {
    try {
        auto doc = parseJsonText(text, "interface");
        if (!doc) return tl::unexpected(doc.error());
        if (!doc->is_array()) return fail("interface is not a JSON array");
        Interface out;
        std::set<std::string> used;
        for (const json& entry : *doc) {
            if (!entry.is_object()) return fail("interface entry is not an object");
            // An entry without a type counts as a function, which is the default in the ABI's JSON
            // format.
            std::string kind = entry.value("type", std::string("function"));
            std::string name = entry.value("name", std::string());
            // Puts the entry's name, or its kind when it has none, in front of an error from its
            // parameters.
            auto where = [&](const Error& e) { return fail((name.empty() ? kind : name) + ": " + e.message); };
            if (kind == "function" || kind == "constructor") {
                Function f;
                f.rawName = name;
                f.stateMutability = mutabilityOf(entry);
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
                auto outs = paramsFromJson(entry, "outputs");
                if (!outs) return where(outs.error());
                f.inputs = std::move(*in);
                f.outputs = std::move(*outs);
                if (kind == "constructor") {
                    // A constructor has no name to check or look up. If several are given, the
                    // last one stays.
                    out.constructor = std::move(f);
                    continue;
                }
                // The test for an empty name must come before name[0] is read.
                if (name.empty() || !isIdentStart(name[0]) ||
                    !std::all_of(name.begin(), name.end(), [](char c) { return isIdentChar(c); }))
                    return fail("invalid function name: '" + name + "'");
                std::string lookup = name;
                // Overloads get a number in order of appearance: three functions named "send"
                // become "send", "send0" and "send1". A number whose name is already taken is
                // skipped.
                for (int idx = 0; used.count(lookup); ++idx) lookup = name + std::to_string(idx);
                used.insert(lookup);
                f.name = std::move(lookup);
                out.functions.push_back(std::move(f));
            } else if (kind == "event") {
                Event e;
                e.name = name;
                e.anonymous = entry.value("anonymous", false);
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
                e.inputs = std::move(*in);
                out.events.push_back(std::move(e));
            } else if (kind == "receive") {
                out.hasReceive = true;
            } else if (kind == "fallback") {
                out.hasFallback = true;
            } else if (kind == "error") {
                // Error entries are checked for valid parameters but not kept in the result.
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
            } else {
                return fail("unknown interface entry type: " + kind);
            }
        }
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("invalid interface: ") + e.what());
    }
}

// Recognises the two built-in Solidity failures by their selector. Empty data, a contract's own
// error types and malformed contents all give nullopt.
std::optional<std::string> decodeRevertReason(ByteView data) noexcept {
    try {
        static const Selector kError = selector("Error(string)");
        static const Selector kPanic = selector("Panic(uint256)");
        // Four bytes are needed before a selector can be read.
        if (data.size() < 4) return std::nullopt;
        Selector sel{data[0], data[1], data[2], data[3]};
        if (sel == kError) {
            auto v = decode({Type::string()}, data.subspan(4));
            if (!v) return std::nullopt;
            return *(*v)[0].string();
        }
        if (sel == kPanic) {
            auto v = decode({Type::unsignedInt(256)}, data.subspan(4));
            if (!v) return std::nullopt;
            // The code is shown in hexadecimal: 17 becomes "panic 0x11".
            return "panic 0x" + (*v)[0].integer()->get_str(16);
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------
// JSON values

Result<Value> valueFromJson(const Type& t, const json& j) noexcept {
    try {
        switch (t.kind) {
            case Kind::Uint:
            case Kind::Int: {
                auto x = integerFromJson(j);
                if (!x) return tl::unexpected(x.error());
                if (auto r = checkRange(t, *x); !r) return tl::unexpected(r.error());
                return Value(std::move(*x));
            }
            case Kind::Address: {
                auto a = addressFromJson(j);
                if (!a) return tl::unexpected(a.error());
                return Value(*a);
            }
            case Kind::Bool:
                if (j.is_boolean()) return Value(j.get<bool>());
                // The texts "true" and "false" are accepted as well, in exactly this spelling.
                // Comparing with a JSON value of another type is simply false.
                if (j == "true") return Value(true);
                if (j == "false") return Value(false);
                return fail("expected a bool, got " + j.dump());
            case Kind::Bytes:
            case Kind::FixedBytes: {
                if (!j.is_string()) return fail("expected 0x-hex bytes, got " + j.dump());
                auto b = fromHex(j.get_ref<const std::string&>());
                if (!b) return fail("invalid bytes " + j.dump() + ": " + b.error().message);
                if (t.kind == Kind::FixedBytes && b->size() != t.size)
                    return fail(typeName(t) + " needs exactly " + std::to_string(t.size) + " bytes, got " +
                                std::to_string(b->size()));
                return Value(std::move(*b));
            }
            case Kind::String:
                if (!j.is_string()) return fail("expected a string, got " + j.dump());
                return Value(j.get<std::string>());
            case Kind::Array:
            case Kind::FixedArray:
            case Kind::Tuple: {
                if (!j.is_array()) return fail("expected a JSON array for " + typeName(t) + ", got " + j.dump());
                // The required count comes from the type for fixed arrays and tuples. A dynamic
                // array takes any count, so its own size is used and the test below always passes.
                size_t want = t.kind == Kind::FixedArray ? t.size : t.kind == Kind::Tuple ? t.children.size() : j.size();
                if (j.size() != want)
                    return fail(typeName(t) + " needs " + std::to_string(want) + " elements, got " + std::to_string(j.size()));
                Value::List l;
                l.reserve(j.size());
                for (size_t i = 0; i < j.size(); ++i) {
                    // A tuple is written as a JSON array in component order, not as an object, so
                    // child i belongs to element i. The elements of an array share the single
                    // child type.
                    const Type& e = t.kind == Kind::Tuple ? t.children[i] : t.children[0];
                    auto v = valueFromJson(e, j[i]);
                    if (!v) return v;
                    l.push_back(std::move(*v));
                }
                return Value(std::move(l));
            }
        }
        return fail("unknown type");
    } catch (const std::exception& e) {
        return fail(std::string("invalid value: ") + e.what());
    }
}

// The inverse of valueFromJson: what it writes for a decoded value can be read back with the same
// type, except that invalid UTF-8 in a string has been replaced.
Result<json> valueToJson(const Type& t, const Value& v) noexcept {
    try {
        switch (t.kind) {
            case Kind::Uint:
            case Kind::Int:
                if (!v.integer()) return tl::unexpected(shapeError(t, v));
                // A decimal string, because many JSON readers would round a 256-bit number.
                return json(toDec(*v.integer()));
            case Kind::Address:
                if (!v.address()) return tl::unexpected(shapeError(t, v));
                return json(v.address()->checksum());
            case Kind::Bool:
                if (!v.boolean()) return tl::unexpected(shapeError(t, v));
                return json(*v.boolean());
            case Kind::Bytes:
            case Kind::FixedBytes:
                if (!v.bytes()) return tl::unexpected(shapeError(t, v));
                return json(toHex0x(*v.bytes()));
            case Kind::String:
                if (!v.string()) return tl::unexpected(shapeError(t, v));
                // The JSON library throws on invalid UTF-8 when the value is written out, and a
                // contract's string can hold any bytes.
                return json(sanitizeUtf8(*v.string()));
            case Kind::Array:
            case Kind::FixedArray:
            case Kind::Tuple: {
                const Value::List* l = v.list();
                if (!l) return tl::unexpected(shapeError(t, v));
                // Prevents reading past the component types when the list is longer than the
                // tuple.
                if (t.kind == Kind::Tuple && l->size() != t.children.size()) return tl::unexpected(shapeError(t, v));
                json out = json::array();
                for (size_t i = 0; i < l->size(); ++i) {
                    auto e = valueToJson(t.kind == Kind::Tuple ? t.children[i] : t.children[0], (*l)[i]);
                    if (!e) return e;
                    out.push_back(std::move(*e));
                }
                return out;
            }
        }
        return fail("unknown type");
    } catch (const std::exception& e) {
        return fail(std::string("value conversion failed: ") + e.what());
    }
}

// Each entry is one type text, with tuples written inline as "(uint256,bool)"; objects with
// "components" are not accepted here.
Result<std::vector<Type>> typesFromJson(const json& j) noexcept {
    try {
        if (!j.is_array()) return fail("types must be a JSON array of type texts");
        std::vector<Type> out;
        for (const json& e : j) {
            if (!e.is_string()) return fail("type is not a string: " + e.dump());
            auto t = parseType(e.get_ref<const std::string&>());
            if (!t) return tl::unexpected(t.error());
            out.push_back(std::move(*t));
        }
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("invalid types: ") + e.what());
    }
}

Result<Bytes> encodeJson(const json& types, const json& values) noexcept {
    try {
        auto ts = typesFromJson(types);
        if (!ts) return tl::unexpected(ts.error());
        if (!values.is_array()) return fail("values must be a JSON array");
        // Must hold before the loop, which indexes values by the position of the type.
        if (values.size() != ts->size())
            return fail("expected " + std::to_string(ts->size()) + " values, got " + std::to_string(values.size()));
        Values vs;
        for (size_t i = 0; i < ts->size(); ++i) {
            auto v = valueFromJson((*ts)[i], values[i]);
            // The position and type are added here, as valueFromJson does not know which argument
            // it is working on.
            if (!v) return fail("value " + std::to_string(i) + " (" + (*ts)[i].canonical() + "): " + v.error().message);
            vs.push_back(std::move(*v));
        }
        return encode(*ts, vs);
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

// Decodes first and converts afterwards, so vs has one value per type and both can be indexed
// together.
Result<json> decodeJson(const json& types, ByteView data) noexcept {
    try {
        auto ts = typesFromJson(types);
        if (!ts) return tl::unexpected(ts.error());
        auto vs = decode(*ts, data);
        if (!vs) return tl::unexpected(vs.error());
        json out = json::array();
        for (size_t i = 0; i < ts->size(); ++i) {
            auto j = valueToJson((*ts)[i], (*vs)[i]);
            if (!j) return j;
            out.push_back(std::move(*j));
        }
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

// Text front end to encodeJson. Both texts pass the nesting limit, and the types are parsed first,
// so their error is reported when both are invalid.
Result<Bytes> encodeJsonText(std::string_view typesJson, std::string_view valuesJson) noexcept {
    try {
        auto ts = parseJsonText(typesJson, "types");
        if (!ts) return tl::unexpected(ts.error());
        auto vs = parseJsonText(valuesJson, "values");
        if (!vs) return tl::unexpected(vs.error());
        return encodeJson(*ts, *vs);
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

// Here just the types are JSON text; the data stays binary, and the result is a JSON array with
// one element per type.
Result<json> decodeJsonText(std::string_view typesJson, ByteView data) noexcept {
    try {
        auto ts = parseJsonText(typesJson, "types");
        if (!ts) return tl::unexpected(ts.error());
        return decodeJson(*ts, data);
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

}  // namespace eth::abi
