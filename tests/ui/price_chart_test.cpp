// The home page's price chart on a journal of its own: the samples of the queried token within the
// chosen span, the program's own buys and sells marked, and a restart (a new journal object on the
// same file) showing the same.
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/journal.hpp"
#include "ui/price_chart.hpp"
#include "ui_test_support.hpp"

class PriceChartTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    std::string token_;

private slots:
    void initTestCase() {
        eth::Address a;
        a.bytes[0] = 0x42;
        token_ = a.checksum();
        auto j = app::openJournal(home_.file("journal.db").toStdString());
        QVERIFY(j);
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        // A sample every minute for the last 2 hours; another token's between them.
        for (int m = 120; m >= 0; --m) {
            QVERIFY((*j)->store().addPrice({0, token_, "", now - m * 60000, std::to_string(1 + m % 7)}));
            QVERIFY((*j)->store().addPrice(
                {0, "0x0000000000000000000000000000000000000001", "", now - m * 60000 - 1, "9"}));
        }
        // A buy 3 minutes ago, a sell 30 minutes ago, a failed sell (not marked).
        struct T {
            const char* action;
            int minutes;
            app::JournalStatus status;
        } trades[] = {{"买入", 3, app::JournalStatus::Succeeded},
                      {"卖出", 30, app::JournalStatus::Succeeded},
                      {"卖出", 2, app::JournalStatus::Reverted}};
        std::vector<app::JournalRow> rows;
        for (size_t i = 0; i < std::size(trades); ++i) {
            app::JournalRow r;
            r.timeMs = now - trades[i].minutes * 60000;
            r.wallet = token_;
            r.action = trades[i].action;
            r.token = token_;
            r.hash = "0x" + std::string(63, 'b') + char('0' + i);
            r.status = trades[i].status;
            rows.push_back(r);
        }
        QVERIFY((*j)->store().insert(rows));
        QVERIFY((*j)->store().settle(rows));
        app::closeJournal();
    }
    void cleanupTestCase() {
        uitest::waitForBackgroundTasks();
        app::closeJournal();
    }

    void eachSpanShowsItsSamplesAndOwnTradesAfterARestart() {
        // As the next start opens it.
        QVERIFY(app::openJournal(home_.file("journal.db").toStdString()));
        QWidget page;
        auto* token = new QLineEdit(QString::fromStdString(token_), &page);
        ui::PriceChart chart(&page, [token] { return token->text().toStdString(); });
        chart.resize(700, 120);
        struct Case {
            const char* button;
            size_t points, marks;
        } cases[] = {{"HomeBatch_Chart5m", 5, 1}, {"HomeBatch_Chart1h", 60, 2}, {"HomeBatch_Chart1d", 121, 2}};
        for (const Case& c : cases) {
            chart.findChild<QToolButton*>(c.button)->click();
            uitest::waitForBackgroundTasks();
            chart.reloadNow();
            // Samples within the span: its length in minutes, one either side of the bound by timing.
            QVERIFY2(chart.pointCount() + 1 >= c.points && chart.pointCount() <= c.points + 1, c.button);
            QCOMPARE(chart.markCount(), c.marks);
            QVERIFY(!chart.grab().isNull());  // paints without a fault
        }
        token->setText("0xnot-a-token");
        chart.reloadNow();
        QCOMPARE(chart.pointCount(), size_t(0));
        QVERIFY(!chart.grab().isNull());
        uitest::waitForBackgroundTasks();
    }
};

DRAVOLK_UI_TEST(PriceChartTest);
#include "price_chart_test.moc"
