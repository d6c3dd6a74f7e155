#include "eth/keccak_lanes.hpp"

namespace eth {

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};
constexpr int kRotation[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPiLane[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// A macro rather than a function: vector values never cross a call.
#define DRAVOLK_ROTL(x, n) (((x) << (n)) | ((x) >> (64 - (n))))

// Keccak-f[1600] on a state whose every lane holds one word of each message (V is a word or a
// vector of words).
template <class V>
[[gnu::always_inline]] inline void permute(V st[25]) {
    for (int round = 0; round < 24; ++round) {
        V bc[5];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) bc[i] = st[i] ^ st[i + 5] ^ st[i + 10] ^ st[i + 15] ^ st[i + 20];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) {
            const V t = bc[(i + 4) % 5] ^ DRAVOLK_ROTL(bc[(i + 1) % 5], 1);
#pragma GCC unroll 5
            for (int j = 0; j < 25; j += 5) st[j + i] ^= t;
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
        st[0] ^= kRoundConstants[round];
    }
}

// Lanes messages in one state of vectors V (or words when Lanes is 1).
template <class V, size_t Lanes>
[[gnu::always_inline]] inline void hashLanes(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    V st[25];
    for (int j = 0; j < 25; ++j) st[j] = V{} ^ 0;
    for (size_t l = 0; l < Lanes && l < count; ++l) {
        for (int j = 0; j < 8; ++j) {
            if constexpr (Lanes == 1) st[j] = in[l][j];
            else st[j][l] = in[l][j];
        }
    }
    // Padding of a 64-byte message in a 136-byte block: 0x01 after it, 0x80 in the last byte.
    st[8] = st[8] ^ 0x01;
    st[16] = st[16] ^ 0x8000000000000000ULL;
    permute(st);
    for (size_t l = 0; l < Lanes && l < count; ++l)
        for (int j = 0; j < 4; ++j) {
            if constexpr (Lanes == 1) out[l][j] = st[j];
            else out[l][j] = st[j][l];
        }
}

void hashScalar(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    for (size_t i = 0; i < count; ++i) hashLanes<uint64_t, 1>(in + i, out + i, 1);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DRAVOLK_KECCAK_VECTORS 1
typedef uint64_t Vec4 __attribute__((vector_size(32)));
typedef uint64_t Vec8 __attribute__((vector_size(64)));

__attribute__((target("avx2"))) void hashAvx2(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    for (size_t i = 0; i < count; i += 4) hashLanes<Vec4, 4>(in + i, out + i, count - i);
}

__attribute__((target("avx512f"))) void hashAvx512(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    hashLanes<Vec8, 8>(in, out, count);
}
#endif

#undef DRAVOLK_ROTL

struct Unit {
    void (*hash)(const Keccak64Words*, KeccakOutWords*, size_t);
    const char* name;
};

Unit chooseUnit() {
#ifdef DRAVOLK_KECCAK_VECTORS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return {hashAvx512, "avx512"};
    if (__builtin_cpu_supports("avx2")) return {hashAvx2, "avx2"};
#endif
    return {hashScalar, "scalar"};
}

const Unit& unit() {
    static const Unit chosen = chooseUnit();
    return chosen;
}

}  // namespace

void keccak256Of64(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    unit().hash(in, out, count < kKeccakLanes ? count : kKeccakLanes);
}

const char* keccakLanesUnit() { return unit().name; }

}  // namespace eth
