// The address walk on AVX-512 IFMA: eight independent walks, one per 64-bit lane. A field element
// is five 52-bit limbs, each limb a vector of the eight walks' limbs, so the public keys come out
// already laid out as the Keccak state wants them (word j of every message in one vector) and the
// hash follows each point without any transposition.
//
// Representation: limbs below 2^52 and a value below 2^256 + 2^50 ("weak", not always below p);
// freeze() brings it below p where bytes are needed. 2^260 ≡ 0x1000003D10 (mod p) folds the
// upper half of a product down.
#include "eth/address_walk_paths.hpp"

#include "eth/keccak_permute.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include <immintrin.h>

namespace eth::ifma {

bool supported() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }();
    return yes;
}

}  // namespace eth::ifma

// Everything below is built for the instructions this path needs; only its entry points are called
// from other code, and only after supported() said yes.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512ifma,avx512bw,avx512vl")

namespace eth::ifma {

namespace {

typedef uint64_t V __attribute__((vector_size(64)));
typedef uint8_t Bytes __attribute__((vector_size(64)));

constexpr uint64_t kMask52 = (1ULL << 52) - 1;
constexpr uint64_t kMask48 = (1ULL << 48) - 1;
constexpr uint64_t kFold256 = 0x1000003D1ULL;   // 2^256 mod p
constexpr uint64_t kFold260 = 0x1000003D10ULL;  // 2^260 mod p
// 32p in five limbs, each limb at least 2^52: a - b + 32p never goes below zero limb by limb.
constexpr uint64_t kP32[5] = {0xFFFFEFFFFFC2FULL * 32, kMask52 * 32, kMask52 * 32, kMask52 * 32, kMask48 * 32};

struct F {
    V l[5];
};

inline V splat(uint64_t x) { return V{} + x; }
inline V madLo(V acc, V a, V b) { return (V)_mm512_madd52lo_epu64((__m512i)acc, (__m512i)a, (__m512i)b); }
inline V madHi(V acc, V a, V b) { return (V)_mm512_madd52hi_epu64((__m512i)acc, (__m512i)a, (__m512i)b); }

// Five accumulators (each below 2^63) of one value, carried into the weak form.
inline F carry(V c[5]) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        c[i + 1] += c[i] >> 52;
        c[i] &= kMask52;
    }
    // The bits from 2^256 up fold back as 2^256 ≡ kFold256; the carries after that are small.
    const V top = c[4] >> 48;
    c[4] &= kMask48;
    c[0] = madLo(c[0], top, splat(kFold256));
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        c[i + 1] += c[i] >> 52;
        c[i] &= kMask52;
    }
    return F{{c[0], c[1], c[2], c[3], c[4]}};
}

// A product in ten 52-bit columns (each below 2^57, the value below 2^514) reduced to the weak form.
inline F reduce(V c[10]) {
#pragma GCC unroll 4
    for (int k = 5; k < 9; ++k) {
        c[k + 1] += c[k] >> 52;
        c[k] &= kMask52;
    }
    const V r = splat(kFold260);
    const V spill = madHi(V{}, c[9], r);  // the part of c9·2^468·2^260 that lands at 2^260 again
#pragma GCC unroll 5
    for (int k = 5; k < 10; ++k) {
        c[k - 5] = madLo(c[k - 5], c[k], r);
        if (k < 9) c[k - 4] = madHi(c[k - 4], c[k], r);
    }
    c[0] = madLo(c[0], spill, r);
    c[1] = madHi(c[1], spill, r);
    return carry(c);
}

inline F mul(const F& a, const F& b) {
    V c[10] = {};
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i)
#pragma GCC unroll 5
        for (int j = 0; j < 5; ++j) {
            c[i + j] = madLo(c[i + j], a.l[i], b.l[j]);
            c[i + j + 1] = madHi(c[i + j + 1], a.l[i], b.l[j]);
        }
    return reduce(c);
}

inline F sqr(const F& a) {
    // The cross products once, doubled, then the squares.
    V c[10] = {};
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i)
#pragma GCC unroll 5
        for (int j = i + 1; j < 5; ++j) {
            c[i + j] = madLo(c[i + j], a.l[i], a.l[j]);
            c[i + j + 1] = madHi(c[i + j + 1], a.l[i], a.l[j]);
        }
#pragma GCC unroll 10
    for (int k = 1; k < 10; ++k) c[k] += c[k];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
        c[2 * i] = madLo(c[2 * i], a.l[i], a.l[i]);
        c[2 * i + 1] = madHi(c[2 * i + 1], a.l[i], a.l[i]);
    }
    return reduce(c);
}

inline F add(const F& a, const F& b) {
    V c[5];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) c[i] = a.l[i] + b.l[i];
    return carry(c);
}

inline F sub(const F& a, const F& b) {
    V c[5];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) c[i] = a.l[i] + kP32[i] - b.l[i];
    return carry(c);
}

// The value below p: a - p when a + (2^256 - p) reaches 2^256.
inline F freeze(const F& a) {
    V t[5];
    V c = splat(kFold256);
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
        t[i] = a.l[i] + c;
        c = t[i] >> 52;
        t[i] &= kMask52;
    }
    const __mmask8 over = _mm512_test_epi64_mask((__m512i)t[4], (__m512i)splat(~kMask48));
    t[4] &= kMask48;
    F r;
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) r.l[i] = (V)_mm512_mask_blend_epi64(over, (__m512i)a.l[i], (__m512i)t[i]);
    return r;
}

// The lanes whose (frozen) value is zero.
inline unsigned zeroLanes(const F& a) {
    const V any = a.l[0] | a.l[1] | a.l[2] | a.l[3] | a.l[4];
    return _mm512_testn_epi64_mask((__m512i)any, (__m512i)any);
}

// ---- between the 64-bit limbs of secp::Fe and the 52-bit ones

struct Limbs {
    uint64_t l[5];
};

Limbs limbsOf(const secp::Fe& a) {
    return {{a.v[0] & kMask52, ((a.v[0] >> 52) | (a.v[1] << 12)) & kMask52, ((a.v[1] >> 40) | (a.v[2] << 24)) & kMask52,
             ((a.v[2] >> 28) | (a.v[3] << 36)) & kMask52, a.v[3] >> 16}};
}

// The four 64-bit words of a frozen value, least significant first.
inline void wordsOf(const F& a, V w[4]) {
    w[0] = a.l[0] | (a.l[1] << 52);
    w[1] = (a.l[1] >> 12) | (a.l[2] << 40);
    w[2] = (a.l[2] >> 24) | (a.l[3] << 28);
    w[3] = (a.l[3] >> 36) | (a.l[4] << 16);
}

F broadcast(const Limbs& a) { return F{{splat(a.l[0]), splat(a.l[1]), splat(a.l[2]), splat(a.l[3]), splat(a.l[4])}}; }

void setLane(F& f, size_t lane, const secp::Fe& a) {
    const Limbs l = limbsOf(a);
    for (int i = 0; i < 5; ++i) f.l[i][lane] = l.l[i];
}

inline V byteSwapped(V w) {
    const Bytes order = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12, 11, 10, 9,  8,  23, 22, 21, 20, 19, 18,
                         17, 16, 31, 30, 29, 28, 27, 26, 25, 24, 39, 38, 37, 36, 35, 34, 33, 32, 47, 46, 45, 44,
                         43, 42, 41, 40, 55, 54, 53, 52, 51, 50, 49, 48, 63, 62, 61, 60, 59, 58, 57, 56};
    return (V)__builtin_shuffle((Bytes)w, order);
}

// The lanes whose address words 1..3 agree with the pattern under its masks.
inline unsigned matchingLanes(const V st[25], const V mask[3], const V want[3]) {
    __mmask8 match = 0xFF;
    for (int k = 0; k < 3; ++k) match &= _mm512_cmpeq_epi64_mask((__m512i)(st[k + 1] & mask[k]), (__m512i)want[k]);
    return match;
}

constexpr size_t kLanes = 8;

#include "eth/lane_walk.inc"

}  // namespace

std::unique_ptr<AddressWalk> makeWalk() { return std::make_unique<LaneWalk>(); }

void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count) {
    laneFieldOp(op, a, b, out, count);
}

}  // namespace eth::ifma

#pragma GCC pop_options

#else  // not x86-64: the path is never chosen

namespace eth::ifma {

bool supported() { return false; }
std::unique_ptr<AddressWalk> makeWalk() { return nullptr; }
void fieldOp(secp::FieldOp, const secp::Fe*, const secp::Fe*, secp::Fe*, size_t) {}

}  // namespace eth::ifma

#endif
