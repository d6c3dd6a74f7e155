#include "ui/chain_model.hpp"

namespace ui {

void ChainModel::setChain(const app::ChainInfo& chain) {
    chain_ = chain;
    emit chainChanged(chain_);
}

}  // namespace ui
