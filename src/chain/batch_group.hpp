#pragma once
// Batch groups of the helper contract. A batch sell takes the tokens of every listed wallet, so the
// contract lets the caller list only itself and the wallets of its own batch group. A wallet joins
// a group by sending authorizeBatch with the group key's signature naming it: the wallet consents by
// sending, the group key (the program's main wallet) by signing. The program's sell approval does
// both for every wallet of the list, so any one of them can sign the batch sell for all.
//
// A signature admits once: it names the group's epoch and the member's join count, both read from
// the contract before signing. The group key can remove a member, or raise its epoch, which ends
// every membership of the group and voids every signature it made before (the old main key's group
// after the main key changed).
#include <array>
#include <cstdint>

#include "chain/cps.hpp"
#include "eth/keys.hpp"

namespace chain {

// What a join signature names besides the member: the group's epoch and the member's join count.
struct BatchJoinTerms {
    eth::BigInt epoch{0};
    eth::BigInt nonce{0};
};

// The terms of `member` joining the group of `group` now.
[[nodiscard]] eth::Result<BatchJoinTerms> readBatchJoinTerms(const Cps& cps, CallTransport& t,
                                                             const eth::Address& group, const eth::Address& member);

// keccak256(abi.encode(keccak256("Dravolk batch group"), chainId, cps, member, epoch, nonce)): what
// the group key signs (as an EIP-191 message of these 32 bytes) to admit `member` on the contract
// at `cps`.
eth::Hash32 batchGroupDigest(uint64_t chainId, const eth::Address& cps, const eth::Address& member,
                             const BatchJoinTerms& terms);

// The group key's signature (r ‖ s ‖ v, v 27/28) admitting `member`.
std::array<uint8_t, 65> signBatchGroupMember(const eth::PrivateKey& groupKey, uint64_t chainId, const eth::Address& cps,
                                             const eth::Address& member, const BatchJoinTerms& terms);

// The authorizeBatch call by which `member` joins the group of `groupKey`.
[[nodiscard]] eth::Result<ContractTx> joinBatchGroupCall(const Cps& cps, const eth::PrivateKey& groupKey,
                                                         uint64_t chainId, const eth::Address& member,
                                                         const BatchJoinTerms& terms);

}  // namespace chain
