// Hot paths of the core: key to address, transaction signing, Keccak-256.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "eth/address_walk.hpp"
#include "eth/keccak.hpp"
#include "eth/keccak_lanes.hpp"
#include "eth/keys.hpp"
#include "eth/transaction.hpp"

namespace {

// Draws fresh random keys on each call. Callers do this before their timed loop, so key generation
// stays out of the figures.
std::vector<eth::PrivateKey> someKeys(size_t n) {
    std::vector<eth::PrivateKey> keys;
    for (size_t i = 0; i < n; ++i) keys.push_back(eth::PrivateKey::generate());
    return keys;
}

void BM_KeyToAddress(benchmark::State& state) {
    auto keys = someKeys(256);
    size_t i = 0;
    // The mask stands in for a modulo and needs a power-of-two key count: call 256 gives 256 & 255
    // = 0, the first key again.
    for (auto _ : state) benchmark::DoNotOptimize(eth::PublicKeyHex(keys[i++ & 255]));
}
BENCHMARK(BM_KeyToAddress);

void BM_SignTransaction(benchmark::State& state) {
    auto keys = someKeys(256);
    eth::DynamicFeeTx tx;
    tx.chainId = 56;
    tx.maxPriorityFeePerGas = 1000000000;
    tx.maxFeePerGas = 3000000000u;
    tx.gasLimit = 300000;
    tx.to = *eth::parseAddress("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    tx.value = eth::pow10(17);
    // 196 bytes is the size of a 4-byte selector and six 32-byte words.
    tx.data = eth::Bytes(196, 0x11);
    size_t i = 0;
    for (auto _ : state) {
        // A new nonce each time keeps the signed content changing even after the keys wrap:
        // iteration 256 signs with key 0 again, but with nonce 256.
        tx.nonce = static_cast<unsigned long>(i);
        benchmark::DoNotOptimize(eth::signTx(tx, keys[i++ & 255]));
    }
}
BENCHMARK(BM_SignTransaction);

void BM_Keccak256(benchmark::State& state) {
    eth::Bytes data(static_cast<size_t>(state.range(0)), 0xa5);
    for (auto _ : state) {
        data[0]++;
        benchmark::DoNotOptimize(eth::keccak256(data));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Keccak-256 absorbs 136 bytes a block, so 32 bytes cost one permutation and 1024 bytes, with
// padding, cost eight.
BENCHMARK(BM_Keccak256)->Arg(32)->Arg(1024);

// Keccak-256 of 64-byte public keys: Crypto++ one at a time against the vector lanes of the
// vanity search (per message in both).
void BM_Keccak256Of64CryptoPP(benchmark::State& state) {
    std::array<uint8_t, 64> pub{};
    for (auto _ : state) {
        pub[0]++;
        benchmark::DoNotOptimize(eth::keccak256(eth::ByteView(pub.data(), pub.size())));
    }
}
BENCHMARK(BM_Keccak256Of64CryptoPP);

void BM_Keccak256Of64Lanes(benchmark::State& state) {
    eth::Keccak64Words in[eth::kKeccakLanes] = {};
    eth::KeccakOutWords out[eth::kKeccakLanes];
    for (auto _ : state) {
        in[0][0]++;
        eth::keccak256Of64(in, out, eth::kKeccakLanes);
        benchmark::DoNotOptimize(out);
    }
    // One iteration hashes a full set of lanes, so compare items per second, not time per
    // iteration, with the one-at-a-time benchmark.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(eth::kKeccakLanes));
    state.SetLabel(eth::keccakLanesUnit());
}
BENCHMARK(BM_Keccak256Of64Lanes);

// One batch of the vanity search's address walk on each path the processor has (per address:
// point, Keccak-256 and the nibble test), for a pattern that never matches.
void BM_AddressWalk(benchmark::State& state) {
    const auto path = eth::WalkPath(state.range(0));
    auto walk = eth::makeAddressWalk(path);
    // SkipWithError only marks the run as failed; the return is what keeps the null walk from
    // being used below.
    if (!walk) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    for (size_t lane = 0; lane < walk->lanes(); ++lane)
        walk->setCenter(lane, eth::secp::affineFromPublicKey(eth::PrivateKey::generate().publicKey()));
    // Sixteen fixed hex digits match one address in 2^64, so handling hits does not disturb the
    // timing.
    auto never = eth::VanityPattern::make("0123456789abcdef", "", true);
    std::vector<eth::WalkHit> hits;
    size_t stuck;
    for (auto _ : state) benchmark::DoNotOptimize(walk->next(*never, hits, &stuck));
    // Counting addresses rather than calls makes paths with different lane counts comparable.
    state.SetItemsProcessed(int64_t(state.iterations() * walk->lanes() * eth::AddressWalk::kBatch));
    state.SetLabel(eth::walkPathName(path));
}
// DenseRange includes both ends, hence the minus one: three paths would give 0, 1 and 2.
BENCHMARK(BM_AddressWalk)->DenseRange(0, int(std::size(eth::kWalkPaths)) - 1);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
