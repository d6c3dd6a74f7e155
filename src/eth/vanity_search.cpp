#include "eth/vanity_search.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "eth/keccak_lanes.hpp"

namespace eth {

namespace {

// The Keccak message of a point: X then Y as big-endian bytes, read as little-endian words.
void messageWords(const secp::Affine& p, uint64_t* words) {
    for (int i = 0; i < 4; ++i) {
        words[i] = __builtin_bswap64(p.x.v[3 - i]);
        words[4 + i] = __builtin_bswap64(p.y.v[3 - i]);
    }
}

Address addressOfHash(const uint64_t hash[4]) {
    uint8_t bytes[32];
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 8; ++b) bytes[8 * w + b] = uint8_t(hash[w] >> (8 * b));
    Address a;
    std::copy(bytes + 12, bytes + 32, a.bytes.begin());
    return a;
}

}  // namespace

std::optional<VanityWallet> VanityWorker::search(const std::function<bool()>& stop, VanityStats& stats) {
    constexpr size_t kBatch = secp::PointWalk::kBatch;
    std::optional<PrivateKey> start;
    std::optional<secp::PointWalk> walk;
    uint64_t walked = 0;  // the key of points[i] is start + walked + i
    auto restart = [&] {
        // The first batch is centred kHalf keys on; for the one start where that sum is zero
        // another key is drawn.
        do start = PrivateKey::generate();
        while (!start->plus(secp::PointWalk::kHalf));
        walk.emplace(secp::affineFromPublicKey(start->plus(secp::PointWalk::kHalf)->publicKey()));
        walked = 0;
    };
    std::vector<secp::Affine> points(kBatch);
    Keccak64Words messages[kKeccakLanes];
    KeccakOutWords hashes[kKeccakLanes];

    restart();
    while (!stop()) {
        // The walk may meet ±i·G: then it starts over from another key rather than special-case it.
        if (!walk->next(points.data())) {
            restart();
            continue;
        }
        if (hook_) hook_(points.data(), kBatch);
        size_t checked = kBatch;
        bool matched = false;
        std::optional<VanityWallet> wallet;
        for (size_t base = 0; base < kBatch && !matched; base += kKeccakLanes) {
            const size_t lanes = std::min(kKeccakLanes, kBatch - base);
            for (size_t l = 0; l < lanes; ++l) messageWords(points[base + l], messages[l]);
            keccak256Of64(messages, hashes, lanes);
            for (size_t l = 0; l < lanes; ++l) {
                if (!pattern_.nibblesMatch(hashes[l])) continue;
                const Address walkedAddress = addressOfHash(hashes[l]);
                std::string checksum = walkedAddress.checksum();
                if (!pattern_.matches(checksum)) continue;  // the case differs
                checked = base + l + 1;
                matched = true;
                // Derive it again from the key, through libsecp256k1 alone.
                auto key = start->plus(walked + base + l);
                if (key && key->address() == walkedAddress && pattern_.matches(PublicKeyHex(*key)))
                    wallet = VanityWallet{*key, walkedAddress, std::move(checksum)};
                else
                    stats.faults.fetch_add(1, std::memory_order_relaxed);
                break;
            }
        }
        stats.candidates.fetch_add(checked, std::memory_order_relaxed);
        if (wallet) return wallet;
        if (matched) restart();  // after a fault: away from the walk that produced it
        else walked += kBatch;
    }
    return std::nullopt;
}

void runVanitySearch(const VanityPattern& pattern, unsigned workers, uint64_t wanted, const std::atomic<bool>& cancel,
                     const VanityFound& found, VanityStats& stats) {
    std::atomic<uint64_t> remaining{wanted};
    auto stop = [&] { return cancel.load(std::memory_order_relaxed) || remaining.load(std::memory_order_relaxed) == 0; };
    auto work = [&] {
        VanityWorker worker(pattern);
        while (!stop()) {
            auto wallet = worker.search(stop, stats);
            if (!wallet) break;
            // Take one unit of the remaining count, if one is left.
            uint64_t left = remaining.load();
            while (left > 0 && !remaining.compare_exchange_weak(left, left - 1)) {
            }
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
