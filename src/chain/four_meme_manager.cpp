/*
 * Wraps createToken as a call by name over the manager contract's shared interface.
 */
#include "chain/four_meme_manager.hpp"

#include "chain/interfaces.hpp"

namespace chain {

eth::Result<ContractTx> FourMemeManager::CreateToken(const eth::BigInt& value, const eth::Bytes& code,
                                                     const eth::Bytes& poolsCode) const {
    // value is the coin sent along, not an ABI argument, so it stays outside the braces.
    return transact("createToken", {code, poolsCode}, value);
}

eth::Result<FourMemeManager> NewFourMemeManager(const eth::Address& address) {
    auto abi = sharedInterface(fourMemeManagerInterface());
    if (!abi) return tl::unexpected(abi.error());
    return FourMemeManager(address, *abi);
}

}  // namespace chain
