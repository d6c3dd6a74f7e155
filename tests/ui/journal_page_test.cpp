// The 交易记录 page offscreen on a journal of its own: the filters and their totals, the CSV export
// of what they let through, copying a hash, and profit and loss for the checked wallets or all.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "app/journal.hpp"
#include "ui/journal_page.hpp"
#include "ui/pages.hpp"
#include "ui_test_support.hpp"

namespace {

// The argument is narrowed to one byte at the end of the address, so 1 and 257 would give the same
// wallet. Stored rows, filter choices and CSV checks all take their text from here, so that they
// agree in checksum form.
std::string wallet(int n) {
    eth::Address a;
    a.bytes[0] = 0x20;
    a.bytes[19] = uint8_t(n);
    return a.checksum();
}
// The leading 0x77, against 0x20 in wallet(), keeps the token's address apart from each wallet's.
const std::string kToken = [] {
    eth::Address a;
    a.bytes[0] = 0x77;
    return a.checksum();
}();

// Two characters of "0x", 56 of padding and eight hex digits make a full 66-character hash;
// hashOf(2) ends in 00000002. The number sits at the very end, so a shortened hash would not
// compare equal. The ninth char of tail holds the terminator.
std::string hashOf(int n) {
    char tail[9];
    std::snprintf(tail, sizeof tail, "%08x", n);
    return "0x" + std::string(56, 'a') + tail;
}

}  // namespace

// All tests share one journal and one page, both made in initTestCase, and Qt Test runs the slots
// in the order they are declared. A test that changes a filter therefore puts it back to its "all"
// entry, or the row counts of the next tests would be off.
class JournalPageTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    std::unique_ptr<QWidget> page_;
    // Points into the widget tree owned by page_, so it is valid only until page_ is reset.
    ui::JournalPage* journal_ = nullptr;

    // Looks the child up by both object name and type and gives null when either differs. Callers
    // use the result unchecked, so a renamed control has to be renamed here too.
    template <typename T>
    T* control(const char* name) {
        return page_->findChild<T*>(QString::fromLatin1(name));
    }
    // Picks an entry by its visible text. The wait matters because the rows and totals are
    // refreshed by a background task; without it the next check could see the previous filter's
    // result.
    void choose(const char* combo, const QString& text) {
        auto* c = control<QComboBox>(combo);
        const int i = c->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        c->setCurrentIndex(i);
        uitest::waitForBackgroundTasks();  // the filter works off the UI thread
    }

private slots:
    void initTestCase() {
        auto j = app::openJournal(home_.file("journal.db").toStdString());
        QVERIFY(j);
        auto& store = (*j)->store();
        // Wallet 1 bought twice and sold once; wallet 2 bought once, one of its sends never landed.
        struct R {
            int wallet;
            const char* action;
            // Smallest units of the token: with the two decimals set below, 1000 stands for 10
            // MEME.
            int tokenIn, tokenOut;
            // Coin amounts are text because they go to eth::BigInt; a 1 followed by 18 zeros is
            // one whole coin.
            const char* coinIn;
            const char* coinOut;
            app::JournalStatus status;
        } rows[] = {
            {1, "买入", 1000, 0, "0", "1000000000000000000", app::JournalStatus::Succeeded},
            {1, "买入", 1000, 0, "0", "3000000000000000000", app::JournalStatus::Succeeded},
            {1, "卖出", 0, 1000, "2500000000000000000", "0", app::JournalStatus::Succeeded},
            {2, "买入", 500, 0, "0", "500000000000000000", app::JournalStatus::Succeeded},
            {2, "买入", 0, 0, "0", "0", app::JournalStatus::NotLanded},
        };
        std::vector<app::JournalRow> settled;
        for (int i = 0; i < int(std::size(rows)); ++i) {
            app::JournalRow r;
            // Rows are one second apart, so a higher index is newer. Shown newest first, row 4
            // lands at table index 0 and row 0 at index 4.
            r.timeMs = 1700000000000 + i * 1000;
            r.chainId = 56;
            r.wallet = wallet(rows[i].wallet);
            r.action = rows[i].action;
            r.token = kToken;
            r.hash = hashOf(i);
            r.status = rows[i].status;
            r.tokenIn = rows[i].tokenIn;
            r.tokenOut = rows[i].tokenOut;
            r.coinIn = eth::BigInt(rows[i].coinIn);
            r.coinOut = eth::BigInt(rows[i].coinOut);
            // Each landed row costs 100000 × 1000000000 = 10^14 units, or 0.0001 coin, so wallet
            // 1's three rows add up to the 0.000300 checked in the totals.
            r.gasUsed = 100000;
            r.gasPrice = 1000000000;
            // The comma puts both assignments under the if: a send that never landed carries a
            // reason and used no gas.
            if (r.status == app::JournalStatus::NotLanded) r.reason = "余额不足", r.gasUsed = 0;
            QVERIFY(store.insert({r}));
            settled.push_back(r);
        }
        QVERIFY(store.settle(settled));
        QVERIFY(store.setTokenLabel(56, kToken, {"MEME", 2}));
        // Stamped nine seconds after the first row, later than the last one at four seconds. The
        // worth of held tokens in the profit test is worked out from this price.
        QVERIFY(store.addPrice({56, kToken, "", 1700000009000, "0.025"}));

        page_ = std::make_unique<QWidget>();
        page_->resize(776, 560);
        ui::buildJournalPage(page_.get());
        journal_ = page_->findChild<ui::JournalPage*>("JournalPage");
        QVERIFY(journal_);
        // The first test counts rows without waiting, so the table has to be filled when this
        // returns.
        journal_->reloadNow();
    }
    // The page goes first and the remaining tasks are waited for before the journal closes, so
    // none of them finds it shut. The two static hooks are cleared because they would otherwise
    // outlive this test object.
    void cleanupTestCase() {
        page_.reset();
        uitest::waitForBackgroundTasks();
        app::closeJournal();
        ui::JournalPage::setFileChooser(nullptr);
        ui::JournalPage::setCheckedWallets(nullptr);
    }

    void filtersNarrowTheRowsAndTheirTotals() {
        auto* table = control<QTableView>("Journal_Table");
        QCOMPARE(table->model()->rowCount(), 5);
        // Newest first, amounts in whole tokens by the token's decimals.
        QCOMPARE(table->model()->index(0, ui::JournalModel::Status).data().toString(), QString::fromUtf8("未上链"));
        QCOMPARE(table->model()->index(4, ui::JournalModel::TokenIn).data().toString(), QString("10.000000"));
        QCOMPARE(table->model()->index(4, ui::JournalModel::Token).data().toString(), QString("MEME"));

        choose("Journal_Wallet", QString::fromStdString(wallet(1)));
        QCOMPARE(table->model()->rowCount(), 3);
        QString totals = control<QLabel>("Journal_Totals")->text();
        QVERIFY2(totals.startsWith(QString::fromUtf8("共3笔")), qPrintable(totals));
        // Wallet 1's buys cost 1 + 3 = 4 coins and brought 1000 + 1000 = 2000 units, shown as 20
        // MEME. The sale counts towards neither figure.
        QVERIFY2(totals.contains(QString::fromUtf8("BNB支出 4.000000")), qPrintable(totals));
        QVERIFY2(totals.contains(QString::fromUtf8("MEME收入 20.000000")), qPrintable(totals));
        QVERIFY2(totals.contains(QString::fromUtf8("Gas费 0.000300")), qPrintable(totals));

        // Applied on top of the wallet filter, which is still set; the two combine.
        choose("Journal_Action", QString::fromUtf8("卖出"));
        QCOMPARE(table->model()->rowCount(), 1);
        // Both filters are lifted before the status is chosen: the row that never landed is wallet
        // 2's buy, which either of them would hide.
        choose("Journal_Wallet", QString::fromUtf8("全部钱包"));
        choose("Journal_Action", QString::fromUtf8("全部操作"));
        choose("Journal_Status", QString::fromUtf8("未上链"));
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, ui::JournalModel::Reason).data().toString(), QString::fromUtf8("余额不足"));
        choose("Journal_Status", QString::fromUtf8("全部状态"));
        // Rows of 2023 are outside the last 30 days.
        choose("Journal_Span", QString::fromUtf8("最近30天"));
        QCOMPARE(table->model()->rowCount(), 0);
        QVERIFY(control<QLabel>("Journal_Totals")->text().startsWith(QString::fromUtf8("共0笔")));
        choose("Journal_Span", QString::fromUtf8("全部时间"));
        QCOMPARE(table->model()->rowCount(), 5);
    }

    void exportWritesWhatTheFiltersLetThrough() {
        const QString path = home_.file("out.csv");
        // Stands in for the save dialog, which would block an offscreen run. The path is captured
        // by value because the hook stays set after this test returns.
        ui::JournalPage::setFileChooser([path] { return path; });
        choose("Journal_Action", QString::fromUtf8("买入"));
        QTest::mouseClick(control<QPushButton>("Journal_Export"), Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // a byte-order mark, for spreadsheets
        // Skips the three bytes of the mark. Dropping empty parts keeps a final newline from
        // counting as a line, which leaves the header and the four buys, including the one that
        // never landed.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 4);
        QVERIFY(lines[0].startsWith(QString::fromUtf8("时间,链ID,钱包,操作")));
        // The oldest buy, last: its exact amounts.
        const QStringList oldest = lines.back().split(',');
        QCOMPARE(oldest[2], QString::fromStdString(wallet(1)));
        // Exported amounts carry no padding: 1000 units are "10" here, where the table shows
        // "10.000000".
        QCOMPARE(oldest[7], QString("10"));
        QCOMPARE(oldest[10], QString("1"));
        QCOMPARE(oldest[17], QString::fromStdString(hashOf(0)));
        choose("Journal_Action", QString::fromUtf8("全部操作"));
    }

    void copyHashCopiesTheChosenRowsWholeHash() {
        // A failed check in the export test returns before its reset, so the filter is set again
        // here to make the row index below hold.
        choose("Journal_Action", QString::fromUtf8("全部操作"));
        auto* table = control<QTableView>("Journal_Table");
        // Index 2 is the middle of five rows, so it is row 2 of the journal whether counted from
        // the newest or the oldest.
        table->selectRow(2);
        QTest::mouseClick(control<QPushButton>("Journal_CopyHash"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(hashOf(2)));
    }

    void profitAndLossForTheCheckedWalletsOrAll() {
        auto* pnl = control<QTableWidget>("Journal_Pnl");
        // Two wallets and the token's total.
        QCOMPARE(pnl->rowCount(), 3);
        const app::PnlLine& first = journal_->pnl().byWallet.front();
        // The average cost is 4 coins for 20 MEME, so the 10 sold cost 2 and the gain is 0.5 coin.
        // Gas is not taken off, or the figure would be slightly lower.
        QCOMPARE(first.realised, eth::BigInt("500000000000000000"));  // 2.5 − half of 4
        // 1000 units = 10 MEME held at 0.025: worth 0.25, its cost 2.
        QCOMPARE(*first.worth, eth::BigInt("250000000000000000"));
        QCOMPARE(pnl->item(0, 7)->text(), QString::fromUtf8("0.500000 BNB"));
        // Set before the box is ticked, since ticking it starts the calculation that needs the
        // list.
        ui::JournalPage::setCheckedWallets([] { return std::vector<std::string>{wallet(2)}; });
        control<QCheckBox>("Journal_PnlChecked")->setChecked(true);
        uitest::waitForBackgroundTasks();
        // One line for wallet 2 and one for the total.
        QCOMPARE(pnl->rowCount(), 2);
        QCOMPARE(journal_->pnl().byWallet.front().wallet, wallet(2));
        // Unticking brings both wallets back even though the hook still names only wallet 2.
        control<QCheckBox>("Journal_PnlChecked")->setChecked(false);
        uitest::waitForBackgroundTasks();
        QCOMPARE(pnl->rowCount(), 3);
    }
};

DRAVOLK_UI_TEST(JournalPageTest);
#include "journal_page_test.moc"
