#pragma once
// What the airdrop and the collection share: the program state a run takes at its start, the
// checked rows of the home list and the fees and sending of a run. (Their lists: wallet_lists.hpp;
// amounts and draws: tool_amounts.hpp; tasks and the retry prompt: tool_tasks.hpp.)
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chain_table.hpp"
#include "chain/cps.hpp"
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
// The checked rows of the home list, top to bottom. Called on the UI thread.
using HomeRowsSource = std::function<std::vector<HomeRow>()>;

// What a tool takes from the program at the start of an action.
struct ToolContext {
    app::ChainInfo chain;
    std::shared_ptr<const net::RpcClient> rpc;  // null before the connection is set up
    uint64_t chainId = 0;
    std::shared_ptr<const chain::Cps> cps;
    std::shared_ptr<const eth::PrivateKey> mainKey;  // null before a main wallet is set
};
using ContextProvider = std::function<ToolContext()>;

// The current chain, connection and main wallet.
ToolContext programToolContext();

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

// The fee cap and tip every transaction of a run (or an airdrop batch) uses.
struct Fees {
    eth::BigInt tipCap;
    eth::BigInt feeCap;
};
// Automatic: the node's dynamic fees, or nothing after logging "获取gas失败"; manual: the price as both.
std::optional<Fees> runFees(const ToolContext& ctx, const common::GasChoice& gas);

// Transaction options of a sender with the run's fees.
chain::TransactOpts senderOpts(const ToolContext& ctx, const eth::PrivateKey& key, const Fees& fees);

// Signs a plain transfer with its sender's key and delivers it exactly once (chain/delivery.hpp),
// logging "交易签名失败: <error>", or beforeSend (unless null) and then the outcome line of
// app::reportSending naming `wallet` ("发送交易失败:" when it did not land). Only NotLanded may be
// retried with a new transaction; Unknown must not be. action: the trade journal's label.
enum class SendOutcome { SignFailed, NotLanded, Unknown, Sent };
SendOutcome signAndSendTransfer(const net::RpcClient& rpc, const eth::DynamicFeeTx& tx, const eth::PrivateKey& key,
                                const eth::Address& wallet, const char* beforeSend = nullptr,
                                const char* action = "");
// The outcome of a delivered transaction as above.
SendOutcome outcomeOf(const chain::Sending& sending);

// The keys of the checked home rows the list holds, top to bottom; none shows "没有选择账号".
std::optional<std::vector<eth::PrivateKey>> checkedRowKeys(const HomeRowsSource& rows);

}  // namespace tools
