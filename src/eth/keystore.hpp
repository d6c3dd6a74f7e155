#pragma once
// Keys at rest in the ecosystem's format: the Web3 Secret Storage "crypto" section (scrypt or
// PBKDF2-HMAC-SHA256, AES-128-CTR, a Keccak-256 MAC) and the version 3 keystore file around it,
// as geth, ethers.js and cast read and write them. The key derivation and the cipher are
// OpenSSL's; the MAC is compared in constant time. The same section seals any plaintext (the
// encrypted wallet sets, eth/wallet_set.hpp).
//
// Error texts never hold a password, a key or a derived key; a wrong password and a changed file
// are the same failure (ErrorKind::WrongPassword): the MAC cannot tell them apart.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "eth/bytes.hpp"
#include "eth/keys.hpp"
#include "eth/secret_text.hpp"

namespace eth {

enum class KdfKind { Scrypt, Pbkdf2 };

// "kdfparams" of a crypto section. The defaults are what ethers.js writes (scrypt N = 2^17, r = 8,
// p = 1) and what geth writes for PBKDF2 (c = 2^18, hmac-sha256); the derived key is 32 bytes.
struct KdfParams {
    KdfKind kind = KdfKind::Scrypt;
    uint64_t n = 131072;
    uint32_t r = 8;
    uint32_t p = 1;
    uint32_t c = 262144;
    Bytes salt;
    bool operator==(const KdfParams&) const = default;
};

// The default parameters of a kind with a fresh 32-byte salt.
KdfParams freshKdf(KdfKind kind);
// Whether the parameters are within what this program derives (memory of scrypt at most 1 GiB,
// at most 10^7 PBKDF2 rounds, a salt of 16 to 64 bytes): a file asking for more is refused.
Result<void> checkKdf(const KdfParams& params);

// The 32 bytes the password derives; wiped when dropped.
class DerivedKey {
public:
    DerivedKey() = default;
    DerivedKey(const DerivedKey&) = default;
    DerivedKey& operator=(const DerivedKey&) = default;
    ~DerivedKey();
    const std::array<uint8_t, 32>& bytes() const { return k_; }
    std::array<uint8_t, 32>& bytes() { return k_; }

private:
    std::array<uint8_t, 32> k_{};
};

// Runs the key derivation (seconds for the defaults). The password is taken as its UTF-8 bytes.
[[nodiscard]] Result<DerivedKey> deriveKey(const KdfParams& params, std::string_view password);

// One sealed plaintext: the crypto section without its JSON.
struct Sealed {
    KdfParams kdf;
    std::array<uint8_t, 16> iv{};
    Bytes ciphertext;
    Hash32 mac{};
};

// Encrypts with a fresh random IV under a key derived with `kdf`.
Sealed seal(const DerivedKey& key, const KdfParams& kdf, ByteView plaintext);
// Checks the MAC (constant time) and decrypts. A wrong key: ErrorKind::WrongPassword.
[[nodiscard]] Result<SecretText> unseal(const DerivedKey& key, const Sealed& sealed);

// A keystore file (version 3).
struct Keystore {
    Sealed crypto;
    bool hasAddress = false;
    Address address{};  // as the file gives it; checked against the key on decryption
    std::string id;
};

// Bounded: at most 64 KiB of JSON nested no deeper than the program's bound.
[[nodiscard]] Result<Keystore> parseKeystore(std::string_view json) noexcept;
// The file's text: {"address","crypto","id","version":3}, address as 40 lowercase hex digits,
// id a random UUID (version 4).
std::string keystoreJson(const PrivateKey& key, const DerivedKey& derived, const KdfParams& kdf);
// Decrypts with an already derived key (many files of one export share their salt). A key
// whose address differs from the file's "address" is refused.
[[nodiscard]] Result<PrivateKey> openKeystore(const Keystore& file, const DerivedKey& derived);

// Whole round trips with one derivation each.
std::string encryptKeystore(const PrivateKey& key, std::string_view password, KdfKind kind = KdfKind::Scrypt);
[[nodiscard]] Result<PrivateKey> decryptKeystore(std::string_view json, std::string_view password);

// Whether a text looks like JSON (its first non-blank byte is '{'): a keystore or a wallet set,
// never a plain key file.
bool looksLikeJson(std::string_view text) noexcept;

}  // namespace eth
