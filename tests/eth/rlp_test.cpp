#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "eth/rlp.hpp"

using namespace eth;
using nlohmann::json;

namespace {

json load(const std::string& name) {
    std::ifstream in(std::string(DRAVOLK_TEST_DATA) + "/rlp/" + name);
    return json::parse(in);
}

// The vectors' input notation: "#digits" is an integer, "0x…" bytes, any other string its bytes.
rlp::Item fromVector(const json& in) {
    if (in.is_array()) {
        std::vector<rlp::Item> items;
        for (const auto& e : in) items.push_back(fromVector(e));
        return rlp::Item::of(std::move(items));
    }
    if (in.is_number_unsigned()) return rlp::Item::str(toMinimalBE(BigInt(in.get<uint64_t>())));
    std::string s = in.get<std::string>();
    if (!s.empty() && s[0] == '#') return rlp::Item::str(toMinimalBE(BigInt(s.substr(1), 10)));
    if (s.rfind("0x", 0) == 0) return rlp::Item::str(*fromHex(s));
    return rlp::Item::str(Bytes(s.begin(), s.end()));
}

}  // namespace

TEST(Rlp, PublicVectorsEncodeAndDecode) {
    const json vectors = load("rlptest.json");
    for (const auto& [name, tc] : vectors.items()) {
        SCOPED_TRACE(name);
        rlp::Item item = fromVector(tc["in"]);
        Bytes expected = *fromHex(tc["out"].get<std::string>());
        EXPECT_EQ(toHex(rlp::encode(item)), toHex(expected));
        auto decoded = rlp::decode(expected);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, item);
    }
}

TEST(Rlp, PublicInvalidVectorsAreRejected) {
    const json vectors = load("invalidRLPTest.json");
    for (const auto& [name, tc] : vectors.items()) {
        SCOPED_TRACE(name);
        auto bytes = fromHex(tc["out"].get<std::string>());
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(rlp::decode(*bytes));
    }
}

TEST(Rlp, MalformedInputNeverReadsPastTheEnd) {
    const char* cases[] = {
        "",                      // nothing
        "c1",                    // list header without payload
        "c3c2c0",                // inner list claims more than the outer holds
        "b9ffff00",              // long string far past the end
        "bbffffffff",            // 4-byte length, no payload
        "bfffffffffffffffff00",  // 8-byte length overflowing any size
        "8180ff",                // trailing byte
    };
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(rlp::decode(*fromHex(hex)));
    }
}

TEST(Rlp, DeepNestingIsRejectedNotOverflowed) {
    Bytes deep(100000, 0xc1);
    deep.back() = 0xc0;
    // Lengths do not line up either, but depth is what must stop it before the stack does.
    EXPECT_FALSE(rlp::decode(deep));
}
