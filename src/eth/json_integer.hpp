#pragma once
// A JSON integer read with a range check, as the chain table and the configuration file take them.
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace eth {

// A JSON integer that fits Int; nothing for any other value.
template <class Int>
std::optional<Int> jsonInteger(const nlohmann::json& v) {
    using Lim = std::numeric_limits<Int>;
    if (v.is_number_unsigned()) {
        auto n = v.get<uint64_t>();
        if (n <= uint64_t(Lim::max())) return static_cast<Int>(n);
    } else if (v.is_number_integer()) {
        auto n = v.get<int64_t>();
        if (n >= int64_t(Lim::min()) && (n < 0 || uint64_t(n) <= uint64_t(Lim::max()))) return static_cast<Int>(n);
    }
    return std::nullopt;
}

}  // namespace eth
