#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eth/result.hpp"

namespace eth {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using Hash32 = std::array<uint8_t, 32>;

// Lowercase hex, no prefix.
std::string toHex(ByteView data);
// "0x" + lowercase hex.
std::string toHex0x(ByteView data);
// Accepts an optional "0x"/"0X" prefix; refuses odd length and non-hex digits.
Result<Bytes> fromHex(std::string_view text);

inline ByteView view(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace eth
