#pragma once
// Keccak-f[1600] on a state whose every lane holds one word of several messages at once (V is a
// word or a vector of words): shared by the hash lanes and the vanity search's fused walk.
#include <cstdint>

namespace eth::keccak_detail {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL, 0x000000000000808bULL,
    0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL, 0x0000000000000088ULL,
    0x0000000080008009ULL, 0x000000008000000aULL, 0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};
constexpr int kRotation[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                               27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPiLane[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// A macro rather than a function: vector values never cross a call.
#define DRAVOLK_ROTL(x, n) (((x) << (n)) | ((x) >> (64 - (n))))

// One round of Keccak-f[1600] on a state whose every lane holds one word of each message (V is a
// word or a vector of words). The sums are written three inputs at a time, which AVX-512 does in
// one instruction (vpternlogq).
template <class V>
[[gnu::always_inline]] inline void round(V st[25], uint64_t constant) {
    V bc[5];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) bc[i] = (st[i] ^ st[i + 5] ^ st[i + 10]) ^ (st[i + 15] ^ st[i + 20]);
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
        const V left = bc[(i + 4) % 5], right = DRAVOLK_ROTL(bc[(i + 1) % 5], 1);
#pragma GCC unroll 5
        for (int j = 0; j < 25; j += 5) st[j + i] = st[j + i] ^ left ^ right;
    }
    V t = st[1];
#pragma GCC unroll 24
    for (int i = 0; i < 24; ++i) {
        const int j = kPiLane[i];
        const V next = st[j];
        st[j] = DRAVOLK_ROTL(t, kRotation[i]);
        t = next;
    }
#pragma GCC unroll 5
    for (int j = 0; j < 25; j += 5) {
        V row[5];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) row[i] = st[j + i];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) st[j + i] = row[i] ^ (~row[(i + 1) % 5] & row[(i + 2) % 5]);
    }
    st[0] ^= constant;
}

// Keccak-f[1600], of whose result only the first four words (the hash) are computed: the last
// round works out just the lanes that reach them.
template <class V>
[[gnu::always_inline]] inline void permuteForHash(V st[25]) {
    round(st, kRoundConstants[0]);  // apart, so that the padding's zeros fold away
    for (int r = 1; r < 23; ++r) round(st, kRoundConstants[r]);
    V bc[5];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) bc[i] = (st[i] ^ st[i + 5] ^ st[i + 10]) ^ (st[i + 15] ^ st[i + 20]);
    // Row 0 after rho and pi: lanes 0, 6, 12, 18, 24 with their rotations.
    constexpr int kFrom[5] = {0, 6, 12, 18, 24};
    constexpr int kRot[5] = {0, 44, 43, 21, 14};
    V row[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
        const V lane = st[kFrom[x]] ^ bc[(x + 4) % 5] ^ DRAVOLK_ROTL(bc[(x + 1) % 5], 1);
        row[x] = kRot[x] ? DRAVOLK_ROTL(lane, kRot[x]) : lane;
    }
#pragma GCC unroll 4
    for (int x = 0; x < 4; ++x) st[x] = row[x] ^ (~row[x + 1] & row[(x + 2) % 5]);
    st[0] ^= kRoundConstants[23];
}

#undef DRAVOLK_ROTL

// The state of one 64-byte message per lane before the permutation: its eight words, then the
// padding (0x01 after the message, 0x80 in the last byte of the 136-byte block).
template <class V>
[[gnu::always_inline]] inline void pad64(V st[25]) {
    for (int j = 8; j < 25; ++j) st[j] = V{} ^ 0;
    st[8] = st[8] ^ 0x01;
    st[16] = st[16] ^ 0x8000000000000000ULL;
}

}  // namespace eth::keccak_detail
