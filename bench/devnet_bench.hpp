#pragma once
// What the benchmarks against a running devnet share: reading its files, and wallets of their own.
#include <fstream>
#include <sstream>
#include <string>

#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/keys.hpp"

namespace benchkit {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The n-th key of a benchmark's own series (each benchmark picks its base, so their wallets differ).
inline eth::PrivateKey benchKey(unsigned long base, unsigned long n) {
    eth::Bytes b = eth::toFixedBE(eth::BigInt(base + n), 32).value();
    return eth::PrivateKey::fromBytes(b).value();
}

}  // namespace benchkit
