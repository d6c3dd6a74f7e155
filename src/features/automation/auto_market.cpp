/*
 * Forwards each AutoMarket call to the home controller, so the automatic loops use the home page's
 * own wallets, pool and batch trades; just a reference is kept, so that controller must outlive
 * this adapter.
 */
#include "features/automation/auto_market.hpp"

#include "features/home/home_batch.hpp"

namespace automation {

std::vector<eth::Address> HomeMarket::checkedAddresses() const { return home_.checkedAddresses(); }

std::optional<home::Account> HomeMarket::account(const eth::Address& address) const { return home_.account(address); }

// The state comes back by value: a loop works on its own copy and must call again to see a later
// price.
home::PoolState HomeMarket::pool() const { return home_.pool(); }

void HomeMarket::CommonBuy(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice,
                           uint64_t gasLimit, const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) {
    home_.CommonBuy(autoGasPrice, autoGasLimit, bundle, gasPrice, gasLimit, list, slippageBps);
}

void HomeMarket::CommonSell(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice,
                            uint64_t gasLimit, const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) {
    home_.CommonSell(autoGasPrice, autoGasLimit, bundle, gasPrice, gasLimit, list, slippageBps);
}

}  // namespace automation
