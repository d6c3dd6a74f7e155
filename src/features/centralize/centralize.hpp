#pragma once
// Centralize: the controller of the 批量归集 page. Moves the native coin or one token from many
// wallets into one address (by default the main wallet): the wallets' keys come from a file or the
// checked home rows, their balances from one helper-contract read, each wallet's amount from one of
// four modes; every wallet signs and sends its own transfer, and failed wallets are offered for a
// retry. One process-wide object; tests make their own.
//
// Threads: the query, the file import and the runs are background tasks (the run to the main wallet
// a task of the worker pool); the amounts step, the start checks and the home import run on the UI
// thread. The record's fields are guarded by a small lock held only for short reads and writes; a
// run works on its own list of wallets, so a query or an amounts step meanwhile changes only the
// next start.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "features/wallet_tools/tool_support.hpp"
#include "features/wallet_tools/tool_tasks.hpp"

namespace centralize {

enum class Input {
    Token,      // Centralize_Token
    ToAddr,     // Centralize_ToAddr
    Amount,     // Centralize_Amount
    MinAmount,  // Centralize_MinAmount
    MaxAmount,  // Centralize_MaxAmount
    Gas,        // Centralize_Gas
    Remark,     // Centralize_Remark
};

enum class Output {
    Symbol,        // Centralize_Symbol
    TokenBalance,  // Centralize_TokenBalance
    SolBalance,    // Centralize_SolBalance
    TotalAmount,   // Centralize_TotalAmount
    Count,         // Centralize_Count
};

// Positions of Centralize_Mode and Centralize_AmountNotEnoughModel.
enum Mode : int { kAll = 0, kFixed = 1, kRandom = 2, kKeep = 3 };
enum Shortfall : int { kTakeAll = 0, kSkip = 1 };

// What the controller needs from its page. Every method is called on the UI thread.
class CentralizeView {
public:
    virtual ~CentralizeView() = default;
    virtual std::string text(Input input) const = 0;
    virtual void setText(Output output, const std::string& text) = 0;
    virtual int modeIndex() const = 0;
    virtual int shortfallIndex() const = 0;
    // The lines of Centralize_List, and replacing them.
    virtual std::vector<std::string> listLines() const = 0;
    virtual void setListLines(const std::vector<std::string>& lines) = 0;
    // The open-file dialog ImportFile; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> chooseImportFile() = 0;
};

// One wallet of a collection.
struct TokenAccount {
    eth::PrivateKey account;
    eth::BigInt solAmount{0};       // native balance at the last query (wei)
    eth::BigInt tokenAmount{0};     // balance of what is collected (the native balance for the coin)
    eth::BigInt transferAmount{0};  // what the amounts step chose
    bool tokenApproved = false;
};

// Gas a native transfer carrying `data` needs before any execution: 21000 plus the data's cost,
// the larger of 4 per zero byte and 16 per other byte, and the calldata floor of 10 per token
// (one per zero byte, four per other byte), so that a node with or without that floor takes it.
uint64_t transferGasLimit(const eth::Bytes& data);

class Centralize {
public:
    // Wallets per balance read: the node's call gas cap refuses one call for thousands of wallets.
    static constexpr size_t kQueryChunk = 1000;

    static Centralize& shared();

    // tasks: the background tasks (query, file import, a run to another address, a retry); pool:
    // the run to the main wallet. Empty: the program's background tasks and worker pool.
    explicit Centralize(app::SessionSource context = app::currentSession, tools::TaskRunner tasks = {},
                        tools::TaskRunner pool = {});
    Centralize(const Centralize&) = delete;
    Centralize& operator=(const Centralize&) = delete;

    // UI thread.
    void setView(CentralizeView* view);
    CentralizeView* view() const { return view_; }
    void setHomeRows(tools::HomeRowsSource rows);
    void setContextProvider(app::SessionSource context);

    // UI thread: the keys of the list for the query; empty when a line is empty or not a key.
    std::vector<eth::PrivateKey> getAccountFromMemo();
    // Background: the balance query (查询余额).
    void QueryToken(const std::vector<eth::PrivateKey>& wallets);
    // UI thread: the amounts step (生成金额).
    void RandomAmount();
    // UI thread: reads the inputs and schedules the collection (确定归集). While a run or its retries
    // are under way another start only logs "上一次归集还未结束".
    void Start();
    // UI thread: the list as the collection reads it; nothing when it is not valid.
    std::optional<std::vector<TokenAccount>> parseAccountFromTMemo();
    // UI thread: wallets from a file (the reading on a background task) and from the home rows.
    void ImportFile();
    void readKeysFromFile(const std::string& path);  // background
    void LoadFromBatch();

    // What a run sends with, fixed at its start.
    struct Run {
        app::Session ctx;
        eth::Address token;
        bool isSol = false;
        common::GasChoice gas;
        eth::Address target;
        eth::Bytes remark;
    };
    // Collects from the wallets in order; returns the retry list.
    std::vector<TokenAccount> executeCentralize(const Run& run, const std::vector<TokenAccount>& wallets);
    // Offers the retry list; Yes runs it again on a new task, No empties it.
    void retryCentralize(const Run& run, std::vector<TokenAccount> failed);
    // The L1 data fee bound of the run's transfers, doubled; 0 off layer-2 chains.
    eth::Result<eth::BigInt> getL1Fee(const Run& run);

    // State, for the page and tests.
    bool inited() const;
    std::vector<TokenAccount> accounts() const;
    std::vector<TokenAccount> retryList() const;
    // Forgets the query and the retry list (tests of the shared object).
    void resetForTests();

private:
    void centralizeETH(const Run& run, const std::vector<TokenAccount>& wallets, std::vector<TokenAccount>& failed);
    void centralizeToken(const Run& run, const std::vector<TokenAccount>& wallets, std::vector<TokenAccount>& failed);
    // The i-th wallet's balance of what is collected.
    eth::BigInt getAddrAmount(size_t i) const;
    // target when the balance covers it; else the whole balance (choice 0) or 0 (choice 1).
    eth::BigInt getAllInAmount(size_t i, const eth::BigInt& target, int shortfall) const;
    // The main wallet left out, each wallet once, the keys into the list.
    void setWallets(const std::vector<eth::PrivateKey>& keys);
    void runTask(std::function<void()> task);
    void runOnPool(std::function<void()> task);

    app::SessionSource context_;
    tools::TaskRunner tasks_;
    tools::TaskRunner pool_;
    tools::HomeRowsSource homeRows_;
    CentralizeView* view_ = nullptr;  // UI thread only

    std::atomic<bool> running_{false};  // a run or its retries are under way

    mutable std::mutex mu_;  // the fields below
    tools::QueriedToken q_;
    std::vector<TokenAccount> accounts_;
    std::vector<TokenAccount> centralizeErrAccounts_;
};

}  // namespace centralize
