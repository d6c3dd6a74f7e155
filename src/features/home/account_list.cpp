#include "features/home/account_list.hpp"

#include <algorithm>

namespace home {

using eth::Address;

size_t ListChange::weight() const {
    switch (kind) {
        case Kind::Append:
        case Kind::Reorder: return std::max<size_t>(1, rows.size());
        case Kind::Remove: return std::max<size_t>(1, removed.size());
        case Kind::Marks: return std::max<size_t>(1, marks.size() / 16);  // a mark is cheap to show
        case Kind::Cells: return std::max<size_t>(1, cells.size());
        case Kind::Clear: return 1;
        case Kind::Fill: return 1000;
    }
    return 1;
}

// ---- following

void AccountList::setFollower(std::function<void()> changed, const RowTexts& fresh, uint64_t freshStamp) {
    {
        HomeLock home(homeDataLock());
        {
            std::lock_guard lock(changeMu_);
            follower_ = std::move(changed);
            following_ = bool(follower_);
            changes_.clear();
            keptRows_ = 0;
            taken_.notify_all();
        }
        if (!following_ || order_.empty()) return;
        ListChange clear;
        clear.kind = ListChange::Kind::Clear;
        keep(std::move(clear));
        ListChange rows;
        rows.kind = ListChange::Kind::Append;
        for (size_t r = 0; r < order_.size(); ++r) {
            ListRow row;
            row.address = order_[r];
            row.texts = fresh;
            row.texts[kColSerial] = std::to_string(r + 1);
            auto it = records_.find(order_[r]);
            if (it != records_.end()) row.texts[kColAddress] = it->second.AddressText;
            row.stamp = freshStamp;
            rows.rows.push_back(std::move(row));
        }
        keep(std::move(rows));
        ListChange marks;
        marks.kind = ListChange::Kind::Marks;
        marks.marks.assign(marks_.begin(), marks_.end());
        keep(std::move(marks));
    }
    tell();
}

std::vector<ListChange> AccountList::takeChanges(size_t maxRows) {
    std::vector<ListChange> out;
    std::lock_guard lock(changeMu_);
    size_t rows = 0;
    while (!changes_.empty() && (out.empty() || rows + changes_.front().weight() <= maxRows)) {
        rows += changes_.front().weight();
        keptRows_ -= changes_.front().weight();
        out.push_back(std::move(changes_.front()));
        changes_.pop_front();
    }
    taken_.notify_all();
    return out;
}

bool AccountList::hasChanges() const {
    std::lock_guard lock(changeMu_);
    return !changes_.empty();
}

void AccountList::waitForFollower(size_t rows) const {
    std::unique_lock lock(changeMu_);
    taken_.wait(lock, [&] { return !following_ || keptRows_ <= rows; });
}

void AccountList::keep(ListChange change) {
    std::lock_guard lock(changeMu_);
    if (!following_) return;
    keptRows_ += change.weight();
    changes_.push_back(std::move(change));
}

void AccountList::tell() {
    std::function<void()> follower;
    {
        std::lock_guard lock(changeMu_);
        if (changes_.empty()) return;
        follower = follower_;
    }
    if (follower) follower();
}

// ---- reads

size_t AccountList::size() const {
    HomeLock lock(homeDataLock());
    return order_.size();
}

std::optional<Account> AccountList::account(const Address& wallet) const {
    HomeLock lock(homeDataLock());
    auto it = records_.find(wallet);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::vector<Address> AccountList::wallets() const {
    HomeLock lock(homeDataLock());
    return order_;
}

std::vector<Address> AccountList::checked() const {
    HomeLock lock(homeDataLock());
    std::vector<Address> out;
    for (size_t r = 0; r < order_.size(); ++r)
        if (marks_[r]) out.push_back(order_[r]);
    return out;
}

std::vector<bool> AccountList::marks() const {
    HomeLock lock(homeDataLock());
    return std::vector<bool>(marks_.begin(), marks_.end());
}

std::vector<Account> AccountList::checkedAccounts() const {
    HomeLock lock(homeDataLock());
    std::vector<Account> out;
    for (size_t r = 0; r < order_.size(); ++r) {
        if (!marks_[r]) continue;
        auto it = records_.find(order_[r]);
        if (it != records_.end()) out.push_back(it->second);
    }
    return out;
}

uint64_t AccountList::orderGeneration() const {
    HomeLock lock(homeDataLock());
    return generation_;
}

// ---- changes

void AccountList::reserve(size_t more) {
    HomeLock lock(homeDataLock());
    records_.reserve(records_.size() + more);
    order_.reserve(order_.size() + more);
    marks_.reserve(marks_.size() + more);
}

size_t AccountList::append(std::vector<NewAccount>& added, const RowTexts& texts, uint64_t stamp) {
    ListChange change;
    change.kind = ListChange::Kind::Append;
    size_t count = 0;
    {
        HomeLock lock(homeDataLock());
        for (NewAccount& k : added) {
            auto [it, fresh] = records_.try_emplace(k.address, k.key, k.address, k.text);
            if (!fresh) continue;
            order_.push_back(k.address);
            marks_.push_back(0);
            ListRow row;
            row.address = k.address;
            row.texts = texts;
            row.texts[kColSerial] = std::to_string(order_.size());
            row.texts[kColAddress] = std::move(k.text);
            row.stamp = stamp;
            change.rows.push_back(std::move(row));
        }
        if (change.rows.empty()) return 0;
        count = change.rows.size();
        keep(std::move(change));
    }
    tell();
    return count;
}

void AccountList::setChecked(int row, const Address& wallet, bool checked) {
    {
        HomeLock lock(homeDataLock());
        size_t at = size_t(row);
        if (row < 0 || at >= order_.size() || order_[at] != wallet) {
            auto it = std::find(order_.begin(), order_.end(), wallet);
            if (it == order_.end()) return;
            at = size_t(it - order_.begin());
        }
        if (bool(marks_[at]) == checked) return;
        marks_[at] = checked;
        ListChange change;
        change.kind = ListChange::Kind::Marks;
        change.first = int(at);
        change.marks = {checked};
        keep(std::move(change));
    }
    tell();
}

void AccountList::mark(const std::function<bool(const Account&, bool checked)>& rule) {
    {
        HomeLock lock(homeDataLock());
        ListChange change;
        change.kind = ListChange::Kind::Marks;
        change.marks.resize(order_.size());
        for (size_t r = 0; r < order_.size(); ++r) {
            auto it = records_.find(order_[r]);
            if (it != records_.end()) marks_[r] = rule(it->second, marks_[r] != 0);
            change.marks[r] = marks_[r] != 0;
        }
        keep(std::move(change));
    }
    tell();
}

void AccountList::toggleAll() {
    {
        HomeLock lock(homeDataLock());
        const bool any = std::find(marks_.begin(), marks_.end(), 0) != marks_.end();
        std::fill(marks_.begin(), marks_.end(), char(any));
        ListChange change;
        change.kind = ListChange::Kind::Marks;
        change.marks.assign(order_.size(), any);
        keep(std::move(change));
    }
    tell();
}

std::vector<Address> AccountList::removeChecked() {
    std::vector<Address> gone;
    {
        HomeLock lock(homeDataLock());
        ListChange change;
        change.kind = ListChange::Kind::Remove;
        size_t kept = 0;
        for (size_t r = 0; r < order_.size(); ++r) {
            if (marks_[r]) {
                gone.push_back(order_[r]);
                change.removed.push_back(int(r));
                records_.erase(order_[r]);
                continue;
            }
            order_[kept] = order_[r];
            marks_[kept] = 0;
            ++kept;
        }
        if (gone.empty()) return gone;
        order_.resize(kept);
        marks_.resize(kept);
        ++generation_;
        keep(std::move(change));
    }
    tell();
    return gone;
}

void AccountList::clear() {
    {
        HomeLock lock(homeDataLock());
        records_.clear();
        std::vector<Address>().swap(order_);
        std::vector<char>().swap(marks_);
        ++generation_;
        ListChange change;
        change.kind = ListChange::Kind::Clear;
        keep(std::move(change));
    }
    tell();
}

bool AccountList::reorder(std::vector<ListRow> rows, const std::vector<Address>& order, uint64_t generation) {
    // Where each wallet was when the copy was taken: found without the lock.
    std::unordered_map<Address, int, AddressHash> position;
    position.reserve(order.size());
    for (size_t r = 0; r < order.size(); ++r) position.emplace(order[r], int(r));
    for (ListRow& row : rows) {
        auto at = position.find(row.address);
        row.from = at == position.end() ? -1 : at->second;
    }
    {
        HomeLock lock(homeDataLock());
        // Rows appended since the copy keep their places after the listed ones.
        if (generation != generation_ || order_.size() < order.size()) return false;
        std::vector<char> used(order_.size(), 0);
        std::vector<Address> next;
        std::vector<char> nextMarks;
        next.reserve(order_.size());
        nextMarks.reserve(order_.size());
        ListChange change;
        change.kind = ListChange::Kind::Reorder;
        change.rows.reserve(rows.size());
        for (ListRow& row : rows) {
            if (row.from < 0 || used[size_t(row.from)]) continue;
            used[size_t(row.from)] = 1;
            row.checked = marks_[size_t(row.from)] != 0;
            next.push_back(row.address);
            nextMarks.push_back(marks_[size_t(row.from)]);
            change.rows.push_back(std::move(row));
        }
        for (size_t r = 0; r < order_.size(); ++r)
            if (!used[r]) {
                next.push_back(order_[r]);
                nextMarks.push_back(marks_[r]);
            }
        order_.swap(next);
        marks_.swap(nextMarks);
        ++generation_;
        keep(std::move(change));
        // The old order goes with `next`, after the lock is let go.
    }
    tell();
    return true;
}

void AccountList::fill(const RowTexts& texts, const std::vector<int>& columns) {
    {
        HomeLock lock(homeDataLock());
        if (order_.empty()) return;
        ListChange change;
        change.kind = ListChange::Kind::Fill;
        change.fill = texts;
        change.columns = columns;
        keep(std::move(change));
    }
    tell();
}

void AccountList::showCells(const std::unordered_map<Address, RowTexts, AddressHash>& cells,
                            const std::vector<int>& columns, size_t rowsPerChange) {
    if (cells.empty()) return;
    rowsPerChange = std::max<size_t>(1, rowsPerChange);
    for (size_t from = 0;; from += rowsPerChange) {
        bool more = false;
        {
            HomeLock lock(homeDataLock());
            const size_t end = std::min(order_.size(), from + rowsPerChange);
            ListChange change;
            change.kind = ListChange::Kind::Cells;
            change.columns = columns;
            for (size_t r = from; r < end; ++r) {
                if (!marks_[r]) continue;
                auto c = cells.find(order_[r]);
                if (c != cells.end()) change.cells.emplace_back(int(r), c->second);
            }
            if (!change.cells.empty()) keep(std::move(change));
            more = end < order_.size();
        }
        tell();
        if (!more) return;
    }
}

}  // namespace home
