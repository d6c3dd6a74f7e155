#pragma once
// Batch groups of the helper contract. A batch sell takes the tokens of every listed wallet, so the
// contract lets the caller list only itself and the wallets of its own batch group. A wallet joins
// a group by sending authorizeBatch with the group key's signature naming it: the wallet consents by
// sending, the group key (the program's main wallet) by signing. The program's sell approval does
// both for every wallet of the list, so any one of them can sign the batch sell for all.
#include <array>
#include <cstdint>

#include "chain/cps.hpp"
#include "eth/keys.hpp"

namespace chain {

// keccak256(abi.encode(keccak256("Dravolk batch group"), chainId, cps, member)): what the group key
// signs (as an EIP-191 message of these 32 bytes) to admit `member` on the contract at `cps`.
eth::Hash32 batchGroupDigest(uint64_t chainId, const eth::Address& cps, const eth::Address& member);

// The group key's signature (r ‖ s ‖ v, v 27/28) admitting `member`.
std::array<uint8_t, 65> signBatchGroupMember(const eth::PrivateKey& groupKey, uint64_t chainId,
                                             const eth::Address& cps, const eth::Address& member);

// The authorizeBatch call by which `member` joins the group of `groupKey`.
[[nodiscard]] eth::Result<ContractTx> joinBatchGroupCall(const Cps& cps, const eth::PrivateKey& groupKey,
                                                         uint64_t chainId, const eth::Address& member);

}  // namespace chain
