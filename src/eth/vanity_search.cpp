#include "eth/vanity_search.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace eth {

namespace {

Address addressOfHash(const uint64_t hash[4]) {
    uint8_t bytes[32];
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 8; ++b) bytes[8 * w + b] = uint8_t(hash[w] >> (8 * b));
    Address a;
    std::copy(bytes + 12, bytes + 32, a.bytes.begin());
    return a;
}

}  // namespace

VanityWorker::VanityWorker(const VanityPattern& pattern, HitsHook hook, WalkPath path)
    : pattern_(pattern), hook_(std::move(hook)), walk_(makeAddressWalk(path)) {
    if (!walk_) walk_ = makeAddressWalk(WalkPath::Portable);
    start_.resize(walk_->lanes());
    walked_.resize(walk_->lanes());
}

void VanityWorker::restart(size_t lane) {
    // The first batch is centred kHalf keys on; for the one start where that sum is zero another
    // key is drawn.
    std::optional<PrivateKey> center;
    do {
        start_[lane] = PrivateKey::generate();
        if (auto c = start_[lane]->plus(AddressWalk::kHalf)) center = *c;
    } while (!center);
    walk_->setCenter(lane, secp::affineFromPublicKey(center->publicKey()));
    walked_[lane] = 0;
}

std::optional<VanityWallet> VanityWorker::search(const std::function<bool()>& stop, VanityStats& stats) {
    const uint64_t perBatch = AddressWalk::kBatch * walk_->lanes();
    for (size_t lane = 0; lane < start_.size(); ++lane)
        if (!start_[lane]) restart(lane);
    while (!stop()) {
        // A lane may meet ±i·G: then it starts over from another key rather than special-case it.
        size_t stuck = 0;
        if (!walk_->next(pattern_, hits_, &stuck)) {
            restart(stuck);
            continue;
        }
        if (hook_) hook_(hits_);
        stats.candidates.fetch_add(perBatch, std::memory_order_relaxed);
        const std::vector<uint64_t> batchStart = walked_;
        for (uint64_t& w : walked_) w += AddressWalk::kBatch;
        for (const WalkHit& hit : hits_) {
            const Address walkedAddress = addressOfHash(hit.hash);
            std::string checksum = walkedAddress.checksum();
            if (!pattern_.matches(checksum)) continue;  // the case differs
            // Derive it again from the key, through libsecp256k1 alone.
            auto key = start_[hit.lane]->plus(batchStart[hit.lane] + hit.index);
            if (key && key->address() == walkedAddress && pattern_.matches(PublicKeyHex(*key))) {
                start_[hit.lane].reset();  // its next wallet comes from a fresh key
                return VanityWallet{*key, walkedAddress, std::move(checksum)};
            }
            stats.faults.fetch_add(1, std::memory_order_relaxed);
            for (size_t lane = 0; lane < start_.size(); ++lane) restart(lane);  // away from the walks that produced it
            break;
        }
    }
    return std::nullopt;
}

VanityEstimate estimateVanity(const VanityPattern& pattern, uint64_t candidates, double seconds, uint64_t walletsLeft) {
    VanityEstimate e;
    if (candidates == 0 || seconds <= 0) return e;
    e.rate = double(candidates) / seconds;
    e.secondsPerWallet = pattern.expectedCandidates() / e.rate;
    e.secondsLeft = e.secondsPerWallet * double(walletsLeft);
    return e;
}

void runVanitySearch(const VanityPattern& pattern, unsigned workers, uint64_t wanted, const std::atomic<bool>& cancel,
                     const VanityFound& found, VanityStats& stats, WalkPath path) {
    std::atomic<uint64_t> remaining{wanted};
    auto stop = [&] {
        return cancel.load(std::memory_order_relaxed) || remaining.load(std::memory_order_relaxed) == 0;
    };
    auto work = [&] {
        VanityWorker worker(pattern, {}, path);
        while (!stop()) {
            auto wallet = worker.search(stop, stats);
            if (!wallet) break;
            // Take one unit of the remaining count, if one is left.
            uint64_t left = remaining.load();
            while (left > 0 && !remaining.compare_exchange_weak(left, left - 1)) {}
            if (left == 0) break;
            found(*wallet, left == 1);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started do the work.
    }
    if (threads.empty()) work();
    for (auto& t : threads) t.join();
}

}  // namespace eth
