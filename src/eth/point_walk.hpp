#pragma once
// Walking a secp256k1 public point through consecutive keys in affine coordinates, a batch at a
// time. A batch is centred on a point C: C - h·G, ..., C, ..., C + h·G for h = kHalf. C + i·G and
// C - i·G come from one table of i·G and share their x difference, and all the differences of a
// batch (with the one that moves C on by kBatch·G) share one field inversion (Montgomery's
// trick). Public points only.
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
    static constexpr size_t kHalf = 256;
    static constexpr size_t kBatch = 2 * kHalf + 1;

    // The first batch is centred on center: its first point is center - kHalf·G.
    explicit PointWalk(const Affine& center) : c_(center) {}

    // Writes C + (i - kHalf)·G to out[i] for i < kBatch, so out holds kBatch consecutive keys'
    // points, and moves C on by kBatch·G (the next batch goes on with the next key). False, with
    // out undefined and C unchanged, when C is ±i·G for one of the table's i (a sum has no affine form).
    bool next(Affine* out);

    const Affine& center() const { return c_; }

    // i·G for i = 1..kHalf, then kBatch·G (the step from one centre to the next).
    static const std::array<Affine, kHalf + 1>& table();

private:
    Affine c_;
    std::array<Fe, kHalf + 1> dx_;      // x differences to the table's points
    std::array<Fe, kHalf + 1> prefix_;  // their running products
};

}  // namespace eth::secp
