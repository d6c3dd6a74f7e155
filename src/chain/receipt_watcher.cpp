/*
 * Polls the receipts of many transactions from one background thread. Callers add entries under
 * the mutex; the thread moves the due ones out, queries the node without the lock, then either
 * reports an entry through its callback or puts it back with a later due time. Entries that are
 * out cannot be reached by abandonAll, so an epoch counter tells the thread afterwards to give
 * them up.
 */
#include "chain/receipt_watcher.hpp"

#include "chain/endpoint.hpp"

namespace chain {

using Clock = std::chrono::steady_clock;

ReceiptWatcher::ReceiptWatcher(std::chrono::milliseconds interval, int looksPerLookUp)
    : interval_(interval), looksPerLookUp_(looksPerLookUp) {}

// The stop request is seen between looks, so the join can last as long as the request in progress.
ReceiptWatcher::~ReceiptWatcher() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_.notify_all();
        thread_.join();
    }
}

ReceiptWatcher& ReceiptWatcher::shared() {
    static auto* watcher = new ReceiptWatcher;
    return *watcher;
}

void ReceiptWatcher::watch(std::shared_ptr<const net::RpcClient> rpc, const eth::Hash32& hash, Done done) {
    add(Entry{std::move(rpc), hash, std::move(done), {}, 0, std::nullopt, 0});
}

void ReceiptWatcher::watch(std::shared_ptr<const net::RpcClient> rpc, const SignedTx& tx, Done done) {
    add(Entry{std::move(rpc), tx.hash, std::move(done), {}, 0, tx, 0});
}

void ReceiptWatcher::add(Entry e) {
    std::lock_guard lock(mu_);
    // Due at once, so the first look does not wait an interval.
    e.due = Clock::now();
    e.epoch = epoch_;
    entries_.push_back(std::move(e));
    ++added_;
    // Started under the lock, so two first calls at once cannot start two threads; the new thread
    // blocks on the mutex until this call releases it.
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    wake_.notify_all();
}

size_t ReceiptWatcher::pending() const {
    std::lock_guard lock(mu_);
    return entries_.size() + looking_;
}

void ReceiptWatcher::abandonAll() {
    std::vector<Entry> gone;
    {
        std::lock_guard lock(mu_);
        gone.swap(entries_);
        ++epoch_;  // those being looked at now are given up when the look ends
    }
    // Called after the lock is released, so a callback may call watch or pending without
    // deadlocking on the mutex.
    for (Entry& e : gone) e.done(WaitOutcome{});
}

void ReceiptWatcher::run(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
        if (entries_.empty()) {
            wake_.wait(lock, stop, [&] { return !entries_.empty(); });
            continue;
        }
        auto next = entries_.front().due;
        for (const Entry& e : entries_) next = std::min(next, e.due);
        if (next > Clock::now()) {
            // Until the earliest is due, or a new transaction (due at once) arrives.
            const uint64_t seen = added_;
            // The counter is compared rather than the list's size: if abandonAll empties a list of
            // one and another entry is added, the size is 1 again but the counter has moved.
            wake_.wait_until(lock, stop, next, [&] { return added_ != seen; });
            continue;
        }
        // The transactions due now, looked at one after another without the lock.
        std::vector<Entry> due;
        const auto now = Clock::now();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        // Keeps pending() counting the entries that have left the list for their look.
        looking_ = due.size();
        lock.unlock();
        std::vector<Entry> again;
        for (Entry& e : due) {
            if (stop.stop_requested()) break;
            auto r = EndpointRef(*e.rpc)->transactionReceipt(e.hash);
            if (r && r->has_value()) {
                e.done(reportReceipt(e.hash, **r));
                continue;
            }
            std::optional<WaitOutcome> ended;
            // A failed request counts as a look too. With a setting of 5 the look-up follows the
            // 5th, 10th and 15th look without a receipt; an entry known by hash alone skips it.
            if (e.tx && looksPerLookUp_ > 0 && ++e.looks % looksPerLookUp_ == 0) ended = lookUpStalled(*e.rpc, *e.tx);
            if (ended) {
                e.done(*ended);
            } else {
                // Counted from the end of the look, so a slow node stretches the spacing instead
                // of building up overdue looks.
                e.due = Clock::now() + interval_;
                again.push_back(std::move(e));
            }
        }
        lock.lock();
        looking_ = 0;
        std::vector<Entry> gone;
        for (Entry& e : again) {
            // An entry stamped 0 whose look was under way when abandonAll raised the epoch to 1 no
            // longer matches and is given up.
            if (e.epoch == epoch_) entries_.push_back(std::move(e));
            else gone.push_back(std::move(e));
        }
        if (!gone.empty()) {
            lock.unlock();
            for (Entry& e : gone) e.done(WaitOutcome{});
            lock.lock();
        }
    }
}

}  // namespace chain
