#pragma once
// NewWallet: the controller of the wallet generator (创建钱包). Plain wallets are made on the UI
// thread within the press; a vanity run searches on background workers (eth/vanity_search) and
// adds exactly the wanted number of rows through the UI thread. The list's wallets leave the
// program only by the three copy commands and by 保存, 保存加密 and 导出密钥文件, which write them
// owner-only.
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "eth/vanity_search.hpp"
#include "features/wallet_tools/new_wallet_view.hpp"

namespace tools {

class NewWallet {
public:
    using Clock = std::function<std::time_t()>;

    // The program's controller.
    static NewWallet& shared();

    NewWallet() = default;
    NewWallet(const NewWallet&) = delete;
    NewWallet& operator=(const NewWallet&) = delete;

    void setView(NewWalletView* view) { view_ = view; }
    NewWalletView* view() const { return view_; }
    // The time that names a saved key file (tests); the system clock by default.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // ---- event handlers (UI thread)
    void OnModeChange();
    // The toggle pressed: true when a vanity run was started (the caption then reads "取消");
    // otherwise the toggle has been released again.
    bool Start();
    // The toggle released, by the user or by the program: stops the running search.
    void StopCreate();
    void Save();
    // 保存加密: the list's wallets as one encrypted wallet set; 导出密钥文件: one keystore file
    // each, in a new folder. Both ask for a new password (features/wallet_tools/sealed_files).
    void SaveEncrypted();
    void ExportKeystore();
    void CopyAll();
    void CopyAddress();
    void CopyPrivateKeys();
    void Clear();
    // The page's clock, once a second: while a vanity run searches (and once when it has ended),
    // shows its rate and the time to expect for the pattern at that rate.
    void OnProgressTimer();

    // The counters of the latest vanity run (candidates compared, for the rate).
    std::shared_ptr<const eth::VanityStats> lastRunStats() const { return stats_; }

    // "速率：1234 万地址/秒，已找到 1/3，每个约需 7.5 分钟，剩余约 15.0 分钟" for so many candidates in
    // so many seconds, found of wanted wallets.
    static std::string progressText(const eth::VanityPattern& pattern, uint64_t candidates, double seconds,
                                    uint64_t found, uint64_t wanted);

    // The name of a key file saved at this local time: "2024-03-05-07-08-09.txt".
    static std::string keyFileName(std::time_t when);

private:
    enum class CopyForm { All, Addresses, Keys };
    void copy(CopyForm form);
    void startVanity(long wanted, long workers, const eth::VanityPattern& pattern);

    NewWalletView* view_ = nullptr;
    Clock clock_;
    // cancelCreate of the running search. Each run has its own flag, so a run that was stopped
    // stays stopped even when the next one starts before its workers have noticed.
    std::shared_ptr<std::atomic<bool>> cancelCreate_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<eth::VanityStats> stats_;
    // The latest vanity run as its progress line reads it.
    struct Run;
    std::shared_ptr<Run> run_;
};

}  // namespace tools
