/*
 * Builds the call by which a wallet joins a batch group. The caller first reads the terms from the
 * contract, then passes them to joinBatchGroupCall, which has the digest computed and signed with
 * the group key and packs the signature into the call. The digest binds chain, contract, member
 * and terms, so a signature made for one combination does not fit another.
 */
#include "chain/batch_group.hpp"

#include <string_view>

#include "eth/keccak.hpp"
#include "eth/transaction.hpp"

namespace chain {

namespace {

// Appends one 32-byte big-endian word, padded with zeros on the left: a 20-byte address gets 12
// zero bytes in front. size must be at most 32, since the subtraction is unsigned.
void putWord(eth::Bytes& out, const uint8_t* data, size_t size) {
    out.insert(out.end(), 32 - size, 0);
    out.insert(out.end(), data, data + size);
}

void putInteger(eth::Bytes& out, const eth::BigInt& x) {
    // When toFixedBE gives no value the word is filled with 0xff, which keeps the layout at six
    // whole words.
    eth::Bytes word = eth::toFixedBE(x, 32).value_or(eth::Bytes(32, 0xff));
    out.insert(out.end(), word.begin(), word.end());
}

}  // namespace

eth::Result<BatchJoinTerms> readBatchJoinTerms(const Cps& cps, CallTransport& t, const eth::Address& group,
                                               const eth::Address& member) {
    auto epoch = cps.BatchGroupEpoch(t, group);
    if (!epoch) return tl::unexpected(epoch.error());
    auto nonce = cps.BatchJoinNonce(t, member);
    if (!nonce) return tl::unexpected(nonce.error());
    return BatchJoinTerms{*epoch, *nonce};
}

eth::Hash32 batchGroupDigest(uint64_t chainId, const eth::Address& cps, const eth::Address& member,
                             const BatchJoinTerms& terms) {
    static const eth::Hash32 kTag = eth::keccak256(std::string_view("Dravolk batch group"));
    eth::Bytes words;
    words.reserve(192);
    putWord(words, kTag.data(), kTag.size());
    uint8_t id[8];
    // Most significant byte first: for chain ID 56, id[0] to id[6] are 0 and id[7] is 56.
    for (int i = 0; i < 8; ++i) id[i] = static_cast<uint8_t>(chainId >> (56 - 8 * i));
    putWord(words, id, sizeof id);
    putWord(words, cps.bytes.data(), cps.bytes.size());
    putWord(words, member.bytes.data(), member.bytes.size());
    putInteger(words, terms.epoch);
    putInteger(words, terms.nonce);
    return eth::keccak256(words);
}

std::array<uint8_t, 65> signBatchGroupMember(const eth::PrivateKey& groupKey, uint64_t chainId, const eth::Address& cps,
                                             const eth::Address& member, const BatchJoinTerms& terms) {
    const eth::Hash32 digest = batchGroupDigest(chainId, cps, member, terms);
    return eth::personalSign(groupKey, eth::ByteView(digest.data(), digest.size()));
}

eth::Result<ContractTx> joinBatchGroupCall(const Cps& cps, const eth::PrivateKey& groupKey, uint64_t chainId,
                                           const eth::Address& member, const BatchJoinTerms& terms) {
    const auto sig = signBatchGroupMember(groupKey, chainId, cps.address(), member, terms);
    // The group address is derived from the signing key itself, so the call cannot name a group
    // other than the signer's.
    return cps.AuthorizeBatch(groupKey.address(), eth::Bytes(sig.begin(), sig.end()));
}

}  // namespace chain
