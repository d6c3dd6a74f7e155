/*
 * Compares the batch hash of 64-byte messages with the one-message keccak256 as reference, filling
 * the lanes from a generator with a fixed seed so that a failure repeats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "eth/keccak.hpp"
#include "eth/keccak_lanes.hpp"

using namespace eth;

// Every lane, for every count of messages, hashes as the project's Keccak-256 (Crypto++) does.
TEST(KeccakLanes, EqualsKeccak256InEveryLane) {
    std::mt19937_64 rng(11);
    for (size_t count = 1; count <= kKeccakLanes; ++count) {
        for (int round = 0; round < 20; ++round) {
            Keccak64Words in[kKeccakLanes];
            // All lanes get input even when count is smaller, but only the first count outputs are
            // compared. Round 0 uses zero words.
            for (auto& m : in)
                for (auto& w : m) w = round == 0 ? 0 : rng();
            KeccakOutWords out[kKeccakLanes];
            keccak256Of64(in, out, count);
            for (size_t l = 0; l < count; ++l) {
                Hash32 want = keccak256(ByteView(reinterpret_cast<const uint8_t*>(in[l]), 64));
                ASSERT_EQ(std::memcmp(want.data(), out[l], 32), 0)
                    << "lane " << l << " of " << count << " on " << keccakLanesUnit();
            }
        }
    }
}
