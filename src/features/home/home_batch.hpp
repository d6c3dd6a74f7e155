#pragma once
// HomeBatch: the controller of the home page. The account list (import, ordering, selection,
// delete and clear), balances, the token and pool query with its 3-second refresh, gas and the
// service fee. One process-wide object; tests make their own.
//
// Threads: the methods marked "UI thread" are event-handler entry points and touch the view
// directly; the others run on background tasks and reach the view through UiThread::sync. The
// home data lock (account.hpp) guards the accounts and the token and pool fields; the gas fields
// have a small lock of their own. Neither is held across a node request or a UI round trip.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/scheduler.hpp"
#include "features/home/account.hpp"
#include "features/home/formats.hpp"
#include "features/home/home_context.hpp"
#include "features/home/home_view.hpp"

namespace home {

// The traded token or the base token. For these two records TokenBalance holds the pool's
// reserve of the token as of the last pool display.
struct TokenInfo {
    bool TokenInited = false;
    uint8_t Decimals = 0;
    eth::BigInt Supply{0};
    std::string Symbol;
    eth::Address Address;
    eth::BigInt TokenBalance{0};
};

// The token and pool fields of the controller (guarded by the home data lock).
struct PoolState {
    TokenInfo token;
    TokenInfo baseToken;
    eth::Address router;        // V2 router, V3 factory or launchpad helper
    uint8_t PoolType = 0;       // 31 V2, 32 V3, 42 FourMeme
    bool baseIsToken1 = false;  // V3
    eth::BigInt v3Fee{0};       // V3
    eth::Address v3Pool;        // V3
    eth::Address fourManager;   // FourMeme: the token manager, spender of sells
    eth::Decimal currentPrice;  // one whole token in whole base tokens; 0 until the first display
};

// The gas fields: the last automatic prices and the cached gas-limit estimate.
struct GasState {
    std::optional<eth::BigInt> gasTipCap;
    std::optional<eth::BigInt> gasFeeCap;
    uint64_t buyGasLimit = 0;  // 0: no estimate
    uint64_t sellGasLimit = 0;
};

class HomeBatch {
public:
    using ContextProvider = std::function<HomeContext()>;
    using TaskRunner = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kPoolRefreshPeriod{3000};
    // Rows handed to the UI thread at a time during an import.
    static constexpr size_t kImportBatchRows = 1000;
    // Wallets per balance call: the node's call gas cap refuses one call for thousands of wallets.
    static constexpr size_t kBalanceChunk = 1000;
    // The amount every gas probe buys with (smallest units of the base currency).
    static constexpr unsigned long kProbeAmount = 100000;
    // Selection codes of SelectAccount.
    enum SelectCode : int {
        kHaveToken = 1, kHaveNoToken, kHaveBase, kHaveNoBase, kCopyAccount, kSelectMain, kBuyUnapproved,
        kSellUnapproved, kSelectCurrent, kBaseRange, kWorthRange,
    };

    // The program's controller: its context is the process's state, its tasks run in the background.
    static HomeBatch& shared();

    explicit HomeBatch(ContextProvider context = programContext, TaskRunner tasks = {});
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
    // The checked rows' addresses, top to bottom.
    std::vector<eth::Address> checkedAddresses() const;

    // ---- Balances
    void QueryETHAndToken();  // UI thread: 查询余额
    void QueryETH();          // UI thread: native balances only
    // Background: full refresh of these wallets, then every checked row and the holdings.
    void UpdateBalance(const std::vector<eth::Address>& addresses);
    // Under the home data lock: the list formats with the current token and pool.
    static std::string AmountFix(const eth::BigInt& amount, int decimals, int places) {
        return home::AmountFix(amount, decimals, places);
    }
    std::string TokenPercent(const eth::BigInt& amount, int places) const;
    std::string TokenWorth(const eth::BigInt& amount, int exponent, int baseDecimals) const;

    // ---- Token, pool and price
    void QueryPool();  // UI thread: 查询池子
    // What a pool query works with, fixed when 查询池子 is pressed.
    struct PoolRequest {
        HomeContext ctx;
        app::RouterInfo router;
        app::ChainToken base;
        std::string tokenText;
        uint64_t generation = 0;
    };
    // Background. Each returns whether the initial query succeeded.
    bool QueryToken(const PoolRequest& req);
    // Logs the venue's label and queries the token, then reads the pool with
    // read(cps, transport, token); a failed read logs "查询池子失败：". Gives the token and what was read.
    template <class Read>
    auto readPool(const PoolRequest& req, const char* label, Read&& read);
    bool QueryPoolV2(const PoolRequest& req);
    bool QueryPoolV3(const PoolRequest& req);
    bool QueryPoolFourMeme(const PoolRequest& req);
    void scheduleQueryPoolV2(const PoolRequest& req, const eth::Address& router, const eth::Address& baseToken,
                             const eth::Address& token);
    void scheduleQueryPoolV3(const PoolRequest& req, const eth::Address& pool);
    void scheduleQueryPoolFourMeme(const PoolRequest& req, const eth::Address& helper, const eth::Address& token);
    void updatePoolUiV2(const PoolRequest& req, const eth::BigInt& baseAmount, const eth::BigInt& tokenAmount,
                        const eth::BigInt& supply, const eth::BigInt& deadAmount);
    void updatePoolUiV3(const PoolRequest& req, const chain::CPSPoolInfo& pool);
    void updatePoolUiFourMeme(const PoolRequest& req, const eth::BigInt& funds, const eth::BigInt& offers,
                              const eth::BigInt& lastPrice);

    // ---- Gas and service fee
    eth::Decimal getFeeAmount(const eth::BigInt& amount) const;        // Base triple
    eth::Decimal getBundleFeeAmount(const eth::BigInt& amount) const;  // Bundle triple
    GasChoice getGas();  // UI thread: HomeBatch_BuyGasPrice; "gas设置错误" when invalid
    // UI thread: a gas combo (BuyGasPrice for buys, SellGasPrice for sells); "gas设置错误" when invalid.
    GasChoice readGasCombo(Input combo);
    // Background, once per trade batch: the fee cap and tip every transaction of the batch uses.
    // Automatic: the node's dynamic fees; on failure "获取gas失败：" and the error is logged and
    // nothing is returned (the batch sends nothing). Manual: the price as both.
    struct BatchGas {
        eth::BigInt tipCap;
        eth::BigInt feeCap;
    };
    std::optional<BatchGas> batchGas(const GasChoice& choice);
    // Background: the automatic prices and the gas-limit estimate of the venue type.
    void getAutoGas(uint8_t poolType);
    uint64_t getBuyGasLimitV2(const HomeContext& ctx, const eth::PrivateKey& key, bool isEth,
                              const eth::BigInt& amount, const eth::Decimal& slippage, const eth::BigInt& tipCap,
                              const eth::BigInt& feeCap);
    uint64_t getBuyGasLimitV3(const HomeContext& ctx, const eth::PrivateKey& key, const eth::BigInt& amount,
                              const eth::Decimal& slippage, const eth::BigInt& tipCap, const eth::BigInt& feeCap);
    uint64_t getBuyGasLimitFourMeme(const HomeContext& ctx, const eth::PrivateKey& key, const eth::BigInt& amount,
                                    const eth::Decimal& slippage, const eth::BigInt& tipCap,
                                    const eth::BigInt& feeCap);
    uint64_t GetGasLimit(const HomeContext& ctx, const eth::BigInt& value, const eth::Bytes& data,
                         const eth::BigInt& tipCap, const eth::BigInt& feeCap, const eth::Address& from,
                         const eth::Address& to);
    // (buy text, sell text): tip × limit in whole coins; "0" without an estimate.
    std::pair<std::string, std::string> computeGasFee() const;

    // ---- For the other parts of the program
    size_t accountCount() const;
    std::optional<Account> account(const eth::Address& address) const;
    PoolState pool() const;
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
    // The accounts' rows as the ordering and the import write them.
    RowTexts rowTexts(const Account& a, const PoolState& p, const app::ChainToken& weth, int serial,
                      const std::string& addressText) const;
    // A key of an import with its address and the address's checksummed text.
    struct ImportedKey {
        eth::PrivateKey key;
        eth::Address address;
        std::string text;
    };
    // Adds the new keys and appends their rows on the UI thread (one batch); the log line order
    // is the caller's.
    void addImportedKeys(std::vector<ImportedKey>& keys);
    // The balance calls, split into chunks; all or nothing.
    eth::Result<std::vector<eth::BigInt>> queryEthChunks(const HomeContext& ctx,
                                                         const std::vector<eth::Address>& wallets);
    eth::Result<std::vector<chain::CPSWalletAmount>> queryAmountChunks(const HomeContext& ctx,
                                                                       const std::vector<eth::Address>& wallets,
                                                                       const PoolState& p, bool isEth);
    void queryEthBalances(const std::vector<eth::Address>& addresses);
    // Addresses of the checked rows, as shown, asked from the UI thread.
    std::vector<std::string> checkedRowTexts();
    // A Cps binding of the context: the connection's, else one at the chain's address.
    static std::shared_ptr<const chain::Cps> binding(const HomeContext& ctx);
    // Removes the refresh job and starts a new generation; returns it.
    uint64_t clearPoolJobs();
    bool isCurrent(uint64_t generation) const { return generation_.load() == generation; }
    void addPoolJob(uint64_t generation, std::function<void()> run);
    // Pool display common part: texts computed under the lock are set on the UI thread.
    struct PoolTexts {
        std::string base, percent, tokenAmount, price;
    };
    void showPool(const PoolRequest& req, const PoolTexts& texts);
    void runTask(std::function<void()> task);
    HomeContext context() const;

    ContextProvider context_;
    TaskRunner tasks_;
    HomeView* view_ = nullptr;  // UI thread only
    std::chrono::milliseconds refreshPeriod_ = kPoolRefreshPeriod;

    AccountMap accounts_;  // home data lock
    PoolState pool_;       // home data lock

    mutable std::mutex gasMu_;
    GasState gas_;

    std::mutex jobMu_;  // orders clearing and adding refresh jobs
    std::atomic<uint64_t> generation_{0};
    // Last: destroyed first, so no refresh run outlives the fields above.
    app::Scheduler scheduler_;
};

}  // namespace home
