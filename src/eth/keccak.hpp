#pragma once
#include "eth/bytes.hpp"

namespace eth {

// Ethereum's Keccak-256 (original padding, not SHA3-256).
Hash32 keccak256(ByteView data);
inline Hash32 keccak256(std::string_view text) {
    return keccak256(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace eth
