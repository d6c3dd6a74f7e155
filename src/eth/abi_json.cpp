/*
 * Converts between JSON and ABI values, and between JSON and encoded bytes. Encoding turns type
 * texts into Type trees with typesFromJson, walks each tree beside its JSON value in
 * valueFromJson, and hands the values to encode; decoding runs decode first and valueToJson on its
 * results. The text variants parse their arguments with parseJsonText and then call the JSON
 * variants. No state is kept between calls. The public functions are noexcept, so each wraps its
 * body in a try block and turns a std::exception into an error result.
 */
#include "eth/abi.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "eth/abi_json.hpp"

#include "eth/abi_internal.hpp"
#include "eth/nesting.hpp"

namespace eth::abi {

using nlohmann::json;
using namespace detail;

namespace {

// Replaces invalid UTF-8 sequences by U+FFFD so that the text can be written as JSON.
std::string sanitizeUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    // Each round either copies one whole valid sequence or writes one U+FFFD and moves on by a
    // single byte. A sequence cut off by the end of the text therefore gives one mark per byte: a
    // final e2 82 becomes two.
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // n counts the continuation bytes and cp starts with the payload bits of the lead byte.
        // Leads c0 and c1 are left out because they could only begin overlong forms of ASCII; like
        // a stray continuation byte or a lead above f4, they leave n at 0, which means invalid.
        if (c >= 0xc2 && c <= 0xdf) {
            n = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 3;
            cp = c & 0x07;
        }
        // The last continuation byte is s[i + n], so its index must be tested before the loop
        // reads it.
        bool ok = n > 0 && i + n < s.size();
        if (ok) {
            for (size_t k = 1; k <= n; ++k) {
                if ((static_cast<uint8_t>(s[i + k]) & 0xc0) != 0x80) {
                    ok = false;
                    break;
                }
                // Each continuation byte adds six bits: e2 82 ac gives 0x2, then 0x82, then
                // 0x20ac.
                cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3f);
            }
        }
        // Two-byte forms need no minimum here, since the lowest one, c2 80, is already 0x80. The
        // surrogate ed a0 80 decodes to 0xd800 and is refused, after which its three bytes are
        // replaced one by one.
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
            ++i;
        }
    }
    return out;
}

Result<BigInt> integerFromJson(const json& j) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and reading one above the int64 maximum as int64_t would change it.
    if (j.is_number_unsigned()) return BigInt(static_cast<unsigned long>(j.get<uint64_t>()));
    if (j.is_number_integer()) return BigInt(static_cast<long>(j.get<int64_t>()));
    // The JSON parser stores integer literals that do not fit 64 bits as floats, so they arrive
    // here and are refused rather than rounded.
    if (j.is_number_float()) return fail("number " + j.dump() + " is not an integer; write large numbers as strings");
    if (!j.is_string()) return fail("expected a number, got " + j.dump());
    std::string_view s = j.get_ref<const std::string&>();
    // The sign is taken off before parsing and put back at the end. A second sign, as in "--5",
    // and a leading plus are refused here. The messages quote j because s has lost its minus by
    // then.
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
    // Skipping two characters is valid because parseAddress has already required a length of 42.
    // Text in a single letter case carries no checksum and passes; mixed case must equal the
    // checksum form exactly.
    bool upper = std::any_of(s.begin() + 2, s.end(), [](char c) { return c >= 'A' && c <= 'F'; });
    bool lower = std::any_of(s.begin() + 2, s.end(), [](char c) { return c >= 'a' && c <= 'f'; });
    if (upper && lower && a->checksum() != s) return fail("bad address checksum: " + s);
    return a;
}

}  // namespace

namespace detail {

Result<json> parseJsonText(std::string_view text, const char* what) {
    // The depth is checked on the raw text, before a tree is built from it. The argument what
    // names the input in the error messages.
    if (!jsonDepthWithin(text)) return fail(std::string(what) + " nested too deep");
    // With exceptions turned off, a syntax error comes back as a discarded value.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail(std::string("invalid JSON in ") + what);
    return j;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// JSON values

Result<Value> valueFromJson(const Type& t, const json& j) noexcept {
    try {
        // The type steers the recursion, not the JSON: each level demands the JSON shape its kind
        // needs, and the first error met ends the whole conversion.
        switch (t.kind) {
            case Kind::Uint:
            case Kind::Int: {
                auto x = integerFromJson(j);
                if (!x) return tl::unexpected(x.error());
                // integerFromJson knows nothing of the type's width or sign, so the range has to
                // be tested here.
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
                // Bools are also taken as the exact strings "true" and "false"; numbers such as 1
                // are refused.
                if (j == "true") return Value(true);
                if (j == "false") return Value(false);
                return fail("expected a bool, got " + j.dump());
            case Kind::Bytes:
            case Kind::FixedBytes: {
                if (!j.is_string()) return fail("expected 0x-hex bytes, got " + j.dump());
                auto b = fromHex(j.get_ref<const std::string&>());
                if (!b) return fail("invalid bytes " + j.dump() + ": " + b.error().message);
                // Short input is not padded: bytes4 takes "0x12345678" but not "0x1234".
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
                // A dynamic array has no length of its own to demand, so it is compared with
                // itself and passes. For tuples the match also keeps the index into children in
                // range.
                size_t want = t.kind == Kind::FixedArray ? t.size
                              : t.kind == Kind::Tuple    ? t.children.size()
                                                         : j.size();
                if (j.size() != want)
                    return fail(typeName(t) + " needs " + std::to_string(want) + " elements, got " +
                                std::to_string(j.size()));
                Value::List l;
                l.reserve(j.size());
                for (size_t i = 0; i < j.size(); ++i) {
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

// The reverse of valueFromJson. The value must hold the alternative that the type's kind calls
// for; otherwise shapeError describes the mismatch.
Result<json> valueToJson(const Type& t, const Value& v) noexcept {
    try {
        switch (t.kind) {
            case Kind::Uint:
            case Kind::Int:
                if (!v.integer()) return tl::unexpected(shapeError(t, v));
                // Written as a string because many JSON readers hold numbers as doubles, which
                // would round a large uint256.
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
                // An ABI string can hold arbitrary bytes, but dumping a json string with invalid
                // UTF-8 throws by default.
                return json(sanitizeUtf8(*v.string()));
            case Kind::Array:
            case Kind::FixedArray:
            case Kind::Tuple: {
                const Value::List* l = v.list();
                if (!l) return tl::unexpected(shapeError(t, v));
                // Each tuple element is paired with its own child type, so a longer list would
                // index past children.
                if (t.kind == Kind::Tuple && l->size() != t.children.size()) return tl::unexpected(shapeError(t, v));
                // Made an array explicitly, since a default json is null and an empty list would
                // then print as null instead of [].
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
        // The counts must agree before the loop, because indexing a const json array past its end
        // is undefined.
        if (values.size() != ts->size())
            return fail("expected " + std::to_string(ts->size()) + " values, got " + std::to_string(values.size()));
        Values vs;
        for (size_t i = 0; i < ts->size(); ++i) {
            auto v = valueFromJson((*ts)[i], values[i]);
            // The position and canonical type are put in front, so a bad second value reads like
            // "value 1 (uint8): ...".
            if (!v) return fail("value " + std::to_string(i) + " (" + (*ts)[i].canonical() + "): " + v.error().message);
            vs.push_back(std::move(*v));
        }
        return encode(*ts, vs);
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

Result<json> decodeJson(const json& types, ByteView data) noexcept {
    try {
        auto ts = typesFromJson(types);
        if (!ts) return tl::unexpected(ts.error());
        auto vs = decode(*ts, data);
        if (!vs) return tl::unexpected(vs.error());
        json out = json::array();
        // Relies on decode giving one value for each type, in the same order.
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

Result<Bytes> encodeJsonText(std::string_view typesJson, std::string_view valuesJson) noexcept {
    try {
        auto ts = parseJsonText(typesJson, "types");
        if (!ts) return tl::unexpected(ts.error());
        // The values are parsed after the types, so when both texts are bad the error is about the
        // types.
        auto vs = parseJsonText(valuesJson, "values");
        if (!vs) return tl::unexpected(vs.error());
        return encodeJson(*ts, *vs);
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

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
