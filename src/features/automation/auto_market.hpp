#pragma once
// What the automatic loops take from the home page: the checked wallets, the account records with
// their balances, the pool and its price, and the batch trades. The program's market is the home
// controller; tests give the loops a fake.
#include <optional>
#include <vector>

#include "features/home/account.hpp"
#include "features/home/pool_state.hpp"
#include "features/home/swap_account.hpp"

namespace home {
class HomeBatch;
}

namespace automation {

class AutoMarket {
public:
    virtual ~AutoMarket() = default;

    // UI thread: the checked home rows' addresses, top to bottom.
    virtual std::vector<eth::Address> checkedAddresses() const = 0;
    // The record of a wallet of the home list; nothing once it has been deleted.
    virtual std::optional<home::Account> account(const eth::Address& address) const = 0;
    // The token, base token, pool and current price as the pool refresh left them.
    virtual home::PoolState pool() const = 0;
    // One batch of trades on the current pool; returns when its transactions have been awaited and
    // the wallets' balances refreshed.
    virtual void CommonBuy(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice,
                           uint64_t gasLimit, const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) = 0;
    virtual void CommonSell(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice,
                            uint64_t gasLimit, const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) = 0;
};

// The market of a home controller.
class HomeMarket final : public AutoMarket {
public:
    explicit HomeMarket(home::HomeBatch& home) : home_(home) {}

    std::vector<eth::Address> checkedAddresses() const override;
    std::optional<home::Account> account(const eth::Address& address) const override;
    home::PoolState pool() const override;
    void CommonBuy(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice, uint64_t gasLimit,
                   const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) override;
    void CommonSell(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice, uint64_t gasLimit,
                    const std::vector<home::SwapAccountInfo>& list, int64_t slippageBps) override;

private:
    home::HomeBatch& home_;
};

}  // namespace automation
