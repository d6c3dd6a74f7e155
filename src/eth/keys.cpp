/*
 * Turns private-key bytes or text into range-checked secp256k1 scalars and derives public keys,
 * addresses and signatures from them. Text passes through PrivateKey::parse to fromBytes, whose
 * range check is what lets publicKey and sign abort on a library failure instead of returning an
 * error. recoverAddress works the other way, from a digest and signature to an address, and meets
 * address() in addressFromPublicKey. The library calls share one context, made on first use.
 */
#include "eth/keys.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <cstdlib>

#include "eth/keccak.hpp"

namespace eth {

namespace {

// One context for the whole process; secp256k1 contexts are safe for concurrent use once made.
const secp256k1_context* ctx() {
    static const secp256k1_context* c = [] {
        secp256k1_context* made = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        unsigned char seed[32];
        // The seed blinds the library's arithmetic on secret scalars against side channels; keys
        // and signatures come out the same whatever its value.
        if (RAND_bytes(seed, sizeof seed) == 1 && !secp256k1_context_randomize(made, seed)) std::abort();
        OPENSSL_cleanse(seed, sizeof seed);
        return made;
    }();
    return c;
}

// Spelled out instead of calling std::isspace, which depends on the locale and is undefined for
// negative char values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

PrivateKey::~PrivateKey() { OPENSSL_cleanse(k_.data(), k_.size()); }

Result<PrivateKey> PrivateKey::fromBytes(ByteView bytes) {
    if (bytes.size() != 32) return fail("invalid private key: expected 32 bytes");
    PrivateKey key;
    std::copy(bytes.begin(), bytes.end(), key.k_.begin());
    // Refuses zero and anything at or above the group order.
    if (!secp256k1_ec_seckey_verify(ctx(), key.k_.data())) return fail("invalid private key: out of range");
    return key;
}

Result<PrivateKey> PrivateKey::parse(std::string_view hex) {
    if (hex.size() != 64) return fail("invalid private key: expected 64 hex digits");
    auto raw = fromHex(hex);
    // "0x" followed by 62 digits is also 64 characters long, so the prefix is refused here
    // whatever fromHex makes of it.
    if (!raw || hex[1] == 'x' || hex[1] == 'X') return fail("invalid private key: not a hex number");
    auto key = fromBytes(*raw);
    // fromBytes has made its own copy, so the decoded bytes are wiped whether or not the key was
    // accepted.
    OPENSSL_cleanse(raw->data(), raw->size());
    return key;
}

PrivateKey PrivateKey::generate() {
    PrivateKey key;
    // Draws again until the value is in range; reducing it modulo the order would favour some keys
    // slightly.
    do {
        if (RAND_bytes(key.k_.data(), static_cast<int>(key.k_.size())) != 1) std::abort();
    } while (!secp256k1_ec_seckey_verify(ctx(), key.k_.data()));
    return key;
}

std::array<uint8_t, 64> PrivateKey::publicKey() const {
    secp256k1_pubkey pub;
    // The scalar was verified on construction, so this cannot fail.
    if (!secp256k1_ec_pubkey_create(ctx(), &pub, k_.data())) std::abort();
    unsigned char out[65];
    size_t len = sizeof out;
    secp256k1_ec_pubkey_serialize(ctx(), out, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
    std::array<uint8_t, 64> xy;
    // The uncompressed form is a tag byte 0x04, then 32 bytes of X and 32 of Y; the tag is dropped
    // because addresses hash only the coordinates.
    std::copy(out + 1, out + 65, xy.begin());
    return xy;
}

Address addressFromPublicKey(const std::array<uint8_t, 64>& pub) {
    Hash32 h = keccak256(ByteView(pub.data(), pub.size()));
    Address a;
    // The address is the last 20 of the 32 hash bytes.
    std::copy(h.begin() + 12, h.end(), a.bytes.begin());
    return a;
}

Address PrivateKey::address() const { return addressFromPublicKey(publicKey()); }

Signature PrivateKey::sign(const Hash32& digest) const {
    secp256k1_ecdsa_recoverable_signature rsig;
    // RFC 6979 nonces; a valid key always signs.
    if (!secp256k1_ecdsa_sign_recoverable(ctx(), &rsig, digest.data(), k_.data(), nullptr, nullptr)) std::abort();
    unsigned char compact[64];
    int recid = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx(), compact, &recid, &rsig);
    Signature sig;
    std::copy(compact, compact + 32, sig.r.begin());
    std::copy(compact + 32, compact + 64, sig.s.begin());
    sig.recid = static_cast<uint8_t>(recid);
    return sig;
}

Result<PrivateKey> readPrivateKey(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
    return PrivateKey::parse(text);
}

Result<PrivateKey> PrivateKey::plus(uint64_t n) const {
    unsigned char tweak[32] = {};
    // The tweak is big-endian: for n = 0x0102, byte 31 becomes 0x02 and byte 30 becomes 0x01.
    for (int i = 0; i < 8; ++i) tweak[31 - i] = static_cast<unsigned char>(n >> (8 * i));
    PrivateKey sum = *this;
    // The addition works in place on the copy, so this key keeps its value even when the call
    // fails.
    if (!secp256k1_ec_seckey_tweak_add(ctx(), sum.k_.data(), tweak)) return fail("私钥无效");
    return sum;
}

Result<PrivateKey> parsePrivateKeyText(std::string_view text, bool trimBlanks, bool stripPrefix) {
    if (trimBlanks) {
        while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    }
    return stripPrefix ? readPrivateKey(text) : PrivateKey::parse(text);
}

std::string PublicKeyHex(const PrivateKey& key) { return key.address().checksum(); }

std::string PrivateKeyHex(const PrivateKey& key) { return toHex(key.bytes()); }

Result<Address> recoverAddress(const Hash32& digest, const Signature& sig) {
    // The library treats an id above 3 as misuse by its caller, which by default ends the process,
    // so it is caught first.
    if (sig.recid > 3) return fail("invalid recovery id");
    unsigned char compact[64];
    std::copy(sig.r.begin(), sig.r.end(), compact);
    std::copy(sig.s.begin(), sig.s.end(), compact + 32);
    secp256k1_ecdsa_recoverable_signature rsig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(ctx(), &rsig, compact, sig.recid))
        return fail("invalid signature");
    secp256k1_pubkey pub;
    if (!secp256k1_ecdsa_recover(ctx(), &pub, &rsig, digest.data())) return fail("signature does not recover");
    unsigned char out[65];
    size_t len = sizeof out;
    secp256k1_ec_pubkey_serialize(ctx(), out, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
    std::array<uint8_t, 64> xy;
    std::copy(out + 1, out + 65, xy.begin());
    return addressFromPublicKey(xy);
}

}  // namespace eth
