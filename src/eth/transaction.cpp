/*
 * Builds and signs type 2 (EIP-1559) transactions, and signs personal messages. One list of
 * encoded fields serves both steps of a transaction: it is hashed for the signature, then extended
 * by the signature's three values and encoded again as the raw transaction. A number out of range
 * ends the work with an error before the key is used.
 */
#include "eth/transaction.hpp"

#include "eth/keccak.hpp"
#include "eth/rlp.hpp"

namespace eth {

namespace {

Result<Bytes> encodeNumber(const BigInt& x, unsigned bits, const char* field) {
    if (sgn(x) < 0) return fail(std::string(field) + " is negative");
    // GMP gives size 1 for zero, so zero passes; 2^64 needs 65 bits and is refused as a nonce.
    if (mpz_sizeinbase(x.get_mpz_t(), 2) > bits)
        return fail(std::string(field) + " does not fit in " + std::to_string(bits) + " bits");
    return rlp::encodeUint(x);
}

Result<std::vector<Bytes>> encodeFields(const DynamicFeeTx& tx) {
    std::vector<Bytes> f;
    struct Num {
        const BigInt& v;
        unsigned bits;
        const char* name;
    };
    // The signature covers the fields in this order, so moving one changes the hash.
    const Num head[] = {{tx.chainId, 256, "chainId"},
                        {tx.nonce, 64, "nonce"},
                        {tx.maxPriorityFeePerGas, 256, "maxPriorityFeePerGas"},
                        {tx.maxFeePerGas, 256, "maxFeePerGas"},
                        {tx.gasLimit, 64, "gasLimit"}};
    for (const auto& n : head) {
        auto e = encodeNumber(n.v, n.bits, n.name);
        if (!e) return tl::unexpected(e.error());
        f.push_back(std::move(*e));
    }
    // Without a recipient (a contract creation) the field is the empty string, one byte 0x80, not
    // twenty zero bytes.
    f.push_back(tx.to ? rlp::encodeString(tx.to->bytes) : rlp::encodeString({}));
    auto value = encodeNumber(tx.value, 256, "value");
    if (!value) return tl::unexpected(value.error());
    f.push_back(std::move(*value));
    f.push_back(rlp::encodeString(tx.data));
    std::vector<Bytes> access;
    for (const auto& t : tx.accessList) {
        std::vector<Bytes> keys;
        for (const auto& k : t.storageKeys) keys.push_back(rlp::encodeString(k));
        // Each entry is a pair of address and key list; with no entries the field is still
        // present, as the empty list 0xc0.
        access.push_back(rlp::encodeListOf({rlp::encodeString(t.address.bytes), rlp::encodeListOf(keys)}));
    }
    f.push_back(rlp::encodeListOf(access));
    return f;
}

Bytes typed(const Bytes& list) {
    Bytes out;
    out.reserve(list.size() + 1);
    // The type byte stands before the list, outside the RLP, and is hashed with it.
    out.push_back(0x02);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

}  // namespace

Result<Bytes> signingPayload(const DynamicFeeTx& tx) {
    return encodeFields(tx).map([](const std::vector<Bytes>& f) { return typed(rlp::encodeListOf(f)); });
}

Result<Hash32> signingHash(const DynamicFeeTx& tx) {
    return signingPayload(tx).map([](const Bytes& p) { return keccak256(p); });
}

Result<SignedTx> signTx(const DynamicFeeTx& tx, const PrivateKey& key) {
    auto fields = encodeFields(tx);
    if (!fields) return tl::unexpected(fields.error());
    SignedTx out;
    out.signature = key.sign(keccak256(typed(rlp::encodeListOf(*fields))));
    // The recovery id goes in as it is, without the 27 that personalSign adds. Like r and s it is
    // encoded as an integer, not as a fixed-width string.
    fields->push_back(rlp::encodeUint(BigInt(out.signature.recid)));
    fields->push_back(rlp::encodeUint(fromBytesBE(out.signature.r)));
    fields->push_back(rlp::encodeUint(fromBytesBE(out.signature.s)));
    out.raw = typed(rlp::encodeListOf(*fields));
    out.hash = keccak256(out.raw);
    return out;
}

Hash32 personalMessageHash(ByteView message) {
    // The literal is split so that the E is not read as another hex digit of \x19. The length
    // counts bytes, in decimal: "hello" puts a 5 before the text.
    std::string prefix =
        "\x19"
        "Ethereum Signed Message:\n" +
        std::to_string(message.size());
    Bytes buf(prefix.begin(), prefix.end());
    buf.insert(buf.end(), message.begin(), message.end());
    return keccak256(buf);
}

std::array<uint8_t, 65> personalSign(const PrivateKey& key, ByteView message) {
    Signature sig = key.sign(personalMessageHash(message));
    std::array<uint8_t, 65> out;
    std::copy(sig.r.begin(), sig.r.end(), out.begin());
    std::copy(sig.s.begin(), sig.s.end(), out.begin() + 32);
    // r fills bytes 0 to 31 and s 32 to 63; recovery id 0 gives 27 here, 1 gives 28.
    out[64] = static_cast<uint8_t>(27 + sig.recid);
    return out;
}

}  // namespace eth
