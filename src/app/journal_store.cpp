/*
 * Keeps the trade journal, price samples and token labels in one SQLite file. open prepares the
 * file and its schema and must succeed before anything else can run. Writes share the store's one
 * connection under a mutex, while the list reads open a short-lived read-only connection of their
 * own and do not take that mutex. A transaction is first recorded by insert, may change state
 * through setStatus, and gets its amounts from settle once its receipt is read. Rows are told
 * apart by hash and wallet together.
 */
#include "app/journal_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <unistd.h>
#include <chrono>

namespace app {

// There is no default case, so compilers that check switches can point out a new status left
// without a text. A value outside the enum gives an empty string.
const char* journalStatusText(JournalStatus s) {
    switch (s) {
        case JournalStatus::Signed: return "已签名";
        case JournalStatus::Sent: return "已发送";
        case JournalStatus::Succeeded: return "成功";
        case JournalStatus::Reverted: return "失败";
        case JournalStatus::NotLanded: return "未上链";
        case JournalStatus::Unknown: return "结果未知";
    }
    return "";
}

namespace {

// Version 1 (docs/journal.md). A later version adds its steps after this one.
constexpr const char* kSchemaV1 = R"(
CREATE TABLE tx (
  id INTEGER PRIMARY KEY,
  time_ms INTEGER NOT NULL,
  chain_id INTEGER NOT NULL,
  wallet TEXT NOT NULL,
  action TEXT NOT NULL,
  token TEXT NOT NULL DEFAULT '',
  coin TEXT NOT NULL DEFAULT '',
  venue TEXT NOT NULL DEFAULT '',
  token_in TEXT NOT NULL DEFAULT '0',
  token_out TEXT NOT NULL DEFAULT '0',
  coin_in TEXT NOT NULL DEFAULT '0',
  coin_out TEXT NOT NULL DEFAULT '0',
  value TEXT NOT NULL DEFAULT '0',
  gas_used INTEGER NOT NULL DEFAULT 0,
  gas_price TEXT NOT NULL DEFAULT '0',
  service_fee TEXT NOT NULL DEFAULT '0',
  hash TEXT NOT NULL,
  bundle TEXT NOT NULL DEFAULT '',
  nonce INTEGER NOT NULL DEFAULT 0,
  block INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  sender INTEGER NOT NULL DEFAULT 1,
  call_data BLOB,
  UNIQUE (hash, wallet)
);
CREATE INDEX tx_time ON tx (time_ms);
CREATE INDEX tx_open ON tx (status) WHERE status IN (0, 1, 5);
CREATE TABLE price (
  chain_id INTEGER NOT NULL,
  token TEXT NOT NULL,
  coin TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  price TEXT NOT NULL,
  PRIMARY KEY (chain_id, token, time_ms)
) WITHOUT ROWID;
CREATE TABLE token (
  chain_id INTEGER NOT NULL,
  token TEXT NOT NULL,
  symbol TEXT NOT NULL,
  decimals INTEGER NOT NULL,
  PRIMARY KEY (chain_id, token)
) WITHOUT ROWID;
)";

// SQLite's failure in the user's words, by its code (its own message is English).
eth::Error dbError(sqlite3* db) {
    // A null handle is what SQLite leaves when it could not even allocate the connection.
    if (!db) return eth::Error{"内存不足"};
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. The cases therefore cover the extended variants too.
    switch (sqlite3_extended_errcode(db) & 0xff) {
        case SQLITE_FULL: return eth::Error{"磁盘已满"};
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return eth::Error{"没有写入权限"};
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return eth::Error{"数据库被占用"};
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return eth::Error{"文件已损坏"};
        case SQLITE_CANTOPEN: return eth::Error{"无法打开文件"};
        case SQLITE_IOERR: return eth::Error{"读写错误"};
        case SQLITE_NOMEM: return eth::Error{"内存不足"};
        default: return eth::Error{"数据库错误"};
    }
}

// A prepared statement, finalized on every way out.
class Stmt {
public:
    // A failed prepare leaves s_ null, so callers check ok() before they bind or step; finalizing
    // null does nothing.
    Stmt(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* handle() const { return s_; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary may be passed,
    // as bindBig does.
    void bindText(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bindInt(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // Stored as decimal text because token amounts go up to 256 bits and an SQLite integer holds
    // 64. Such columns should not be compared or summed in SQL as they stand.
    void bindBig(int i, const eth::BigInt& v) { bindText(i, eth::toDec(v)); }
    // Empty data is stored as NULL, which is what the query in callData filters on.
    void bindBlob(int i, const eth::Bytes& v) {
        if (v.empty()) sqlite3_bind_null(s_, i);
        else sqlite3_bind_blob(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }
    // One step of a write; false on an error.
    bool step() {
        // The result is kept before the reset, which readies the statement for writeRows' next
        // row. Clearing the bindings keeps a value of this row from leaking into the next. A
        // statement that returns rows would count as failed here, so reads call sqlite3_step
        // themselves.
        const int rc = sqlite3_step(s_);
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return rc == SQLITE_DONE;
    }
    std::string columnText(int i) const {
        // The text is fetched before its length, the order SQLite asks for, since fetching may
        // convert the value. NULL becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string(p, size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }
    eth::BigInt columnBig(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        eth::BigInt v;
        // NULL or text that is not a decimal number reads as 0.
        if (!p || v.set_str(p, 10) != 0) return 0;
        return v;
    }
    int64_t columnInt(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

// readRow takes these by position, from 0 for id to 22 for sender, and senderRow expects call_data
// right behind them at 23. A change in order or number has to be made in all three places.
constexpr const char* kColumns =
    "id, time_ms, chain_id, wallet, action, token, coin, venue, token_in, token_out, coin_in, coin_out, value, "
    "gas_used, gas_price, service_fee, hash, bundle, nonce, block, status, reason, sender";

// Runs sql as a whole; its failure in the user's words.
eth::Result<void> execSql(sqlite3* db, const char* sql) {
    // SQLite allocates this message; it is freed unread, as dbError words the failure from the
    // code.
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        return tl::unexpected(dbError(db));
    }
    return {};
}

// One statement run for each of count rows in one transaction: all of them are written, or none.
template <class Bind>
eth::Result<void> writeRows(sqlite3* db, const char* sql, size_t count, Bind bind) {
    // Callers hold mu_, since the transaction belongs to the shared connection and a second BEGIN
    // inside it would fail. The bind callback sets every parameter for row i; the first failing
    // step stops the loop. With no rows, an empty transaction is committed and the call succeeds.
    if (auto r = execSql(db, "BEGIN"); !r) return r;
    Stmt s(db, sql);
    bool ok = s.ok();
    for (size_t i = 0; ok && i < count; ++i) {
        bind(s, i);
        ok = s.step();
    }
    if (!ok) {
        // Taken before the rollback, which would overwrite the connection's error code with its
        // own result.
        eth::Error e = dbError(db);
        (void)execSql(db, "ROLLBACK");
        return tl::unexpected(e);
    }
    return execSql(db, "COMMIT");
}

JournalRow readRow(const Stmt& s) {
    JournalRow r;
    r.id = s.columnInt(0);
    r.timeMs = s.columnInt(1);
    // The unsigned 64-bit fields go through SQLite's signed integers; the cast back undoes the one
    // made when binding, even for values above the signed range.
    r.chainId = uint64_t(s.columnInt(2));
    r.wallet = s.columnText(3);
    r.action = s.columnText(4);
    r.token = s.columnText(5);
    r.coin = s.columnText(6);
    r.venue = s.columnText(7);
    r.tokenIn = s.columnBig(8);
    r.tokenOut = s.columnBig(9);
    r.coinIn = s.columnBig(10);
    r.coinOut = s.columnBig(11);
    r.value = s.columnBig(12);
    r.gasUsed = uint64_t(s.columnInt(13));
    r.gasPrice = s.columnBig(14);
    r.serviceFee = s.columnBig(15);
    r.hash = s.columnText(16);
    r.bundle = s.columnText(17);
    r.nonce = uint64_t(s.columnInt(18));
    r.block = uint64_t(s.columnInt(19));
    const int64_t st = s.columnInt(20);
    // A number outside the enum becomes Unknown, which journalOpen counts as not yet settled. The
    // range test follows the enum's bounds and has to grow with it.
    r.status = st >= 0 && st <= 5 ? JournalStatus(st) : JournalStatus::Unknown;
    r.reason = s.columnText(21);
    r.sender = s.columnInt(22) != 0;
    return r;
}

// A read-only connection of its own for one read.
struct Reader {
    sqlite3* db = nullptr;
    explicit Reader(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite may hand back a handle even when opening failed, and it still has to be
            // closed. The null left behind is how callers see the failure, and the destructor
            // accepts it.
            sqlite3_close(db);
            db = nullptr;
        } else {
            // Waits up to two seconds for a lock before the read gives up with a busy error.
            sqlite3_busy_timeout(db, 2000);
        }
    }
    ~Reader() { sqlite3_close(db); }
};

}  // namespace

// Takes no lock itself; open uses it while no one else has the store yet.
eth::Result<void> JournalStore::exec(const char* sql) { return execSql(db_, sql); }

eth::Result<std::unique_ptr<JournalStore>> JournalStore::open(const std::string& path) {
    // Created owner-only before SQLite opens it; its -wal and -shm files take the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes a symbolic link in the last part of the path fail here, before anything is
    // created or changed.
    if (fd < 0) return eth::fail("无法打开文件");
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the answer is about the very file that
    // was opened. Directories, devices and files of another user are refused.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    // A file left readable to group or others, say 0644, is brought back to 0600.
    if (regular && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    if (!regular) return eth::fail("不是本用户的普通文件");

    std::unique_ptr<JournalStore> store(new JournalStore(path));
    // SQLITE_OPEN_CREATE is not needed: the file exists by now, and SQLite takes an empty one as a
    // new database. On failure the returning unique_ptr destroys the store, which closes the
    // handle.
    if (sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return tl::unexpected(dbError(store->db_));
    sqlite3_busy_timeout(store->db_, 5000);
    // WAL: a commit is one append; NORMAL: a killed process loses nothing committed (the operating
    // system holds the appended pages), only a power cut may lose the last commits.
    if (auto r = store->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"); !r)
        return tl::unexpected(r.error());
    int version = 0;
    {
        // A new database reports version 0. The inner scope finalizes this statement before the
        // schema steps run.
        Stmt s(store->db_, "PRAGMA user_version");
        if (!s.ok() || sqlite3_step(s.handle()) != SQLITE_ROW) return tl::unexpected(dbError(store->db_));
        version = int(s.columnInt(0));
    }
    // A newer schema may hold what this code cannot read or would damage, so the file is left as
    // it is.
    if (version > kJournalSchemaVersion) return eth::fail("由更新版本的程序创建");
    if (version < 1) {
        // Tables and version number are committed together. If the process dies in between, the
        // file still says version 0 and has no tables, so the next open can run the same step
        // again.
        std::string step = std::string("BEGIN;") + kSchemaV1 + "PRAGMA user_version=1; COMMIT;";
        if (auto r = store->exec(step.c_str()); !r) {
            (void)store->exec("ROLLBACK");
            return tl::unexpected(r.error());
        }
    }
    // Prices are kept for the chart, whose widest span is a day: a week of them is plenty.
    const int64_t weekAgo = std::chrono::duration_cast<std::chrono::milliseconds>(
                                (std::chrono::system_clock::now() - std::chrono::hours(24 * 7)).time_since_epoch())
                                .count();
    (void)store->exec(("DELETE FROM price WHERE time_ms < " + std::to_string(weekAgo)).c_str());
    // The result of the price cleanup above is ignored on purpose: old samples left behind do not
    // keep the journal from opening.
    return store;
}

// Also runs when open gives up halfway; closing a null handle does nothing.
JournalStore::~JournalStore() { sqlite3_close(db_); }

// Records freshly signed transactions. A row whose hash and wallet are already stored is skipped,
// so repeating the call neither fails nor resets a settled row. Amounts, gas and block are not
// written and start from the column defaults. callData pairs with rows by index; rows beyond its
// end get no call.
eth::Result<void> JournalStore::insert(const std::vector<JournalRow>& rows, const std::vector<eth::Bytes>& callData) {
    std::lock_guard lock(mu_);
    return writeRows(
        db_,
        "INSERT OR IGNORE INTO tx (time_ms, chain_id, wallet, action, token, coin, venue, value, hash, bundle, nonce, "
        "status, reason, sender, call_data) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        rows.size(), [&](Stmt& s, size_t i) {
            const JournalRow& r = rows[i];
            s.bindInt(1, r.timeMs);
            s.bindInt(2, int64_t(r.chainId));
            s.bindText(3, r.wallet);
            s.bindText(4, r.action);
            s.bindText(5, r.token);
            s.bindText(6, r.coin);
            s.bindText(7, r.venue);
            s.bindBig(8, r.value);
            s.bindText(9, r.hash);
            s.bindText(10, r.bundle);
            s.bindInt(11, int64_t(r.nonce));
            s.bindInt(12, int(r.status));
            s.bindText(13, r.reason);
            s.bindInt(14, r.sender ? 1 : 0);
            s.bindBlob(15, i < callData.size() ? callData[i] : eth::Bytes{});
        });
}

// Changes every row of the hash, the other wallets of a batch sale included. A hash that is not
// stored changes nothing and still counts as success.
eth::Result<void> JournalStore::setStatus(const std::string& hash, JournalStatus status, const std::string& reason,
                                          const std::string& bundle, bool openOnly) {
    std::lock_guard lock(mu_);
    // An empty bundle leaves the stored one alone. The parameter ?4 exists only in the second
    // form, so it is bound under the same condition below.
    std::string sql = bundle.empty() ? "UPDATE tx SET status = ?1, reason = ?2 WHERE hash = ?3"
                                     : "UPDATE tx SET status = ?1, reason = ?2, bundle = ?4 WHERE hash = ?3";
    // Keeps a late report, such as a relay's answer, from overwriting an outcome that is already
    // settled. The numbers are Signed, Sent and Unknown, the same set as in journalOpen and the
    // tx_open index.
    if (openOnly) sql += " AND status IN (0, 1, 5)";
    Stmt s(db_, sql.c_str());
    if (!s.ok()) return tl::unexpected(dbError(db_));
    s.bindInt(1, int(status));
    s.bindText(2, reason);
    s.bindText(3, hash);
    if (!bundle.empty()) s.bindText(4, bundle);
    if (!s.step()) return tl::unexpected(dbError(db_));
    return {};
}

// Writes all rows of a receipt together, so a batch sale is never stored half settled. On an
// existing row the time, action, venue, value, bundle, nonce and call data stay as recorded; only
// what the receipt tells is replaced, whatever the status was.
eth::Result<void> JournalStore::settle(const std::vector<JournalRow>& rows) {
    std::lock_guard lock(mu_);
    // The sender's row exists (recorded when signed); the others are added, or replaced when the
    // receipt is read again.
    return writeRows(
        db_,
        "INSERT INTO tx (time_ms, chain_id, wallet, action, token, coin, venue, token_in, token_out, coin_in, coin_out, "
        "value, gas_used, gas_price, service_fee, hash, bundle, nonce, block, status, reason, sender) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22) "
        "ON CONFLICT (hash, wallet) DO UPDATE SET token = excluded.token, coin = excluded.coin, "
        "token_in = excluded.token_in, token_out = excluded.token_out, coin_in = excluded.coin_in, "
        "coin_out = excluded.coin_out, gas_used = excluded.gas_used, gas_price = excluded.gas_price, "
        "service_fee = excluded.service_fee, block = excluded.block, status = excluded.status, "
        "reason = excluded.reason",
        rows.size(), [&](Stmt& s, size_t i) {
            const JournalRow& r = rows[i];
            s.bindInt(1, r.timeMs);
            s.bindInt(2, int64_t(r.chainId));
            s.bindText(3, r.wallet);
            s.bindText(4, r.action);
            s.bindText(5, r.token);
            s.bindText(6, r.coin);
            s.bindText(7, r.venue);
            s.bindBig(8, r.tokenIn);
            s.bindBig(9, r.tokenOut);
            s.bindBig(10, r.coinIn);
            s.bindBig(11, r.coinOut);
            s.bindBig(12, r.value);
            s.bindInt(13, int64_t(r.gasUsed));
            s.bindBig(14, r.gasPrice);
            s.bindBig(15, r.serviceFee);
            s.bindText(16, r.hash);
            s.bindText(17, r.bundle);
            s.bindInt(18, int64_t(r.nonce));
            s.bindInt(19, int64_t(r.block));
            s.bindInt(20, int(r.status));
            s.bindText(21, r.reason);
            s.bindInt(22, r.sender ? 1 : 0);
        });
}

// No such row and a failed query both give nullopt. A batch sale has several rows per hash, hence
// the test on sender.
std::optional<std::pair<JournalRow, eth::Bytes>> JournalStore::senderRow(const std::string& hash) {
    std::lock_guard lock(mu_);
    Stmt s(db_,
           (std::string("SELECT ") + kColumns + ", call_data FROM tx WHERE hash = ? AND sender = 1 LIMIT 1").c_str());
    if (!s.ok()) return std::nullopt;
    s.bindText(1, hash);
    if (sqlite3_step(s.handle()) != SQLITE_ROW) return std::nullopt;
    // The blob belongs to the statement and is gone once that is finalized, so it is copied before
    // returning. A NULL column gives empty call data.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.handle(), 23));
    eth::Bytes call = p ? eth::Bytes(p, p + sqlite3_column_bytes(s.handle(), 23)) : eth::Bytes{};
    return std::make_pair(readRow(s), std::move(call));
}

// Rows that settle added carry no call, so the filter on NULL finds the one that does. Empty bytes
// stand for a missing hash, a row without a call and a failed query alike.
eth::Bytes JournalStore::callData(const std::string& hash) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "SELECT call_data FROM tx WHERE hash = ? AND call_data IS NOT NULL LIMIT 1");
    if (!s.ok()) return {};
    s.bindText(1, hash);
    if (sqlite3_step(s.handle()) != SQLITE_ROW) return {};
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.handle(), 0));
    return p ? eth::Bytes(p, p + sqlite3_column_bytes(s.handle(), 0)) : eth::Bytes{};
}

eth::Result<std::vector<JournalRow>> JournalStore::rows(const JournalQuery& q) const {
    // With the file in WAL mode this connection reads a consistent snapshot while the store's own
    // connection writes.
    Reader reader(path_);
    if (!reader.db) return eth::fail("无法读取文件");
    // The parameters are numbered, so a clause left out does not shift the others; each is bound
    // below under the condition that added its clause. A chainId of 0 means all chains.
    std::string sql = std::string("SELECT ") + kColumns + " FROM tx WHERE time_ms >= ?1";
    if (q.chainId) sql += " AND chain_id = ?2";
    if (q.hash) sql += " AND hash = ?3";
    if (q.token) sql += " AND token = ?4";
    if (q.openOnly) sql += " AND status IN (0, 1, 5)";
    // Ascending order is what filterRows counts on; id separates rows signed in the same
    // millisecond. A limit therefore keeps the earliest matches, and 0 sets none.
    sql += " ORDER BY time_ms, id";
    if (q.limit) sql += " LIMIT " + std::to_string(q.limit);
    Stmt s(reader.db, sql.c_str());
    if (!s.ok()) return tl::unexpected(dbError(reader.db));
    s.bindInt(1, q.sinceMs);
    if (q.chainId) s.bindInt(2, int64_t(q.chainId));
    if (q.hash) s.bindText(3, *q.hash);
    if (q.token) s.bindText(4, *q.token);
    std::vector<JournalRow> out;
    int rc;
    while ((rc = sqlite3_step(s.handle())) == SQLITE_ROW) out.push_back(readRow(s));
    // A read that breaks off midway returns the error, not the rows gathered so far.
    if (rc != SQLITE_DONE) return tl::unexpected(dbError(reader.db));
    return out;
}

// The table's key is chain, token and time without the coin, so a second sample for the same
// millisecond replaces the first, even if its coin differs.
eth::Result<void> JournalStore::addPrice(const PriceSample& p) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "INSERT OR REPLACE INTO price (chain_id, token, coin, time_ms, price) VALUES (?,?,?,?,?)");
    if (!s.ok()) return tl::unexpected(dbError(db_));
    s.bindInt(1, int64_t(p.chainId));
    s.bindText(2, p.token);
    s.bindText(3, p.coin);
    s.bindInt(4, p.timeMs);
    s.bindText(5, p.price);
    if (!s.step()) return tl::unexpected(dbError(db_));
    return {};
}

// Samples from sinceMs on, that moment included, in time order. open deletes those older than a
// week, so asking further back may find nothing.
eth::Result<std::vector<PriceSample>> JournalStore::prices(uint64_t chainId, const std::string& token,
                                                           int64_t sinceMs) const {
    Reader reader(path_);
    if (!reader.db) return eth::fail("无法读取文件");
    Stmt s(reader.db,
           "SELECT coin, time_ms, price FROM price WHERE chain_id = ? AND token = ? AND time_ms >= ? "
           "ORDER BY time_ms");
    if (!s.ok()) return tl::unexpected(dbError(reader.db));
    s.bindInt(1, int64_t(chainId));
    s.bindText(2, token);
    s.bindInt(3, sinceMs);
    std::vector<PriceSample> out;
    int rc;
    while ((rc = sqlite3_step(s.handle())) == SQLITE_ROW)
        out.push_back(PriceSample{chainId, token, s.columnText(0), s.columnInt(1), s.columnText(2)});
    if (rc != SQLITE_DONE) return tl::unexpected(dbError(reader.db));
    return out;
}

// One sample per token on this chain, keyed by token; a token without samples is absent from the
// map.
eth::Result<std::map<std::string, PriceSample>> JournalStore::latestPrices(uint64_t chainId) const {
    Reader reader(path_);
    if (!reader.db) return eth::fail("无法读取文件");
    // SQLite takes the bare columns of the row holding the max().
    Stmt s(reader.db, "SELECT token, coin, max(time_ms), price FROM price WHERE chain_id = ? GROUP BY token");
    if (!s.ok()) return tl::unexpected(dbError(reader.db));
    s.bindInt(1, int64_t(chainId));
    std::map<std::string, PriceSample> out;
    while (sqlite3_step(s.handle()) == SQLITE_ROW)
        out[s.columnText(0)] = PriceSample{chainId, s.columnText(0), s.columnText(1), s.columnInt(2), s.columnText(3)};
    return out;
}

// A label already stored for the same chain and token is replaced as a whole.
eth::Result<void> JournalStore::setTokenLabel(uint64_t chainId, const std::string& token, const TokenLabel& label) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "INSERT OR REPLACE INTO token (chain_id, token, symbol, decimals) VALUES (?,?,?,?)");
    if (!s.ok()) return tl::unexpected(dbError(db_));
    s.bindInt(1, int64_t(chainId));
    s.bindText(2, token);
    s.bindText(3, label.symbol);
    s.bindInt(4, label.decimals);
    if (!s.step()) return tl::unexpected(dbError(db_));
    return {};
}

// Covers all chains at once, which is why the chain id is part of the key: the same address may be
// a different token on another chain.
eth::Result<std::map<std::pair<uint64_t, std::string>, TokenLabel>> JournalStore::tokenLabels() const {
    Reader reader(path_);
    if (!reader.db) return eth::fail("无法读取文件");
    Stmt s(reader.db, "SELECT chain_id, token, symbol, decimals FROM token");
    if (!s.ok()) return tl::unexpected(dbError(reader.db));
    std::map<std::pair<uint64_t, std::string>, TokenLabel> out;
    while (sqlite3_step(s.handle()) == SQLITE_ROW)
        out[{uint64_t(s.columnInt(0)), s.columnText(1)}] = TokenLabel{s.columnText(2), int(s.columnInt(3))};
    return out;
}

}  // namespace app
