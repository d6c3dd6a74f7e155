#pragma once
// Airdrop: the controller of the 批量空投 page. Sends the native coin or one token from the main
// wallet to many receivers, each an amount drawn between a minimum and a maximum, one transfer per
// receiver (普通模式) or one helper-contract transaction per batch of up to 150 receivers (捆绑模式),
// and offers the failed receivers for a retry. One process-wide object; tests make their own.
//
// Threads: Query and Start run on background tasks and reach the page through UiThread::sync; the
// imports and the draw run on the UI thread. The record's fields are guarded by a small lock held
// only for short reads and writes; a run works on a copy of what it sends (token, amounts, fees
// choice), so a query or a draw while it runs changes only the next run.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/wallet_tools/tool_support.hpp"
#include "features/wallet_tools/tool_tasks.hpp"

namespace airdrop {

// Texts the controller reads.
enum class Input {
    Token,      // Airdrop_Token
    MinAmount,  // Airdrop_MinAmount
    MaxAmount,  // Airdrop_MaxAmount
    Gas,        // Airdrop_Gas
};

// Texts the controller writes.
enum class Output {
    Symbol,               // Airdrop_Symbol
    EthBalance,           // Airdrop_EthBalance
    TokenBalance,         // Airdrop_TokenBalance
    Decimal,              // Airdrop_Decimal
    TotalTransferAmount,  // Airdrop_TotalTransferAmount
    Count,                // Airdrop_Count
};

// What the controller needs from its page. Every method is called on the UI thread.
class AirdropView {
public:
    virtual ~AirdropView() = default;
    virtual std::string text(Input input) const = 0;
    virtual void setText(Output output, const std::string& text) = 0;
    // Position chosen in Airdrop_Mode: 0 普通模式, 1 捆绑模式.
    virtual int modeIndex() const = 0;
    // The lines of Airdrop_List, and replacing them.
    virtual std::vector<std::string> listLines() const = 0;
    virtual void setListLines(const std::vector<std::string>& lines) = 0;
    // The open-file dialog ImportFile; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> chooseImportFile() = 0;
};

class Airdrop {
public:
    // Receivers per helper-contract transaction, and per batch of the normal mode.
    static constexpr size_t kBatchSize = 150;
    // Gas limit of the approval of the helper contract.
    static constexpr uint64_t kApproveGasLimit = 50000;

    static Airdrop& shared();

    explicit Airdrop(app::SessionSource context = app::currentSession, tools::TaskRunner tasks = {});
    Airdrop(const Airdrop&) = delete;
    Airdrop& operator=(const Airdrop&) = delete;

    // UI thread.
    void setView(AirdropView* view);
    AirdropView* view() const { return view_; }
    void setHomeRows(tools::HomeRowsSource rows);
    void setContextProvider(app::SessionSource context);

    // Background: the token query (查询).
    void Query();
    // UI thread: receivers from a file (从文件导入) and from the checked home rows (从主页添加).
    void ImportFile();
    void readKeysFromFile(const std::string& path);
    void LoadFromBatch();
    // UI thread: draws the amounts (随机).
    void Random();
    // Background: checks and runs the airdrop (确定空投), then offers the retry. While a run or its
    // retries are under way another start only logs "上一次空投还未结束".
    void Start();

    // What a run sends, fixed when it starts.
    struct Run {
        app::Session ctx;
        eth::Address token;
        bool isSol = false;
        bool bundle = false;
        common::GasChoice gas;
        std::map<eth::Address, eth::BigInt> amounts;
    };
    // Runs the batches one after the other; returns the retry list.
    std::vector<eth::Address> executeAirdrop(const Run& run, const std::vector<eth::Address>& receivers);
    // Offers the retry list; Yes runs it again on a new task, No empties it. The run ends (another
    // start may come) when nothing failed or the answer is No.
    void retryAirdrop(const Run& run, std::vector<eth::Address> failed);

    // State, for the page and tests.
    bool inited() const;
    std::map<eth::Address, eth::BigInt> amounts() const;
    eth::BigInt needAmount() const;
    std::vector<eth::Address> retryList() const;
    bool isApproved(const eth::Address& token) const;
    // Forgets the query, the draw, the approvals and the retry list (tests of the shared object).
    void resetForTests();

private:
    // One batch each; failures go to `failed`.
    void airdropETHWithNormal(const Run& run, const std::vector<eth::Address>& batch,
                              std::vector<eth::Address>& failed);
    void airdropTokenWithNormal(const Run& run, const std::vector<eth::Address>& batch,
                                std::vector<eth::Address>& failed);
    void airdropETHWithBundle(const Run& run, const std::vector<eth::Address>& batch,
                              std::vector<eth::Address>& failed);
    void airdropTokenWithBundle(const Run& run, const std::vector<eth::Address>& batch,
                                std::vector<eth::Address>& failed);
    // A normal-mode batch's fees and the main wallet's pending nonce; nothing when either is missing
    // (a nonce failure logs nonceFailure unless it is null).
    struct NormalStart {
        chain::Gas fees;
        uint64_t nonce = 0;
    };
    std::optional<NormalStart> normalStart(const Run& run, const char* nonceFailure);
    // The batch's pairs and total; nothing after "空投金额错误" or "没有可用账号".
    struct Pairs {
        std::vector<chain::CPSSwapAccount> accounts;
        eth::BigInt total{0};
    };
    std::optional<Pairs> bundlePairs(const Run& run, const std::vector<eth::Address>& batch);
    // Sends one helper-contract transaction of a batch and waits for it; all receivers of the batch
    // go to the retry list when it fails.
    void sendBundle(const Run& run, const chain::Gas& fees, const eth::Result<chain::ContractTx>& call,
                    const std::vector<eth::Address>& batch, std::vector<eth::Address>& failed);
    bool approve(const Run& run, const chain::Gas& fees);
    // Start's checks and the run; false when a check stopped it before the run.
    bool startRun();
    // Receivers from address texts: the main wallet left out, each taken once, into the list.
    void setReceivers(const std::vector<eth::Address>& addresses);
    void runTask(std::function<void()> task);

    app::SessionSource context_;
    tools::TaskRunner tasks_;
    tools::HomeRowsSource homeRows_;
    AirdropView* view_ = nullptr;  // UI thread only

    std::atomic<bool> running_{false};  // a run or its retries are under way

    mutable std::mutex mu_;  // the fields below
    tools::QueriedToken q_;
    std::set<eth::Address> approved_;  // tokens the helper contract may spend for the main wallet
    eth::BigInt needAmount_{0};
    std::map<eth::Address, eth::BigInt> airInfo_;
    std::vector<eth::Address> airErrAccounts_;
};

}  // namespace airdrop
