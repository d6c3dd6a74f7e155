#pragma once
// Arithmetic modulo the secp256k1 field prime p = 2^256 - 2^32 - 977 on four 64-bit limbs
// (least significant first). Every operation returns a fully reduced value (< p). Used where
// libsecp256k1's public interface is too coarse: walking a public point by repeated additions.
// Not constant-time: the values it handles are public points.
#include <array>
#include <cstdint>

namespace eth::secp {

struct Fe {
    uint64_t v[4];  // little-endian limbs

    bool operator==(const Fe&) const = default;
    bool isZero() const { return (v[0] | v[1] | v[2] | v[3]) == 0; }
};

using u128 = unsigned __int128;

// 2^256 mod p.
inline constexpr uint64_t kFold = 0x1000003D1ULL;
inline constexpr uint64_t kP0 = 0xFFFFFFFEFFFFFC2FULL;  // the lowest limb of p; the others are all ones

// r + 2^256·carry, where the sum is below 2p, brought below p.
inline Fe normalize(uint64_t r0, uint64_t r1, uint64_t r2, uint64_t r3, uint64_t carry) {
    // With a carry the value is r + 2^256 ≡ r + kFold, and r is then small.
    const bool over = carry || ((r3 & r2 & r1) == ~0ULL && r0 >= kP0);
    u128 acc = u128(r0) + (over ? kFold : 0);
    r0 = uint64_t(acc);
    acc = (acc >> 64) + r1;
    r1 = uint64_t(acc);
    acc = (acc >> 64) + r2;
    r2 = uint64_t(acc);
    r3 += uint64_t(acc >> 64);
    return Fe{{r0, r1, r2, r3}};
}

inline Fe add(const Fe& a, const Fe& b) {
    u128 acc = u128(a.v[0]) + b.v[0];
    uint64_t r0 = uint64_t(acc);
    acc = (acc >> 64) + a.v[1] + b.v[1];
    uint64_t r1 = uint64_t(acc);
    acc = (acc >> 64) + a.v[2] + b.v[2];
    uint64_t r2 = uint64_t(acc);
    acc = (acc >> 64) + a.v[3] + b.v[3];
    return normalize(r0, r1, r2, uint64_t(acc), uint64_t(acc >> 64));
}

inline Fe sub(const Fe& a, const Fe& b) {
    uint64_t r[4];
    uint64_t borrow = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        u128 d = u128(a.v[i]) - b.v[i] - borrow;
        r[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    // Below zero: add p, that is subtract kFold from the wrapped value.
    const uint64_t fold = borrow ? kFold : 0;
    u128 d = u128(r[0]) - fold;
    r[0] = uint64_t(d);
    borrow = uint64_t(d >> 64) & 1;
#pragma GCC unroll 3
    for (int i = 1; i < 4; ++i) {
        d = u128(r[i]) - borrow;
        r[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    return Fe{{r[0], r[1], r[2], r[3]}};
}

// A 512-bit value t (eight limbs) modulo p.
inline Fe reduceWide(const uint64_t t[8]) {
    u128 acc;
    // t = lo + 2^256·hi ≡ lo + kFold·hi.
    acc = u128(t[4]) * kFold + t[0];
    uint64_t r0 = uint64_t(acc);
    acc = (acc >> 64) + u128(t[5]) * kFold + t[1];
    uint64_t r1 = uint64_t(acc);
    acc = (acc >> 64) + u128(t[6]) * kFold + t[2];
    uint64_t r2 = uint64_t(acc);
    acc = (acc >> 64) + u128(t[7]) * kFold + t[3];
    uint64_t r3 = uint64_t(acc);
    const uint64_t top = uint64_t(acc >> 64);  // below 2^34
    acc = u128(top) * kFold + r0;
    r0 = uint64_t(acc);
    acc = (acc >> 64) + r1;
    r1 = uint64_t(acc);
    acc = (acc >> 64) + r2;
    r2 = uint64_t(acc);
    acc = (acc >> 64) + r3;
    return normalize(r0, r1, r2, uint64_t(acc), uint64_t(acc >> 64));
}

inline Fe mul(const Fe& a, const Fe& b) {
    // The 512-bit product t, row by row; a row's sums never exceed 128 bits.
    uint64_t t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const u128 p = u128(a.v[i]) * b.v[j] + t[i + j] + carry;
            t[i + j] = uint64_t(p);
            carry = uint64_t(p >> 64);
        }
        t[i + 4] = carry;
    }
    return reduceWide(t);
}

inline Fe sqr(const Fe& a) {
    // The cross products a_i·a_j (i < j) once, doubled, plus the squares: ten multiplications.
    uint64_t t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        uint64_t carry = 0;
#pragma GCC unroll 3
        for (int j = i + 1; j < 4; ++j) {
            const u128 p = u128(a.v[i]) * a.v[j] + t[i + j] + carry;
            t[i + j] = uint64_t(p);
            carry = uint64_t(p >> 64);
        }
        t[i + 4] = carry;
    }
    t[7] = t[6] >> 63;
#pragma GCC unroll 6
    for (int k = 6; k > 0; --k) t[k] = (t[k] << 1) | (t[k - 1] >> 63);
    t[0] <<= 1;
    uint64_t carry = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const u128 sq = u128(a.v[i]) * a.v[i];
        u128 lo = u128(t[2 * i]) + uint64_t(sq) + carry;
        t[2 * i] = uint64_t(lo);
        u128 hi = u128(t[2 * i + 1]) + uint64_t(sq >> 64) + uint64_t(lo >> 64);
        t[2 * i + 1] = uint64_t(hi);
        carry = uint64_t(hi >> 64);
    }
    return reduceWide(t);
}

inline Fe sqrN(Fe a, int n) {
    while (n-- > 0) a = sqr(a);
    return a;
}

// a^(p-2): the inverse of a non-zero a, zero for zero.
inline Fe inv(const Fe& a) {
    // p - 2 has runs of ones of lengths 223, 22, 1 and 2 (libsecp256k1's addition chain).
    const Fe x2 = mul(sqr(a), a);
    const Fe x3 = mul(sqr(x2), a);
    const Fe x6 = mul(sqrN(x3, 3), x3);
    const Fe x9 = mul(sqrN(x6, 3), x3);
    const Fe x11 = mul(sqrN(x9, 2), x2);
    const Fe x22 = mul(sqrN(x11, 11), x11);
    const Fe x44 = mul(sqrN(x22, 22), x22);
    const Fe x88 = mul(sqrN(x44, 44), x44);
    const Fe x176 = mul(sqrN(x88, 88), x88);
    const Fe x220 = mul(sqrN(x176, 44), x44);
    const Fe x223 = mul(sqrN(x220, 3), x3);
    Fe t = mul(sqrN(x223, 23), x22);
    t = mul(sqrN(t, 5), a);
    t = mul(sqrN(t, 3), x2);
    return mul(sqrN(t, 2), a);
}

// 32 big-endian bytes (a value below p) and back.
inline Fe fromBytes(const uint8_t* be) {
    Fe r;
    for (int i = 0; i < 4; ++i) {
        uint64_t w = 0;
        for (int j = 0; j < 8; ++j) w = (w << 8) | be[(3 - i) * 8 + j];
        r.v[i] = w;
    }
    return r;
}

inline void toBytes(const Fe& a, uint8_t* be) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) be[(3 - i) * 8 + j] = uint8_t(a.v[i] >> (56 - 8 * j));
}

}  // namespace eth::secp
