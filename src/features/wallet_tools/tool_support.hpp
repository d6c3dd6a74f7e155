#pragma once
// What the airdrop and the collection share: the checked rows of the home list and the fees and
// sending of a run. (Their lists: wallet_lists.hpp; amounts and draws: tool_amounts.hpp; tasks and
// the retry prompt: tool_tasks.hpp.)
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chain_table.hpp"
#include "app/session.hpp"
#include "chain/cps.hpp"
#include "chain/node.hpp"
#include "chain/transactor.hpp"
#include "eth/decimal.hpp"
#include "eth/keys.hpp"
#include "features/common/number_text.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "net/rpc_client.hpp"

namespace tools {

// One checked row of the home list: its address text as shown and, when the list holds the
// wallet, its key.
struct HomeRow {
    std::string address;
    std::optional<eth::PrivateKey> key;
};
// The checked rows of the home list, top to bottom. Any thread may call it.
using HomeRowsSource = std::function<std::vector<HomeRow>()>;

// What the last token query found. The chain's WETH address stands for the native coin (isSol).
struct QueriedToken {
    bool inited = false;  // a query has succeeded
    eth::Address token;
    uint8_t decimal = 0;
    std::string symbol;
    bool isSol = false;
    eth::BigInt solBalance{0};    // wei
    eth::BigInt tokenBalance{0};  // smallest units of what is sent or collected
};

// Automatic: the node's dynamic fees, or nothing after logging "获取gas失败"; manual: the price as both.
std::optional<chain::Gas> runFees(const app::Session& ctx, const common::GasChoice& gas);

// Transaction options of a sender with the run's fees.
chain::TransactOpts senderOpts(const app::Session& ctx, const eth::PrivateKey& key, const chain::Gas& fees);

// Signs a plain transfer with its sender's key and delivers it exactly once (chain/delivery.hpp),
// logging "交易签名失败: <error>", or beforeSend (unless null) and then the outcome line of
// app::reportSending naming `wallet` ("发送交易失败:" when it did not land). Only NotLanded may be
// retried with a new transaction; Unknown must not be. action: the trade journal's label.
enum class SendOutcome { SignFailed, NotLanded, Unknown, Sent };
SendOutcome signAndSendTransfer(chain::Node& node, const eth::DynamicFeeTx& tx, const eth::PrivateKey& key,
                                const eth::Address& wallet, const char* beforeSend = nullptr, const char* action = "");
// The outcome of a delivered transaction as above.
SendOutcome outcomeOf(const chain::Sending& sending);

// The keys of the checked home rows the list holds, top to bottom; none shows "没有选择账号".
std::optional<std::vector<eth::PrivateKey>> checkedRowKeys(const HomeRowsSource& rows);

}  // namespace tools
