// Each vector path of the address walk against GMP (field) and against the portable path and
// libsecp256k1 (walks). A path the processor lacks is skipped with a message.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "eth/address_walk.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"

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
        r.v[i] = std::stoull(mpz_class(x & mpz_class("ffffffffffffffff", 16)).get_str(16), nullptr, 16);
        x >>= 64;
    }
    return r;
}

// The vector paths (the portable one is the reference).
std::vector<WalkPath> vectorPaths() {
    std::vector<WalkPath> out;
    for (WalkPath path : kWalkPaths)
        if (path != WalkPath::Portable) out.push_back(path);
    return out;
}

#define SKIP_UNLESS_SUPPORTED(path)                                                           \
    if (!walkPathSupported(path)) {                                                           \
        std::cout << "[  SKIPPED ] this processor lacks " << walkPathName(path) << std::endl; \
        continue;                                                                             \
    }

// Field values at the edges: of p (also the values from p up to 2^256 that 64-bit limbs can hold),
// of the 52- and 64-bit limbs, then random ones.
std::vector<Fe> edgeValues() {
    const mpz_class two256 = mpz_class(1) << 256;
    std::vector<mpz_class> v = {0,
                                1,
                                2,
                                kP - 1,
                                kP - 2,
                                kP,
                                kP + 1,
                                two256 - 1,
                                two256 - 2,
                                kP - 0x3D1,
                                (mpz_class(1) << 52) - 1,
                                mpz_class(1) << 52,
                                (mpz_class(1) << 64) - 1,
                                mpz_class(1) << 255,
                                (mpz_class(1) << 208) - 1,
                                (mpz_class(1) << 256) - (mpz_class(1) << 48)};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 40; ++i) v.push_back(toMpz(Fe{{rng(), rng(), rng(), rng()}}));
    std::vector<Fe> out;
    for (auto& x : v) out.push_back(fromMpz(x));
    return out;
}

// The four Keccak words of a public key as keccak256Of64 gives them.
std::array<uint64_t, 4> hashWordsOf(const std::array<uint8_t, 64>& pub) {
    const Hash32 h = keccak256(ByteView(pub.data(), pub.size()));
    std::array<uint64_t, 4> w{};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 8; ++b) w[i] |= uint64_t(h[8 * i + b]) << (8 * b);
    return w;
}

using Hashes = std::map<std::pair<size_t, size_t>, std::array<uint64_t, 4>>;  // (lane, index) → words

Hashes hashesOf(const std::vector<WalkHit>& hits) {
    Hashes out;
    for (const auto& h : hits) out[{h.lane, h.index}] = {h.hash[0], h.hash[1], h.hash[2], h.hash[3]};
    return out;
}

// The portable walk of one centre, batch by batch, as the lane of a vector walk would report it.
Hashes portableBatches(const Affine& center, size_t lane, int batches, const VanityPattern& every) {
    auto walk = makeAddressWalk(WalkPath::Portable);
    walk->setCenter(0, center);
    Hashes out;
    std::vector<WalkHit> hits;
    size_t stuck;
    for (int b = 0; b < batches; ++b) {
        EXPECT_TRUE(walk->next(every, hits, &stuck));
        for (const auto& h : hits)
            out[{lane, b * AddressWalk::kBatch + h.index}] = {h.hash[0], h.hash[1], h.hash[2], h.hash[3]};
    }
    return out;
}

Affine pointOf(const PrivateKey& key) { return affineFromPublicKey(key.publicKey()); }

PrivateKey keyOf(uint64_t n) {
    std::array<uint8_t, 32> b{};
    for (int i = 0; i < 8; ++i) b[31 - i] = uint8_t(n >> (8 * i));
    return *PrivateKey::fromBytes(ByteView(b.data(), b.size()));
}

}  // namespace

TEST(AddressWalkField, EveryOpAgreesWithGmpOnTheEdges) {
    const auto values = edgeValues();
    for (WalkPath path : vectorPaths()) {
        SKIP_UNLESS_SUPPORTED(path);
        SCOPED_TRACE(walkPathName(path));
        for (size_t base = 0; base < values.size(); base += 8) {
            const size_t count = std::min<size_t>(8, values.size() - base);
            std::vector<Fe> a(values.begin() + long(base), values.begin() + long(base + count)), b(count);
            for (size_t i = 0; i < count; ++i) b[i] = values[(base + i) * 5 % values.size()];
            for (FieldOp op : {FieldOp::Add, FieldOp::Sub, FieldOp::Mul, FieldOp::Sqr, FieldOp::Inv}) {
                std::vector<Fe> out(count);
                ASSERT_TRUE(fieldOpOnPath(path, op, a.data(), b.data(), out.data(), count));
                for (size_t i = 0; i < count; ++i) {
                    const mpz_class A = toMpz(a[i]) % kP, B = toMpz(b[i]) % kP, R = toMpz(out[i]);
                    SCOPED_TRACE("op " + std::to_string(int(op)) + " on " + toMpz(a[i]).get_str(16) + ", " +
                                 toMpz(b[i]).get_str(16));
                    EXPECT_LT(R, kP);
                    switch (op) {
                        case FieldOp::Add: EXPECT_EQ(R, (A + B) % kP); break;
                        case FieldOp::Sub: EXPECT_EQ(R, ((A - B) % kP + kP) % kP); break;
                        case FieldOp::Mul: EXPECT_EQ(R, (A * B) % kP); break;
                        case FieldOp::Sqr: EXPECT_EQ(R, (A * A) % kP); break;
                        case FieldOp::Inv:
                            if (A == 0) {
                                EXPECT_EQ(R, 0);
                            }
                            break;
                    }
                    if (op == FieldOp::Inv && A != 0) {
                        EXPECT_EQ(R * A % kP, 1);
                    }
                }
            }
        }
    }
}

// Eight lanes from eight keys, two batches: every point's hash equals the portable walk's for the
// same centre, and spot checks equal libsecp256k1's public key of the key itself.
TEST(AddressWalk, EveryPathWalksAsThePortableOne) {
    auto every = VanityPattern::make("", "", false);
    ASSERT_TRUE(every);
    std::mt19937_64 rng(5);
    for (WalkPath path : kWalkPaths) {
        SKIP_UNLESS_SUPPORTED(path);
        SCOPED_TRACE(walkPathName(path));
        auto walk = makeAddressWalk(path);
        ASSERT_TRUE(walk);
        std::vector<PrivateKey> starts;
        Hashes want;
        for (size_t lane = 0; lane < walk->lanes(); ++lane) {
            // Lane 0 starts at n - 2000, near the group order; the others at random keys.
            starts.push_back(
                lane == 0 ? *PrivateKey::parse("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0363971")
                          : keyOf(rng()));
            const Affine center = pointOf(*starts.back().plus(AddressWalk::kHalf));
            walk->setCenter(lane, center);
            auto lanes = portableBatches(center, lane, 2, *every);
            want.insert(lanes.begin(), lanes.end());
        }
        Hashes got;
        std::vector<WalkHit> hits;
        size_t stuck;
        for (int b = 0; b < 2; ++b) {
            ASSERT_TRUE(walk->next(*every, hits, &stuck));
            ASSERT_EQ(hits.size(), walk->lanes() * AddressWalk::kBatch);
            for (const auto& h : hits)
                got[{h.lane, b * AddressWalk::kBatch + h.index}] = {h.hash[0], h.hash[1], h.hash[2], h.hash[3]};
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        for (size_t lane = 0; lane < walk->lanes(); ++lane)
            for (uint64_t step : {uint64_t(0), uint64_t(AddressWalk::kHalf), uint64_t(2 * AddressWalk::kBatch - 1)})
                EXPECT_EQ((got[{lane, step}]), hashWordsOf(starts[lane].plus(step)->publicKey()))
                    << lane << " " << step;
    }
}

// Only the points whose nibbles match are reported, on every path.
TEST(AddressWalk, ReportsOnlyMatchingNibbles) {
    auto pattern = VanityPattern::make("a", "", false);
    ASSERT_TRUE(pattern);
    for (WalkPath path : kWalkPaths) {
        SKIP_UNLESS_SUPPORTED(path);
        auto walk = makeAddressWalk(path);
        for (size_t lane = 0; lane < walk->lanes(); ++lane) walk->setCenter(lane, pointOf(keyOf(1000 + 7919 * lane)));
        std::vector<WalkHit> hits;
        size_t stuck;
        ASSERT_TRUE(walk->next(*pattern, hits, &stuck));
        // One in sixteen on average: far from none and far from all.
        EXPECT_GT(hits.size(), walk->lanes() * AddressWalk::kBatch / 32) << walkPathName(path);
        EXPECT_LT(hits.size(), walk->lanes() * AddressWalk::kBatch / 8) << walkPathName(path);
        for (const auto& h : hits) EXPECT_EQ((h.hash[1] >> 36) & 0xF, 0xAu) << walkPathName(path);
    }
}

// A lane centred on ±i·G meets a zero in its batch inversion: the walk refuses, names the lane and
// moves no lane; once that lane is elsewhere, the others go on from where they were.
TEST(AddressWalk, ABatchThatMeetsAZero) {
    auto every = VanityPattern::make("", "", false);
    const PrivateKey n5 = *PrivateKey::parse("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413c");  // -5
    for (WalkPath path : kWalkPaths) {
        SKIP_UNLESS_SUPPORTED(path);
        SCOPED_TRACE(walkPathName(path));
        auto walk = makeAddressWalk(path);
        const size_t bad = walk->lanes() - 1;
        for (const Affine& zero : {pointOf(keyOf(7)), pointOf(n5), pointOf(keyOf(AddressWalk::kBatch))}) {
            for (size_t lane = 0; lane < walk->lanes(); ++lane)
                walk->setCenter(lane, pointOf(keyOf(100000 + 1000 * lane)));
            walk->setCenter(bad, zero);
            std::vector<WalkHit> hits;
            size_t stuck = 99;
            EXPECT_FALSE(walk->next(*every, hits, &stuck));
            EXPECT_EQ(stuck, bad);
            EXPECT_TRUE(hits.empty());
            walk->setCenter(bad, pointOf(keyOf(5000000)));
            ASSERT_TRUE(walk->next(*every, hits, &stuck));
            const Hashes got = hashesOf(hits);
            for (size_t lane = 0; lane < walk->lanes(); ++lane) {
                const uint64_t centre = lane == bad ? 5000000 : 100000 + 1000 * lane;
                EXPECT_EQ(got.at({lane, 0}), hashWordsOf(keyOf(centre - AddressWalk::kHalf).publicKey())) << lane;
                EXPECT_EQ(got.at({lane, AddressWalk::kBatch - 1}),
                          hashWordsOf(keyOf(centre + AddressWalk::kHalf).publicKey()));
            }
        }
    }
}

TEST(AddressWalk, PathNames) {
    for (WalkPath path : kWalkPaths) EXPECT_EQ(walkPathNamed(walkPathName(path)), path);
    EXPECT_FALSE(walkPathNamed("avx"));
    EXPECT_TRUE(walkPathSupported(bestWalkPath()));
    EXPECT_TRUE(walkPathSupported(WalkPath::Portable));
}
