#pragma once
// The AVX-512 IFMA path of the address walk (address_walk.hpp): built on x86-64 only, run only
// when the processor has the instructions.
#include <memory>

#include "eth/address_walk.hpp"

namespace eth::ifma {

bool supported();
std::unique_ptr<AddressWalk> makeWalk();
void fieldOp(secp::FieldOp op, const secp::Fe* a, const secp::Fe* b, secp::Fe* out, size_t count);

}  // namespace eth::ifma
