// The trade journal below the window: the file (owner-only, WAL, versioned, rows kept across a
// killed writer), what a call is (action, token, coin, venue), and what a receipt says each wallet
// moved — for one wallet and for a batch sale's shares, fees included.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/journal.hpp"
#include "app/journal_call.hpp"
#include "app/journal_receipt.hpp"
#include "app/journal_store.hpp"
#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "eth/keccak.hpp"

namespace {

using app::JournalRow;
using app::JournalStatus;
using eth::Address;
using eth::BigInt;

// The addresses made here differ in their last byte alone. The leading 0x10 keeps even addr(0)
// apart from the zero address, which the swap calls and logs below use for the native coin.
Address addr(uint8_t n) {
    Address a;
    a.bytes.fill(0);
    a.bytes[19] = n;
    a.bytes[0] = 0x10;
    return a;
}

// Declare it before the store in a test: locals are destroyed in reverse order, so the store goes
// first and the directory is removed with the database and its WAL files after that.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's in place, so the template has to be a
        // writable string and not a literal.
        std::string t = (std::filesystem::temp_directory_path() / "dravolk-journal-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A row as it stands right after signing: a buy of 10^18 units on chain 56 with no token, amounts
// or gas yet. Tests that need another kind of row overwrite the fields, value included.
JournalRow signedRow(const std::string& hash, const Address& wallet, int64_t time = 1) {
    JournalRow r;
    r.timeMs = time;
    r.chainId = 56;
    r.wallet = wallet.checksum();
    r.action = "买入";
    r.hash = hash;
    r.value = BigInt("1000000000000000000");
    return r;
}

// Gives 0x and 64 hex digits, of which the last two vary: hashText(10) ends in 0a. Numbers 256
// apart give the same hash, so a test has at most 256 distinct ones to use.
std::string hashText(int n) {
    std::string h = "0x" + std::string(62, '0');
    char tail[3];
    std::snprintf(tail, sizeof tail, "%02x", n & 0xff);
    return h + tail;
}

TEST(JournalStore, TheFileIsOwnerOnlyInWalModeAndVersioned) {
    TempDir dir;
    const std::string path = dir.file("journal.db");
    auto store = app::JournalStore::open(path);
    ASSERT_TRUE(store) << store.error().message;
    ASSERT_TRUE((*store)->insert({signedRow(hashText(1), addr(1))}));
    // The modes are read after an insert and with the store still open, because SQLite creates the
    // -wal file on use and deletes it when the last connection closes cleanly.
    struct stat st {};
    for (const std::string& f : {path, path + "-wal"}) {
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Returns the first column of the first row as text, read through a plain SQLite connection so
    // that the file is checked without the store's own code.
    auto one = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string v;
        if (sqlite3_step(s) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return v;
    };
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("PRAGMA user_version"), std::to_string(app::kJournalSchemaVersion));
    // A file of a later version is refused, not written over.
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The first store is dropped so that the next open has to read the version back from the file,
    // where it now is 99.
    store->reset();
    auto newer = app::JournalStore::open(path);
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().message, "由更新版本的程序创建");
}

TEST(JournalStore, AFileOfSomeoneElseOrNotAFileIsRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("dir.db"));
    EXPECT_FALSE(app::JournalStore::open(dir.file("dir.db")));
    // The link's target does not exist, so an open that followed the link could create a database
    // in another place.
    std::filesystem::create_symlink(dir.file("elsewhere.db"), dir.file("link.db"));
    EXPECT_FALSE(app::JournalStore::open(dir.file("link.db")));
    // A file that is not a database: the reason in the user's words.
    std::ofstream(dir.file("text.db")) << std::string(4096, 'x');
    ::chmod(dir.file("text.db").c_str(), 0600);
    // The mode was set to 0600 above, which leaves the contents as the reason to refuse: 4096 x's
    // carry no SQLite header.
    auto text = app::JournalStore::open(dir.file("text.db"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "文件已损坏");
}

TEST(JournalStore, RowsAreKeptOncePerWalletAndSettledInPlace) {
    TempDir dir;
    auto store = app::JournalStore::open(dir.file("journal.db"));
    ASSERT_TRUE(store);
    auto& s = **store;
    ASSERT_TRUE(s.insert({signedRow(hashText(1), addr(1), 10), signedRow(hashText(2), addr(2), 20)}));
    // The same transaction recorded again (a re-sign is a new hash; a repeat is ignored).
    ASSERT_TRUE(s.insert({signedRow(hashText(1), addr(1), 30)}));
    // A status is set by hash alone. NotLanded is a final state, so the openOnly query below
    // leaves this row out and returns just the first one, with its time still 10 and not the 30 of
    // the repeat.
    ASSERT_TRUE(s.setStatus(hashText(2), JournalStatus::NotLanded, "余额不足"));
    auto open = s.rows({.chainId = 56, .openOnly = true});
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().hash, hashText(1));
    EXPECT_EQ(open->front().timeMs, 10);

    // Settling takes both paths at once: me has the hash and wallet of a stored row and updates
    // it, while other shares the hash under a new wallet and is added. Two rows therefore become
    // three.
    JournalRow me = open->front();
    me.status = JournalStatus::Succeeded;
    // This amount is wider than 64 bits, so it comes back intact only if the store does not narrow
    // it to an SQLite integer.
    me.tokenIn = BigInt("123456789012345678901234567890");
    me.gasUsed = 21000;
    me.gasPrice = 7;
    JournalRow other = me;
    other.wallet = addr(3).checksum();
    other.sender = false;
    other.coinIn = 5;
    ASSERT_TRUE(s.settle({me, other}));
    auto all = s.rows({});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    // Looks a row up by wallet; a wallet without one gives a default row, so a missing row shows
    // up as a failed comparison.
    auto of = [&](const Address& w) {
        for (const JournalRow& r : *all)
            if (r.wallet == w.checksum()) return r;
        return JournalRow{};
    };
    EXPECT_EQ(of(addr(1)).tokenIn, BigInt("123456789012345678901234567890"));
    // 21000 gas at price 7 is 147000. The row of addr(3) was copied with the same gas figures, yet
    // costs 0 because its sender flag is false; otherwise one transaction's gas would be counted
    // twice.
    EXPECT_EQ(of(addr(1)).gasCost(), 147000);
    EXPECT_EQ(of(addr(1)).status, JournalStatus::Succeeded);
    EXPECT_EQ(of(addr(2)).reason, "余额不足");
    EXPECT_FALSE(of(addr(3)).sender);
    EXPECT_EQ(of(addr(3)).gasCost(), 0);
    EXPECT_EQ(of(addr(3)).coinIn, 5);
}

TEST(JournalStore, AKilledWriterLosesNoCommittedRow) {
    TempDir dir;
    const std::string path = dir.file("journal.db");
    // Creates the file and closes it again before the fork, since an SQLite connection must not be
    // carried into a child process. Parent and child each open their own.
    ASSERT_TRUE(app::JournalStore::open(path));
    // A child that records rows one by one (as a batch signs them) and is killed mid-way, its
    // connection never closed and no checkpoint made.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or the kill and never returns from the test, so it does not
    // run the parent's cleanup, which would remove the directory under test.
    if (child == 0) {
        auto store = app::JournalStore::open(path);
        if (!store) ::_exit(2);
        for (int i = 0; i < 200; ++i)
            if (!(*store)->insert({signedRow(hashText(i), addr(uint8_t(i)), i)})) ::_exit(3);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        // Waits here with the store still open, so that the kill arrives before any destructor
        // could close the connection.
        for (;;) ::pause();
    }
    char c = 0;
    // The byte is written after the 200th insert has returned, so by now every row counts as
    // committed.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone, and its file locks with it, before the
    // database is opened again.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    auto store = app::JournalStore::open(path);
    ASSERT_TRUE(store);
    auto rows = (*store)->rows({});
    ASSERT_TRUE(rows);
    // The rows may still be in the WAL alone, and SQLite recovers them from there on opening. The
    // 200 hashes are distinct, so none is dropped as a repeat.
    EXPECT_EQ(rows->size(), 200u);
}

TEST(JournalStore, PricesAreKeptPerTokenInTimeOrder) {
    TempDir dir;
    auto store = app::JournalStore::open(dir.file("journal.db"));
    ASSERT_TRUE(store);
    const std::string t = addr(9).checksum();
    // Added out of order on purpose. Asked from 1500 on, the store must return 2000 and then 3000,
    // leaving out the sample at 1000 and the one of the other token.
    for (int64_t time : {3000, 1000, 2000}) ASSERT_TRUE((*store)->addPrice({56, t, "", time, std::to_string(time)}));
    ASSERT_TRUE((*store)->addPrice({56, addr(8).checksum(), "", 1500, "1"}));
    auto p = (*store)->prices(56, t, 1500);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ(p->at(0).timeMs, 2000);
    EXPECT_EQ(p->at(1).price, "3000");

    // The next opening drops samples older than a week and keeps the newer ones.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Six days old, so inside the week that is kept. The earlier samples lie one to three seconds
    // after the 1970 epoch and go at the next opening, which leaves this one.
    ASSERT_TRUE((*store)->addPrice({56, t, "", now - 6 * 86400000LL, "6"}));
    store->reset();
    store = app::JournalStore::open(dir.file("journal.db"));
    ASSERT_TRUE(store);
    p = (*store)->prices(56, t, 0);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 1u);
    EXPECT_EQ(p->at(0).price, "6");
}

// ---------------------------------------------------------------------------------------------

eth::DynamicFeeTx txOf(const eth::Result<chain::ContractTx>& call) {
    // The call must hold a value, as it is dereferenced unchecked; the test asserts that first.
    // Nonce and gas fields keep their defaults, as the cases here compare nothing that depends on
    // them.
    eth::DynamicFeeTx tx;
    tx.chainId = 56;
    tx.to = call->to;
    tx.value = call->value;
    tx.data = call->data;
    return tx;
}

// A V3 path of one hop, packed without padding: 20 bytes of address, 3 bytes of pool fee (0x000bb8
// is 3000, or 0.3 %), 20 bytes of address, 43 in all. The order gives the direction of the swap.
eth::Bytes v3Path(const Address& in, const Address& out) {
    eth::Bytes p(in.bytes.begin(), in.bytes.end());
    p.insert(p.end(), {0x00, 0x0b, 0xb8});
    p.insert(p.end(), out.bytes.begin(), out.bytes.end());
    return p;
}

TEST(JournalCall, EachCallTellsItsActionTokenCoinAndVenue) {
    const auto cps = chain::NewCps(addr(0xcc));
    const auto erc = chain::NewERC(addr(0x77));
    ASSERT_TRUE(cps && erc);
    // The token is also the contract that erc is built on, since an approval or a token transfer
    // is sent to the token itself. For swaps the expected venue is the router or helper inside the
    // call, not the contract 0xcc that receives it.
    const Address router = addr(0xa0), token = addr(0x77), usdt = addr(0x55), helper = addr(0xa2);
    // The two differ in the last flag alone. A swap between two tokens uses the same method for a
    // buy and a sell, and apart from the order of the addresses this flag is what separates them.
    const chain::CPSActiveFeeInfo sellFee{30, 0, 100, addr(0xfe), false}, buyFee{30, 0, 100, addr(0xfe), true};
    struct Case {
        const char* what;
        eth::Result<chain::ContractTx> call;
        std::string label, action, token, coin, venue;
        bool batch;
    };
    // The checks after the loop pick cases 3 and 5 by index, the V2 and V3 batch sells, so a new
    // case belongs at the end or those indexes must move with it.
    const Case cases[] = {
        {"V2 buy", cps->SwapEthForToken(100, router, Address{}, token, 1, {5, addr(0xfe)}), "", "买入",
         token.checksum(), "", router.checksum(), false},
        {"V2 buy with a base token", cps->SwapTokenForToken(router, usdt, token, 100, 1, buyFee), "", "买入",
         token.checksum(), usdt.checksum(), router.checksum(), false},
        {"V2 sell for a base token", cps->SwapTokenForToken(router, token, usdt, 100, 1, sellFee), "", "卖出",
         token.checksum(), usdt.checksum(), router.checksum(), false},
        {"V2 batch sell", cps->SwapTokenForEthsMin(router, {{addr(1), 5}}, token, Address{}, 1, sellFee), "", "卖出",
         token.checksum(), "", router.checksum(), true},
        {"V3 buy", cps->BuyV3Min(100, router, v3Path(Address{}, token), 100, 1, buyFee), "", "买入", token.checksum(),
         "", router.checksum(), false},
        {"V3 batch sell", cps->SellBatchV3Min(router, v3Path(token, usdt), {{addr(1), 5}}, 1), "", "卖出",
         token.checksum(), usdt.checksum(), router.checksum(), true},
        {"curve sell", cps->FourMemeSell(helper, token, 5, 1, 100, sellFee), "", "卖出", token.checksum(), "",
         helper.checksum(), false},
        {"approval", erc->Approve(addr(0xcc), 5), "", "授权", token.checksum(), "", "", false},
        {"token transfer of a collection", erc->Transfer(addr(3), 5), "归集", "归集", token.checksum(), "", "", false},
        {"group join", cps->AuthorizeBatch(addr(4), eth::Bytes(65, 1)), "", "加入批量组", "", "", "", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.call) << c.what;
        const app::CallSense s = app::senseCall(txOf(c.call), c.label);
        EXPECT_EQ(s.action, c.action) << c.what;
        EXPECT_EQ(s.token, c.token) << c.what;
        EXPECT_EQ(s.coin, c.coin) << c.what;
        EXPECT_EQ(s.venue, c.venue) << c.what;
        EXPECT_EQ(s.batchSale, c.batch) << c.what;
    }
    // A bare value transfer is named by the label when the sender gave one, here an airdrop. Once
    // there is data that matches no known call, the action is 其他 even though value is still sent;
    // two bytes are too short for a 4-byte selector.
    eth::DynamicFeeTx plain;
    plain.to = addr(3);
    plain.value = 5;
    EXPECT_EQ(app::senseCall(plain, "").action, "转账");
    EXPECT_EQ(app::senseCall(plain, "空投").action, "空投");
    plain.data = {0xde, 0xad};
    EXPECT_EQ(app::senseCall(plain, "").action, "其他");

    // The fee terms are read back out of the call data, so 30 and 100 here are those of sellFee.
    // The V3 batch sell was built without a fee info and must come out as not charged.
    auto terms = app::batchFeeTerms(cases[3].call->data);
    EXPECT_TRUE(terms.batch && terms.charged);
    EXPECT_EQ(terms.bps, 30);
    EXPECT_EQ(terms.maxFee, 100);
    EXPECT_FALSE(app::batchFeeTerms(cases[5].call->data).charged);
}

// ---------------------------------------------------------------------------------------------

eth::Hash32 topic(const char* sig) { return eth::keccak256(std::string_view(sig)); }
// An indexed address fills a 32-byte topic from the right, after 12 zero bytes.
eth::Hash32 topicOf(const Address& a) {
    eth::Hash32 t{};
    std::copy(a.bytes.begin(), a.bytes.end(), t.begin() + 12);
    return t;
}
// Event data as the ABI lays out static values: one 32-byte big-endian word after another. The
// values must be non-negative and fit a word, as the conversion's result is used unchecked.
eth::Bytes words(std::initializer_list<BigInt> values) {
    eth::Bytes out;
    for (const BigInt& v : values) {
        auto w = eth::toFixedBE(v, 32);
        out.insert(out.end(), w->begin(), w->end());
    }
    return out;
}
net::LogEntry transferLog(const Address& token, const Address& from, const Address& to, const BigInt& amount) {
    // From and to are indexed and so travel as topics; the amount alone is in the data.
    return {token, {topic("Transfer(address,address,uint256)"), topicOf(from), topicOf(to)}, words({amount})};
}
net::LogEntry swapLog(const Address& cps, const Address& account, const Address& in, const Address& out,
                      const BigInt& amountIn, const BigInt& amountOut) {
    // The swap event comes from the cps contract and not from the pair, and its account topic
    // names the wallet that traded.
    return {cps,
            {topic("Swap(address,address,address,uint256,uint256)"), topicOf(account), topicOf(in), topicOf(out)},
            words({amountIn, amountOut})};
}
net::LogEntry feeLog(const Address& cps, const Address& currency, const BigInt& fee) {
    return {cps, {topic("FeePaid(address,address,uint256)"), topicOf(addr(0xfe)), topicOf(currency)}, words({fee})};
}

// Gas is fixed at 100000 × 3 = 300000, the cost the tests expect of the sender's row. A status of
// 0 makes a reverted transaction.
net::Receipt receiptOf(std::vector<net::LogEntry> logs, uint64_t status = 1) {
    net::Receipt r;
    r.status = status;
    r.gasUsed = 100000;
    r.effectiveGasPrice = BigInt(3);
    r.blockNumber = 42;
    r.logs = std::move(logs);
    return r;
}

TEST(JournalReceipt, ABuyAndASellOfOneWalletAsTheLogsTellThem) {
    const Address cps = addr(0xcc), me = addr(1), token = addr(0x77), pair = addr(0x99), usdt = addr(0x55);
    JournalRow buy = signedRow(hashText(1), me);
    buy.token = token.checksum();
    // Of the 1000 sent, 10 are the fee and 990 reach the swap. The row must show the whole 1000 as
    // coinOut, with the 10 repeated in serviceFee as a part of it and not on top.
    buy.value = 1000;  // 10 of it the fee
    auto rows = app::settledRows(buy,
                                 receiptOf({feeLog(cps, Address{}, 10), transferLog(token, pair, me, 777),
                                            swapLog(cps, me, Address{}, token, 990, 777)}),
                                 {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, JournalStatus::Succeeded);
    EXPECT_EQ(rows[0].tokenIn, 777);
    EXPECT_EQ(rows[0].coinOut, 1000);
    EXPECT_EQ(rows[0].serviceFee, 10);
    EXPECT_EQ(rows[0].gasCost(), 300000);
    EXPECT_EQ(rows[0].block, 42u);

    JournalRow sell = signedRow(hashText(2), me);
    sell.action = "卖出";
    sell.token = token.checksum();
    // Clears the one coin that signedRow fills in, since a sell sends no coin along; coinOut is
    // expected to be 0 below.
    sell.value = 0;
    rows = app::settledRows(sell,
                            receiptOf({transferLog(token, me, pair, 500), feeLog(cps, Address{}, 4),
                                       swapLog(cps, me, token, Address{}, 500, 400)}),
                            {});
    EXPECT_EQ(rows[0].tokenOut, 500);
    EXPECT_EQ(rows[0].coinIn, 396);  // the output less the fee taken from it
    EXPECT_EQ(rows[0].coinOut, 0);

    // Paid with a base token: both sides from the Transfer logs.
    JournalRow usdtBuy = signedRow(hashText(3), me);
    usdtBuy.token = token.checksum();
    usdtBuy.coin = usdt.checksum();
    usdtBuy.value = 0;
    rows = app::settledRows(usdtBuy,
                            receiptOf({transferLog(usdt, me, cps, 250), transferLog(usdt, cps, addr(0xfe), 5),
                                       transferLog(token, pair, me, 90), swapLog(cps, me, usdt, token, 245, 90)}),
                            {});
    // The wallet paid 250, of which 5 went on to the fee address and 245 into the swap. Just the
    // transfer that leaves the wallet counts, so the contract's own transfer of 5 is not added
    // again.
    EXPECT_EQ(rows[0].coinOut, 250);
    EXPECT_EQ(rows[0].tokenIn, 90);

    // Reverted: gas only.
    rows = app::settledRows(buy, receiptOf({}, 0), {});
    // The row still carries its value of 1000, but a reverted transaction moves no coin, so
    // coinOut must be 0. The gas is charged all the same.
    EXPECT_EQ(rows[0].status, JournalStatus::Reverted);
    EXPECT_EQ(rows[0].coinOut, 0);
    EXPECT_EQ(rows[0].gasCost(), 300000);
    EXPECT_EQ(rows[0].reason, "交易执行失败");
}

TEST(JournalReceipt, ABatchSaleGivesEveryWalletItsShareLessItsFee) {
    const Address cps = addr(0xcc), token = addr(0x77), pair = addr(0x99);
    const Address a = addr(1), b = addr(2), c = addr(3);
    JournalRow sell = signedRow(hashText(1), a);
    sell.action = "卖出";
    sell.token = token.checksum();
    sell.value = 0;
    app::BatchFeeTerms terms;
    terms.batch = true;
    terms.charged = true;
    terms.bps = 100;  // 1 %
    // Bounds wide enough not to matter, so each fee is the plain 1 % of its share.
    terms.minFee = 0;
    terms.maxFee = 1000000;
    const BigInt out = 1000003;
    // The three transfers into the contract tell who sold and how much. The fourth, from the
    // contract to the pair, must not produce a row. No FeePaid log is given, so the fees have to
    // come from the terms.
    auto rows = app::settledRows(
        sell,
        receiptOf({transferLog(token, a, cps, 100), transferLog(token, b, cps, 200), transferLog(token, c, cps, 300),
                   transferLog(token, cps, pair, 600), swapLog(cps, a, token, Address{}, 600, out)}),
        terms);
    ASSERT_EQ(rows.size(), 3u);
    // Shares floor(out × got / total), the last one the rest; each less 1 % of it.
    const BigInt sa = out * 100 / 600, sb = out * 200 / 600, sc = out - sa - sb;
    BigInt paid = 0;
    for (const JournalRow& r : rows) {
        const BigInt share = r.wallet == a.checksum() ? sa : r.wallet == b.checksum() ? sb : sc;
        // For the first wallet 166667 / 100 gives a fee of 1666 and leaves 165001.
        EXPECT_EQ(r.coinIn, share - share / 100) << r.wallet;
        EXPECT_EQ(r.serviceFee, share / 100) << r.wallet;
        EXPECT_EQ(r.sender, r.wallet == a.checksum());
        EXPECT_EQ(r.tokenOut, r.wallet == a.checksum() ? 100 : r.wallet == b.checksum() ? 200 : 300);
        paid += r.coinIn + r.serviceFee;
    }
    // Proceeds and fees together must give back the whole output, with nothing lost to rounding.
    EXPECT_EQ(paid, out);
    // The one transaction was paid for by its sender, whose row comes first; the other sellers
    // carry no gas.
    EXPECT_EQ(rows[0].gasCost(), 300000);
    EXPECT_EQ(rows[1].gasCost(), 0);
}

TEST(JournalReceipt, TheFeeIsHeldWithinItsBounds) {
    // The rate is in units of 1/10000, so 10000 at 30 gives 30, which a minimum of 50 raises and a
    // maximum of 20 cuts. The last case, 99 at 100, is 0.99 and rounds down to 0.
    struct Case {
        int amount;
        int64_t bps;
        int min, max, fee;
    } cases[] = {{10000, 30, 0, 1000, 30}, {10000, 30, 50, 1000, 50}, {10000, 30, 0, 20, 20}, {99, 100, 0, 1000, 0}};
    for (const Case& c : cases) EXPECT_EQ(app::activeFee(c.amount, c.bps, c.min, c.max), c.fee) << c.amount;
}

}  // namespace
