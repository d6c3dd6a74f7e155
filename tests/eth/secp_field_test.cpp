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
    std::vector<mpz_class> edges = {0,
                                    1,
                                    2,
                                    kFold,
                                    kP - 1,
                                    kP - 2,
                                    kP - kFold,
                                    (mpz_class(1) << 64) - 1,
                                    mpz_class(1) << 64,
                                    (mpz_class(1) << 255),
                                    (mpz_class(1) << 256) - kFold - 2};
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

// A walk started kHalf keys after start: out[i] of batch b is the point of start + b·kBatch + i.
PointWalk walkFrom(const PrivateKey& start) {
    return PointWalk(affineFromPublicKey(start.plus(PointWalk::kHalf)->publicKey()));
}

// Every point of two batches equals the public key of its own key through libsecp256k1.
TEST(PointWalk, EachPointIsThePublicKeyOfItsKey) {
    for (const char* startHex : {"00000000000000000000000000000000000000000000000000000000000003e8",
                                 "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
                                 // n - 1000: the second batch's centre is within kHalf of the order
                                 "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0363d59"}) {
        SCOPED_TRACE(startHex);
        auto start = PrivateKey::parse(startHex);
        ASSERT_TRUE(start);
        PointWalk walk = walkFrom(*start);
        std::vector<Affine> points(PointWalk::kBatch);
        for (uint64_t batch = 0; batch < 2; ++batch) {
            bool ok = walk.next(points.data());
            if (!ok) {
                EXPECT_EQ(std::string(startHex).substr(0, 8), "ffffffff");
                EXPECT_EQ(batch, 1u);
                break;
            }
            for (size_t i = 0; i < points.size(); ++i) {
                auto key = start->plus(batch * PointWalk::kBatch + i);
                ASSERT_TRUE(key);
                ASSERT_EQ(publicKeyOf(points[i]), key->publicKey()) << "step " << batch * PointWalk::kBatch + i;
            }
        }
    }
}

TEST(PointWalk, PublicVectors) {
    // The first point of a walk from a published key is that key's point.
    struct Case {
        const char* key;
        const char* address;
    } cases[] = {
        {"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
         "0x2c7536E3605D9C16a7a3D7b1898e529396a65c23"},
        {"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80",
         "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
    };
    for (const auto& c : cases) {
        auto key = PrivateKey::parse(c.key);
        ASSERT_TRUE(key);
        PointWalk walk = walkFrom(*key);
        std::vector<Affine> points(PointWalk::kBatch);
        ASSERT_TRUE(walk.next(points.data()));
        EXPECT_EQ(addressFromPublicKey(publicKeyOf(points[0])).checksum(), c.address);
    }
}

TEST(PointWalk, RefusesTheOppositePoint) {
    // A centre at n - 5: the batch would add 5·G to -5·G. And one at 7·G: 7·G - 7·G.
    for (const char* centerHex : {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413c",
                                  "0000000000000000000000000000000000000000000000000000000000000007"}) {
        auto center = PrivateKey::parse(centerHex);
        ASSERT_TRUE(center);
        PointWalk walk(affineFromPublicKey(center->publicKey()));
        std::vector<Affine> points(PointWalk::kBatch);
        const Affine before = walk.center();
        EXPECT_FALSE(walk.next(points.data()));
        EXPECT_EQ(walk.center(), before);
    }
}
