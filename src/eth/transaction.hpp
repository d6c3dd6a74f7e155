#pragma once
// EIP-1559 dynamic-fee transactions and EIP-191 personal messages.
#include <optional>
#include <vector>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/keys.hpp"

namespace eth {

struct AccessTuple {
    Address address;
    std::vector<Hash32> storageKeys;
};

struct DynamicFeeTx {
    BigInt chainId;
    BigInt nonce;
    BigInt maxPriorityFeePerGas;
    BigInt maxFeePerGas;
    BigInt gasLimit;
    std::optional<Address> to;  // none for a contract creation
    BigInt value;
    Bytes data;
    std::vector<AccessTuple> accessList;
};

struct SignedTx {
    Bytes raw;  // 0x02 || rlp([...fields, yParity, r, s])
    Hash32 hash;
    Signature signature;
};

// 0x02 || rlp(fields): the bytes whose Keccak-256 is signed. Fails when a number is negative,
// or does not fit its width (nonce and gas limit 64 bits, the rest 256).
Result<Bytes> signingPayload(const DynamicFeeTx& tx);
Result<Hash32> signingHash(const DynamicFeeTx& tx);
Result<SignedTx> signTx(const DynamicFeeTx& tx, const PrivateKey& key);

// Keccak-256 of "\x19Ethereum Signed Message:\n" + decimal length + message.
Hash32 personalMessageHash(ByteView message);
// r || s || v with v = 27 + y parity: 65 bytes.
std::array<uint8_t, 65> personalSign(const PrivateKey& key, ByteView message);

}  // namespace eth
