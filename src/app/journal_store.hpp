#pragma once
// The trade journal's database: one SQLite file (journal.db, beside evm.conf), written in WAL mode
// so that a killed program loses no committed row, owner-only. Its schema is versioned with
// SQLite's user_version and described in docs/journal.md; a newer file than this program knows is
// refused, never written. One connection writes under one lock; each read opens its own
// connection, so a reader never waits for a writer (WAL).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/journal_row.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace app {

inline constexpr int kJournalSchemaVersion = 1;
inline constexpr const char* kJournalFileName = "journal.db";

// One pool price seen by the refresh: one whole token in whole coins, as the home page shows it.
struct PriceSample {
    uint64_t chainId = 0;
    std::string token;
    std::string coin;
    int64_t timeMs = 0;
    std::string price;  // decimal text
};

// A token's symbol and decimals as the home page's pool query read them.
struct TokenLabel {
    std::string symbol;
    int decimals = 18;
};

// Which rows a read returns; empty fields match everything.
struct JournalQuery {
    uint64_t chainId = 0;  // 0: every chain
    int64_t sinceMs = 0;
    std::optional<std::string> hash{};
    std::optional<std::string> token{};
    bool openOnly = false;
    size_t limit = 0;  // 0: no limit
};

class JournalStore {
public:
    // Opens (creating when absent) the file at path, owner-only, and brings its schema up to date.
    [[nodiscard]] static eth::Result<std::unique_ptr<JournalStore>> open(const std::string& path);
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    const std::string& path() const { return path_; }

    // New rows, all in one transaction; a row whose (hash, wallet) is there already is left as it is.
    // callData is kept for the rows of batch sales only (their receipt is read against it).
    [[nodiscard]] eth::Result<void> insert(const std::vector<JournalRow>& rows,
                                           const std::vector<eth::Bytes>& callData = {});
    // Every row of the transaction: its status and reason; the bundle when given. openOnly: only
    // rows not settled yet (a receipt read first is not overwritten by a late answer).
    [[nodiscard]] eth::Result<void> setStatus(const std::string& hash, JournalStatus status, const std::string& reason,
                                              const std::string& bundle = {}, bool openOnly = false);
    // The sender's row of a transaction and its kept batch call, read on the writing connection
    // (the recording path: no connection of its own).
    std::optional<std::pair<JournalRow, eth::Bytes>> senderRow(const std::string& hash);
    // A transaction's rows as its receipt tells them: the sender's row is updated, others added.
    [[nodiscard]] eth::Result<void> settle(const std::vector<JournalRow>& rows);
    // The batch call data kept for a transaction (empty when none).
    eth::Bytes callData(const std::string& hash);

    [[nodiscard]] eth::Result<std::vector<JournalRow>> rows(const JournalQuery& q) const;

    [[nodiscard]] eth::Result<void> addPrice(const PriceSample& sample);
    [[nodiscard]] eth::Result<std::vector<PriceSample>> prices(uint64_t chainId, const std::string& token,
                                                               int64_t sinceMs) const;

    // The newest price of every token of the chain: token → sample.
    [[nodiscard]] eth::Result<std::map<std::string, PriceSample>> latestPrices(uint64_t chainId) const;
    [[nodiscard]] eth::Result<void> setTokenLabel(uint64_t chainId, const std::string& token, const TokenLabel& label);
    // (chain, token) → label, for every token known.
    [[nodiscard]] eth::Result<std::map<std::pair<uint64_t, std::string>, TokenLabel>> tokenLabels() const;

private:
    explicit JournalStore(std::string path) : path_(std::move(path)) {}
    eth::Result<void> exec(const char* sql);

    std::string path_;
    mutable std::mutex mu_;
    sqlite3* db_ = nullptr;
};

}  // namespace app
