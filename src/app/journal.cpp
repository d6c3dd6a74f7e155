/*
 * Turns the chain layer's notes about transactions into rows of a JournalStore. Signing inserts a
 * row, the answer to the send sets its status, and a receipt settles it; settleOpen asks the node
 * about rows still open. The callbacks are noexcept and swallow exceptions, so trouble with the
 * journal does not disturb the sending of a transaction. The process's journal sits in one slot
 * under slotMu, and openJournal and closeJournal change that slot and the chain layer's pointer
 * together.
 */
#include "app/journal.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

#include "app/background.hpp"
#include "app/config_file.hpp"
#include "app/journal_call.hpp"
#include "app/journal_receipt.hpp"
#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "chain/endpoint.hpp"
#include "chain/transactor.hpp"

namespace app {

namespace {

// Wall-clock time, because the value is stored and must keep its meaning after a restart, which a
// steady clock's would not.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::mutex slotMu;
// Callers hold slotMu while they use the reference.
std::shared_ptr<Journal>& slot() {
    static std::shared_ptr<Journal> s;
    return s;
}

}  // namespace

eth::Result<std::shared_ptr<Journal>> Journal::open(const std::string& path) {
    auto store = JournalStore::open(path);
    if (!store) return tl::unexpected(store.error());
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Journal>(new Journal(std::move(*store)));
}

// Logging may itself throw, and an exception leaving a noexcept function would end the program.
void Journal::failed(const eth::Error& e) noexcept {
    try {
        logPrint("交易记录写入失败：", e);
    } catch (...) {}
}

void Journal::signedTx(const chain::SignedNote& note) noexcept {
    try {
        if (!note.tx) return;
        const CallSense sense = senseCall(*note.tx, note.action);
        JournalRow r;
        r.timeMs = nowMs();
        r.chainId = note.tx->chainId.get_ui();
        r.wallet = note.from.checksum();
        r.action = sense.action;
        r.token = sense.token;
        r.coin = sense.coin;
        r.venue = sense.venue;
        r.value = note.tx->value;
        r.hash = chain::txHashText(note.hash);
        r.nonce = note.tx->nonce.get_ui();
        r.status = JournalStatus::Signed;
        // Only a batch sale passes its call data along. settled later hands the bytes that come
        // with the row to batchFeeTerms, which takes empty bytes to mean no batch.
        auto done =
            store_->insert({r}, sense.batchSale ? std::vector<eth::Bytes>{note.tx->data} : std::vector<eth::Bytes>{});
        if (!done) failed(done.error());
    } catch (...) {}
}

void Journal::delivered(const eth::Hash32& hash, chain::Landing landing, const eth::Error& why) noexcept {
    try {
        // Every landing other than OnChain and NotLanded becomes Unknown.
        JournalStatus s = landing == chain::Landing::OnChain     ? JournalStatus::Sent
                          : landing == chain::Landing::NotLanded ? JournalStatus::NotLanded
                                                                 : JournalStatus::Unknown;
        const std::string reason = s == JournalStatus::Sent ? std::string() : reasonText(why);
        // A receipt read first (a fast node) is not overwritten by the send's answer.
        if (auto done = store_->setStatus(chain::txHashText(hash), s, reason, {}, true); !done) failed(done.error());
    } catch (...) {}
}

void Journal::bundled(const std::vector<eth::Hash32>& hashes, bool taken, bool answerLost,
                      const std::string& reason) noexcept {
    try {
        if (hashes.empty()) return;
        // The first transaction's hash serves as the name of the whole bundle and is stored with
        // each of its rows.
        const std::string bundle = chain::txHashText(hashes.front());
        // taken wins over answerLost. A lost answer leaves open whether the relay accepted the
        // bundle, so the rows become Unknown and not NotLanded.
        const JournalStatus s = taken        ? JournalStatus::Sent
                                : answerLost ? JournalStatus::Unknown
                                             : JournalStatus::NotLanded;
        for (const eth::Hash32& h : hashes)
            if (auto done = store_->setStatus(chain::txHashText(h), s, taken ? std::string() : reason, bundle); !done)
                failed(done.error());
    } catch (...) {}
}

void Journal::settled(const eth::Hash32& hash, const net::Receipt& receipt) noexcept {
    try {
        auto row = store_->senderRow(chain::txHashText(hash));
        if (!row) return;  // not one of ours (or signed before the journal opened)
        const BatchFeeTerms terms = batchFeeTerms(row->second);
        if (auto done = store_->settle(settledRows(row->first, receipt, terms)); !done) failed(done.error());
    } catch (...) {}
}

size_t Journal::settleOpen(chain::Node& node, uint64_t chainId) {
    auto open = store_->rows(JournalQuery{.chainId = chainId, .openOnly = true});
    if (!open) return 0;
    size_t settledCount = 0;
    for (const JournalRow& r : *open) {
        if (!r.sender) continue;
        // Hash and wallet are stored as text; a row whose text does not parse back to a 32-byte
        // hash and an address is passed over.
        auto hash = eth::fromHex(r.hash);
        auto from = eth::parseAddress(r.wallet);
        if (!hash || hash->size() != 32 || !from) continue;
        eth::Hash32 h{};
        std::copy(hash->begin(), hash->end(), h.begin());
        auto receipt = node.receipt(h);
        // Two levels: the outer result tells whether the node answered, the inner one whether a
        // receipt exists.
        if (!receipt) continue;  // no answer: left open
        if (*receipt) {
            settled(h, **receipt);
            ++settledCount;
            continue;
        }
        // With no receipt the nonce decides: once another transaction has used it, this one can no
        // longer be mined. On any other answer the row stays open for a later run.
        if (node.lookUp(chain::SignedTx{{}, h, *from, r.nonce}) == chain::Seen::NonceTaken) {
            if (auto done = store_->setStatus(r.hash, JournalStatus::NotLanded, chain::kNonceTakenText); done)
                ++settledCount;
        }
    }
    return settledCount;
}

void Journal::notePrice(const PriceSample& sample) noexcept {
    try {
        if (auto done = store_->addPrice(sample); !done) failed(done.error());
    } catch (...) {}
}

void Journal::noteToken(uint64_t chainId, const std::string& token, const TokenLabel& label) noexcept {
    try {
        {
            std::lock_guard lock(labelsMu_);
            // insert reports false for a pair already seen in this run. The lock covers only the
            // set and is released before the store is written.
            if (!labelled_.insert({chainId, token}).second) return;
        }
        if (auto done = store_->setTokenLabel(chainId, token, label); !done) failed(done.error());
    } catch (...) {}
}

void settleJournalInBackground(std::shared_ptr<Journal> journal, std::shared_ptr<chain::Node> node, uint64_t chainId) {
    // The exchange comes last, so a null argument never raises the flag. It returns the old value,
    // so of two simultaneous callers only one goes on.
    if (!journal || !node || journal->settling_.exchange(true)) return;
    runInBackground([journal, node, chainId] {
        // The destructor lowers the flag even if settleOpen throws; a flag left up would block
        // every later run. The lambda's own shared_ptr keeps the journal alive until then.
        struct Done {
            Journal& j;
            ~Done() { j.settling_ = false; }
        } done{*journal};
        journal->settleOpen(*node, chainId);
    });
}

std::string journalPath() { return (std::filesystem::path(confPath()).parent_path() / kJournalFileName).string(); }

std::shared_ptr<Journal> journal() {
    std::lock_guard lock(slotMu);
    return slot();
}

eth::Result<std::shared_ptr<Journal>> openJournal(const std::string& path) {
    auto j = Journal::open(path);
    // When opening fails, the journal in use before stays in place.
    if (!j) return j;
    // Declared outside the locked block, so that if this was the last reference, the old journal
    // is destroyed after slotMu is released.
    std::shared_ptr<Journal> old;
    {
        std::lock_guard lock(slotMu);
        old = std::exchange(slot(), *j);
    }
    chain::setTxJournal(*j);
    return j;
}

void closeJournal() {
    chain::setTxJournal(nullptr);
    // Locals are destroyed in reverse order: declared before the lock, old outlives it, and the
    // journal is not torn down while slotMu is held.
    std::shared_ptr<Journal> old;
    std::lock_guard lock(slotMu);
    old = std::exchange(slot(), nullptr);
}

}  // namespace app
