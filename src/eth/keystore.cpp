/*
 * Encrypts private keys under a password into version 3 keystore JSON and opens such files again.
 * Writing runs from freshKdf through deriveKey and seal to keystoreJson; reading runs from
 * parseKeystore through deriveKey and unseal to openKeystore. Derivation is a step of its own, so
 * one DerivedKey can serve several seal or unseal calls, provided it came from the same KdfParams
 * that are stored beside the ciphertext. Bad files and wrong passwords come back as errors, while
 * a failing random source or cipher aborts the process.
 */
#include "eth/keystore.hpp"

#include <cstdio>
#include <limits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include "eth/keccak.hpp"
#include "eth/keystore_json.hpp"
#include "eth/nesting.hpp"

namespace eth {

namespace {

using nlohmann::json;

// These limits bound the memory, time and input size that a file can demand before its password is
// even tested. The round limit also fits the int that OpenSSL takes.
constexpr uint64_t kMaxScryptMemory = uint64_t(1) << 30;
constexpr uint32_t kMaxPbkdf2Rounds = 10'000'000;
constexpr size_t kMaxKeystoreBytes = 64 * 1024;

void randomBytes(uint8_t* out, size_t n) {
    // Aborting ensures that no salt, IV or id is ever built from bytes that were not filled.
    if (RAND_bytes(out, static_cast<int>(n)) != 1) std::abort();
}

// AES-128-CTR with the derived key's first 16 bytes; encryption and decryption are the same.
Bytes ctr(const DerivedKey& key, const std::array<uint8_t, 16>& iv, ByteView in) {
    // Counter mode needs no padding, so the output is exactly as long as the input and no final
    // call is needed; empty input gives empty output.
    Bytes out(in.size());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    size_t done = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key.bytes().data(), iv.data()) != 1)
        std::abort();
    // In pieces below INT_MAX; the sets stay far below, but the cipher's length is an int.
    while (done < in.size()) {
        const size_t piece = std::min<size_t>(in.size() - done, size_t(1) << 30);
        if (EVP_EncryptUpdate(ctx.get(), out.data() + done, &len, in.data() + done, static_cast<int>(piece)) != 1)
            std::abort();
        done += piece;
    }
    return out;
}

// Hashes the derived key from byte 16 on, followed by the ciphertext. The cipher uses the first 16
// bytes, so the two uses share no key bytes.
Hash32 macOf(const DerivedKey& key, ByteView ciphertext) {
    Bytes body;
    // Reserving the full size first keeps the vector from reallocating, which would leave a copy
    // of the key bytes in freed memory.
    body.reserve(16 + ciphertext.size());
    body.insert(body.end(), key.bytes().begin() + 16, key.bytes().end());
    body.insert(body.end(), ciphertext.begin(), ciphertext.end());
    const Hash32 mac = keccak256(body);
    // Only the first 16 bytes are secret; the rest is ciphertext.
    OPENSSL_cleanse(body.data(), 16);
    return mac;
}

Result<Bytes> hexField(const json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_string()) return fail(std::string("keystore: ") + name + " missing");
    auto bytes = fromHex(it->get_ref<const std::string&>());
    if (!bytes) return fail(std::string("keystore: ") + name + " is not hex");
    return bytes;
}

Result<uint64_t> numberField(const json& obj, const char* name) {
    auto it = obj.find(name);
    // Non-negative integers parsed from text are stored as unsigned, so negative numbers,
    // fractions and strings are refused. A value built in code from a signed int is refused too.
    if (it == obj.end() || !it->is_number_unsigned()) return fail(std::string("keystore: ") + name + " missing");
    return it->get<uint64_t>();
}

}  // namespace

// Each field is checked before it is copied, and checkKdf runs last, so a returned Sealed has a
// 16-byte IV, a 32-byte MAC and parameters within the limits.
Result<Sealed> cryptoFromJson(const json& c) {
    if (!c.is_object()) return fail("keystore: crypto missing");
    auto cipher = c.find("cipher");
    // Comparing a JSON value of another type with a string yields unequal, so no separate type
    // check is needed.
    if (cipher == c.end() || *cipher != "aes-128-ctr") return fail("keystore: cipher is not aes-128-ctr");
    Sealed s;
    auto params = c.find("cipherparams");
    if (params == c.end() || !params->is_object()) return fail("keystore: cipherparams missing");
    auto iv = hexField(*params, "iv");
    if (!iv) return tl::unexpected(iv.error());
    if (iv->size() != 16) return fail("keystore: iv is not 16 bytes");
    std::copy(iv->begin(), iv->end(), s.iv.begin());
    auto text = hexField(c, "ciphertext");
    if (!text) return tl::unexpected(text.error());
    s.ciphertext = std::move(*text);
    auto mac = hexField(c, "mac");
    if (!mac) return tl::unexpected(mac.error());
    if (mac->size() != 32) return fail("keystore: mac is not 32 bytes");
    std::copy(mac->begin(), mac->end(), s.mac.begin());

    auto kdf = c.find("kdf");
    auto kp = c.find("kdfparams");
    if (kdf == c.end() || !kdf->is_string() || kp == c.end() || !kp->is_object()) return fail("keystore: kdf missing");
    auto dklen = numberField(*kp, "dklen");
    if (!dklen) return tl::unexpected(dklen.error());
    // Both halves of the 32 bytes are needed: the first for the cipher, the second for the MAC.
    if (*dklen != 32) return fail("keystore: dklen is not 32");
    auto salt = hexField(*kp, "salt");
    if (!salt) return tl::unexpected(salt.error());
    s.kdf.salt = std::move(*salt);
    if (*kdf == "scrypt") {
        s.kdf.kind = KdfKind::Scrypt;
        auto n = numberField(*kp, "n"), r = numberField(*kp, "r"), p = numberField(*kp, "p");
        if (!n || !r || !p) return fail("keystore: scrypt parameters missing");
        // Must come before the narrowing below: r = 2^32 + 8 would turn into 8 and pass checkKdf.
        if (*r > std::numeric_limits<uint32_t>::max() || *p > std::numeric_limits<uint32_t>::max())
            return fail("keystore: scrypt parameters too large");
        s.kdf.n = *n;
        s.kdf.r = uint32_t(*r);
        s.kdf.p = uint32_t(*p);
    } else if (*kdf == "pbkdf2") {
        s.kdf.kind = KdfKind::Pbkdf2;
        auto prf = kp->find("prf");
        if (prf == kp->end() || *prf != "hmac-sha256") return fail("keystore: prf is not hmac-sha256");
        auto rounds = numberField(*kp, "c");
        if (!rounds) return tl::unexpected(rounds.error());
        // Checked while still 64 bits wide, since 2^32 + 1000 would narrow to an acceptable 1000.
        if (*rounds == 0 || *rounds > kMaxPbkdf2Rounds) return fail("keystore: pbkdf2 rounds out of range");
        s.kdf.c = uint32_t(*rounds);
    } else {
        return fail("keystore: unknown kdf");
    }
    if (auto ok = checkKdf(s.kdf); !ok) return tl::unexpected(ok.error());
    return s;
}

namespace {

std::string uuid4() {
    std::array<uint8_t, 16> b;
    randomBytes(b.data(), b.size());
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, as a random UUID
    // requires: 0xff becomes 0x4f in byte 6 and 0xbf in byte 8.
    b[6] = uint8_t((b[6] & 0x0f) | 0x40);
    b[8] = uint8_t((b[8] & 0x3f) | 0x80);
    const std::string h = toHex(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace

DerivedKey::~DerivedKey() { OPENSSL_cleanse(k_.data(), k_.size()); }

// Only the kind and a new 32-byte salt are set; the cost parameters keep the defaults of
// KdfParams.
KdfParams freshKdf(KdfKind kind) {
    KdfParams p;
    p.kind = kind;
    p.salt.resize(32);
    randomBytes(p.salt.data(), p.salt.size());
    return p;
}

// Decides whether parameters may be used at all, before any costly work. For scrypt with r = 1, n
// must stay below 2^16; from r = 4 on that limit is at least 2^64, so the test is skipped, which
// also avoids an undefined shift. The memory test divides the limit instead of multiplying n, so a
// huge n cannot overflow: with r = 8, n may reach 2^30 / 1024 = 2^20.
Result<void> checkKdf(const KdfParams& p) {
    if (p.salt.size() < 16 || p.salt.size() > 64) return fail("keystore: salt of unusual length");
    if (p.kind == KdfKind::Pbkdf2) {
        if (p.c == 0 || p.c > kMaxPbkdf2Rounds) return fail("keystore: pbkdf2 rounds out of range");
        return {};
    }
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4.
    if (p.n < 2 || (p.n & (p.n - 1)) != 0) return fail("keystore: scrypt n is not a power of two");
    // A zero r would divide by zero in the memory test below, and the caps hold 128·r·p to at most
    // 2^27.
    if (p.r == 0 || p.p == 0 || p.r > 1024 || p.p > 1024) return fail("keystore: scrypt parameters out of range");
    // RFC 7914: N < 2^(128·r/8); OpenSSL would refuse to derive.
    if (16 * uint64_t(p.r) < 64 && p.n >= (uint64_t(1) << (16 * p.r)))
        return fail("keystore: scrypt n too large for r");
    // Memory: 128·r·N for the table and 128·r·p for the blocks.
    if (p.n > kMaxScryptMemory / (128 * uint64_t(p.r)) || 128 * uint64_t(p.r) * p.p > kMaxScryptMemory)
        return fail("keystore: scrypt needs more memory than allowed");
    return {};
}

Result<DerivedKey> deriveKey(const KdfParams& p, std::string_view password) {
    // Checked again here because parameters can also reach this function without passing through
    // cryptoFromJson.
    if (auto ok = checkKdf(p); !ok) return tl::unexpected(ok.error());
    DerivedKey key;
    auto& out = key.bytes();
    if (p.kind == KdfKind::Pbkdf2) {
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), p.salt.data(),
                              static_cast<int>(p.salt.size()), static_cast<int>(p.c), EVP_sha256(),
                              static_cast<int>(out.size()), out.data()) != 1)
            return fail("keystore: key derivation failed");
        return key;
    }
    // OpenSSL refuses to derive when its own tally exceeds this limit, so the sum covers the table
    // with two extra blocks, the p blocks and 1 MiB to spare. For n = 2^18, r = 8, p = 1 it is
    // 269,487,104 bytes.
    const uint64_t memory = 128 * uint64_t(p.r) * (p.n + 2) + 128 * uint64_t(p.r) * p.p + (uint64_t(1) << 20);
    if (EVP_PBE_scrypt(password.data(), password.size(), p.salt.data(), p.salt.size(), p.n, p.r, p.p, memory,
                       out.data(), out.size()) != 1)
        return fail("keystore: key derivation failed");
    return key;
}

// The caller must pass the kdf that key was derived from. Nothing here compares them, and with a
// mismatch the password would no longer open the result.
Sealed seal(const DerivedKey& key, const KdfParams& kdf, ByteView plaintext) {
    Sealed s;
    s.kdf = kdf;
    // A new IV for every call matters because the same key may seal several texts, and counter
    // mode would repeat its keystream under a repeated IV.
    randomBytes(s.iv.data(), s.iv.size());
    s.ciphertext = ctr(key, s.iv, plaintext);
    s.mac = macOf(key, s.ciphertext);
    return s;
}

Result<SecretText> unseal(const DerivedKey& key, const Sealed& sealed) {
    const Hash32 mac = macOf(key, sealed.ciphertext);
    // The MAC is compared before anything is decrypted, in time that does not depend on where the
    // bytes differ. A wrong password and altered ciphertext look the same at this point, hence one
    // error for both.
    if (CRYPTO_memcmp(mac.data(), sealed.mac.data(), mac.size()) != 0)
        return fail("keystore: wrong password or damaged file", ErrorKind::WrongPassword);
    Bytes plain = ctr(key, sealed.iv, sealed.ciphertext);
    SecretText text(std::string(plain.begin(), plain.end()));
    // The SecretText holds its own copy by now, so the intermediate plaintext is wiped.
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

// Writes the layout that cryptoFromJson reads; dklen is fixed at 32, the only length accepted
// there.
json cryptoToJson(const Sealed& s) {
    json kp;
    if (s.kdf.kind == KdfKind::Scrypt) {
        kp = {{"dklen", 32}, {"n", s.kdf.n}, {"p", s.kdf.p}, {"r", s.kdf.r}, {"salt", toHex(s.kdf.salt)}};
    } else {
        kp = {{"c", s.kdf.c}, {"dklen", 32}, {"prf", "hmac-sha256"}, {"salt", toHex(s.kdf.salt)}};
    }
    json c = {{"cipher", "aes-128-ctr"},
              {"cipherparams", {{"iv", toHex(s.iv)}}},
              {"ciphertext", toHex(s.ciphertext)},
              {"kdf", s.kdf.kind == KdfKind::Scrypt ? "scrypt" : "pbkdf2"},
              {"kdfparams", kp},
              {"mac", toHex(s.mac)}};
    return c;
}

// The catch-all keeps the noexcept promise when, for example, an allocation throws.
Result<Keystore> parseKeystore(std::string_view text) noexcept {
    try {
        // Size and nesting are tested on the raw text, before the parser builds anything from it.
        if (text.size() > kMaxKeystoreBytes) return fail("keystore: file too large");
        if (!jsonDepthWithin(text)) return fail("keystore: nested too deep");
        // With exceptions turned off, malformed text yields a discarded value, which the object
        // check below refuses.
        const json j = json::parse(text, nullptr, false);
        if (!j.is_object()) return fail("keystore: not a JSON object");
        auto version = j.find("version");
        if (version == j.end() || !version->is_number_unsigned() || version->get<uint64_t>() != 3)
            return fail("keystore: not version 3");
        auto c = j.find("crypto");
        // The capitalised spelling is tried only when the lowercase one is absent.
        if (c == j.end()) c = j.find("Crypto");
        if (c == j.end()) return fail("keystore: crypto missing");
        auto sealed = cryptoFromJson(*c);
        if (!sealed) return tl::unexpected(sealed.error());
        Keystore k;
        k.crypto = std::move(*sealed);
        // The address is optional: if it is absent or not a string it is passed over, but a string
        // that does not parse fails the whole file.
        if (auto a = j.find("address"); a != j.end() && a->is_string()) {
            const std::string& at = a->get_ref<const std::string&>();
            // Keystores commonly store the address without "0x", so the prefix is added when the
            // text does not already start with it.
            auto addr = parseAddress(at.rfind("0x", 0) == 0 ? at : "0x" + at);
            if (!addr) return fail("keystore: address is not an address");
            k.hasAddress = true;
            k.address = *addr;
        }
        if (auto id = j.find("id"); id != j.end() && id->is_string()) k.id = id->get<std::string>();
        return k;
    } catch (...) {
        return fail("keystore: unreadable");
    }
}

// Each call draws a new IV and id, so the same key gives different text every time.
std::string keystoreJson(const PrivateKey& key, const DerivedKey& derived, const KdfParams& kdf) {
    const Sealed s = seal(derived, kdf, key.bytes());
    json j = {{"address", toHex(key.address().bytes)}, {"crypto", cryptoToJson(s)}, {"id", uuid4()}, {"version", 3}};
    return j.dump();
}

Result<PrivateKey> openKeystore(const Keystore& file, const DerivedKey& derived) {
    // Tested before unsealing, so a file holding something other than a key is reported as such
    // and not as a wrong password.
    if (file.crypto.ciphertext.size() != 32) return fail("keystore: ciphertext is not a 32-byte key");
    auto plain = unseal(derived, file.crypto);
    if (!plain) return tl::unexpected(plain.error());
    const std::string_view raw = plain->view();
    auto key = PrivateKey::fromBytes(ByteView(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
    if (!key) return fail("keystore: the stored key is not a valid key");
    // The MAC does not cover the address field, so the address is compared with the one the
    // decrypted key yields.
    if (file.hasAddress && key->address() != file.address) return fail("keystore: the key does not match the address");
    return key;
}

std::string encryptKeystore(const PrivateKey& key, std::string_view password, KdfKind kind) {
    const KdfParams kdf = freshKdf(kind);
    auto derived = deriveKey(kdf, password);
    if (!derived) std::abort();  // the defaults are always within bounds
    return keystoreJson(key, *derived, kdf);
}

Result<PrivateKey> decryptKeystore(std::string_view text, std::string_view password) {
    auto file = parseKeystore(text);
    if (!file) return tl::unexpected(file.error());
    auto derived = deriveKey(file->crypto.kdf, password);
    if (!derived) return tl::unexpected(derived.error());
    return openKeystore(*file, *derived);
}

// Looks no further than the first character that is not blank; empty or blank text and a leading
// '[' give false.
bool looksLikeJson(std::string_view text) noexcept {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{';
    }
    return false;
}

}  // namespace eth
