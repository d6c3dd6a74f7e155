/*
 * Keeps the current chain and passes each new one to the followers whose owners still exist, in
 * order of registration.
 */
#include "ui/chain_model.hpp"

#include <algorithm>

namespace ui {

void ChainModel::follow(QObject* owner, Follower follower) { followers_.push_back(Entry{owner, std::move(follower)}); }

void ChainModel::setChain(const app::ChainInfo& chain) {
    chain_ = chain;
    std::erase_if(followers_, [](const Entry& e) { return e.owner.isNull(); });
    // Looping over a copy lets a follower call follow() without invalidating the iteration.
    for (const Entry& e : std::vector<Entry>(followers_)) e.follower(chain_);
}

}  // namespace ui
