#pragma once
// What the airdrop and the collection share: the program state a run takes at its start, the
// checked rows of the home list, the fees of a run, the memo's lines, amounts in smallest units,
// random draws below a big bound and the retry prompt.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/chain_table.hpp"
#include "chain/cps.hpp"
#include "chain/transactor.hpp"
#include "eth/decimal.hpp"
#include "eth/keys.hpp"
#include "eth/secret_text.hpp"
#include "features/home/formats.hpp"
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

// Starts a background task; tests run it inline.
using TaskRunner = std::function<void(std::function<void()>)>;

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
std::optional<Fees> runFees(const ToolContext& ctx, const home::GasChoice& gas);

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

// The lines of a memo's text: LF ends a line, a CR before it is dropped, and a line end at the very
// end of the text opens no further line. An empty text has no line.
std::vector<std::string> memoLines(std::string_view text);

// The keys of the checked home rows the list holds, top to bottom; none shows "没有选择账号".
std::optional<std::vector<eth::PrivateKey>> checkedRowKeys(const HomeRowsSource& rows);

// The lines of a key list: each wallet once and the main wallet left out (as takenOnce), each
// key as PrivateKeyHex prints it; logs "账号数量" and their count.
std::vector<std::string> walletKeyLines(const std::vector<eth::PrivateKey>& keys,
                                        const std::optional<eth::Address>& main);

// The lines of a chosen list file, after logging "文件读取成功"; nothing after logging
// "文件读取错误" and the error. The lines may hold keys: they are wiped when dropped.
std::optional<eth::SecretLines> readListFile(const std::string& path);
// The same for a list of keys: a plain key file, an encrypted wallet set, a keystore file or a
// folder of them (home/key_source.hpp; a sealed one asks for its password once).
std::optional<eth::SecretLines> readKeyListFile(const std::string& path);

// The keys of a wallet list's lines for a balance query: each line trimmed and split at "----", the
// only field or else the second, one leading "0x" removed. Empty when a line is empty, or after
// logging "账号解析错误" and the error when a key does not parse.
std::vector<eth::PrivateKey> keysOfLines(const std::vector<std::string>& lines);

// value × 10^decimals, truncated toward zero.
eth::BigInt toUnits(const eth::Decimal& value, int decimals);
// amount ÷ 10^decimals, exact, without trailing zeros (negative amounts too).
std::string unitsText(const eth::BigInt& amount, int decimals);

// A uniform integer in [0, bound); 0 when bound is 0 or below. Any size of bound: the draw takes as
// many 64-bit words as the bound needs and rejects draws at or above it.
eth::BigInt randomBelow(std::mt19937_64& gen, const eth::BigInt& bound);
// A generator seeded with the current time in whole seconds since the epoch.
std::mt19937_64 clockSeededGenerator();

// The token of a token box: empty logs "未设置Token地址", anything but an address "Token地址错误".
std::optional<eth::Address> tokenFromText(std::string_view text);

// Which of the wallets a list takes, in order: the main wallet left out (logging
// "文件中包含主账号，已排除"), each address once.
std::vector<size_t> takenOnce(const std::vector<eth::Address>& wallets, const std::optional<eth::Address>& main);

// Runs the task with the runner, or on a background task when there is none.
void startTask(const TaskRunner& runner, std::function<void()> task);

// The warning "<count><text>" with Yes and No after a run with failures (UI thread or not).
bool askRetry(std::string_view format, size_t count);

}  // namespace tools
