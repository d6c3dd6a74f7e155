#pragma once
// The vector paths of the address walk (address_walk.hpp): built on x86-64 by GCC only, run only
// when the processor has their instructions.
#include <algorithm>
#include <memory>

#include "eth/address_walk.hpp"

namespace eth {

// Puts a hit into the list: outside the code built for the vector units, so that no code of the
// standard library is built for them.
void addWalkHit(std::vector<WalkHit>& hits, size_t lane, size_t index, const uint64_t (&hash)[4]);

}  // namespace eth

namespace eth::ifma {

bool supported();
std::unique_ptr<AddressWalk> makeWalk();
void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count);

}  // namespace eth::ifma

namespace eth::avx2 {

bool supported();
std::unique_ptr<AddressWalk> makeWalk();
void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count);

}  // namespace eth::avx2
