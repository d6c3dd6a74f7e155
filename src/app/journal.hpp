#pragma once
// The trade journal: every transaction the program signs is recorded as it is signed (before it is
// sent, so a killed program never leaves one unrecorded), updated when the node or the relay takes
// it or refuses it, and settled from its receipt (app/journal_receipt.hpp). Rows still open when the
// program ends are settled from their receipts by settleOpen on the next start. The pool prices
// the home page's refresh sees are kept beside them for the price chart.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/journal_store.hpp"
#include "chain/node.hpp"
#include "chain/tx_journal.hpp"

namespace app {

class Journal : public chain::TxJournal {
public:
    // Opens the file (journal.db in the directory of evm.conf unless given).
    [[nodiscard]] static eth::Result<std::shared_ptr<Journal>> open(const std::string& path);

    void signedTx(const chain::SignedNote& note) noexcept override;
    void delivered(const eth::Hash32& hash, chain::Landing landing, const eth::Error& why) noexcept override;
    void bundled(const std::vector<eth::Hash32>& hashes, bool taken, bool answerLost,
                 const std::string& reason) noexcept override;
    void settled(const eth::Hash32& hash, const net::Receipt& receipt) noexcept override;

    // Looks at the chain for every open sender row of the chain: a receipt settles it; a nonce used by
    // another transaction marks it 未上链. Returns how many rows it settled.
    size_t settleOpen(chain::Node& node, uint64_t chainId);

    void notePrice(const PriceSample& sample) noexcept;
    // A token's symbol and decimals; written once per token and run.
    void noteToken(uint64_t chainId, const std::string& token, const TokenLabel& label) noexcept;

    JournalStore& store() { return *store_; }

private:
    explicit Journal(std::unique_ptr<JournalStore> store) : store_(std::move(store)) {}
    void failed(const eth::Error& e) noexcept;

    std::unique_ptr<JournalStore> store_;
    std::atomic<bool> settling_{false};
    friend void settleJournalInBackground(std::shared_ptr<Journal>, std::shared_ptr<chain::Node>, uint64_t);
    std::mutex labelsMu_;
    std::set<std::pair<uint64_t, std::string>> labelled_;
};

// settleOpen on a background task, unless one is under way already.
void settleJournalInBackground(std::shared_ptr<Journal> journal, std::shared_ptr<chain::Node> node, uint64_t chainId);

// The journal file's place: beside evm.conf.
std::string journalPath();

// The process's journal (none until openJournal). openJournal also makes it the chain layer's.
std::shared_ptr<Journal> journal();
[[nodiscard]] eth::Result<std::shared_ptr<Journal>> openJournal(const std::string& path);
void closeJournal();

}  // namespace app
