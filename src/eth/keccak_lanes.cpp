/*
 * Hashes batches of 64-byte messages with whichever routine suits the processor. The first call
 * picks the routine and keeps it; keccak256Of64 then passes each batch to it. The routines share
 * hashLanes, which spreads the messages across vector lanes, pads, permutes once and gathers four
 * words per message.
 */
#include "eth/keccak_lanes.hpp"

#include "eth/keccak_permute.hpp"

namespace eth {

namespace {

using keccak_detail::permuteForHash;

// Lanes messages in one state of vectors V (or words when Lanes is 1).
template <class V, size_t Lanes>
[[gnu::always_inline]] inline void hashLanes(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    V st[25];
    // Every lane is cleared, unfilled ones included, because the permutation reads the whole state
    // even when count is below Lanes.
    for (int j = 0; j < 25; ++j) st[j] = V{} ^ 0;
    for (size_t l = 0; l < Lanes && l < count; ++l) {
        for (int j = 0; j < 8; ++j) {
            if constexpr (Lanes == 1) st[j] = in[l][j];
            else st[j][l] = in[l][j];
        }
    }
    // Padding of a 64-byte message in a 136-byte block: 0x01 after it, 0x80 in the last byte.
    st[8] = st[8] ^ 0x01;
    // The block is 136 / 8 = 17 words, so word 16 is its last, and the top byte of that
    // little-endian word is byte 135.
    st[16] = st[16] ^ 0x8000000000000000ULL;
    permuteForHash(st);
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
    // A batch of 6 takes two passes: four messages, then the remaining two with two lanes idle.
    for (size_t i = 0; i < count; i += 4) hashLanes<Vec4, 4>(in + i, out + i, count - i);
}

__attribute__((target("avx512f"))) void hashAvx512(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    // One pass covers eight messages at most, so this relies on the clamp in keccak256Of64.
    hashLanes<Vec8, 8>(in, out, count);
}
#endif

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
    // A function-local static is initialised once, even when several threads arrive together.
    static const Unit chosen = chooseUnit();
    return chosen;
}

}  // namespace

void keccak256Of64(const Keccak64Words* in, KeccakOutWords* out, size_t count) {
    unit().hash(in, out, count < kKeccakLanes ? count : kKeccakLanes);
}

const char* keccakLanesUnit() { return unit().name; }

}  // namespace eth
