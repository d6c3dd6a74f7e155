#pragma once
// Binding of the layer-2 gas price oracle.
#include "chain/contract.hpp"

namespace chain {

// The oracle's predeployed address on OP-stack chains.
eth::Address l1FeeOracleAddress();  // 0x420000000000000000000000000000000000000F

class Fee : public BoundContract {
public:
    using BoundContract::BoundContract;

    [[nodiscard]] eth::Result<eth::Bytes> encodeGetL1FeeUpperBound(const eth::BigInt& unsignedTxSize) const;
    [[nodiscard]] eth::Result<eth::BigInt> decodeGetL1FeeUpperBound(eth::ByteView out) const noexcept;
    // Upper bound of the layer-1 data fee (wei) of a transaction of the given unsigned size.
    [[nodiscard]] eth::Result<eth::BigInt> GetL1FeeUpperBound(CallTransport& t,
                                                              const eth::BigInt& unsignedTxSize) const;
};

[[nodiscard]] eth::Result<Fee> NewFee(const eth::Address& address);

}  // namespace chain
