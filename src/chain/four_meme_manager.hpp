#pragma once
// Binding of the launchpad's manager contract.
#include "chain/contract.hpp"

namespace chain {

class FourMemeManager : public BoundContract {
public:
    using BoundContract::BoundContract;

    // createToken(code, poolsCode), payable; also reachable by name through transact.
    [[nodiscard]] eth::Result<ContractTx> CreateToken(const eth::BigInt& value, const eth::Bytes& code,
                                                      const eth::Bytes& poolsCode) const;
};

[[nodiscard]] eth::Result<FourMemeManager> NewFourMemeManager(const eth::Address& address);

}  // namespace chain
