/*
 * Writes and reads many private keys as one encrypted JSON text. Writing goes from walletSetText
 * through seal to the JSON fields; reading is split in two, so that parseWalletSet can check the
 * form without a password and openWalletSet alone pays for the key derivation.
 */
#include "eth/wallet_set.hpp"

#include <openssl/crypto.h>

#include "eth/keystore_json.hpp"
#include "eth/nesting.hpp"

namespace eth {

SecretText walletSetText(const std::vector<PrivateKey>& keys) {
    std::string text;
    // An address takes 42 characters, the dashes 4, the key 64 and the line feed 1. Reserving it
    // all up front keeps text from growing, which would leave unwiped copies of keys in freed
    // memory.
    text.reserve(keys.size() * (42 + 4 + 64 + 1));
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) text += '\n';
        std::string hex = PrivateKeyHex(keys[i]);
        text += PublicKeyHex(keys[i]);
        text += "----";
        text += hex;
        wipeString(hex);
    }
    return SecretText(std::move(text));
}

std::string walletSetJson(const std::vector<PrivateKey>& keys, const DerivedKey& derived, const KdfParams& kdf) {
    const SecretText plain = walletSetText(keys);
    const std::string_view p = plain.view();
    // derived must come from this same kdf, since openWalletSet derives the key again from the
    // parameters kept in the file.
    const Sealed sealed = seal(derived, kdf, ByteView(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
    nlohmann::ordered_json j;
    j["kind"] = kWalletSetKind;
    j["version"] = 1;
    j["count"] = keys.size();
    j["crypto"] = cryptoToJson(sealed);
    return j.dump();
}

Result<WalletSetFile> parseWalletSet(std::string_view text) noexcept {
    try {
        if (text.size() > kMaxWalletSetBytes) return fail("文件过大");
        if (!jsonDepthWithin(text)) return fail("wallet set: nested too deep");
        // With exceptions off, bad JSON gives a discarded value, which the is_object test below
        // refuses.
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object()) return fail("wallet set: not a JSON object");
        auto kind = j.find("kind");
        if (kind == j.end() || *kind != kWalletSetKind) return fail("wallet set: not a wallet set");
        auto version = j.find("version");
        if (version == j.end() || !version->is_number_unsigned() || version->get<uint64_t>() != 1)
            return fail("wallet set: unknown version");
        WalletSetFile file;
        // Optional: a missing or non-integer count leaves 0 and does not refuse the file.
        if (auto count = j.find("count"); count != j.end() && count->is_number_unsigned())
            file.count = count->get<size_t>();
        auto crypto = j.find("crypto");
        if (crypto == j.end()) return fail("keystore: crypto missing");
        auto sealed = cryptoFromJson(*crypto);
        if (!sealed) return tl::unexpected(sealed.error());
        file.crypto = std::move(*sealed);
        return file;
    } catch (...) {
        return fail("wallet set: unreadable");
    }
}

Result<SecretText> openWalletSet(const WalletSetFile& file, std::string_view password) {
    auto derived = deriveKey(file.crypto.kdf, password);
    if (!derived) return tl::unexpected(derived.error());
    return unseal(*derived, file.crypto);
}

}  // namespace eth
