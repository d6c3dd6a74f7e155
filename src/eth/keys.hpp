#pragma once
// secp256k1 private keys, addresses and recoverable signatures.
#include <array>
#include <string>
#include <string_view>

#include "eth/address.hpp"
#include "eth/bytes.hpp"

namespace eth {

struct Signature {
    Hash32 r{};
    Hash32 s{};
    uint8_t recid = 0;  // 0 or 1 (y parity)
};

class PrivateKey {
public:
    PrivateKey(const PrivateKey& o) = default;
    PrivateKey& operator=(const PrivateKey& o) = default;
    ~PrivateKey();

    // A 32-byte big-endian scalar with 1 <= k < n.
    static Result<PrivateKey> fromBytes(ByteView bytes);
    // Exactly 64 hex digits, either case, nothing else. Error texts never repeat the input.
    static Result<PrivateKey> parse(std::string_view hex);
    // A fresh key from the operating system's secure random source.
    static PrivateKey generate();

    const std::array<uint8_t, 32>& bytes() const { return k_; }
    // 64 bytes: X then Y of the uncompressed public key.
    std::array<uint8_t, 64> publicKey() const;
    Address address() const;
    Signature sign(const Hash32& digest) const;
    // The key n steps further: (k + n) mod the group order. Fails only when that is zero.
    Result<PrivateKey> plus(uint64_t n) const;

private:
    PrivateKey() = default;
    std::array<uint8_t, 32> k_{};
};

// The one reader of typed private keys (the settings page, key files, dravolk-cli): 64 hex digits
// of either case, after at most one leading lowercase "0x". Nothing else is accepted ("0X", blanks);
// error texts never repeat the input.
Result<PrivateKey> readPrivateKey(std::string_view text);
// Trims blanks and/or removes one leading "0x" before parsing, as a caller asks.
Result<PrivateKey> parsePrivateKeyText(std::string_view text, bool trimBlanks, bool stripPrefix);

// EIP-55 address text of the key.
std::string PublicKeyHex(const PrivateKey& key);
// 64 lowercase hex digits.
std::string PrivateKeyHex(const PrivateKey& key);

Address addressFromPublicKey(const std::array<uint8_t, 64>& pub);
Result<Address> recoverAddress(const Hash32& digest, const Signature& sig);

}  // namespace eth
