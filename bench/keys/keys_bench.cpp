// An encrypted wallet set of N wallets (default 100,000) opened as the imports open it, against the
// same wallets read from a plain key file: the time to the key-file lines (for the set: its key
// derivation, with the parameters ethers.js writes, and the rest), then the time to parse every
// line's key and derive its address, which both imports share. Prints figures; never fails on time.
//   keys_bench [wallets] [runs]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eth/keystore.hpp"
#include "eth/wallet_set.hpp"
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Parses every line's key and derives its address, as the imports do (here on one thread).
double parseAll(const common::ReadLinesResult& read, size_t expected) {
    const auto start = Clock::now();
    size_t good = 0;
    for (const auto& line : read.lines) {
        auto key = common::parseKeyLine(line);
        if (key && !key->address().isZero()) ++good;
    }
    if (good != expected) {
        std::fprintf(stderr, "keys_bench: %zu of %zu keys parsed\n", good, expected);
        std::exit(1);
    }
    return msSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t wallets = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* password = "bench password";
    std::vector<eth::PrivateKey> keys;
    keys.reserve(wallets);
    for (size_t i = 0; i < wallets; ++i) keys.push_back(eth::PrivateKey::generate());

    char tmpl[] = "/tmp/dravolk-keys-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string plainPath = (dir / "keys.txt").string();
    const std::string setPath = (dir / "keys.json").string();
    {
        const eth::SecretText text = eth::walletSetText(keys);
        std::ofstream(plainPath, std::ios::binary) << text.view();
        std::filesystem::permissions(plainPath,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const eth::KdfParams kdf = eth::freshKdf(eth::KdfKind::Scrypt);
        std::ofstream(setPath, std::ios::binary) << eth::walletSetJson(keys, *eth::deriveKey(kdf, password), kdf);
    }
    std::printf("%zu wallets: plain key file %.1f MB, encrypted set %.1f MB (scrypt N=2^17 r=8 p=1)\n", wallets,
                double(std::filesystem::file_size(plainPath)) / 1e6, double(std::filesystem::file_size(setPath)) / 1e6);

    const auto ask = [&](const std::string&) { return std::optional<eth::SecretText>(eth::SecretText(password)); };
    for (int run = 1; run <= runs; ++run) {
        double cpu = cpuSeconds();
        auto start = Clock::now();
        common::ReadLinesResult plain = common::ReadKeySource(plainPath, ask);
        const double plainRead = msSince(start);
        const double plainParse = parseAll(plain, wallets);
        const double plainCpu = cpuSeconds() - cpu;

        // The derivation alone, with the set's own parameters.
        const eth::KdfParams kdf = eth::parseWalletSet([&] {
                                       std::ifstream in(setPath, std::ios::binary);
                                       return std::string{std::istreambuf_iterator<char>(in), {}};
                                   }())
                                       ->crypto.kdf;
        start = Clock::now();
        (void)eth::deriveKey(kdf, password);
        const double derivation = msSince(start);
        cpu = cpuSeconds();
        start = Clock::now();
        common::ReadLinesResult set = common::ReadKeySource(setPath, ask);
        const double setRead = msSince(start);
        if (set.error) {
            std::fprintf(stderr, "keys_bench: %s\n", set.error->message.c_str());
            return 1;
        }
        const double setParse = parseAll(set, wallets);
        const double setCpu = cpuSeconds() - cpu;
        std::printf(
            "run %d: plain file to lines %.0f ms, keys and addresses %.0f ms (%.2f CPU-s for both) | "
            "encrypted set to lines %.0f ms (of it the key derivation %.0f ms, the rest %.0f ms), "
            "keys and addresses %.0f ms (%.2f CPU-s for both steps) | whole: plain %.0f ms, set %.0f ms (%.2f x)\n",
            run, plainRead, plainParse, plainCpu, setRead, derivation, setRead - derivation, setParse, setCpu,
            plainRead + plainParse, setRead + setParse, (setRead + setParse) / (plainRead + plainParse));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
