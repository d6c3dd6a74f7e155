/*
 * Checks the Solidity ABI code against known byte strings, hostile input and random damage.
 * Expected call data is put together from hex words by small helpers, while types and values come
 * from JSON text, type lists or directly built values. Encoding and decoding are tested against
 * each other: what encodes must decode to the same values, and what decodes from damaged bytes
 * must encode again. Refusals are expected as an empty result that converts to false, so an
 * exception thrown by the code under test fails the test as well. Later tests go through a parsed
 * JSON interface, which adds names, selectors and overloads on top of the same encoder and
 * decoder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "eth/abi.hpp"
#include "eth/abi_json.hpp"

using namespace eth;
using namespace eth::abi;
using nlohmann::json;

namespace {

// Joins 32-byte words (and a selector) given as hex texts.
std::string words(std::initializer_list<std::string_view> parts) {
    // The parts are appended unchanged, with no separator, prefix or length check, so an 8-digit
    // selector or a cut-off word can stand beside 64-digit words.
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

// Gives v as one big-endian 32-byte word in lower-case hex, the case that toHex output is compared
// in. The buffer holds 64 digits and the terminating zero; word(69) is 62 zeros followed by 45.
std::string word(uint64_t v) {
    char buf[65];
    std::snprintf(buf, sizeof buf, "%064llx", static_cast<unsigned long long>(v));
    return buf;
}

// Bad hex is recorded as a failure but does not stop the caller, which goes on with empty bytes:
// ASSERT_TRUE cannot be used in a function that returns a value.
Bytes bytesOf(std::string_view hex) {
    auto b = fromHex(hex);
    EXPECT_TRUE(b.has_value()) << hex;
    return b.value_or(Bytes{});
}

// Parses a comma-separated list such as "uint256,bool". As in bytesOf, a parse error marks the
// test as failed and yields an empty list.
std::vector<Type> types(std::string_view list) {
    auto t = parseTypeList(list);
    EXPECT_TRUE(t.has_value()) << list << ": " << (t ? "" : t.error().message);
    return t.value_or(std::vector<Type>{});
}

// The mixture of upper and lower case is the address checksum, so these letters must not be
// changed: the decoder is expected to write kA1 back exactly so, and a copy with one letter's case
// altered is expected to be refused.
const char* kA1 = "0x5B38Da6a701c568545dCfcB03FcB875f56beddC4";
const char* kA2 = "0xAb8483F64d9C6d1EcF9b849Ae677dD3315835cb2";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public vectors: the Solidity ABI documentation's examples, plus tuples and negative numbers
// checked against ethers.js. Each is encoded, compared byte for byte, decoded and written back
// as the same JSON.

struct CallVector {
    const char* signature;
    const char* values;  // JSON in the decoder's output form
    // Lower-case hex without 0x: the four selector bytes, then the encoded arguments.
    std::string callData;
};

// Found by GoogleTest through overload lookup, so a failing case is shown by its signature and not
// as a dump of the struct.
void PrintTo(const CallVector& v, std::ostream* os) { *os << v.signature; }

class AbiCallVectors : public ::testing::TestWithParam<CallVector> {};

TEST_P(AbiCallVectors, EncodeAndDecodeByteForByte) {
    const CallVector& v = GetParam();
    auto sig = parseSignature(v.signature);
    ASSERT_TRUE(sig) << sig.error().message;
    // The types go back to text in canonical form, so encodeJson and decodeJson parse them afresh,
    // and the canonical text is tested as input too.
    json typesJson = json::array();
    for (const Type& t : sig->inputs) typesJson.push_back(t.canonical());

    auto body = encodeJson(typesJson, json::parse(v.values));
    ASSERT_TRUE(body) << body.error().message;
    // The selector is computed from the canonical signature, since it hashes the text and another
    // spelling of the same types would give other bytes.
    Selector sel = selector(sig->canonical());
    Bytes call(sel.begin(), sel.end());
    call.insert(call.end(), body->begin(), body->end());
    EXPECT_EQ(toHex(call), v.callData);

    // Only the body is decoded, without the selector, because offsets in the data count from the
    // first byte after it.
    auto back = decodeJson(typesJson, ByteView(*body));
    ASSERT_TRUE(back) << back.error().message;
    // The comparison is between JSON values, so spacing is irrelevant but kinds are not: integers
    // must come back as strings and booleans as JSON booleans, which is why the vectors are
    // written that way.
    EXPECT_EQ(*back, json::parse(v.values));
}

// An offset counts from the start of the tuple or array body that holds it. In sam the head is
// three words, so the bytes tail starts at 0x60; its length and one padded word take 0x40, which
// puts the array at 0xa0. In h the static (bool,bytes2)[2] lies in the head itself, making it 1 +
// 4 + 1 words, or 0xc0. The tuple array there takes a length, two offsets and two elements of four
// words, 11 words or 0x160, so the last string starts at 0x220.
INSTANTIATE_TEST_SUITE_P(
    Public, AbiCallVectors,
    ::testing::Values(
        CallVector{"baz(uint32,bool)", R"(["69", true])", words({"cdcd77c0", word(69), word(1)})},
        CallVector{"bar(bytes3[2])", R"([["0x616263", "0x646566"]])",
                   words({"fce353f6", "6162630000000000000000000000000000000000000000000000000000000000",
                          "6465660000000000000000000000000000000000000000000000000000000000"})},
        CallVector{"sam(bytes,bool,uint256[])", R"(["0x64617665", true, ["1", "2", "3"]])",
                   words({"a5643bf2", word(0x60), word(1), word(0xa0), word(4),
                          "6461766500000000000000000000000000000000000000000000000000000000", word(3), word(1), word(2),
                          word(3)})},
        CallVector{
            "f(uint256,uint32[],bytes10,bytes)",
            R"(["291", ["1110", "1929"], "0x31323334353637383930", "0x48656c6c6f2c20776f726c6421"])",
            words({"8be65246", word(0x123), word(0x80),
                   "3132333435363738393000000000000000000000000000000000000000000000", word(0xe0), word(2), word(0x456),
                   word(0x789), word(13), "48656c6c6f2c20776f726c642100000000000000000000000000000000000000"})},
        CallVector{"g(uint256[][],string[])", R"([[["1", "2"], ["3"]], ["one", "two", "three"]])",
                   words({"2289b18c",
                          word(0x40),
                          word(0x140),
                          word(2),
                          word(0x40),
                          word(0xa0),
                          word(2),
                          word(1),
                          word(2),
                          word(1),
                          word(3),
                          word(3),
                          word(0x60),
                          word(0xa0),
                          word(0xe0),
                          word(3),
                          "6f6e650000000000000000000000000000000000000000000000000000000000",
                          word(3),
                          "74776f0000000000000000000000000000000000000000000000000000000000",
                          word(5),
                          "7468726565000000000000000000000000000000000000000000000000000000"})},
        // Dynamic tuple arrays, a static tuple fixed array and a trailing string (ethers.js).
        CallVector{"h((uint256,string)[],(bool,bytes2)[2],string)",
                   R"([[["1", "a"], ["2", "bc"]], [[true, "0x0102"], [false, "0xffff"]], "end"])",
                   words({"cfce0717",  word(0xc0),
                          word(1),     "0102000000000000000000000000000000000000000000000000000000000000",
                          word(0),     "ffff000000000000000000000000000000000000000000000000000000000000",
                          word(0x220), word(2),
                          word(0x40),  word(0xc0),
                          word(1),     word(0x40),
                          word(1),     "6100000000000000000000000000000000000000000000000000000000000000",
                          word(2),     word(0x40),
                          word(2),     "6263000000000000000000000000000000000000000000000000000000000000",
                          word(3),     "656e640000000000000000000000000000000000000000000000000000000000"})},
        // Two's complement at the edges of int24, int8 and int256 (ethers.js).
        CallVector{
            "n(int24,int24,int24,int8,int256,int256)",
            R"(["-1", "-8388608", "8388607", "-128",
                       "-57896044618658097711785492504343953926634992332820282019728792003956564819968",
                       "57896044618658097711785492504343953926634992332820282019728792003956564819967"])",
            words({"f62a578b", std::string(64, 'f'), "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffff800000",
                   word(0x7fffff), "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff80",
                   "8000000000000000000000000000000000000000000000000000000000000000",
                   "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"})}));

// The static tuple takes two head words, so the head is four words long and the address array's
// offset is 0x80, although the array is only the second argument. The J in the raw string's
// delimiter is needed because the type text itself contains a parenthesis followed by a quote.
TEST(AbiEncode, CommandLineExampleMatchesEthers) {
    auto out = encodeJsonText(R"J(["uint256","address[]","(uint256,address)"])J",
                              std::string(R"(["1",[")") + kA1 + R"("],["2",")" + kA2 + R"("]])");
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(toHex(*out),
              words({word(1), word(0x80), word(2), "000000000000000000000000ab8483f64d9c6d1ecf9b849ae677dd3315835cb2",
                     word(1), "0000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc4"}));
}

// A selector is the first four bytes of the Keccak-256 hash of the signature, so these texts must
// already be canonical: no spaces, no parameter names, and uint256 in place of uint.
TEST(AbiSelector, WellKnownFunctions) {
    EXPECT_EQ(toHex(selector("transfer(address,uint256)")), "a9059cbb");
    EXPECT_EQ(toHex(selector("approve(address,uint256)")), "095ea7b3");
    EXPECT_EQ(toHex(selector("balanceOf(address)")), "70a08231");
}

// ---------------------------------------------------------------------------------------------
// Type text

TEST(AbiType, CanonicalForms) {
    // Selectors hash the canonical text, so aliases and spellings must collapse to one form: uint
    // gains its width, the word tuple is dropped, and spaces around names and brackets vanish. A
    // space inside a name, as in "uint 256", is an error in the next test.
    const std::pair<const char*, const char*> cases[] = {
        {"uint", "uint256"},
        {"int", "int256"},
        {"uint8", "uint8"},
        {"int24", "int24"},
        {"bytes1", "bytes1"},
        {"bytes32", "bytes32"},
        {"address[][3]", "address[][3]"},
        {"tuple(uint256,address)[]", "(uint256,address)[]"},
        {"( uint256 , (bool,string)[2] )", "(uint256,(bool,string)[2])"},
    };
    for (auto [text, canonical] : cases) {
        auto t = parseType(text);
        ASSERT_TRUE(t) << text << ": " << t.error().message;
        EXPECT_EQ(t->canonical(), canonical) << text;
    }
}

TEST(AbiType, RefusesMalformedText) {
    // Both deep texts are well formed, 40 nested tuples here and 40 array dimensions below, so
    // what must refuse them is a limit on nesting and not the grammar.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "(";
    deep += "uint256";
    for (int i = 0; i < 40; ++i) deep += ")";
    std::string dims;
    for (int i = 0; i < 40; ++i) dims += "[]";
    // Integer widths must be multiples of 8 from 8 to 256 and bytesN runs from 1 to 32, with no
    // leading zeros in either. The last array cases test size: 4294967296 is 2^32, while
    // [65536][65536][2] has modest dimensions whose product is 2^33 elements. The types
    // fixed128x18 and function exist in Solidity's ABI but are expected to be refused here.
    const std::string cases[] = {
        "",
        "uint7",
        "uint0",
        "uint264",
        "uint08",
        "int257",
        "bytes0",
        "bytes33",
        "bytes01",
        "Uint256",
        "uint 256",
        "fixed128x18",
        "function",
        "byte",
        "uint256[0]",
        "uint256[01]",
        "uint256[",
        "uint256[]]",
        "uint256[-1]",
        "uint256[x]",
        "(uint256",
        "(uint256,)",
        "(,uint256)",
        "()",
        "tuple()",
        "(uint256))",
        "address[]x",
        "uint256[4294967296]",
        "uint256[65536][65536][2]",
        deep,
        "uint256" + dims,
    };
    for (const std::string& text : cases) EXPECT_FALSE(parseType(text)) << "'" << text << "'";
}

TEST(AbiType, DynamicnessAndHeadSize) {
    // The head is the number of bytes a type takes up in place. A dynamic type leaves just a
    // 32-byte offset there, however many elements it has, while a static one is laid out in full:
    // (uint256,address)[2][3] is 2 words times 2 times 3, so 384 bytes.
    struct Case {
        const char* text;
        bool dynamic;
        uint64_t head;
    } cases[] = {
        {"uint256[3]", false, 96}, {"(uint8,bytes32[2])", false, 96},       {"(uint8,bytes)", true, 32},
        {"string[2]", true, 32},   {"(uint256,address)[2][3]", false, 384},
    };
    for (const Case& c : cases) {
        auto t = parseType(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->isDynamic(), c.dynamic) << c.text;
        EXPECT_EQ(t->headSize(), c.head) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding errors

TEST(AbiEncode, RefusesValuesThatDoNotFit) {
    // The second text is a JSON value, so quoted and bare numbers are different cases. The long
    // number is 2^256, one above the largest uint256, and -8388609 is one below the smallest
    // int24. For int8, "0x80" means 128 and is not taken as the bit pattern of -128. Fixed bytes
    // need their exact length, neither padded nor cut, and 1e3 is refused although it is a whole
    // number.
    const std::pair<const char*, std::string> cases[] = {
        {"uint8", "256"},
        {"uint8", "\"-1\""},
        {"uint256", "\"115792089237316195423570985008687907853269984665640564039457584007913129639936\""},
        {"int24", "\"-8388609\""},
        {"int24", "8388608"},
        {"int8", "\"0x80\""},
        {"bytes2", "\"0x01\""},
        {"bytes2", "\"0x010203\""},
        {"bytes", "\"0x123\""},
        {"bytes", "\"hello\""},
        {"address", "\"0x5b38da6a701c568545dcfcb03fcb875f56beddc\""},
        {"address", "\"0x5B38Da6a701c568545dCfcB03FcB875f56beddc4\""},  // one letter's case wrong
        {"bool", "\"yes\""},
        {"bool", "1"},
        {"uint256", "1.5"},
        {"uint256", "1e3"},
        {"uint256", "\"1.5\""},
        {"uint256", "\"--1\""},
        {"uint256", "\"\""},
        {"uint256", "true"},
        {"string", "5"},
        {"uint256[2]", "[\"1\",\"2\",\"3\"]"},
        {"uint256[]", "\"1\""},
        {"(uint256,address)", "[\"1\"]"},
        {"(uint256,address)", "[\"1\",\"0x5B38Da6a701c568545dCfcB03FcB875f56beddC4\",true]"},
    };
    for (const auto& [type, value] : cases) {
        // The value is wrapped in an array because encodeJson pairs one value with each type. The
        // text must be valid JSON: json::parse throws on bad input, which would fail the test
        // before the encoder is reached.
        auto out = encodeJson(json::array({type}), json::parse("[" + value + "]"));
        EXPECT_FALSE(out) << type << " " << value;
    }
}

TEST(AbiEncode, AcceptsNumberFormsAndAddressCases) {
    // An address wholly in lower or upper case carries no checksum and is accepted. Hex integers
    // may have a sign in front of the 0x, so "-0x01" is -1, and a boolean may also be given as the
    // text "true".
    const std::pair<const char*, const char*> cases[] = {
        {R"(["uint256"])", R"([255])"},
        {R"(["uint256"])", R"(["0xff"])"},
        {R"(["uint256"])", R"(["0xFF"])"},
        {R"(["uint256"])", R"(["255"])"},
        {R"(["int256"])", R"(["-0x01"])"},
        {R"(["int256"])", R"([-1])"},
        {R"(["address"])", R"(["0x5b38da6a701c568545dcfcb03fcb875f56beddc4"])"},
        {R"(["address"])", R"(["0x5B38DA6A701C568545DCFCB03FCB875F56BEDDC4"])"},
        {R"(["bool"])", R"(["true"])"},
    };
    for (auto [ts, vs] : cases) EXPECT_TRUE(encodeJsonText(ts, vs)) << ts << " " << vs;
    // -1 in two's complement is all ones, hence 64 times f.
    EXPECT_EQ(toHex(encodeJsonText(R"(["int256"])", R"(["-0x01"])").value()), std::string(64, 'f'));
}

TEST(AbiEncode, RefusesShapeAndCountMismatches) {
    // These calls skip the JSON layer and hand encode a value of the wrong kind, which the JSON
    // route would turn away or convert earlier. A list of types and a list of values of different
    // lengths must fail in both directions.
    Address a;
    EXPECT_FALSE(encode({Type::unsignedInt()}, {Value(a)}));
    EXPECT_FALSE(encode({Type::address()}, {Value(1)}));
    EXPECT_FALSE(encode({Type::string()}, {Value(Bytes{1})}));
    EXPECT_FALSE(encode({Type::bytes()}, {Value("x")}));
    EXPECT_FALSE(encode({Type::unsignedInt()}, {}));
    EXPECT_FALSE(encode({}, {Value(1)}));
    // From here on the text entry point is tested: too many values, an array left unclosed, an
    // object in place of the value array, and a number where a type name belongs. Broken JSON must
    // also come back as an error and not as an exception.
    EXPECT_FALSE(encodeJsonText(R"(["uint256"])", R"(["1","2"])"));
    EXPECT_FALSE(encodeJsonText(R"(["uint256")", R"(["1"])"));
    EXPECT_FALSE(encodeJsonText(R"(["uint256"])", R"({"a":1})"));
    EXPECT_FALSE(encodeJsonText(R"([5])", R"([5])"));
}

// ---------------------------------------------------------------------------------------------
// Defensive decoding

struct BadData {
    // Also the source of the test's name, so two names must not differ only in punctuation.
    const char* name;
    const char* types;
    // Hex of the arguments alone, with no selector in front.
    std::string data;
};

void PrintTo(const BadData& c, std::ostream* os) { *os << c.name; }

class AbiDecodeRefuses : public ::testing::TestWithParam<BadData> {};

TEST_P(AbiDecodeRefuses, WithAnErrorValue) {
    const BadData& c = GetParam();
    auto out = decode(types(c.types), bytesOf(c.data));
    EXPECT_FALSE(out) << c.name;
}

// The largest word, 2^256 - 1. Used as an offset in wrapping arithmetic it would act as -1 and
// point back inside the data, so it shows whether the range is checked before anything is added or
// narrowed.
const std::string kMax = std::string(64, 'f');

// Three kinds of damage are covered. Cut data: "short word" has 31 bytes, and string[3] has only
// two of its three offsets. Dirty values: 0x80 as int8 would be 128, above the maximum of 127, and
// negative numbers need ones in all higher bytes. Bad references: "offset at end" points to byte
// 32 of 32, leaving no room for a length, and "length beyond" claims 33 bytes where 32 follow. The
// huge array lengths, such as 2^40, must be refused and not used to reserve memory.
INSTANTIATE_TEST_SUITE_P(
    Malformed, AbiDecodeRefuses,
    ::testing::Values(
        BadData{"empty", "uint256", ""}, BadData{"short word", "uint256", std::string(62, '0')},
        BadData{"second head missing", "uint256,bool", word(1)},
        BadData{"static tuple cut", "(uint256,uint256)[2]", words({word(1), word(2), word(3)})},
        BadData{"uint8 dirty", "uint8", word(0x100)}, BadData{"uint248 dirty", "uint248", "01" + std::string(62, '0')},
        BadData{"address dirty", "address", "000000000000000000000001" + std::string(40, '0')},
        BadData{"int8 not sign-extended positive", "int8", word(0x80)},
        BadData{"int8 not sign-extended negative", "int8", std::string(62, 'f') + "7f"},
        BadData{"int24 mixed high bytes", "int24", "00" + std::string(56, 'f') + "800000"},
        BadData{"bool 2", "bool", word(2)}, BadData{"bool high bit", "bool", "80" + std::string(60, '0') + "01"},
        BadData{"bytes4 dirty padding", "bytes4", "0102030405" + std::string(54, '0')},
        BadData{"bytes31 dirty last byte", "bytes31", std::string(62, 'a') + "01"},
        BadData{"offset at end", "bytes", word(0x20)}, BadData{"offset beyond", "bytes", words({word(0x40), word(0)})},
        BadData{"offset 2^64-1", "string", words({word(UINT64_MAX), word(0)})},
        BadData{"offset 2^255", "bytes", words({"8" + std::string(63, '0'), word(0)})},
        BadData{"offset all ones", "uint256[]", words({kMax, word(0)})},
        BadData{"length beyond", "bytes", words({word(0x20), word(0x21), std::string(64, 'a')})},
        BadData{"length 2^64-1", "string", words({word(0x20), word(UINT64_MAX), std::string(64, 'a')})},
        BadData{"length all ones", "bytes", words({word(0x20), kMax})},
        BadData{"array length beyond", "uint256[]", words({word(0x20), word(3), word(1), word(2)})},
        BadData{"hostile array length", "uint256[]", words({word(0x20), word(uint64_t{1} << 40)})},
        BadData{"hostile array length all ones", "address[]", words({word(0x20), kMax})},
        BadData{"hostile nested length", "bytes[][]", words({word(0x20), word(1), word(0x20), word(0xffffffff)})},
        BadData{"inner offset beyond", "uint256[][]", words({word(0x20), word(1), word(0x1000)})},
        BadData{"inner offset wraps", "string[]", words({word(0x20), word(1), kMax})},
        BadData{"dirty element", "uint8[]", words({word(0x20), word(2), word(1), word(0x1ff)})},
        BadData{"dirty tuple field", "(uint256,bool)[]", words({word(0x20), word(1), word(5), word(7)})},
        BadData{"fixed dynamic array cut", "string[3]", words({word(0x20), word(0x60), word(0x60)})}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names and needs them to
        // be unique. "offset 2^64-1" becomes offset_2_64_1. The cast to unsigned char matters
        // because isalnum is undefined for negative values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The three bytes of the string are all there and only zero padding is absent, unlike the "length
// beyond" case, where content is missing.
TEST(AbiDecode, AcceptsUnpaddedTailAndTrailingBytes) {
    // The last string's padding is missing; some contracts return data like this.
    auto v = decode(types("string"), bytesOf(words({word(0x20), word(3), "616263"})));
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*(*v)[0].string(), "abc");
    // The input is 34 bytes long; the two after the word belong to no value and are ignored.
    auto w = decode(types("uint256"), bytesOf(words({word(7), "ffff"})));
    ASSERT_TRUE(w);
    EXPECT_EQ(*(*w)[0].integer(), 7);
}

// One inner array referred to by every element of the outer array: each reference is legal on
// its own, but together they would multiply the work far beyond the size of the input.
TEST(AbiDecode, RefusesOverlappingReferencesThatInflateTheWork) {
    // Builds the encoding of a uint256[][]. Inner offsets count from the word after the outer
    // length, so the first inner array lies at 32 * outer, behind the offsets, and each one takes
    // a length and its elements. With 4 by 4, separate arrays get offsets 128, 288, 448 and 608;
    // shared ones get 128 four times, and a single inner array is written.
    auto build = [](uint64_t outer, uint64_t inner, bool shared) {
        std::string d = word(0x20) + word(outer);
        uint64_t innerSize = 32 * (inner + 1);
        for (uint64_t i = 0; i < outer; ++i) d += word(32 * outer + (shared ? 0 : i * innerSize));
        for (uint64_t k = 0; k < (shared ? 1 : outer); ++k) {
            d += word(inner);
            for (uint64_t i = 0; i < inner; ++i) d += word(i);
        }
        return bytesOf(d);
    };
    // The shared input has 2 + 300 + 301 = 603 words but stands for 90,000 integers. The separate
    // 30 by 30 input has 962 words for 900 integers and must pass, so the limit has to depend on
    // the input's size and not on sharing alone.
    EXPECT_FALSE(decode(types("uint256[][]"), build(300, 300, true)));
    auto honest = decode(types("uint256[][]"), build(30, 30, false));
    ASSERT_TRUE(honest) << honest.error().message;
    EXPECT_EQ(honest->at(0).list()->size(), 30u);
    // A little sharing stays within the bound.
    EXPECT_TRUE(decode(types("uint256[][]"), build(4, 4, true)));
}

// Byte flips, truncations and random words in valid encodings never crash the decoder and never
// produce values that do not encode back under the same types.
TEST(AbiDecode, MutatedEncodingsDecodeToEncodableValuesOrErrors) {
    // Must list the same types, in the same order, as the JSON text below: the base is encoded
    // with that text, but damaged copies are decoded and encoded again with ts.
    auto ts = types("(uint256,string)[],(bool,bytes2)[2],string,int24,address,bytes[]");
    auto base = encodeJson(
        json::parse(R"(["(uint256,string)[]","(bool,bytes2)[2]","string","int24","address","bytes[]"])"),
        json::parse(std::string(R"([[["1","a"],["2","bc"]],[[true,"0x0102"],[false,"0xffff"]],"end","-5",")") + kA1 +
                    R"(",["0x00","0x0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021"]])"));
    ASSERT_TRUE(base) << base.error().message;
    // The fixed seed makes every run apply the same edits, so a failure can be reproduced.
    std::mt19937_64 rng(12345);
    // Bytes likely to hit a boundary: 0x20 and 0x40 look like small offsets, and 0x7f and 0x80 lie
    // on either side of the sign bit.
    const uint8_t interesting[] = {0x00, 0x01, 0x20, 0x40, 0x7f, 0x80, 0xff};
    // Counts the damaged inputs that still decode; were there none, the check inside the loop
    // would never run and the test would pass without testing anything.
    int decoded = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        // Each round starts from the intact encoding, so no input carries more than three edits.
        Bytes d = *base;
        int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
                case 0: d[rng() % d.size()] = interesting[rng() % sizeof interesting]; break;
                case 1: d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                // The new size runs from 0 to the present size, so this cuts or keeps the data but
                // never extends it.
                case 2: d.resize(rng() % (d.size() + 1)); break;
            }
            // Standing outside the switch, this break ends the loop over edits. Without it the
            // next edit could compute rng() % 0 on empty data.
            if (d.empty()) break;
        }
        auto v = decode(ts, d);
        if (!v) continue;
        ++decoded;
        // Only success is required, not equal bytes: the decoder accepts missing padding and
        // trailing bytes, which the encoder would not reproduce.
        EXPECT_TRUE(encode(ts, *v)) << toHex(d);
    }
    EXPECT_GT(decoded, 0);
}

// ---------------------------------------------------------------------------------------------
// JSON values

TEST(AbiJson, DecodedValuesUseTheTextForms) {
    // The input deliberately uses other forms than the output. The lower-case address must come
    // back with its checksum, 0xABCD in lower case, and the bare number -7 as a string, while the
    // boolean stays a JSON boolean.
    auto data = encodeJsonText(R"(["address","bytes","int24","bool"])",
                               R"(["0x5b38da6a701c568545dcfcb03fcb875f56beddc4","0xABCD",-7,false])");
    ASSERT_TRUE(data);
    auto j = decodeJsonText(R"(["address","bytes","int24","bool"])", *data);
    ASSERT_TRUE(j);
    EXPECT_EQ(*j, json::parse(std::string(R"([")") + kA1 + R"(","0xabcd","-7",false])"));
}

TEST(AbiJson, InvalidUtf8InDecodedStringsIsReplaced) {
    // The byte ff never occurs in UTF-8, and c3 opens a two-byte character that does not follow.
    // The encoder takes both as they are; the replacement is expected on the way to JSON.
    auto data = encode({Type::string()}, {Value(std::string("ok\xff\xc3"))});
    ASSERT_TRUE(data);
    auto j = decodeJsonText(R"(["string"])", *data);
    ASSERT_TRUE(j);
    // Each bad byte becomes its own U+FFFD, which is ef bf bd in UTF-8, so two of them follow
    // "ok".
    EXPECT_EQ((*j)[0].get<std::string>(), "ok\xef\xbf\xbd\xef\xbf\xbd");
    // By default, dump throws on a string that is not valid UTF-8, so the replacement must happen
    // before the JSON value is handed out.
    EXPECT_NO_THROW((void)j->dump());
}

// ---------------------------------------------------------------------------------------------
// JSON interface

TEST(AbiInterface, OverloadsAreNamedInDeclarationOrder) {
    auto iface = parseInterface(R"([
        {"type":"function","name":"f","inputs":[{"name":"a","type":"uint256"}],"outputs":[],"stateMutability":"view"},
        {"type":"function","name":"f","inputs":[{"name":"a","type":"address"}],"outputs":[],"stateMutability":"view"},
        {"type":"function","name":"g0","inputs":[],"outputs":[],"stateMutability":"view"},
        {"type":"function","name":"g","inputs":[],"outputs":[],"stateMutability":"view"},
        {"type":"function","name":"g","inputs":[{"name":"x","type":"bool"}],"outputs":[],"stateMutability":"view"},
        {"type":"function","name":"f","inputs":[{"name":"a","type":"bool"}],"outputs":[],"stateMutability":"view"}
    ])");
    ASSERT_TRUE(iface) << iface.error().message;
    // The first function of a name keeps it and later ones get a number counted per name from 0,
    // so the third f is f1 although other functions stand between. The second g would be g0, but a
    // declared function already has that name, so it moves on to g1.
    const std::pair<const char*, const char*> names[] = {
        {"f", "f(uint256)"}, {"f0", "f(address)"}, {"f1", "f(bool)"}, {"g0", "g0()"}, {"g", "g()"}, {"g1", "g(bool)"},
    };
    for (auto [name, sig] : names) {
        const Function* f = iface->function(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->signature(), sig) << name;
    }
    EXPECT_EQ(iface->function("f2"), nullptr);
}

TEST(AbiInterface, TupleComponentsMakeCanonicalSignatures) {
    auto iface = parseInterface(R"([
        {"type":"function","name":"swap","stateMutability":"payable","outputs":[],"inputs":[
            {"name":"fee","type":"tuple","internalType":"struct Fee","components":[
                {"name":"amount","type":"uint256"},{"name":"receiver","type":"address"}]},
            {"name":"accounts","type":"tuple[]","components":[
                {"name":"account","type":"address"},{"name":"amount","type":"uint256"}]}]},
        {"type":"event","name":"Transfer","anonymous":false,"inputs":[
            {"indexed":true,"name":"from","type":"address"},{"indexed":true,"name":"to","type":"address"},
            {"indexed":false,"name":"value","type":"uint256"}]},
        {"type":"receive","stateMutability":"payable"},
        {"type":"error","name":"Oops","inputs":[]}
    ])");
    ASSERT_TRUE(iface) << iface.error().message;
    const Function* f = iface->function("swap");
    ASSERT_NE(f, nullptr);
    // The signature is built from the components, not from the word tuple or the internalType
    // text, and the array suffix of tuple[] is kept after the closing parenthesis.
    EXPECT_EQ(f->signature(), "swap((uint256,address),(address,uint256)[])");
    EXPECT_EQ(toHex(f->selector()), "f87ec7b1");
    EXPECT_TRUE(f->payable());
    // The second input is an array, so its single child is the element tuple, and the field names
    // are kept there.
    EXPECT_EQ(f->inputs[1].type.children[0].names, (std::vector<std::string>{"account", "amount"}));
    EXPECT_TRUE(iface->hasReceive);
    ASSERT_NE(iface->event("Transfer"), nullptr);
    // An event's topic is the whole Keccak-256 hash of its signature, here
    // Transfer(address,address,uint256); the indexed flags are not part of it.
    EXPECT_EQ(toHex(iface->event("Transfer")->topic()),
              "ddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef");
    // Compares pointers: lookup by selector must lead to the same stored function as lookup by
    // name, not to a copy.
    EXPECT_EQ(iface->functionBySelector(f->selector()), f);
}

TEST(AbiInterface, OldMutabilityFlags) {
    // Older compilers wrote constant and payable in place of stateMutability. These entries have
    // no type field either and must still be read as functions, and where both flags are false the
    // state is filled in as "nonpayable".
    auto iface = parseInterface(R"([
        {"constant":true,"inputs":[],"name":"a","outputs":[{"name":"","type":"uint256"}],"payable":false},
        {"constant":false,"inputs":[],"name":"b","outputs":[],"payable":true},
        {"constant":false,"inputs":[],"name":"c","outputs":[],"payable":false}
    ])");
    ASSERT_TRUE(iface) << iface.error().message;
    EXPECT_TRUE(iface->function("a")->readOnly());
    EXPECT_TRUE(iface->function("b")->payable());
    EXPECT_EQ(iface->function("c")->stateMutability, "nonpayable");
}

TEST(AbiInterface, RefusesMalformedDescriptions) {
    // Apart from the first two, each text is a valid JSON array with one bad entry, which must
    // make the whole parse fail and not merely be left out. A tuple needs a components list that
    // is not empty, and a name may not contain parentheses, which would blur the signature.
    const char* cases[] = {
        "not json",
        "{}",
        "[5]",
        R"([{"type":"function","name":"f","inputs":[{"name":"a"}]}])",
        R"([{"type":"function","name":"f","inputs":[{"name":"a","type":"uint7"}]}])",
        R"([{"type":"function","name":"f","inputs":[{"name":"a","type":"tuple"}]}])",
        R"([{"type":"function","name":"f","inputs":[{"name":"a","type":"tuple","components":[]}]}])",
        R"([{"type":"function","name":"f","inputs":[{"name":"a","type":"tuple[x]","components":[{"type":"bool"}]}]}])",
        R"([{"type":"function","name":"f","inputs":{"a":1}}])",
        R"([{"type":"function","name":"","inputs":[]}])",
        R"J([{"type":"function","name":"f(x)","inputs":[]}])J",
        R"([{"type":"widget","name":"f"}])",
        R"([{"type":5,"name":"f"}])",
    };
    for (const char* c : cases) EXPECT_FALSE(parseInterface(c)) << c;
}

TEST(AbiInterface, CallDataRoundTripAndSelectorCheck) {
    auto iface = parseInterface(R"([{"type":"function","name":"transfer","stateMutability":"nonpayable",
        "inputs":[{"name":"to","type":"address"},{"name":"value","type":"uint256"}],
        "outputs":[{"name":"","type":"bool"}]}])");
    ASSERT_TRUE(iface);
    // A reference into iface, so iface must outlive f. The pointer is not tested first; an unknown
    // name would give a null one.
    const Function& f = *iface->function("transfer");
    auto to = parseAddress(kA1).value();
    auto call = f.encodeCall({Value(to), Value(BigInt("1000000000000000000"))});
    ASSERT_TRUE(call);
    EXPECT_EQ(toHex(*call), "a9059cbb0000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc4" +
                                word(1000000000000000000ull));
    auto back = f.decodeCall(*call);
    ASSERT_TRUE(back);
    EXPECT_EQ(*(*back)[0].address(), to);
    Bytes wrong = *call;
    // Flips one bit, turning a9 into a8. The arguments remain valid, so only the selector
    // comparison can refuse the call.
    wrong[0] ^= 1;
    EXPECT_FALSE(f.decodeCall(wrong));
    // Two bytes are fewer than a selector has, so the length must be tested before the comparison.
    EXPECT_FALSE(f.decodeCall(Bytes{0xa9, 0x05}));
    EXPECT_FALSE(f.encodeCall({Value(to)}));
}

TEST(AbiRevert, ReasonsOfErrorAndPanic) {
    // Call data of Error(string): selector, offset 0x20, length 4, then "boom" as 626f6f6d padded
    // with 28 zero bytes.
    Bytes err = bytesOf("08c379a0" + word(0x20) + word(4) + "626f6f6d" + std::string(56, '0'));
    EXPECT_EQ(decodeRevertReason(err), std::optional<std::string>("boom"));
    // Selector of Panic(uint256); the code is written in hex without leading zeros.
    EXPECT_EQ(decodeRevertReason(bytesOf("4e487b71" + word(0x11))), std::optional<std::string>("panic 0x11"));
    // A known selector with its string missing and an unknown selector both give no reason, so
    // callers cannot tell the two apart by the result.
    EXPECT_EQ(decodeRevertReason(bytesOf("08c379a0" + word(0x20))), std::nullopt);
    EXPECT_EQ(decodeRevertReason(bytesOf("deadbeef")), std::nullopt);
}
