#pragma once
// HomeBatch: the controller of the home page, the one entry point its page calls. Its concerns
// live in files of their own: the wallets with their order and check marks (AccountList,
// account_list.hpp), what the page's list buttons do with them (list_actions.cpp: import,
// ordering, selection, delete and clear), balances (balances.cpp), the pool watcher (pool_watcher.cpp: the token and
// pool query with its 3-second refresh) and the gas estimator (gas_estimator.cpp: gas and the
// service fee). The pool is read and traded through its Venue (venue.hpp). One process-wide
// object; tests make their own.
//
// Threads: the methods marked "UI thread" are event-handler entry points and touch the view
// directly; the others run on background tasks. Background work reads the wallets and their marks
// from the AccountList, never from the page; the page follows the list's changes on its own
// thread. The home data lock (account.hpp) guards the accounts and the token and pool fields; the
// gas fields have a small lock of their own. Neither is held across a node request or a UI round trip.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/scheduler.hpp"
#include "app/session.hpp"
#include "chain/receipt_watcher.hpp"
#include "features/home/account.hpp"
#include "features/home/account_list.hpp"
#include "features/home/formats.hpp"
#include "features/home/home_view.hpp"
#include "features/home/pool_state.hpp"
#include "features/home/swap_account.hpp"
#include "features/home/venue.hpp"

namespace home {

// The gas fields: the last automatic prices and the cached gas-limit estimate (which lives in the
// pool record it was probed on).
struct GasState {
    std::optional<chain::Gas> prices;
    uint64_t buyGasLimit = 0;  // 0: no estimate
    uint64_t sellGasLimit = 0;
};

class HomeBatch {
public:
    using ContextProvider = app::SessionSource;
    using TaskRunner = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kPoolRefreshPeriod{3000};
    // Rows handed to the UI thread at a time during an import.
    static constexpr size_t kImportBatchRows = 1000;
    // Wallets per balance call: the node's call gas cap refuses one call for thousands of wallets.
    static constexpr size_t kBalanceChunk = 1000;
    // Rows of the list's changes the page takes in one visit of the UI thread (and the rows of one
    // change of cell texts): a million wallets go in slices, so the window never waits long for one.
    static constexpr int kCellRowsPerVisit = 5000;
    // The amount every gas probe buys with (smallest units of the base currency).
    static constexpr unsigned long kProbeAmount = 100000;
    // Selection codes of SelectAccount.
    enum SelectCode : int {
        kHaveToken = 1,
        kHaveNoToken,
        kHaveBase,
        kHaveNoBase,
        kCopyAccount,
        kSelectMain,
        kBuyUnapproved,
        kSellUnapproved,
        kSelectCurrent,
        kBaseRange,
        kWorthRange,
    };

    // The program's controller: its context is the process's state, its tasks run in the background.
    static HomeBatch& shared();

    explicit HomeBatch(ContextProvider context = app::currentSession, TaskRunner tasks = {});
    ~HomeBatch();
    HomeBatch(const HomeBatch&) = delete;
    HomeBatch& operator=(const HomeBatch&) = delete;

    // UI thread. The page attaches itself when built and detaches when destroyed.
    void setView(HomeView* view);
    HomeView* view() const { return view_; }
    void setContextProvider(ContextProvider context);
    void setRefreshPeriod(std::chrono::milliseconds period);  // tests

    // ---- Account list (UI thread unless stated)
    void ImportFile();
    // Background: imports the wallets of a key file into the accounts and the list.
    void ReadFile(const std::string& path);
    void CheckAll();
    void OrderBySolAmount(int column);
    void OrderByBaseTokenAmount(int column);
    void OrderByTokenAmount(int column);
    void OrderByOpts(int column);
    void NotSelect();
    void SelectAccount(int code);
    void DeleteSelect();
    void CleanList();
    // The checked rows' addresses, top to bottom (any thread).
    std::vector<eth::Address> checkedAddresses() const;
    // The wallets of the list, their order and marks (any thread).
    AccountList& accounts() { return list_; }
    const AccountList& accounts() const { return list_; }
    // 保存加密: every wallet of the list, in row order, as one encrypted wallet set in the home
    // directory. 导出密钥文件: the checked wallets as one keystore file each, in a new folder.
    // Both ask for a new password and write in the background (features/wallet_tools/sealed_files).
    void SaveEncrypted();
    void ExportKeystore();

    // ---- Balances
    void QueryETHAndToken();  // UI thread: 查询余额
    void QueryETH();          // UI thread: native balances only
    // Background: full refresh of these wallets, then every checked row and the holdings.
    void UpdateBalance(const std::vector<eth::Address>& addresses);
    // The same with the session of the action that asks.
    void UpdateBalance(const app::Session& ctx, const std::vector<eth::Address>& addresses);

    // ---- Token, pool and price
    void QueryPool();  // UI thread: 查询池子
    // UI thread: shows the token on the chosen router and base token and queries its pool as
    // 查询池子 does (the launch's switch to a new token).
    void SwitchToken(const std::string& token, int routerIndex, int baseIndex);
    // What a pool query works with, fixed when 查询池子 is pressed. Its first read uses the context
    // of that moment; every refresh run takes the connection current at its start.
    struct PoolRequest {
        app::Session ctx;
        app::RouterInfo router;
        app::ChainToken base;
        std::string tokenText;
        std::shared_ptr<const Venue> venue;
        uint64_t generation = 0;
    };
    // Background. Reads the token and the venue's pool, shows them and starts the refresh job;
    // returns whether the initial query succeeded.
    bool runPoolQuery(const PoolRequest& req);
    bool QueryToken(const PoolRequest& req);

    // ---- Gas and service fee
    eth::Decimal getFeeAmount(const eth::BigInt& amount) const;        // Base triple
    eth::Decimal getBundleFeeAmount(const eth::BigInt& amount) const;  // Bundle triple
    // The same of a session's schedule.
    static eth::Decimal getFeeAmount(const app::FeeSchedule& fees, const eth::BigInt& amount);
    static eth::Decimal getBundleFeeAmount(const app::FeeSchedule& fees, const eth::BigInt& amount);
    common::GasChoice getGas();  // HomeBatch_BuyGasPrice; "gas设置错误" when invalid
    // A gas combo (BuyGasPrice for buys, SellGasPrice for sells), read through the UI thread, so any
    // thread may ask; "gas设置错误" when invalid.
    common::GasChoice readGasCombo(Input combo);
    // Background, once per trade batch: the fee cap and tip every transaction of the batch uses.
    // Automatic: the node's dynamic fees; on failure "获取gas失败：" and the error is logged and
    // nothing is returned (the batch sends nothing). Manual: the price as both.
    std::optional<chain::Gas> batchGas(const common::GasChoice& choice);
    // The same on the node of an action's context.
    std::optional<chain::Gas> batchGas(const common::GasChoice& choice, const app::Session& ctx);
    // Background: the automatic prices and the gas-limit estimate of a buy on the current pool.
    void getAutoGas();
    uint64_t GetGasLimit(const app::Session& ctx, const eth::BigInt& value, const eth::Bytes& data,
                         const eth::BigInt& tipCap, const eth::BigInt& feeCap, const eth::Address& from,
                         const eth::Address& to);
    // (buy text, sell text): tip × limit in whole coins; "0" without an estimate.
    std::pair<std::string, std::string> computeGasFee() const;

    // ---- Trades
    // What a buy or sell click fixed: the mode, the bundle box, the gas, the amount (the percentage
    // as typed, or the fixed amount in smallest units) and the slippage in per cent.
    struct TradeRequest {
        bool percentMode = true;
        bool bundle = false;
        common::GasChoice gas;
        eth::Decimal amount;
        eth::Decimal slippage;
    };
    // UI thread: 一键买入 / 一键卖出 after the readiness check. Validates the panel (each fault its
    // message box), logs the order and starts Buy / Sell in the background.
    void BuyClick();
    void SellClick();
    // UI thread: the panel's order, or nothing after its message box.
    std::optional<TradeRequest> readTradeRequest(Side side);
    // Background: the checked wallets with their amounts, then CommonBuy / CommonSell.
    void Buy(const TradeRequest& request);
    void Sell(const TradeRequest& request);
    // The checked wallets that trade and their amounts, in list order; the others are logged.
    std::vector<SwapAccountInfo> getSwapBuyAccounts(bool percentMode, const eth::Decimal& amount);
    std::vector<SwapAccountInfo> getSwapSellAccounts(bool percentMode, const eth::Decimal& amount);
    // Background. One batch of buys (sells) on the current pool: gas prices fixed once, one
    // transaction per wallet or one bundle, then the wallets' balances refreshed. The gas-limit
    // flag and value are not consulted (trades use the cached estimate). Slippage in basis points.
    void CommonBuy(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice, uint64_t gasLimit,
                   const std::vector<SwapAccountInfo>& list, int64_t slippageBps);
    void CommonSell(bool autoGasPrice, bool autoGasLimit, bool bundle, const eth::BigInt& gasPrice, uint64_t gasLimit,
                    const std::vector<SwapAccountInfo>& list, int64_t slippageBps);

    // ---- Approvals (approvals.cpp)
    enum class Approval { Buy, Sell };
    // UI thread: the click of 买入授权 (卖出授权). Disables its button and runs ApproveBuy (ApproveSell)
    // in the background.
    void startApproval(Approval kind);
    // Background. Every checked wallet approves the base token (the token) to its spender for the
    // largest amount, one transaction each on the worker pool; after a pause the wallets' balances
    // and marks are refreshed. Where the venue batches sells, the sell approval also makes each
    // wallet not yet in the main wallet's batch group join it. The button comes back on every path.
    void ApproveBuy();
    void ApproveSell();
    // The pause between the last approval sent and the refresh (tests shorten it).
    static constexpr std::chrono::milliseconds kApprovalPause{3000};
    void setApprovalPause(std::chrono::milliseconds pause);

    // ---- The old main wallet's batch group (group_handover.cpp)
    // Background, after the main key changed from `oldKey`: when wallets of the list are still in
    // the old main wallet's batch group, asks whether to void it and, on yes, sends the voiding
    // call signed by the old key and logs the outcome.
    void offerToVoidOldGroup(const eth::PrivateKey& oldKey);

    // ---- For the other parts of the program
    size_t accountCount() const;
    std::optional<Account> account(const eth::Address& address) const;
    PoolState pool() const;
    // The pool record as published: one query's venue, key, snapshot, tokens and gas limit.
    std::shared_ptr<const PoolState> poolRecord() const;
    eth::Decimal currentPrice() const;
    GasState gas() const;
    size_t poolJobCount() const { return scheduler_.jobCount(); }
    // Runs of refresh jobs started so far (tests follow the refresh with it).
    uint64_t poolRefreshRuns() const { return scheduler_.runsStarted(); }
    // Removes the refresh job (the displays of runs still under way are dropped); with wait, also
    // waits for those runs to end, except on the UI thread, which those runs may be waiting for.
    void stopPoolRefresh(bool wait);
    // Refresh runs started and not yet ended.
    size_t poolRunsUnderWay() const { return scheduler_.runsUnderWay(); }
    // Forgets accounts, token, pool and gas state and removes the refresh job (tests).
    void resetForTests();

private:
    template <typename Key>
    void orderBy(int column, Key key);
    // Adds the new keys as rows of the list (one batch); the log line order is the caller's.
    void addImportedKeys(std::vector<NewAccount>& keys);
    // UI thread: shows the list's changes on the page, a slice per visit.
    void followList();
    void showChange(ListChange& change);
    // The balance calls, split into chunks; all or nothing.
    eth::Result<std::vector<eth::BigInt>> queryEthChunks(const app::Session& ctx,
                                                         const std::vector<eth::Address>& wallets);
    eth::Result<std::vector<chain::CPSWalletAmount>> queryAmountChunks(const app::Session& ctx,
                                                                       const std::vector<eth::Address>& wallets,
                                                                       const PoolState& p);
    void queryEthBalances(const std::vector<eth::Address>& addresses);
    void queryEthBalances(const app::Session& ctx, const std::vector<eth::Address>& addresses);
    // The checked rows' wallets read by `read` in the background; "没有可用账号" without any.
    void startBalanceQuery(void (HomeBatch::*read)(const std::vector<eth::Address>&));
    // Writes cell texts to the checked rows of these wallets (no lock held).
    void writeCells(const std::unordered_map<eth::Address, RowTexts, AddressHash>& cells,
                    std::initializer_list<int> columns);
    // A Cps binding of the context: the connection's, else one at the chain's address.
    static std::shared_ptr<const chain::Cps> binding(const app::Session& ctx);
    // Removes the refresh job and starts a new generation; returns it.
    uint64_t clearPoolJobs();
    bool isCurrent(uint64_t generation) const { return generation_.load() == generation; }
    void addPoolJob(uint64_t generation, std::function<void()> run);
    // The refresh job's run: one read with the connection current now.
    void refreshPool(const PoolRequest& req, const PoolKey& key);
    // Publishes a read as the current pool (with its venue and key) and shows it, unless a newer
    // query owns the record.
    void showPool(const PoolRequest& req, const PoolKey& key, const PoolSnapshot& snapshot);
    // The price just shown, kept in the trade journal for the price chart.
    void notePoolPrice(const TokenInfo& token, const TokenInfo& base, const eth::Decimal& price);
    // UI thread: empties the pool's fields, as a new query starts.
    void clearPoolDisplay(const app::Session& ctx);
    void runTask(std::function<void()> task);
    // The approval run; the gas box's text as read at the click, or nothing to read it now.
    void approveAll(Approval kind, const std::optional<std::string>& gasText);
    app::Session context() const;
    // Buy or Sell: the wallets, then the batch.
    void trade(Side side, const TradeRequest& request);
    // The wallets of a trade: checked rows whose wallet has the side's approval and a positive amount.
    std::vector<SwapAccountInfo> tradeAccounts(Side side, bool percentMode, const eth::Decimal& amount);
    // What the trades of a batch share, or nothing when the batch must not start (no gas, no venue).
    struct TradeSetup;
    std::optional<TradeSetup> tradeSetup(bool autoGas, const eth::BigInt& gasPrice);

    ContextProvider context_;
    TaskRunner tasks_;
    HomeView* view_ = nullptr;  // UI thread only
    std::chrono::milliseconds refreshPeriod_ = kPoolRefreshPeriod;
    std::atomic<std::chrono::milliseconds> approvalPause_{kApprovalPause};

    AccountList list_;
    std::atomic<bool> followPending_{false};  // a visit of followList is on its way
    AccountMap& accounts_ = list_.records();  // home data lock
    // Home data lock; replaced whole, never changed in place (publishPool).
    std::shared_ptr<const PoolState> pool_ = std::make_shared<const PoolState>();
    // Puts a new pool record in place; the caller holds the home data lock.
    void publishPool(PoolState next) { pool_ = std::make_shared<const PoolState>(std::move(next)); }

    mutable std::mutex gasMu_;
    GasState gas_;

    std::mutex jobMu_;  // orders clearing and adding refresh jobs
    std::atomic<uint64_t> generation_{0};
    // Last: destroyed first, so no refresh run outlives the fields above.
    app::Scheduler scheduler_;
};

}  // namespace home
