// The address walk on AVX2: four independent walks, one per 64-bit lane. AVX2 multiplies only
// 32 × 32 bits, so a field element is ten 26-bit limbs (as in libsecp256k1's 10x26 form), each
// limb a vector of the four walks' limbs; the public keys come out in the layout of a four-lane
// Keccak state, as on the IFMA path.
//
// Representation: limbs below 2^26 and a value below 2^256 + 2^50 ("weak"); freeze() brings it
// below p. 2^260 ≡ 2^36 + 0x3D10 and 2^256 ≡ 2^32 + 0x3D1 (mod p) fold the upper parts down.
#include "eth/address_walk_paths.hpp"

#include "eth/keccak_permute.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include <immintrin.h>

namespace eth::avx2 {

bool supported() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    return yes;
}

}  // namespace eth::avx2

// Everything below is built for AVX2; only its entry points are called from other code, and only
// after supported() said yes.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace eth::avx2 {

namespace {

typedef uint64_t V __attribute__((vector_size(32)));
typedef uint8_t Bytes __attribute__((vector_size(32)));

constexpr size_t kLanes = 4;
constexpr uint64_t kMask26 = (1ULL << 26) - 1;
constexpr uint64_t kMask22 = (1ULL << 22) - 1;
// 32p in ten limbs, each limb at least 2^26: a - b + 32p never goes below zero limb by limb.
constexpr uint64_t kP32[10] = {0x3FFFC2FULL * 32, 0x3FFFFBFULL * 32, kMask26 * 32, kMask26 * 32, kMask26 * 32,
                               kMask26 * 32,      kMask26 * 32,      kMask26 * 32, kMask26 * 32, kMask22 * 32};

struct F {
    V l[10];
};

inline V splat(uint64_t x) { return V{} + x; }
// The products of the low 32 bits of each lane.
inline V mul32(V a, V b) { return (V)_mm256_mul_epu32((__m256i)a, (__m256i)b); }

inline void carryChain(V c[10]) {
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) {
        c[i + 1] += c[i] >> 26;
        c[i] &= kMask26;
    }
}

// Ten accumulators (each below 2^58) of one value, carried into the weak form.
inline F carry(V c[10]) {
    carryChain(c);
    // The bits from 2^256 up (below 2^36) fold back as 2^32 + 0x3D1.
    const V top = c[9] >> 22;
    c[9] &= kMask22;
    c[0] += mul32(top, splat(0x3D1)) + (mul32(top >> 32, splat(0x3D1)) << 32);
    c[1] += top << 6;
    carryChain(c);
    F r;
    for (int i = 0; i < 10; ++i) r.l[i] = c[i];
    return r;
}

// A product in nineteen 26-bit columns (each below 2^56, the value below 2^514) reduced.
inline F reduce(V c[19]) {
    V hi[10];
#pragma GCC unroll 9
    for (int k = 10; k < 19; ++k) {
        const V over = c[k] >> 26;
        hi[k - 10] = c[k] & kMask26;
        if (k < 18) c[k + 1] += over;
        else hi[9] = over;  // below 2^20
    }
    // hi[j] stands at 2^(260 + 26j) ≡ (2^36 + 0x3D10)·2^(26j): 0x3D10 at limb j, 2^10 at limb j + 1.
#pragma GCC unroll 10
    for (int j = 0; j < 10; ++j) {
        c[j] += mul32(hi[j], splat(0x3D10));
        if (j < 9) c[j + 1] += hi[j] << 10;
    }
    const V again = hi[9] << 10;  // at 2^260 once more, below 2^30
    c[0] += mul32(again, splat(0x3D10));
    c[1] += again << 10;
    return carry(c);
}

inline F mul(const F& a, const F& b) {
    V c[19] = {};
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i)
#pragma GCC unroll 10
        for (int j = 0; j < 10; ++j) c[i + j] += mul32(a.l[i], b.l[j]);
    return reduce(c);
}

inline F sqr(const F& a) {
    // The cross products once, doubled, then the squares.
    V c[19] = {};
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i)
#pragma GCC unroll 10
        for (int j = i + 1; j < 10; ++j) c[i + j] += mul32(a.l[i], a.l[j]);
#pragma GCC unroll 19
    for (int k = 0; k < 19; ++k) c[k] += c[k];
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) c[2 * i] += mul32(a.l[i], a.l[i]);
    return reduce(c);
}

inline F add(const F& a, const F& b) {
    V c[10];
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) c[i] = a.l[i] + b.l[i];
    return carry(c);
}

inline F sub(const F& a, const F& b) {
    V c[10];
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) c[i] = a.l[i] + kP32[i] - b.l[i];
    return carry(c);
}

// The value below p: a - p when a + (2^256 - p) reaches 2^256.
inline F freeze(const F& a) {
    V t[10];
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) t[i] = a.l[i];
    t[0] += 0x3D1;
    t[1] += 1 << 6;
    carryChain(t);
    const V over = (V)((t[9] >> 22) != 0);  // all ones where a ≥ p
    t[9] &= kMask22;
    F r;
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) r.l[i] = (t[i] & over) | (a.l[i] & ~over);
    return r;
}

inline unsigned lanesOf(V allOnesWhere) { return unsigned(_mm256_movemask_pd((__m256d)allOnesWhere)); }

// The lanes whose (frozen) value is zero.
inline unsigned zeroLanes(const F& a) {
    V any = a.l[0];
    for (int i = 1; i < 10; ++i) any |= a.l[i];
    return lanesOf((V)(any == 0));
}

// ---- between the 64-bit limbs of secp::Fe and the 26-bit ones

struct Limbs {
    uint64_t l[10];
};

Limbs limbsOf(const secp::Fe& a) {
    Limbs r{};
    for (int i = 0; i < 10; ++i) {
        const int bit = 26 * i, word = bit / 64, shift = bit % 64;
        uint64_t v = a.v[word] >> shift;
        if (shift > 38 && word < 3) v |= a.v[word + 1] << (64 - shift);
        r.l[i] = v & kMask26;
    }
    return r;
}

// The four 64-bit words of a frozen value, least significant first.
inline void wordsOf(const F& a, V w[4]) {
    for (int j = 0; j < 4; ++j) w[j] = V{};
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) {
        const int bit = 26 * i, word = bit / 64, shift = bit % 64;
        w[word] |= a.l[i] << shift;
        if (shift > 38 && word < 3) w[word + 1] |= a.l[i] >> (64 - shift);
    }
}

F broadcast(const Limbs& a) {
    F r;
    for (int i = 0; i < 10; ++i) r.l[i] = splat(a.l[i]);
    return r;
}

void setLane(F& f, size_t lane, const secp::Fe& a) {
    const Limbs l = limbsOf(a);
    for (int i = 0; i < 10; ++i) f.l[i][lane] = l.l[i];
}

inline V byteSwapped(V w) {
    const Bytes order = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12, 11, 10, 9,  8,
                         23, 22, 21, 20, 19, 18, 17, 16, 31, 30, 29, 28, 27, 26, 25, 24};
    return (V)__builtin_shuffle((Bytes)w, order);
}

// The lanes whose address words 1..3 agree with the pattern under its masks.
inline unsigned matchingLanes(const V st[25], const V mask[3], const V want[3]) {
    return lanesOf((V)((st[1] & mask[0]) == want[0]) & (V)((st[2] & mask[1]) == want[1]) &
                   (V)((st[3] & mask[2]) == want[2]));
}

#include "eth/lane_walk.inc"

}  // namespace

std::unique_ptr<AddressWalk> makeWalk() { return std::make_unique<LaneWalk>(); }

void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count) {
    laneFieldOp(op, a, b, out, count);
}

}  // namespace eth::avx2

#pragma GCC pop_options

#else  // not x86-64: the path is never chosen

namespace eth::avx2 {

bool supported() { return false; }
std::unique_ptr<AddressWalk> makeWalk() { return nullptr; }
void fieldOp(secp::FieldOp, const secp::Fe*, const secp::Fe*, secp::Fe*, size_t) {}

}  // namespace eth::avx2

#endif
