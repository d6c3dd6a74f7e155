/*
 * Turns approve and transfer into contract calls by name over the shared ERC-20 interface.
 */
#include "chain/erc.hpp"

#include "chain/interfaces.hpp"

namespace chain {

eth::Result<ContractTx> ERC::Approve(const eth::Address& spender, const eth::BigInt& value) const {
    return transact("approve", {spender, value});
}

// value is in the token's smallest unit: with 6 decimals, 1.5 tokens is 1500000.
eth::Result<ContractTx> ERC::Transfer(const eth::Address& to, const eth::BigInt& value) const {
    return transact("transfer", {to, value});
}

eth::Result<ERC> NewERC(const eth::Address& address) {
    auto abi = sharedInterface(ercInterface());
    if (!abi) return tl::unexpected(abi.error());
    return ERC(address, *abi);
}

}  // namespace chain
