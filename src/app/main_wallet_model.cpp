/*
 * Stores one address and passes each new one to its followers, working from a copy of the list, so
 * a follower removed during a set may still be called that once.
 */
#include "app/main_wallet_model.hpp"

#include <algorithm>

namespace app {

void MainWalletModel::set(const std::string& address) {
    std::vector<std::pair<int, Follower>> told;
    {
        std::lock_guard lock(mu_);
        address_ = address;
        told = followers_;
    }
    // Outside the lock: a follower may read the model, or stop following.
    for (const auto& [handle, follower] : told) follower(address);
}

std::string MainWalletModel::address() const {
    std::lock_guard lock(mu_);
    return address_;
}

// Handles count up from 1 and are not reused after unfollow.
int MainWalletModel::follow(Follower follower) {
    std::lock_guard lock(mu_);
    followers_.emplace_back(++next_, std::move(follower));
    return next_;
}

void MainWalletModel::unfollow(int handle) {
    std::lock_guard lock(mu_);
    std::erase_if(followers_, [handle](const auto& f) { return f.first == handle; });
}

// Allocated once and never deleted, so it stays usable while other statics are destroyed at exit.
MainWalletModel& mainWalletModel() {
    static auto* model = new MainWalletModel;
    return *model;
}

}  // namespace app
