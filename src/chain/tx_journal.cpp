/*
 * Keeps one process-wide journal pointer behind a mutex. Each note function takes its own copy
 * through txJournal() and calls it after the lock is released, so replacing the journal cannot
 * destroy one in use.
 */
#include "chain/tx_journal.hpp"

#include <mutex>
#include <utility>

namespace chain {

namespace {

// Read on every signing: a copy of the pointer under a lock held for nothing else.
std::mutex slotMu;
std::shared_ptr<TxJournal>& slot() {
    static std::shared_ptr<TxJournal> s;
    return s;
}

}  // namespace

void setTxJournal(std::shared_ptr<TxJournal> journal) {
    // Declared before the lock and so destroyed after it: if this was the last reference, the old
    // journal's destructor runs with slotMu free.
    std::shared_ptr<TxJournal> old;
    std::lock_guard lock(slotMu);
    old = std::exchange(slot(), std::move(journal));
}

std::shared_ptr<TxJournal> txJournal() {
    std::lock_guard lock(slotMu);
    return slot();
}

void noteSigned(const SignedNote& note) {
    if (auto j = txJournal()) j->signedTx(note);
}

void noteDelivered(const eth::Hash32& hash, Landing landing, const eth::Error& why) {
    if (auto j = txJournal()) j->delivered(hash, landing, why);
}

void noteBundled(const std::vector<eth::Hash32>& hashes, bool taken, bool answerLost, const std::string& reason) {
    if (auto j = txJournal()) j->bundled(hashes, taken, answerLost, reason);
}

void noteSettled(const eth::Hash32& hash, const net::Receipt& receipt) {
    if (auto j = txJournal()) j->settled(hash, receipt);
}

}  // namespace chain
