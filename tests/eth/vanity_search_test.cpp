// The vanity search: what it hands out, how many, and how it stops.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "eth/amounts.hpp"
#include "eth/vanity_search.hpp"

using namespace eth;

namespace {

struct SearchRun {
    std::mutex mu;
    std::vector<VanityWallet> wallets;
    int lasts = 0;
    VanityStats stats;
    std::atomic<bool> cancel{false};

    void search(const VanityPattern& pattern, unsigned workers, uint64_t wanted, WalkPath path = bestWalkPath()) {
        runVanitySearch(
            pattern, workers, wanted, cancel,
            [this](const VanityWallet& w, bool last) {
                std::lock_guard lock(mu);
                wallets.push_back(w);
                lasts += last;
            },
            stats, path);
    }
};

mpz_class scalarOf(const PrivateKey& key) { return mpz_class(PrivateKeyHex(key), 16); }

}  // namespace

TEST(VanitySearch, EveryWalletMatchesAndOwnsItsAddress) {
    struct Case {
        const char* prefix;
        const char* suffix;
        bool caseSensitive;
    } cases[] = {{"ab", "", true}, {"ab", "", false}, {"", "Ec", true}, {"A", "e", false}, {"", "", true}};
    for (WalkPath path : kWalkPaths) {
        if (!walkPathSupported(path)) {
            std::cout << "[  SKIPPED ] this processor lacks " << walkPathName(path) << std::endl;
            continue;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(walkPathName(path)) + " " + c.prefix + "|" + c.suffix +
                         (c.caseSensitive ? " case-sensitive" : ""));
            auto pattern = VanityPattern::make(c.prefix, c.suffix, c.caseSensitive);
            ASSERT_TRUE(pattern);
            SearchRun run;
            run.search(*pattern, 2, 6, path);
            ASSERT_EQ(run.wallets.size(), 6u);
            for (const auto& w : run.wallets) {
                // Independently: libsecp256k1's key to address, the checksum of its own helper.
                const std::string address = PublicKeyHex(w.key);
                EXPECT_EQ(address, w.checksum);
                EXPECT_EQ(address, w.address.checksum());
                EXPECT_TRUE(HasPrefix(address, c.prefix, c.caseSensitive)) << address;
                EXPECT_TRUE(HasSuffix(address, c.suffix, c.caseSensitive)) << address;
            }
            EXPECT_EQ(run.stats.faults.load(), 0u);
            EXPECT_GE(run.stats.candidates.load(), 6u);
        }
    }
}

TEST(VanitySearch, CaseSensitiveLettersFollowTheChecksum) {
    auto pattern = VanityPattern::make("ab", "", true);
    ASSERT_TRUE(pattern);
    SearchRun run;
    run.search(*pattern, 2, 3);
    for (const auto& w : run.wallets) EXPECT_EQ(w.checksum.substr(0, 4), "0xab");
    auto anyCase = VanityPattern::make("ab", "", false);
    SearchRun loose;
    loose.search(*anyCase, 2, 12);
    std::set<std::string> seen;
    for (const auto& w : loose.wallets) seen.insert(w.checksum.substr(2, 2));
    EXPECT_GT(seen.size(), 1u) << "twelve case-insensitive finds all in one case";
}

// Keys of one run lie far apart: one leaked key reveals no other.
TEST(VanitySearch, KeysOfOneRunAreNotClose) {
    auto pattern = VanityPattern::make("", "", true);  // every candidate matches: worst case for closeness
    SearchRun run;
    run.search(*pattern, 3, 40);
    const mpz_class far = mpz_class(1) << 128;
    for (size_t i = 0; i < run.wallets.size(); ++i)
        for (size_t j = i + 1; j < run.wallets.size(); ++j) {
            mpz_class d = abs(scalarOf(run.wallets[i].key) - scalarOf(run.wallets[j].key));
            EXPECT_GT(d, far) << i << " " << j;
        }
    auto one = VanityPattern::make("0", "", false);
    SearchRun walked;
    walked.search(*one, 2, 20);
    for (size_t i = 0; i < walked.wallets.size(); ++i)
        for (size_t j = i + 1; j < walked.wallets.size(); ++j)
            EXPECT_GT(abs(scalarOf(walked.wallets[i].key) - scalarOf(walked.wallets[j].key)), far);
}

// Eight workers that all match at once still hand out exactly the number wanted, the last once.
TEST(VanitySearch, ExactlyTheNumberWanted) {
    auto every = VanityPattern::make("", "", false);
    for (uint64_t wanted : {1, 2, 5, 8, 9}) {
        for (int repeat = 0; repeat < 5; ++repeat) {
            SearchRun run;
            run.search(*every, 8, wanted);
            ASSERT_EQ(run.wallets.size(), wanted);
            ASSERT_EQ(run.lasts, 1);
        }
    }
}

TEST(VanitySearch, CancelStopsEveryWorker) {
    auto never = VanityPattern::make("0123456789abcdef", "", true);  // far beyond this test's time
    SearchRun run;
    std::thread searching([&] { run.search(*never, 8, 1); });
    while (run.stats.candidates.load() < 8 * 256) std::this_thread::yield();
    run.cancel = true;
    searching.join();  // returns only when all eight workers have ended
    const uint64_t after = run.stats.candidates.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run.stats.candidates.load(), after);
    EXPECT_TRUE(run.wallets.empty());
}

TEST(VanitySearch, CancelledBeforeStartFindsNothing) {
    auto every = VanityPattern::make("", "", false);
    SearchRun run;
    run.cancel = true;
    run.search(*every, 4, 3);
    EXPECT_TRUE(run.wallets.empty());
}

// A walked address that is wrong (an arithmetic fault) is caught by the second derivation and
// never handed out; the worker starts again from fresh keys and finds a true wallet. On every path.
TEST(VanitySearch, AWrongAddressIsNeverHandedOut) {
    auto every = VanityPattern::make("", "", false);  // the faulty candidate passes the pattern
    for (WalkPath path : kWalkPaths) {
        if (!walkPathSupported(path)) continue;
        SCOPED_TRACE(walkPathName(path));
        int faultyBatches = 3;
        VanityWorker worker(
            *every,
            [&](std::vector<WalkHit>& hits) {
                if (faultyBatches-- <= 0) return;
                for (auto& hit : hits) hit.hash[2] ^= 1;
            },
            path);
        VanityStats stats;
        auto wallet = worker.search([] { return false; }, stats);
        ASSERT_TRUE(wallet);
        EXPECT_EQ(stats.faults.load(), 3u);
        EXPECT_EQ(PublicKeyHex(wallet->key), wallet->checksum);
        EXPECT_EQ(wallet->key.address(), wallet->address);
    }
}
