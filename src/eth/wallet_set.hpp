#pragma once
// An encrypted wallet set: many wallets in one file under one password and one key derivation,
// so that opening 100,000 wallets costs the derivation and about a second more, where a folder of
// keystores would cost one derivation per wallet.
//
//   {"kind":"dravolk-wallet-set","version":1,"count":N,"crypto":{...}}
//
// "crypto" is a Web3 Secret Storage crypto section (eth/keystore.hpp: scrypt or PBKDF2,
// AES-128-CTR, MAC = Keccak-256 of the derived key's second 16 bytes and the ciphertext) whose
// plaintext is a key file in the 创建钱包 form: "address----key" lines (EIP-55 address, 64
// lowercase hex digits) joined by single line feeds. "count" is the number of lines, for display.
#include <string>
#include <string_view>
#include <vector>

#include "eth/keystore.hpp"

namespace eth {

inline constexpr std::string_view kWalletSetKind = "dravolk-wallet-set";
// The largest set file read (a million wallets take about 220 MB).
inline constexpr size_t kMaxWalletSetBytes = size_t(512) << 20;

struct WalletSetFile {
    size_t count = 0;
    Sealed crypto;
};

// The plaintext of a set: "address----key" lines joined by "\n".
SecretText walletSetText(const std::vector<PrivateKey>& keys);
// The file's text, sealed under a key derived with `kdf`.
std::string walletSetJson(const std::vector<PrivateKey>& keys, const DerivedKey& derived, const KdfParams& kdf);
[[nodiscard]] Result<WalletSetFile> parseWalletSet(std::string_view json) noexcept;
// The plaintext key-file text. A wrong password: ErrorKind::WrongPassword.
[[nodiscard]] Result<SecretText> openWalletSet(const WalletSetFile& file, std::string_view password);

}  // namespace eth
