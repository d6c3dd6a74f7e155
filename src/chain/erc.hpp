#pragma once
// Binding of ERC-20 token contracts. The program sends approve and transfer; the interface
// text also declares the rest of the standard so that any token call can be made by name.
#include "chain/contract.hpp"

namespace chain {

class ERC : public BoundContract {
public:
    using BoundContract::BoundContract;

    // approve(spender, value)
    [[nodiscard]] eth::Result<ContractTx> Approve(const eth::Address& spender, const eth::BigInt& value) const;
    // transfer(to, value)
    [[nodiscard]] eth::Result<ContractTx> Transfer(const eth::Address& to, const eth::BigInt& value) const;
};

[[nodiscard]] eth::Result<ERC> NewERC(const eth::Address& address);

}  // namespace chain
