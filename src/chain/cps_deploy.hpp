#pragma once
// The helper contract's creation code, built into the program, and its deployment.
#include <chrono>
#include <string_view>

#include "chain/transactor.hpp"
#include "eth/address.hpp"
#include "eth/bytes.hpp"

namespace chain {

// Hex digits of the compiled creation code, without constructor arguments.
std::string_view cpsCreationCodeHex();

// Creation code followed by the constructor's argument, the chain's wrapped native coin.
[[nodiscard]] eth::Result<eth::Bytes> cpsDeployData(const eth::Address& weth);

// Deploys Cps from the options' wallet (which becomes its owner) with `weth` as the wrapped coin,
// waits for the receipt (polling every `poll`, at most `limit`) and returns the contract's address.
[[nodiscard]] eth::Result<eth::Address> deployCps(const net::RpcClient& rpc, const TransactOpts& opts,
                                                  const eth::Address& weth,
                                                  std::chrono::milliseconds limit = std::chrono::minutes(3),
                                                  std::chrono::milliseconds poll = std::chrono::seconds(1));

}  // namespace chain
