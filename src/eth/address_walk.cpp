/*
 * Walks curve points in batches, hashes each point with Keccak and reports those whose hash
 * matches a pattern, with a choice of portable, AVX2 and AVX-512 IFMA implementations. The
 * portable walk is defined here; the others are reached through the avx2 and ifma namespaces once
 * their supported check passes. A walk needs setCenter before next, and next refills the caller's
 * hit list.
 */
#include "eth/address_walk.hpp"

#include <algorithm>

#include "eth/address_walk_paths.hpp"
#include "eth/keccak_lanes.hpp"

namespace eth {

namespace {

// The Keccak message of a point: X then Y as big-endian bytes, read as little-endian words.
void messageWords(const secp::Affine& p, uint64_t* words) {
    for (int i = 0; i < 4; ++i) {
        // Limb 3 is the most significant, so it goes first. Swapping its bytes makes
        // 0x0102030405060708 into 0x0807060504030201, whose little-endian bytes are 01 to 08.
        words[i] = __builtin_bswap64(p.x.v[3 - i]);
        words[4 + i] = __builtin_bswap64(p.y.v[3 - i]);
    }
}

class PortableWalk final : public AddressWalk {
public:
    size_t lanes() const override { return 1; }
    void setCenter(size_t, const secp::Affine& center) override { walk_.emplace(center); }

    bool next(const VanityPattern& pattern, std::vector<WalkHit>& hits, size_t* stuck) override {
        hits.clear();
        // walk_ is empty until setCenter runs, so that call must come first. On failure the hit
        // list stays empty and stuck names lane 0, the one lane there is.
        if (!walk_->next(points_.data())) {
            *stuck = 0;
            return false;
        }
        Keccak64Words messages[kKeccakLanes];
        KeccakOutWords hashes[kKeccakLanes];
        for (size_t base = 0; base < kBatch; base += kKeccakLanes) {
            // The last group may be smaller when kBatch is not a multiple of kKeccakLanes.
            const size_t count = std::min(kKeccakLanes, kBatch - base);
            for (size_t l = 0; l < count; ++l) messageWords(points_[base + l], messages[l]);
            keccak256Of64(messages, hashes, count);
            for (size_t l = 0; l < count; ++l)
                if (pattern.nibblesMatch(hashes[l]))
                    hits.push_back({0, base + l, {hashes[l][0], hashes[l][1], hashes[l][2], hashes[l][3]}});
        }
        return true;
    }

private:
    std::optional<secp::PointWalk> walk_;
    std::vector<secp::Affine> points_ = std::vector<secp::Affine>(kBatch);
};

}  // namespace

void addWalkHit(std::vector<WalkHit>& hits, size_t lane, size_t index, const uint64_t (&hash)[4]) {
    hits.push_back({lane, index, {hash[0], hash[1], hash[2], hash[3]}});
}

const char* walkPathName(WalkPath path) {
    switch (path) {
        case WalkPath::Portable: return "portable";
        case WalkPath::Avx2: return "avx2";
        case WalkPath::Ifma: return "avx512ifma";
    }
    return "portable";
}

std::optional<WalkPath> walkPathNamed(std::string_view name) {
    // Searches by the names walkPathName gives, so the two cannot drift apart. A new path needs a
    // case there, or it would answer to "portable".
    for (WalkPath path : kWalkPaths)
        if (name == walkPathName(path)) return path;
    return std::nullopt;
}

bool walkPathSupported(WalkPath path) {
    switch (path) {
        case WalkPath::Portable: return true;
        case WalkPath::Avx2: return avx2::supported();
        case WalkPath::Ifma: return ifma::supported();
    }
    return false;
}

WalkPath bestWalkPath() {
    // Worked out once, on the first call. AVX2 is not considered here; it is used when a caller
    // asks for it by path.
    static const WalkPath best = walkPathSupported(WalkPath::Ifma) ? WalkPath::Ifma : WalkPath::Portable;
    return best;
}

std::unique_ptr<AddressWalk> makeAddressWalk(WalkPath path) {
    // Callers must be ready for a null pointer when the path is not supported.
    if (!walkPathSupported(path)) return nullptr;
    switch (path) {
        case WalkPath::Portable: return std::make_unique<PortableWalk>();
        case WalkPath::Avx2: return avx2::makeWalk();
        case WalkPath::Ifma: return ifma::makeWalk();
    }
    return nullptr;
}

namespace secp {

bool fieldOpOnPath(WalkPath path, FieldOp op, const Fe* a, const Fe* b, Fe* out, size_t count) {
    if (!walkPathSupported(path)) return false;
    // No more than 8 elements are computed per call, whatever count asks for.
    count = std::min<size_t>(count, 8);
    if (path == WalkPath::Ifma) {
        ifma::fieldOp(op, a, b, out, count);
        return true;
    }
    if (path == WalkPath::Avx2) {
        avx2::fieldOp(op, a, b, out, count);
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        switch (op) {
            case FieldOp::Add: out[i] = add(a[i], b[i]); break;
            case FieldOp::Sub: out[i] = sub(a[i], b[i]); break;
            case FieldOp::Mul: out[i] = mul(a[i], b[i]); break;
            // Sqr and Inv take one operand, so b is not read for them in this loop.
            case FieldOp::Sqr: out[i] = sqr(a[i]); break;
            case FieldOp::Inv: out[i] = inv(a[i]); break;
        }
    }
    return true;
}

}  // namespace secp

}  // namespace eth
