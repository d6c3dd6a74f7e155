#pragma once
#include <array>
#include <compare>
#include <string>
#include <string_view>

#include "eth/bytes.hpp"

namespace eth {

struct Address {
    std::array<uint8_t, 20> bytes{};

    auto operator<=>(const Address&) const = default;
    bool isZero() const;
    // "0x" + 40 lowercase hex digits.
    std::string hex() const;
    // EIP-55 mixed-case form.
    std::string checksum() const;
};

// "0x" (or "0X") followed by exactly 40 hex digits in any case. The checksum case is not enforced.
Result<Address> parseAddress(std::string_view text);
// EIP-55 form of a 40-digit address text (with or without "0x").
Result<std::string> toChecksum(std::string_view text);
// Address of a contract made by CREATE2 from deployer, salt and the hash of the init code.
Address create2Address(const Address& deployer, const Hash32& salt, const Hash32& initCodeHash);

}  // namespace eth
