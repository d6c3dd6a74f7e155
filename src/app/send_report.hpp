#pragma once
// The log line of one wallet's transaction after its delivery (chain/delivery.hpp). Every line
// names the wallet and, once the transaction was signed, its hash:
//   on chain:   "交易已发送: <wallet> <hash>"
//   not landed: "<failLabel> <wallet> <reason> [<hash>]"   (safe to retry with a new transaction)
//   unknown:    "交易结果未知: <wallet> <hash> 未能确认是否上链，请查询后再操作"  (never retried)
#include "chain/transactor.hpp"
#include "eth/address.hpp"

namespace app {

void reportSending(const char* failLabel, const eth::Address& wallet, const chain::Sending& sending);

}  // namespace app
