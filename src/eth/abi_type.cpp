/*
 * Builds Type trees from Solidity type text and from JSON parameter entries, and answers questions
 * about them such as canonical text and head size. Text goes through TypeParser, a recursive
 * descent parser with one cursor; elementary resolves plain words and checked applies the size
 * limits as each tuple or fixed array is made, children first. JSON tuples are built from their
 * components, after which the same parser reads the array suffixes. The parser stops at the first
 * character it cannot use, so its callers must test atEnd before they accept a result.
 */
#include "eth/abi.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "eth/abi_internal.hpp"

namespace eth::abi {

using nlohmann::json;
using namespace detail;

namespace detail {

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

}  // namespace detail

namespace {

// ---------------------------------------------------------------------------------------------
// Type text

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Positive decimal without leading zeros, at most 10 digits; 0 on failure.
uint64_t parseSize(std::string_view digits) {
    // Zero can stand for failure because no valid size is zero. Ten digits cannot overflow 64
    // bits, but they can exceed 32, so callers still check their own upper limit before narrowing.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
    uint64_t v = 0;
    for (char c : digits) {
        if (!isDigit(c)) return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

Result<Type> elementary(std::string_view word) {
    auto sized = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (word.substr(0, prefix.size()) == prefix) return word.substr(prefix.size());
        return std::nullopt;
    };
    // The exact words must come before the prefix tests: a bare "bytes" or "uint" would otherwise
    // leave an empty size and fail. The short forms "uint" and "int" become 256 bits here, so
    // later code sees the full width.
    if (word == "address") return Type::address();
    if (word == "bool") return Type::boolean();
    if (word == "string") return Type::string();
    if (word == "bytes") return Type::bytes();
    if (word == "uint") return Type::unsignedInt(256);
    if (word == "int") return Type::signedInt(256);
    if (auto rest = sized("uint")) {
        // "uint24" leaves "24" and passes, "uint12" fails as no multiple of 8, and "uint08" fails
        // in parseSize for its leading zero.
        uint64_t bits = parseSize(*rest);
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
        if (n == 0 || n > 32) return fail("invalid fixed bytes size: " + std::string(word));
        return Type::fixedBytes(static_cast<uint32_t>(n));
    }
    return fail("unknown type: " + std::string(word));
}

// Checks the limits on a type whose children already satisfy them.
Result<Type> checked(Type t) {
    if (t.kind == Kind::FixedArray) {
        // Also keeps the division below from dividing by zero.
        if (t.size == 0) return fail("fixed array of length 0");
        const Type& e = t.children[0];
        // Dividing the limit avoids the product headSize() * size, which could overflow. An
        // element of 64 bytes and a length of 10 pass when the limit divided by 10 is at least 64.
        if (!e.isDynamic() && e.headSize() > kMaxStaticSize / t.size) return fail("type too large");
    } else if (t.kind == Kind::Tuple) {
        if (t.children.empty()) return fail("empty tuple");
        uint64_t total = 0;
        for (const Type& c : t.children) {
            // Tested after each addition, so the sum stays near the limit and cannot wrap around.
            total += c.headSize();
            if (total > kMaxStaticSize) return fail("type too large");
        }
    }
    return t;
}

// Cursor-based parser over a text it does not own; the viewed characters must outlive it. i_ only
// moves forward, and after an error it stays where parsing stopped, which errorAt reports.
class TypeParser {
public:
    explicit TypeParser(std::string_view s) : s_(s) {}

    Result<Type> type(int depth) {
        // Reads one base type, a parenthesized tuple or a word, and then its array suffixes. It
        // calls itself through components for tuple members, and the depth limit bounds that
        // recursion.
        if (depth > kMaxTypeDepth) return fail("type nested too deeply");
        Result<Type> base = fail("");
        // Skips just the five letters, leaving the cursor on '(' so that "tuple(bool)" and
        // "(bool)" take the same path.
        if (rest().substr(0, 6) == "tuple(") i_ += 5;
        if (peek() == '(') {
            ++i_;
            auto list = components(depth + 1, ')');
            if (!list) return tl::unexpected(list.error());
            if (peek() != ')') return fail("expected ')' in type");
            ++i_;
            base = checked(Type::tuple(std::move(*list)));
        } else {
            size_t start = i_;
            while (i_ < s_.size() && (isLower(s_[i_]) || isDigit(s_[i_]))) ++i_;
            // Uppercase letters and punctuation do not belong to a word, so "Uint8" or a trailing
            // comma ends here with nothing read.
            if (start == i_) return fail(errorAt("expected a type"));
            base = elementary(s_.substr(start, i_ - start));
        }
        if (!base) return base;
        return suffixes(std::move(*base), depth);
    }

    // Array suffixes "[]" and "[k]" after a base type.
    Result<Type> suffixes(Type t, int depth) {
        // Suffixes wrap from left to right: "uint8[2][]" first becomes a fixed array of two uint8
        // and then a dynamic array of those. Each wrap adds a level and counts toward the depth
        // limit.
        while (peek() == '[') {
            if (++depth > kMaxTypeDepth) return fail("type nested too deeply");
            ++i_;
            size_t start = i_;
            while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
            std::string_view digits = s_.substr(start, i_ - start);
            if (peek() != ']') return fail(errorAt("expected ']'"));
            ++i_;
            if (digits.empty()) {
                t = Type::array(std::move(t));
            } else {
                uint64_t k = parseSize(digits);
                // The upper limit must be tested before the cast to 32 bits, which would turn
                // 4294967297 into 1.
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
        // At the end of the text peek gives '\0', so a caller that passes '\0' as close gets the
        // end treated as the closing character.
        if (peek() == close) return fail("empty tuple");
        for (;;) {
            auto t = type(depth);
            if (!t) return tl::unexpected(t.error());
            out.push_back(std::move(*t));
            skipBlanks();
            // The closing character is left unread for the caller to check. After a comma another
            // type is required, so "bool," is an error.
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
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    std::string_view rest() const { return s_.substr(i_); }
    void skipBlanks() {
        while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
    }

    std::string_view s_;
    size_t i_ = 0;
};

Result<Type> paramTypeFromJson(const json& j, int depth);

// Reads one parameter object. A name or indexed entry that is missing or of the wrong JSON type is
// ignored and keeps its default, while a bad type is an error.
Result<Param> paramFromJson(const json& j, int depth) {
    if (!j.is_object()) return fail("parameter is not an object");
    Param p;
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
    // "uint8[]" and the inline form "tuple(bool)" hold the whole type in their text. A bare
    // "tuple" or "tuple[2]" does not, and takes its members from the components array below.
    if (text.rfind("tuple", 0) != 0 || (text.size() > 5 && text[5] == '(')) {
        return parseType(text);
    }
    auto comps = j.find("components");
    if (comps == j.end() || !comps->is_array()) return fail("tuple without components");
    // Filled in by hand rather than through Type::tuple, which leaves the names blank. Names and
    // children are pushed together so that equal indexes belong to the same component.
    Type tuple;
    tuple.kind = Kind::Tuple;
    tuple.size = 0;
    for (const json& c : *comps) {
        auto p = paramFromJson(c, depth + 1);
        if (!p) return tl::unexpected(p.error());
        tuple.children.push_back(std::move(p->type));
        tuple.names.push_back(std::move(p->name));
    }
    auto base = checked(std::move(tuple));
    if (!base) return base;
    // For "tuple[2][]" this leaves "[2][]", which is applied to the finished tuple.
    std::string_view rest = std::string_view(text).substr(5);
    TypeParser sp(rest);
    auto full = sp.suffixes(std::move(*base), depth);
    if (!full) return full;
    // Text that is no suffix, as in "tuplex", leaves the cursor short of the end.
    if (!sp.atEnd()) return fail("invalid type: " + text);
    return full;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the other parts of the ABI

namespace detail {

Result<std::vector<Param>> paramsFromJson(const json& entry, const char* key) {
    std::vector<Param> out;
    auto it = entry.find(key);
    // A missing or null list counts as no parameters, whereas a value of another kind is an error.
    if (it == entry.end() || it->is_null()) return out;
    if (!it->is_array()) return fail(std::string(key) + " is not an array");
    for (const json& p : *it) {
        auto r = paramFromJson(p, 0);
        if (!r) return tl::unexpected(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}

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

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Type

Type Type::tuple(std::vector<Type> components) {
    // The names are sized to match the children, so both can be indexed alike even when no names
    // are known.
    Type t{Kind::Tuple, 0, std::move(components), {}};
    t.names.resize(t.children.size());
    return t;
}

// Produces the text in which equal types read the same: "tuple(uint, address)[2]" comes out as
// "(uint256,address)[2]". Component names are dropped. Array kinds must have their element in
// children[0].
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

// A type is dynamic when its encoding has no fixed length, and that spreads outward: string[3] is
// dynamic because string is, and a tuple is dynamic as soon as one member is.
bool Type::isDynamic() const {
    switch (kind) {
        case Kind::Bytes:
        case Kind::String:
        case Kind::Array: return true;
        case Kind::FixedArray: return children[0].isDynamic();
        case Kind::Tuple:
            return std::any_of(children.begin(), children.end(), [](const Type& c) { return c.isDynamic(); });
        default: return false;
    }
}

uint64_t Type::headSize() const {
    // A dynamic type takes one 32-byte word in the head, holding the offset of its data. Static
    // arrays and tuples lie there in full, so (uint256,address)[3] takes 3 * 64 = 192 bytes.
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

bool Type::operator==(const Type& o) const {
    if (kind != o.kind || children.size() != o.children.size()) return false;
    // Size is compared only for kinds where it carries meaning. Component names are left out, so
    // tuples that differ only in names are equal.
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

Result<Type> parseType(std::string_view text) noexcept {
    try {
        text = trim(text);
        TypeParser p(text);
        auto t = p.type(0);
        if (!t) return t;
        // Without this test "uint8 x" would be accepted as uint8.
        if (!p.atEnd()) return fail(p.errorAt("unexpected text"));
        return t;
    } catch (const std::exception& e) {
        return fail(std::string("type parsing failed: ") + e.what());
    }
}

Result<std::vector<Type>> parseTypeList(std::string_view text) noexcept {
    try {
        text = trim(text);
        // An empty list is valid here, while components would refuse it as an empty tuple.
        if (text.empty()) return std::vector<Type>{};
        TypeParser p(text);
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
        // The name must touch its parenthesis, and ')' must be the last character. Since text[i]
        // is '(', the text then has at least i + 2 characters and the length below cannot wrap.
        if (i >= text.size() || text[i] != '(' || text.back() != ')')
            return fail("invalid signature: " + std::string(text));
        // Takes what lies between the outer parentheses: "f(bool)" has i = 1 and 7 characters, so
        // 4 are taken from index 2.
        auto list = parseTypeList(text.substr(i + 1, text.size() - i - 2));
        if (!list) return tl::unexpected(list.error());
        sig.inputs = std::move(*list);
        return sig;
    } catch (const std::exception& e) {
        return fail(std::string("signature parsing failed: ") + e.what());
    }
}

}  // namespace eth::abi
