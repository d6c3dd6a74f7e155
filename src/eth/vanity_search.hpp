#pragma once
// The vanity search: workers that each start several walks (address_walk.hpp) from keys drawn from
// the operating system's secure random source and walk k+1, k+2, ... by adding G to the public
// point, hash the public keys several at once and compare the address nibbles with the pattern. A candidate that passes is
// derived again from its key through libsecp256k1 and compared in checksum form before it is
// handed out, so an arithmetic fault can never yield a key that does not own its address. A walk
// that has yielded a wallet starts again from a fresh random key: no two wallets of a search lie
// a small distance apart.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eth/address.hpp"
#include "eth/address_walk.hpp"
#include "eth/keys.hpp"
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

// What a run can expect, from the rate measured so far.
struct VanityEstimate {
    double rate = 0;              // candidates per second
    double secondsPerWallet = 0;  // the mean time to one wallet at that rate; 0 while no rate is known
    double secondsLeft = 0;       // the same for the wallets still wanted
};
VanityEstimate estimateVanity(const VanityPattern& pattern, uint64_t candidates, double seconds, uint64_t walletsLeft);

// One worker's walks (one per lane of its path); each search gives one wallet.
class VanityWorker {
public:
    // Sees the candidates of each batch before they are checked (tests put faults in them).
    using HitsHook = std::function<void(std::vector<WalkHit>& hits)>;

    // On a path the processor lacks, the worker runs the portable one.
    explicit VanityWorker(const VanityPattern& pattern, HitsHook hook = {}, WalkPath path = bestWalkPath());

    // Walks on until a wallet is found (the walk that gave the previous one starts again from a
    // fresh random key), or until stop() returns true (checked between batches of a few thousand
    // candidates): then nothing.
    std::optional<VanityWallet> search(const std::function<bool()>& stop, VanityStats& stats);

private:
    // The lane's walk from a fresh random key.
    void restart(size_t lane);

    const VanityPattern& pattern_;
    HitsHook hook_;
    std::unique_ptr<AddressWalk> walk_;
    // Per lane: its first key (none: to be drawn) and the keys walked from it before the latest
    // batch, so that the key of the hit at index i is start_[l] + walked_[l] + i.
    std::vector<std::optional<PrivateKey>> start_;
    std::vector<uint64_t> walked_;
    std::vector<WalkHit> hits_;
};

// Called on a worker's thread for each wallet taken from the remaining count; last is true for
// the one that brought the count to zero.
using VanityFound = std::function<void(const VanityWallet& wallet, bool last)>;

// Runs `workers` workers on threads of their own until `wanted` wallets have been handed to found
// (exactly that many, even when several workers find one at once) or cancel turns true, and returns
// when every worker has ended. found may block; the other workers go on meanwhile.
void runVanitySearch(const VanityPattern& pattern, unsigned workers, uint64_t wanted, const std::atomic<bool>& cancel,
                     const VanityFound& found, VanityStats& stats, WalkPath path = bestWalkPath());

}  // namespace eth
