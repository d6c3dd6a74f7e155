#pragma once
// Ethereum contract ABI: types, values, head/tail encoding, defensive decoding, selectors and
// the JSON interface description (the JSON value form of the command line is in abi_json.hpp).
// The code is split along these parts: abi_type.cpp (type texts and JSON type forms),
// abi_codec.cpp (encoding and decoding), abi_interface.cpp, abi_json.cpp.
//
// Decoders never throw and never read outside their input: every offset, length and padding
// is checked, and the total work is bounded by the size of the input, so hostile return data
// yields an error value and cannot make the decoder allocate without limit.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"

namespace eth::abi {

// ---------------------------------------------------------------------------------------------
// Types

enum class Kind { Uint, Int, Address, Bool, Bytes, FixedBytes, String, Array, FixedArray, Tuple };

struct Type {
    Kind kind = Kind::Uint;
    // Uint/Int: bit width (8..256). FixedBytes: byte count (1..32). FixedArray: element count.
    uint32_t size = 256;
    // Array/FixedArray: exactly one element type. Tuple: the components.
    std::vector<Type> children;
    // Tuple: component names from a JSON interface (empty strings when unnamed or parsed from
    // type text). Not part of the canonical form and ignored by ==.
    std::vector<std::string> names;

    // Canonical text: "uint256", "bytes32", "(uint256,address)[]", ...
    std::string canonical() const;
    // True for bytes, string, T[], and tuples or fixed arrays that contain one of these.
    bool isDynamic() const;
    // Bytes the value takes in the head of its enclosing tuple: 32 for dynamic types.
    uint64_t headSize() const;

    bool operator==(const Type& o) const;

    static Type unsignedInt(uint32_t bits = 256) { return {Kind::Uint, bits, {}, {}}; }
    static Type signedInt(uint32_t bits = 256) { return {Kind::Int, bits, {}, {}}; }
    static Type address() { return {Kind::Address, 0, {}, {}}; }
    static Type boolean() { return {Kind::Bool, 0, {}, {}}; }
    static Type bytes() { return {Kind::Bytes, 0, {}, {}}; }
    static Type fixedBytes(uint32_t n) { return {Kind::FixedBytes, n, {}, {}}; }
    static Type string() { return {Kind::String, 0, {}, {}}; }
    static Type array(Type element) { return {Kind::Array, 0, {std::move(element)}, {}}; }
    static Type fixedArray(Type element, uint32_t n) { return {Kind::FixedArray, n, {std::move(element)}, {}}; }
    static Type tuple(std::vector<Type> components);
};

// Limits applied to every type: nesting of arrays and tuples, and the static size.
inline constexpr int kMaxTypeDepth = 32;
inline constexpr uint64_t kMaxStaticSize = uint64_t{1} << 32;

// Parses type text: uint8..uint256, int8..int256 (uint/int mean 256), address, bool, bytes,
// bytes1..bytes32, string, T[], T[k] (k >= 1), tuples "(T1,T2,...)" (optionally "tuple(...)"),
// nested and with array suffixes. Blanks are allowed only next to '(', ')' and ','.
// Empty tuples, fixed-point and function types are refused.
[[nodiscard]] Result<Type> parseType(std::string_view text) noexcept;
// A comma-separated list as found between the parentheses of a signature; "" is the empty list.
[[nodiscard]] Result<std::vector<Type>> parseTypeList(std::string_view text) noexcept;

// "name(type,...)" → name and parameter types. The name must be an identifier.
struct Signature {
    std::string name;
    std::vector<Type> inputs;
    std::string canonical() const;  // name + "(" + canonical types + ")"
};
[[nodiscard]] Result<Signature> parseSignature(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------
// Values

// One ABI value: BigInt for uintN/intN, Address, bool, Bytes for bytes/bytesN, std::string for
// string, List for arrays and tuples.
struct Value {
    using List = std::vector<Value>;
    std::variant<BigInt, Address, bool, Bytes, std::string, List> data;

    Value() = default;
    Value(BigInt x) : data(std::move(x)) {}
    template <std::integral I>
    requires(!std::same_as<I, bool> && sizeof(I) <= sizeof(long)) Value(I x)
        : data(std::is_signed_v<I> ? BigInt(static_cast<long>(x)) : BigInt(static_cast<unsigned long>(x))) {}
    Value(Address a) : data(a) {}
    Value(bool b) : data(b) {}
    Value(Bytes b) : data(std::move(b)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(List l) : data(std::move(l)) {}

    const BigInt* integer() const { return std::get_if<BigInt>(&data); }
    const Address* address() const { return std::get_if<Address>(&data); }
    const bool* boolean() const { return std::get_if<bool>(&data); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }
    const List* list() const { return std::get_if<List>(&data); }

    bool operator==(const Value& o) const { return data == o.data; }
};
using Values = std::vector<Value>;

// ---------------------------------------------------------------------------------------------
// Encoding and decoding

// Encodes values as the tuple of the given types (head/tail layout). Fails when the counts
// differ, a value has the wrong shape, or a number does not fit its type.
[[nodiscard]] Result<Bytes> encode(const std::vector<Type>& types, const Values& values) noexcept;

// Decodes data as the tuple of the given types. Trailing bytes after the encoding are allowed;
// the padding after bytes and string contents is neither required nor checked. Everything
// else is strict: out-of-range offsets and lengths, non-zero high bits of uintN/address,
// intN whose high bits are not the sign extension, bool other than 0/1, and non-zero padding
// of bytesN are errors.
[[nodiscard]] Result<Values> decode(const std::vector<Type>& types, ByteView data) noexcept;

// Work bound of the decoder: at most this many 32-byte words are visited per word of input.
inline constexpr uint64_t kMaxDecodeInflation = 16;

// ---------------------------------------------------------------------------------------------
// Selectors

using Selector = std::array<uint8_t, 4>;
// First four bytes of keccak256 of the canonical signature text, e.g. "transfer(address,uint256)".
Selector selector(std::string_view canonicalSignature);

// ---------------------------------------------------------------------------------------------
// JSON interface description

struct Param {
    std::string name;
    Type type;
    bool indexed = false;  // events only
};

struct Function {
    // Name under which the function is looked up. Overloads keep the contract name for the
    // first declaration and get the suffixes 0, 1, ... for later ones, in declaration order
    // (as go-ethereum's abigen names them): f, f0, f1.
    std::string name;
    // The function's name in the contract.
    std::string rawName;
    std::vector<Param> inputs;
    std::vector<Param> outputs;
    std::string stateMutability;  // "pure", "view", "nonpayable" or "payable"

    bool payable() const { return stateMutability == "payable"; }
    bool readOnly() const { return stateMutability == "view" || stateMutability == "pure"; }
    std::vector<Type> inputTypes() const;
    std::vector<Type> outputTypes() const;
    std::string signature() const;  // rawName + canonical input types
    Selector selector() const;

    // Selector followed by the encoded arguments.
    [[nodiscard]] Result<Bytes> encodeCall(const Values& args) const noexcept;
    // Decodes call data (selector checked) back to the arguments.
    [[nodiscard]] Result<Values> decodeCall(ByteView callData) const noexcept;
    [[nodiscard]] Result<Values> decodeOutput(ByteView data) const noexcept;
};

struct Event {
    std::string name;
    std::vector<Param> inputs;
    bool anonymous = false;
    std::string signature() const;
    Hash32 topic() const;
};

struct Interface {
    std::vector<Function> functions;  // declaration order
    std::vector<Event> events;
    std::optional<Function> constructor;
    bool hasReceive = false;
    bool hasFallback = false;

    // By lookup name (see Function::name).
    const Function* function(std::string_view name) const;
    const Function* functionBySelector(const Selector& sel) const;
    const Event* event(std::string_view name) const;
};

// Parses a JSON interface description (the array solc emits). Entries without "type" are
// functions; old "constant"/"payable" flags stand in for a missing "stateMutability"; error
// entries are accepted and ignored.
[[nodiscard]] Result<Interface> parseInterface(std::string_view json) noexcept;

// The revert reason of failed call output: Error(string) gives its text, Panic(uint256)
// "panic 0x..". Nothing for other data.
std::optional<std::string> decodeRevertReason(ByteView data) noexcept;

}  // namespace eth::abi
