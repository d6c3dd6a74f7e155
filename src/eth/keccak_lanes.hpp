#pragma once
// Keccak-256 of several 64-byte messages at once: the hash of the uncompressed public keys that a
// vanity search produces by the million. One Keccak-f[1600] permutation per message, run on the
// widest vector unit the processor has (8 lanes with AVX-512, 4 with AVX2, else one at a time).
// The result equals eth::keccak256 of the same 64 bytes.
#include <cstddef>
#include <cstdint>

namespace eth {

inline constexpr size_t kKeccakLanes = 8;

// A message as the eight little-endian 64-bit words of its bytes (word j holds bytes 8j..8j+7).
using Keccak64Words = uint64_t[8];
// The first four words of a hash; the address of a public key is bytes 12..31.
using KeccakOutWords = uint64_t[4];

// Hashes count (at most kKeccakLanes) messages.
void keccak256Of64(const Keccak64Words* in, KeccakOutWords* out, size_t count);

// Which unit keccak256Of64 runs on: "avx512", "avx2" or "scalar".
const char* keccakLanesUnit();

}  // namespace eth
