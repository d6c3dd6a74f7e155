#pragma once
// The wallets of the home list: their records, their order and their check marks, owned here and
// not by any widget. Every thread reads the checked wallets from it directly; the page follows it.
//
// Locking: the list is guarded by the home data lock (account.hpp), taken by each method for a
// short read or write and never held while the page is told of a change.
//
// Following: each change is kept as a ListChange, in the order the changes were made. A follower
// is told that changes wait (on the changing thread, with no lock held) and takes them, oldest
// first, wherever it likes; replayed in order they take its rows to the list's. The row numbers of
// a change are those of the list at the moment it was made, so a follower that replays them in
// order finds each row where the change says it is.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "features/home/account.hpp"
#include "features/home/home_view.hpp"

namespace home {

struct ListChange {
    enum class Kind {
        Append,   // rows: the new rows at the end, in order
        Remove,   // removed: row numbers, ascending
        Clear,    // every row goes
        Reorder,  // rows: every listed row in its new order (`from` its row before; the rest stay after)
        Marks,    // marks: the marks of rows first, first + 1, ...
        Cells,    // cells: texts of these columns for these rows
        Fill,     // fill: texts of these columns for every row
    };
    Kind kind = Kind::Append;
    std::vector<ListRow> rows;
    std::vector<int> removed;
    int first = 0;
    std::vector<bool> marks;
    std::vector<std::pair<int, RowTexts>> cells;
    RowTexts fill;
    std::vector<int> columns;
    // The rows it touches (a follower spreads long replays over several visits of its thread).
    size_t weight() const;
};

// A new wallet of the list: its key, address and the address's checksummed text.
struct NewAccount {
    eth::PrivateKey key;
    eth::Address address;
    std::string text;
};

class AccountList {
public:
    AccountList() = default;
    AccountList(const AccountList&) = delete;
    AccountList& operator=(const AccountList&) = delete;

    // ---- following
    // `changed` is called after every change, on the changing thread, with no lock held; it must not
    // wait for the list. Without a follower no changes are kept. Setting one drops the changes kept
    // and, when the list has rows, starts the new follower with them: rows showing `fresh` (with its
    // stamp) but for 序号 and 地址, and their marks.
    void setFollower(std::function<void()> changed, const RowTexts& fresh = {}, uint64_t freshStamp = 0);
    // The changes kept, oldest first, about `maxRows` rows' worth (at least one when any are kept).
    std::vector<ListChange> takeChanges(size_t maxRows);
    bool hasChanges() const;
    // Waits, off the follower's thread, while more than `rows` rows' worth of changes wait to be
    // taken: a long import goes no faster than the page takes its rows.
    void waitForFollower(size_t rows) const;

    // ---- reads (each takes the home data lock)
    size_t size() const;
    std::optional<Account> account(const eth::Address& wallet) const;
    std::vector<eth::Address> wallets() const;     // top to bottom
    std::vector<eth::Address> checked() const;     // the checked rows' wallets, top to bottom
    std::vector<bool> marks() const;               // every row's mark, top to bottom
    std::vector<Account> checkedAccounts() const;  // the checked rows' records, top to bottom
    // Counts the changes that move or remove rows (appending moves none).
    uint64_t orderGeneration() const;

    // The records by wallet; the caller holds the home data lock. Rows are added and removed only
    // through the methods below.
    AccountMap& records() { return records_; }
    const AccountMap& records() const { return records_; }
    // The rows and the orderGeneration, the caller holding the home data lock.
    const std::vector<eth::Address>& rowsLocked() const { return order_; }
    uint64_t orderGenerationLocked() const { return generation_; }

    // ---- changes
    // Adds the wallets not yet listed as unchecked rows at the end, numbered on from the rows there;
    // returns how many were added. `texts` gives a new row's texts other than 序号 and 地址, with their stamp.
    size_t append(std::vector<NewAccount>& added, const RowTexts& texts, uint64_t stamp);
    void reserve(size_t more);
    // The user's click on a row's check box (`row` as the follower shows it, `wallet` its wallet).
    void setChecked(int row, const eth::Address& wallet, bool checked);
    // Every row's mark from its record and current mark; one change for the whole column.
    void mark(const std::function<bool(const Account&, bool checked)>& rule);
    // Checks every row when any is unchecked, else clears every mark.
    void toggleAll();
    // Removes the checked rows; returns their wallets.
    std::vector<eth::Address> removeChecked();
    void clear();
    // A new order made from a copy of the list (`order` the rows as they were when it was taken,
    // `generation` the orderGeneration then): the rows of these wallets in this order, the others
    // after them. False, and nothing changes, when the list moved rows since the copy was taken.
    bool reorder(std::vector<ListRow> rows, const std::vector<eth::Address>& order, uint64_t generation);
    // Writes these texts of these columns to every row.
    void fill(const RowTexts& texts, const std::vector<int>& columns);
    // Writes these texts to the checked rows of these wallets, `rowsPerChange` rows at a time.
    void showCells(const std::unordered_map<eth::Address, RowTexts, AddressHash>& cells,
                   const std::vector<int>& columns, size_t rowsPerChange);

private:
    // Keeps a change for the follower; the caller holds the home data lock.
    void keep(ListChange change);
    void tell();

    AccountMap records_;               // home data lock
    std::vector<eth::Address> order_;  // home data lock: the rows, top to bottom
    std::vector<char> marks_;          // home data lock: one per row
    uint64_t generation_ = 0;          // home data lock

    mutable std::mutex changeMu_;  // the kept changes and the follower
    mutable std::condition_variable taken_;
    std::deque<ListChange> changes_;
    size_t keptRows_ = 0;
    bool following_ = false;
    std::function<void()> follower_;
};

}  // namespace home
