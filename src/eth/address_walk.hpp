#pragma once
// The inner loop of a vanity search: several independent point walks (lanes) at once, each public
// key hashed and its address nibbles compared with the pattern as soon as its point is known. One
// implementation per vector unit (a path), chosen at run time from what the processor has:
//   "avx512ifma"  eight walks in 52-bit limbs on AVX-512 IFMA, Keccak on the same vectors
//   "avx2"        four walks in 26-bit limbs on AVX2, Keccak on the same vectors
//   "portable"    one walk in 64-bit limbs, the hashes eight at a time (keccak_lanes)
// Every path gives the same points for the same centres; what it reports is only a candidate:
// the search derives each one again through libsecp256k1 before it is believed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "eth/point_walk.hpp"
#include "eth/vanity_pattern.hpp"

namespace eth {

enum class WalkPath { Portable, Avx2, Ifma };

inline constexpr WalkPath kWalkPaths[] = {WalkPath::Portable, WalkPath::Avx2, WalkPath::Ifma};

// "portable", "avx2", "avx512ifma".
const char* walkPathName(WalkPath path);
std::optional<WalkPath> walkPathNamed(std::string_view name);
// The processor runs this path.
bool walkPathSupported(WalkPath path);
// The fastest path the processor runs.
WalkPath bestWalkPath();

// A point whose address nibbles agree with the pattern: the index-th point of the lane's batch,
// and the first four Keccak-256 words of its public key (little-endian, as keccak256Of64 gives).
struct WalkHit {
    size_t lane;
    size_t index;
    uint64_t hash[4];
};

class AddressWalk {
public:
    static constexpr size_t kHalf = secp::PointWalk::kHalf;
    static constexpr size_t kBatch = secp::PointWalk::kBatch;

    virtual ~AddressWalk() = default;
    virtual size_t lanes() const = 0;
    // The lane's next batch is centred on center: its first point is center - kHalf·G. The
    // coordinates are below p.
    virtual void setCenter(size_t lane, const secp::Affine& center) = 0;
    // Walks every lane on by one batch of kBatch consecutive keys and puts into hits (cleared
    // first) each point whose nibbles match. False, with nothing reported and no lane moved, when
    // a lane's centre is ±i·G for a table point: *stuck is then that lane.
    virtual bool next(const VanityPattern& pattern, std::vector<WalkHit>& hits, size_t* stuck) = 0;
};

// A walk on the path, or nothing when the processor lacks it.
std::unique_ptr<AddressWalk> makeAddressWalk(WalkPath path);

namespace secp {

// The field operations of the vector paths, lane by lane on count (at most 8) pairs, for tests that
// hold them against the portable ones. Inputs are any 256-bit values (also those ≥ p); results are
// below p. False when the processor lacks the path.
enum class FieldOp { Add, Sub, Mul, Sqr, Inv };
bool fieldOpOnPath(WalkPath path, FieldOp op, const Fe* a, const Fe* b, Fe* out, size_t count);

}  // namespace secp

}  // namespace eth
