// Trade journal figures:
//   1. the 交易记录 page offscreen on a journal of N rows (default 100,000): time until the rows are
//      shown after the page opens (read on a background task) and the longest UI stall meanwhile;
//      then each filter change and scrolling to the end, each timed on the UI thread (its stall);
//   2. recording a 200-wallet batch: what the journal adds to each transaction on the sending
//      threads (signed, delivered, settled with a receipt of a trade's logs), 200 transactions on
//      8 threads at once as a batch sends them, beside the time the same threads take to sign them.
// Prints figures; never fails on time.
//   journal_bench [rows]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/background.hpp"
#include "app/journal.hpp"
#include "app/logger.hpp"
#include "chain/tx_journal.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"
#include "ui/journal_page.hpp"
#include "ui/pages.hpp"
#include "ui/qt_ui_thread.hpp"
#include "ui_stall.hpp"

namespace {

using bench::serveUntil;

eth::Address addressOf(unsigned n) {
    eth::Address a;
    a.bytes[0] = 0x30;
    a.bytes[18] = uint8_t(n >> 8);
    a.bytes[19] = uint8_t(n);
    return a;
}

eth::Hash32 hashOf(uint64_t n) { return eth::keccak256(std::string_view(reinterpret_cast<const char*>(&n), sizeof n)); }

// N settled rows: 50 wallets, 8 tokens, buys, sells and approvals over the last 60 days.
void fill(app::JournalStore& store, size_t n) {
    const char* actions[] = {"买入", "卖出", "买入", "卖出", "授权"};
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::vector<app::JournalRow> batch;
    for (size_t i = 0; i < n; ++i) {
        app::JournalRow r;
        r.timeMs = now - int64_t(n - i) * 50000;
        r.chainId = 56;
        r.wallet = addressOf(unsigned(i % 50)).checksum();
        r.action = actions[i % 5];
        r.token = addressOf(1000 + unsigned(i % 8)).checksum();
        r.hash = eth::toHex0x(hashOf(i));
        r.status = i % 97 == 0 ? app::JournalStatus::Reverted : app::JournalStatus::Succeeded;
        r.tokenIn = r.action == std::string("买入") ? eth::BigInt("123456789000000000000") : eth::BigInt(0);
        r.tokenOut = r.action == std::string("卖出") ? eth::BigInt("98765432100000000000") : eth::BigInt(0);
        r.coinOut = r.action == std::string("买入") ? eth::BigInt("10000000000000000") : eth::BigInt(0);
        r.coinIn = r.action == std::string("卖出") ? eth::BigInt("9000000000000000") : eth::BigInt(0);
        r.gasUsed = 150000;
        r.gasPrice = 1000000000;
        batch.push_back(std::move(r));
        if (batch.size() == 10000 || i + 1 == n) {
            (void)store.insert(batch);
            (void)store.settle(batch);
            batch.clear();
        }
    }
}

void pageFigures(size_t rows, const std::string& dir) {
    auto j = app::openJournal(dir + "/journal.db");
    if (!j) {
        std::printf("cannot open the journal\n");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    fill((*j)->store(), rows);
    std::printf("filled %zu rows in %.2f s\n", rows, clock.nsecsElapsed() / 1e9);

    QWidget page;
    page.resize(776, 560);
    ui::buildJournalPage(&page);
    auto* journal = page.findChild<ui::JournalPage*>("JournalPage");
    auto* table = page.findChild<QTableView*>("Journal_Table");
    clock.restart();
    page.show();  // reads on a background task
    const double openStall = serveUntil([&] { return table->model()->rowCount() == int(rows); }, 120);
    std::printf("交易记录 opened with %d rows: %.0f ms until shown, longest UI stall %.1f ms (showing it: %.1f ms)\n",
                table->model()->rowCount(), clock.nsecsElapsed() / 1e6, openStall, journal->lastShowMs());

    // The change, then serving the UI thread until its result is shown: the time until then and
    // the longest stall of the UI thread (the change itself included).
    auto timed = [&](const char* what, const std::function<void()>& f) {
        QElapsedTimer c;
        c.start();
        f();
        const double call = c.nsecsElapsed() / 1e6;
        const double stall = serveUntil([] { return app::runningBackgroundTasks() == 0; }, 60);
        QCoreApplication::processEvents();  // the result and the repaint
        std::printf("  %-28s %6.1f ms until shown, UI stall %5.1f ms (showing it: %4.1f ms), %d rows shown\n", what,
                    c.nsecsElapsed() / 1e6, std::max(call, stall), journal->lastShowMs(), table->model()->rowCount());
    };
    auto pick = [&](const char* name, int index) {
        return [&page, name, index] { page.findChild<QComboBox*>(name)->setCurrentIndex(index); };
    };
    timed("filter: one wallet", pick("Journal_Wallet", 5));
    timed("filter: + one token", pick("Journal_Token", 3));
    timed("filter: + 买入", pick("Journal_Action", 1));
    timed("filter: all wallets", pick("Journal_Wallet", 0));
    timed("filter: all tokens", pick("Journal_Token", 0));
    timed("filter: 失败 only", [&] {
        pick("Journal_Action", 0)();
        pick("Journal_Status", 4)();
    });
    timed("filter: last 24 hours", [&] {
        pick("Journal_Status", 0)();
        pick("Journal_Span", 2)();
    });
    timed("filter: everything", pick("Journal_Span", 0));
    timed("scroll to the end", [&] { table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum()); });
    timed("刷新 (read again)", [&] { journal->reload(); });
    timed("profit and loss: checked", [&] { page.findChild<QCheckBox*>("Journal_PnlChecked")->setChecked(true); });
    app::closeJournal();
}

void recordingFigures(const std::string& dir) {
    constexpr size_t kWallets = 200;
    constexpr unsigned kThreads = 8;
    std::vector<eth::PrivateKey> keys;
    for (size_t i = 0; i < kWallets; ++i) {
        std::array<uint8_t, 32> k{};
        k[31] = uint8_t(i + 1);
        k[30] = uint8_t((i + 1) >> 8);
        k[0] = 0x11;
        keys.push_back(*eth::PrivateKey::fromBytes(eth::ByteView(k.data(), k.size())));
    }
    // A V2 buy's call and receipt as the chain gives them.
    eth::DynamicFeeTx tx;
    tx.chainId = 56;
    tx.maxFeePerGas = 3000000000;
    tx.maxPriorityFeePerGas = 1000000000;
    tx.gasLimit = 300000;
    tx.to = addressOf(7);
    tx.value = eth::BigInt("10000000000000000");
    tx.data = eth::Bytes(4 + 32 * 6, 0);
    net::Receipt receipt;
    receipt.status = 1;
    receipt.gasUsed = 150000;
    receipt.effectiveGasPrice = eth::BigInt(1000000000);
    const eth::Hash32 transfer = eth::keccak256(std::string_view("Transfer(address,address,uint256)"));
    for (int i = 0; i < 4; ++i) receipt.logs.push_back({addressOf(9), {transfer, {}, {}}, eth::Bytes(32, 1)});

    // record: 0 sign only, 1 sign and record the signing (what the sending path waits for), 2 and the
    // outcome and the receipt too (those come later, on the receipt watcher's thread).
    auto run = [&](int record) {
        std::atomic<size_t> next{0};
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < kWallets;) {
                    eth::DynamicFeeTx mine = tx;
                    mine.nonce = eth::BigInt(static_cast<unsigned long>(i));
                    auto signedTx = eth::signTx(mine, keys[i]);
                    if (!signedTx || !record) continue;
                    chain::noteSigned(chain::SignedNote{signedTx->hash, keys[i].address(), &mine, {}, false});
                    if (record == 1) continue;
                    chain::noteDelivered(signedTx->hash, chain::Landing::OnChain, {});
                    chain::noteSettled(signedTx->hash, receipt);
                }
            });
        for (auto& t : threads) t.join();
        return clock.nsecsElapsed() / 1e6;
    };
    auto j = app::openJournal(dir + "/record.db");
    if (!j) return;
    run(2);  // warm up: the file and its statements
    double signOnly = 0, signing = 0, everything = 0;
    constexpr int kRounds = 5;
    for (int r = 0; r < kRounds; ++r) {
        app::closeJournal();
        signOnly += run(0);
        j = app::openJournal(dir + "/record.db");
        signing += run(1);
        everything += run(2);
    }
    signOnly /= kRounds;
    signing /= kRounds;
    everything /= kRounds;
    std::printf(
        "200-wallet batch on %u threads: signing alone %.1f ms; with the journal's signing rows %.1f ms (+%.1f ms,"
        " %.0f µs a transaction, on the sending path); with the outcome and receipt too %.1f ms (+%.1f ms)\n",
        kThreads, signOnly, signing, signing - signOnly, (signing - signOnly) * 1000 / kWallets, everything,
        everything - signOnly);
    app::closeJournal();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    app::installProcessLogger();
    QApplication application(argc, argv);
    ui::QtUiThread uiThread;
    QTemporaryDir dir;
    pageFigures(rows, dir.path().toStdString());
    recordingFigures(dir.path().toStdString());
    return 0;
}
