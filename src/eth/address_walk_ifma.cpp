// The address walk on AVX-512 IFMA: eight independent walks, one per 64-bit lane. A field element
// is five 52-bit limbs, each limb a vector of the eight walks' limbs, so the public keys come out
// already laid out as the Keccak state wants them (word j of every message in one vector) and the
// hash follows each point without any transposition.
//
// Representation: limbs below 2^52 and a value below 2^256 + 2^50 ("weak", not always below p);
// freeze() brings it below p where bytes are needed. 2^260 ≡ 0x1000003D10 (mod p) folds the
// upper half of a product down.
#include "eth/address_walk_ifma.hpp"

#include "eth/keccak_permute.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include <immintrin.h>

namespace eth::ifma {

bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

namespace {

// Outside the region built for AVX-512, so that no code of the standard library is.
[[gnu::noinline]] void addHit(std::vector<WalkHit>& hits, size_t lane, size_t index, const uint64_t (&hash)[4]) {
    hits.push_back({lane, index, {hash[0], hash[1], hash[2], hash[3]}});
}

}  // namespace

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

inline F sqrN(F a, int n) {
    while (n-- > 0) a = sqr(a);
    return a;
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
inline __mmask8 zeroLanes(const F& a) {
    const V any = a.l[0] | a.l[1] | a.l[2] | a.l[3] | a.l[4];
    return _mm512_testn_epi64_mask((__m512i)any, (__m512i)any);
}

// a^(p-2): libsecp256k1's addition chain, as in secp_field.hpp.
F inv(const F& a) {
    const F x2 = mul(sqr(a), a);
    const F x3 = mul(sqr(x2), a);
    const F x6 = mul(sqrN(x3, 3), x3);
    const F x9 = mul(sqrN(x6, 3), x3);
    const F x11 = mul(sqrN(x9, 2), x2);
    const F x22 = mul(sqrN(x11, 11), x11);
    const F x44 = mul(sqrN(x22, 22), x22);
    const F x88 = mul(sqrN(x44, 44), x44);
    const F x176 = mul(sqrN(x88, 88), x88);
    const F x220 = mul(sqrN(x176, 44), x44);
    const F x223 = mul(sqrN(x220, 3), x3);
    F t = mul(sqrN(x223, 23), x22);
    t = mul(sqrN(t, 5), a);
    t = mul(sqrN(t, 3), x2);
    return mul(sqrN(t, 2), a);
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

secp::Fe laneOf(const F& f, size_t lane) {
    V w[4];
    wordsOf(freeze(f), w);
    return secp::Fe{{w[0][lane], w[1][lane], w[2][lane], w[3][lane]}};
}

// ---- the walk

// The table of the portable walk in 52-bit limbs, with the negated y beside it.
struct TablePoint {
    Limbs x, y, negY;
};

const std::array<TablePoint, AddressWalk::kHalf + 1>& table() {
    static const auto t = [] {
        std::array<TablePoint, AddressWalk::kHalf + 1> out;
        const auto& g = secp::PointWalk::table();
        for (size_t i = 0; i < g.size(); ++i)
            out[i] = {limbsOf(g[i].x), limbsOf(g[i].y), limbsOf(secp::sub(secp::Fe{}, g[i].y))};
        return out;
    }();
    return t;
}

inline V byteSwapped(V w) {
    const Bytes order = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12, 11, 10, 9,  8,  23, 22, 21, 20, 19, 18,
                         17, 16, 31, 30, 29, 28, 27, 26, 25, 24, 39, 38, 37, 36, 35, 34, 33, 32, 47, 46, 45, 44,
                         43, 42, 41, 40, 55, 54, 53, 52, 51, 50, 49, 48, 63, 62, 61, 60, 59, 58, 57, 56};
    return (V)__builtin_shuffle((Bytes)w, order);
}

class IfmaWalk final : public AddressWalk {
public:
    size_t lanes() const override { return 8; }

    void setCenter(size_t lane, const secp::Affine& center) override {
        setLane(cx_, lane, center.x);
        setLane(cy_, lane, center.y);
    }

    bool next(const VanityPattern& pattern, std::vector<WalkHit>& hits, size_t* stuck) override {
        hits.clear();
        const auto& g = table();
        F acc = broadcast({{1, 0, 0, 0, 0}});
        for (size_t i = 0; i <= kHalf; ++i) {
            dx_[i] = sub(broadcast(g[i].x), cx_);
            acc = mul(acc, dx_[i]);
            prefix_[i] = acc;
        }
        if (const __mmask8 zero = zeroLanes(freeze(acc))) {
            *stuck = size_t(__builtin_ctz(zero));
            return false;
        }
        for (int w = 0; w < 3; ++w) {
            mask_[w] = splat(pattern.hashMask(w));
            want_[w] = splat(pattern.hashValue(w));
        }
        F inverse = inv(acc);  // 1 / (dx_0 · ... · dx_kHalf), lane by lane
        // The step to the next centre, then the table's points kGroup at a time: each step of the
        // sums goes over 2·kGroup independent points, so the processor always has work that does
        // not wait for the one before, and the hashes of a group follow it at once.
        F nextX, nextY;
        {
            const F dxInverse = mul(inverse, prefix_[kHalf - 1]);
            inverse = mul(inverse, dx_[kHalf]);
            const F lambda = mul(sub(broadcast(g[kHalf].y), cy_), dxInverse);
            nextX = freeze(sub(sqr(lambda), add(cx_, broadcast(g[kHalf].x))));
            nextY = freeze(sub(mul(lambda, sub(cx_, nextX)), cy_));
        }
        static_assert(kHalf % kGroup == 0);
        for (size_t top = kHalf; top > 0; top -= kGroup) {
            F sumX[kGroup], lambda[2 * kGroup], x[2 * kGroup], y[2 * kGroup];
            for (size_t k = 0; k < kGroup; ++k) {
                const size_t i = top - 1 - k;
                const F dxInverse = i > 0 ? mul(inverse, prefix_[i - 1]) : inverse;
                if (i > 0) inverse = mul(inverse, dx_[i]);
                sumX[k] = add(cx_, broadcast(g[i].x));
                // C + (i+1)·G, and C - (i+1)·G through the negated table point.
                lambda[2 * k] = mul(sub(broadcast(g[i].y), cy_), dxInverse);
                lambda[2 * k + 1] = mul(sub(broadcast(g[i].negY), cy_), dxInverse);
            }
            for (size_t k = 0; k < 2 * kGroup; ++k) x[k] = freeze(sub(sqr(lambda[k]), sumX[k / 2]));
            for (size_t k = 0; k < 2 * kGroup; ++k) y[k] = freeze(sub(mul(lambda[k], sub(cx_, x[k])), cy_));
            for (size_t k = 0; k < 2 * kGroup; ++k) {
                const size_t i = top - 1 - k / 2;
                hash(x[k], y[k], k % 2 == 0 ? kHalf + i + 1 : kHalf - i - 1, hits);
            }
        }
        hash(cx_, cy_, kHalf, hits);
        cx_ = nextX;
        cy_ = nextY;
        return true;
    }

private:
    static constexpr size_t kGroup = 4;

    // Keccak-256 of the eight public keys (x, y below p) and the pattern's test on their addresses.
    void hash(const F& x, const F& y, size_t index, std::vector<WalkHit>& hits) const {
        V st[25], w[4];
        wordsOf(x, w);
        for (int j = 0; j < 4; ++j) st[j] = byteSwapped(w[3 - j]);
        wordsOf(y, w);
        for (int j = 0; j < 4; ++j) st[4 + j] = byteSwapped(w[3 - j]);
        keccak_detail::pad64(st);
        keccak_detail::permuteForHash(st);
        __mmask8 match = 0xFF;
        for (int k = 0; k < 3; ++k)
            match &= _mm512_cmpeq_epi64_mask((__m512i)(st[k + 1] & mask_[k]), (__m512i)want_[k]);
        for (; match; match &= match - 1) {
            const int lane = __builtin_ctz(match);
            const uint64_t words[4] = {st[0][lane], st[1][lane], st[2][lane], st[3][lane]};
            addHit(hits, size_t(lane), index, words);
        }
    }

    F cx_{}, cy_{};
    V mask_[3], want_[3];
    F dx_[kHalf + 1];      // x differences to the table's points
    F prefix_[kHalf + 1];  // their running products
};

}  // namespace

std::unique_ptr<AddressWalk> makeWalk() { return std::make_unique<IfmaWalk>(); }

void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count) {
    F x{}, y{};
    for (size_t i = 0; i < count; ++i) {
        setLane(x, i, a[i]);
        setLane(y, i, b[i]);
    }
    F r{};
    switch (op) {
        case secp::FieldOp::Add: r = add(x, y); break;
        case secp::FieldOp::Sub: r = sub(x, y); break;
        case secp::FieldOp::Mul: r = mul(x, y); break;
        case secp::FieldOp::Sqr: r = sqr(x); break;
        case secp::FieldOp::Inv: r = inv(x); break;
    }
    for (size_t i = 0; i < count; ++i) out[i] = laneOf(r, i);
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
