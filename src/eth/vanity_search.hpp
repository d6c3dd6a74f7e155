#pragma once
// The vanity search: workers that each start from a key drawn from the operating system's secure
// random source and walk k+1, k+2, ... by adding G to the public point, hash the public keys
// several at once and compare the address nibbles with the pattern. A candidate that passes is
// derived again from its key through libsecp256k1 and compared in checksum form before it is
// handed out, so an arithmetic fault can never yield a key that does not own its address. After
// each wallet a worker starts again from a fresh random key: no two wallets of a search lie a small
// distance apart.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "eth/address.hpp"
#include "eth/keys.hpp"
#include "eth/point_walk.hpp"
#include "eth/vanity_pattern.hpp"

namespace eth {

struct VanityWallet {
    PrivateKey key;
    Address address;
    std::string checksum;  // EIP-55 text of the address
};

// Counters of a search, shared by its workers.
struct VanityStats {
    std::atomic<uint64_t> candidates{0};  // addresses compared with the pattern
    std::atomic<uint64_t> faults{0};      // candidates whose second derivation disagreed (never handed out)
};

// One worker's search for one wallet.
class VanityWorker {
public:
    // Sees each batch of walked points before they are hashed (tests put faults in them).
    using PointsHook = std::function<void(secp::Affine* points, size_t count)>;

    explicit VanityWorker(const VanityPattern& pattern, PointsHook hook = {}) : pattern_(pattern), hook_(std::move(hook)) {}

    // Walks from a fresh random key until a wallet is found, or until stop() returns true (checked
    // between batches of a few hundred candidates): then nothing.
    std::optional<VanityWallet> search(const std::function<bool()>& stop, VanityStats& stats);

private:
    const VanityPattern& pattern_;
    PointsHook hook_;
};

// Called on a worker's thread for each wallet taken from the remaining count; last is true for
// the one that brought the count to zero.
using VanityFound = std::function<void(const VanityWallet& wallet, bool last)>;

// Runs `workers` workers on threads of their own until `wanted` wallets have been handed to found
// (exactly that many, even when several workers find one at once) or cancel turns true, and returns
// when every worker has ended. found may block; the other workers go on meanwhile.
void runVanitySearch(const VanityPattern& pattern, unsigned workers, uint64_t wanted, const std::atomic<bool>& cancel,
                     const VanityFound& found, VanityStats& stats);

}  // namespace eth
