#include "features/home/home_batch.hpp"

namespace home {

void HomeBatch::CommonBuy(bool, bool, bool, const eth::BigInt&, uint64_t, const std::vector<SwapAccountInfo>&,
                          int64_t) {}

void HomeBatch::CommonSell(bool, bool, bool, const eth::BigInt&, uint64_t, const std::vector<SwapAccountInfo>&,
                           int64_t) {}

}  // namespace home
