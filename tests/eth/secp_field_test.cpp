// The field arithmetic against GMP, and the point walk against libsecp256k1 and public vectors.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>

#include "eth/keys.hpp"
#include "eth/point_walk.hpp"

using namespace eth;
using namespace eth::secp;

namespace {

const mpz_class kP("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", 16);

mpz_class toMpz(const Fe& a) {
    mpz_class r = 0;
    for (int i = 3; i >= 0; --i) r = (r << 64) + mpz_class(std::to_string(a.v[i]));
    return r;
}

Fe fromMpz(mpz_class x) {
    Fe r{};
    for (int i = 0; i < 4; ++i) {
        mpz_class limb = x & mpz_class("ffffffffffffffff", 16);
        r.v[i] = std::stoull(limb.get_str(16), nullptr, 16);
        x >>= 64;
    }
    return r;
}

// Values near the edges of the limbs and of p, then random ones below p.
std::vector<Fe> samples() {
    std::vector<mpz_class> edges = {0, 1, 2, kFold, kP - 1, kP - 2, kP - kFold, (mpz_class(1) << 64) - 1,
                                    mpz_class(1) << 64, (mpz_class(1) << 255), (mpz_class(1) << 256) - kFold - 2};
    std::vector<Fe> out;
    for (auto& e : edges) out.push_back(fromMpz(e % kP));
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        Fe f{{rng(), rng(), rng(), rng()}};
        out.push_back(fromMpz(toMpz(f) % kP));
    }
    return out;
}

}  // namespace

TEST(SecpField, AddSubMulInvAgreeWithGmp) {
    auto values = samples();
    for (size_t i = 0; i < values.size(); ++i) {
        const Fe& a = values[i];
        const Fe& b = values[(i * 7 + 3) % values.size()];
        const mpz_class A = toMpz(a), B = toMpz(b);
        SCOPED_TRACE(A.get_str(16) + " " + B.get_str(16));
        EXPECT_EQ(toMpz(add(a, b)), (A + B) % kP);
        EXPECT_EQ(toMpz(sub(a, b)), ((A - B) % kP + kP) % kP);
        EXPECT_EQ(toMpz(mul(a, b)), (A * B) % kP);
        EXPECT_EQ(toMpz(sqr(a)), (A * A) % kP);
        if (A != 0) {
            EXPECT_EQ(toMpz(mul(inv(a), a)), 1);
        }
    }
    EXPECT_TRUE(inv(Fe{}).isZero());
}

TEST(SecpField, BytesRoundTrip) {
    std::array<uint8_t, 32> be;
    for (size_t i = 0; i < be.size(); ++i) be[i] = uint8_t(i * 9 + 1);
    std::array<uint8_t, 32> back;
    toBytes(fromBytes(be.data()), back.data());
    EXPECT_EQ(back, be);
    EXPECT_EQ(fromBytes(be.data()).v[3], 0x010a131c252e3740ULL);
}

// Every point of two batches equals the public key of its own key through libsecp256k1.
TEST(PointWalk, EachPointIsThePublicKeyOfItsKey) {
    for (const char* startHex : {"00000000000000000000000000000000000000000000000000000000000003e8",
                                 "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
                                 // n - 512: the second batch meets -256·G and is refused
                                 "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0363f41"}) {
        SCOPED_TRACE(startHex);
        auto start = PrivateKey::parse(startHex);
        ASSERT_TRUE(start);
        PointWalk walk(affineFromPublicKey(start->publicKey()));
        std::vector<Affine> points(PointWalk::kBatch);
        for (uint64_t batch = 0; batch < 2; ++batch) {
            bool ok = walk.next(points.data());
            if (!ok) {
                // Only a start within kBatch of the order's end meets -i·G.
                EXPECT_EQ(std::string(startHex).substr(0, 8), "ffffffff");
                break;
            }
            for (size_t i = 0; i < points.size(); ++i) {
                auto key = start->plus(batch * PointWalk::kBatch + i + 1);
                ASSERT_TRUE(key);
                ASSERT_EQ(publicKeyOf(points[i]), key->publicKey()) << "step " << batch * PointWalk::kBatch + i + 1;
            }
        }
    }
}

TEST(PointWalk, PublicVectors) {
    // The first step from k - 1 is the public point of k, whose address is published.
    struct Case {
        const char* before;
        const char* address;
    } cases[] = {
        {"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362317", "0x2c7536E3605D9C16a7a3D7b1898e529396a65c23"},
        {"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff7f", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
    };
    for (const auto& c : cases) {
        auto before = PrivateKey::parse(c.before);
        ASSERT_TRUE(before);
        PointWalk walk(affineFromPublicKey(before->publicKey()));
        std::vector<Affine> points(PointWalk::kBatch);
        ASSERT_TRUE(walk.next(points.data()));
        EXPECT_EQ(addressFromPublicKey(publicKeyOf(points[0])).checksum(), c.address);
        EXPECT_EQ(walk.current(), points.back());
    }
}

TEST(PointWalk, RefusesTheOppositePoint) {
    // n - 5: the walk would add 5·G to -5·G.
    auto key = PrivateKey::parse("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413c");
    ASSERT_TRUE(key);
    PointWalk walk(affineFromPublicKey(key->publicKey()));
    std::vector<Affine> points(PointWalk::kBatch);
    const Affine before = walk.current();
    EXPECT_FALSE(walk.next(points.data()));
    EXPECT_EQ(walk.current(), before);
}
