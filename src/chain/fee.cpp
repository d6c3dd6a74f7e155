/*
 * Asks the gas price oracle for a fee bound by packing the call, sending it through a transport
 * and decoding the reply, stopping at the first step that fails.
 */
#include "chain/fee.hpp"

#include "chain/interfaces.hpp"

namespace chain {

eth::Address l1FeeOracleAddress() {
    eth::Address a;
    // Sets the first and last of the 20 bytes; those between must already be zero from Address's
    // default.
    a.bytes[0] = 0x42;
    a.bytes[19] = 0x0f;
    return a;
}

eth::Result<eth::Bytes> Fee::encodeGetL1FeeUpperBound(const eth::BigInt& unsignedTxSize) const {
    return pack("getL1FeeUpperBound", {unsignedTxSize});
}

eth::Result<eth::BigInt> Fee::decodeGetL1FeeUpperBound(eth::ByteView out) const noexcept {
    auto v = unpack("getL1FeeUpperBound", out);
    if (!v) return tl::unexpected(v.error());
    // The size is tested first, so neither the indexing nor the dereference below meets a missing
    // or non-integer value.
    if (v->size() != 1 || !(*v)[0].integer()) return eth::fail("getL1FeeUpperBound: unexpected result");
    return *(*v)[0].integer();
}

eth::Result<eth::BigInt> Fee::GetL1FeeUpperBound(CallTransport& t, const eth::BigInt& unsignedTxSize) const {
    auto data = encodeGetL1FeeUpperBound(unsignedTxSize);
    if (!data) return tl::unexpected(data.error());
    auto out = callRaw(t, "getL1FeeUpperBound", *data);
    if (!out) return tl::unexpected(out.error());
    return decodeGetL1FeeUpperBound(*out);
}

eth::Result<Fee> NewFee(const eth::Address& address) {
    auto abi = sharedInterface(feeInterface());
    if (!abi) return tl::unexpected(abi.error());
    return Fee(address, *abi);
}

}  // namespace chain
