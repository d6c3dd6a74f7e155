#pragma once
// Walking a secp256k1 public point P to P + G, P + 2G, ... in affine coordinates, a batch at a
// time: the points P + i·G for i = 1..kBatch come from one table of i·G and share one field
// inversion (Montgomery's trick), then P moves on to the last of them. Public points only.
#include <array>
#include <cstddef>
#include <cstdint>

#include "eth/secp_field.hpp"

namespace eth::secp {

struct Affine {
    Fe x;
    Fe y;
    bool operator==(const Affine&) const = default;
};

// The affine point of 64 bytes X then Y (an uncompressed public key without its 0x04), and back.
Affine affineFromPublicKey(const std::array<uint8_t, 64>& pub);
std::array<uint8_t, 64> publicKeyOf(const Affine& p);

class PointWalk {
public:
    static constexpr size_t kBatch = 256;

    explicit PointWalk(const Affine& start) : p_(start) {}

    // Writes P + i·G to out[i - 1] for i = 1..kBatch and moves P to the last. False, with out
    // undefined and P unchanged, when P is ±i·G for one of these i (the sum has no affine form).
    bool next(Affine* out);

    const Affine& current() const { return p_; }

private:
    Affine p_;
    std::array<Fe, kBatch> prefix_;  // running products of the x differences
};

}  // namespace eth::secp
