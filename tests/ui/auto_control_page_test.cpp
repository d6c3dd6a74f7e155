// The 自动控盘 page offscreen: both toggles clicked through a refused and a successful start and a
// stop (captions "开始"/"停止", messages and log lines), and the sell mode switch showing and hiding
// its fields with their labels.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../features/home_fakes.hpp"
#include "app/readiness.hpp"
#include "features/automation/auto_control.hpp"
#include "features/home/home_batch.hpp"
#include "ui/home_page_view.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

namespace {

using automation::AutoControl;

// Each test works on process-wide objects: the dialog service, the readiness flags,
// AutoControl::shared() and HomeBatch::shared(). init() sets up what the window needs and
// cleanup() puts it back, so one test's loops, wallets or pool do not reach the next.
class AutoControlPageTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    // Built in init() once the services are in place and reset in cleanup(). dialogs_ is declared
    // after it and would be destroyed first, so the window must not be left to the implicit
    // destructor.
    std::unique_ptr<ui::TForm1> form_;
    app::ScriptedDialogs dialogs_;
    hometest::TempDir dir_;
    // Read by the file chooser when the import button is clicked, so a test writes the path here
    // before that click.
    std::string chosen_;

    QPushButton* toggle(const char* name) const { return form_->control<QPushButton>(name); }
    // A click on a toggle; a started loop keeps running in the background.
    void click(const char* name) {
        QTest::mouseClick(toggle(name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // from is a count taken with logCount() before the action; line numbers start at 0, so it is
    // also the index of the first new line. When nothing was added the list is empty.
    QStringList logSince(int from) const {
        QStringList out;
        const QStringList lines = uitest::logLines(*form_);
        for (int i = from; i < lines.size(); ++i) out << uitest::body(lines[i]);
        return out;
    }
    // 查询池子 on a scripted V2 pool of the first base token; the refresh job is stopped afterwards.
    void queryPool() {
        using namespace hometest;
        auto node = std::make_shared<FakeNode>(kCps);
        // The answer has one record for each address asked for, so it fits however many tokens the
        // page puts in the query.
        node->on("queryTokens", [](const Values& args) -> eth::Result<Values> {
            Value::List out;
            for (size_t i = 0; i < args[0].list()->size(); ++i)
                out.push_back(chain::toValue(chain::CPSTokenInfo{"T", "T", 18, BigInt("1000000000000000000000000")}));
            return Values{Value(out)};
        });
        node->on("queryPool", [](const Values&) -> eth::Result<Values> {
            return Values{BigInt("100000000000000000000"), BigInt("1000000000000000000000000"),
                          BigInt("1000000000000000000000000"), BigInt(0)};
        });
        app::Session ctx;
        ctx.chain = testChain();
        ctx.node = node;
        // The lambda holds its own copy of ctx, and with it a share of the fake node, so the
        // provider stays valid after this method returns and until cleanup() replaces it.
        home::HomeBatch::shared().setContextProvider([ctx] { return ctx; });
        form_->control<QComboBox>("HomeBatch_MainToken")->setCurrentIndex(0);
        form_->control<QComboBox>("HomeBatch_Router")->setCurrentIndex(0);
        form_->control<QLineEdit>("HomeBatch_Token")->setText(QString::fromStdString(kToken.checksum()));
        QTest::mouseClick(form_->control<QPushButton>("HomeBatch_CheckPool"), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
        home::HomeBatch::shared().stopPoolRefresh(false);
        // Stopping the refresh does not end a run already under way. Events are processed while
        // waiting, so a run that needs the main thread can still finish.
        while (home::HomeBatch::shared().poolRunsUnderWay() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // QVERIFY returns only from this helper. On failure the test is marked failed, but the
        // calling test goes on with its next line.
        QVERIFY(home::HomeBatch::shared().pool().venue);
    }
    // Waits until the writer is idle, then processes events once more so that written lines reach
    // the window. Without this a late line from an earlier step would be counted as new by
    // logSince().
    int logCount() const {
        while (app::logWriter().busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return int(uitest::logLines(*form_).size());
    }
    // 1 when the edit and its label are shown, 0 when both are hidden, -1 when they disagree.
    int shown(const char* name) const {
        auto* edit = form_->control<QLineEdit>(name);
        // isHidden() tells whether the widget itself was hidden, while isVisible() would also be
        // false when a parent, such as a page not in front, is not shown.
        const bool visible = !edit->isHidden();
        return !ui::editLabel(edit)->isHidden() == visible ? int(visible) : -1;
    }

private slots:
    void init() {
        dialogs_.clear();
        app::setDialogService(&dialogs_);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        ui::HomePageView::setImportFileChooser([this] { return QString::fromStdString(chosen_); });
        form_ = std::make_unique<ui::TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // The loops are stopped before the wait because a check that failed halfway may have left one
    // running. The window goes next, while the dialog service it may call is still set.
    void cleanup() {
        AutoControl::shared().StopBuy();
        AutoControl::shared().StopSell();
        uitest::waitForBackgroundTasks();
        form_.reset();
        home::HomeBatch::shared().setContextProvider(app::currentSession);
        home::HomeBatch::shared().resetForTests();
        ui::HomePageView::setImportFileChooser(nullptr);
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }

    void sellModeShowsEitherTheQuantityOrThePercentFields() {
        auto* mode = form_->control<QComboBox>("AutoControl_SellMode");
        QCOMPARE(mode->currentText(), QStringLiteral("按比例卖出"));
        // The first step sets the index the combo already has, so it checks the layout the page
        // starts with; the other two switch to the quantity fields and back. A field whose label
        // disagrees gives -1, which matches neither 0 nor 1.
        struct {
            int index;
            bool quantity;
        } steps[] = {{1, false}, {0, true}, {1, false}};
        for (const auto& s : steps) {
            mode->setCurrentIndex(s.index);
            QCOMPARE(shown("AutoControl_SellMinAmount"), int(s.quantity));
            QCOMPARE(shown("AutoControl_SellMaxAmount"), int(s.quantity));
            QCOMPARE(shown("AutoControl_SellPercentMin"), int(!s.quantity));
            QCOMPARE(shown("AutoControl_SellPercentMax"), int(!s.quantity));
        }
    }

    void togglesStartAndStopBothLoops() {
        for (const char* name : {"AutoControl_BuyStart", "AutoControl_SellStart"}) {
            QCOMPARE(toggle(name)->text(), QStringLiteral("开始"));
            QVERIFY(toggle(name)->isCheckable());
            QVERIFY(!toggle(name)->isChecked());
        }
        // No checked wallet: the message, and the toggle back up.
        int from = logCount();
        click("AutoControl_BuyStart");
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"没有选择账号"});
        QVERIFY(!toggle("AutoControl_BuyStart")->isChecked());
        QCOMPARE(toggle("AutoControl_BuyStart")->text(), QStringLiteral("开始"));
        QCOMPARE(logSince(from), QStringList{"开始监控"});  // nothing started, nothing to stop

        // Three keys, 40 to 42, one on each line. The same three are expected as Accounts when a
        // loop starts.
        std::string keys;
        for (unsigned long n = 40; n <= 42; ++n) keys += hometest::hexKey(n) + "\n";
        chosen_ = dir_.write("home.sol", keys);
        QTest::mouseClick(form_->control<QPushButton>("HomeBatch_Import"), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
        // A start takes the checked wallets, so this removes the first reason for refusal and lets
        // the next one show.
        home::HomeBatch::shared().CheckAll();

        // The default target 0 is refused for buying.
        dialogs_.clear();
        // The refusals come in a fixed order: wallets, then price, then pool. Each step here
        // removes just one cause, so changing the order of the checks in the page breaks these
        // messages.
        click("AutoControl_BuyStart");
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"目标价格设置错误"});
        QVERIFY(!toggle("AutoControl_BuyStart")->isChecked());

        form_->control<QLineEdit>("AutoControl_BuyPrice")->setText("0.001");
        // Before 查询池子 there is no pool to trade on.
        dialogs_.clear();
        click("AutoControl_BuyStart");
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"还未查询token信息"});
        QVERIFY(!toggle("AutoControl_BuyStart")->isChecked());
        queryPool();

        for (const char* name : {"AutoControl_BuyStart", "AutoControl_SellStart"}) {
            // "AutoControl_" has 12 characters, so index 12 is the first letter after it: 'B' in
            // BuyStart and 'S' in SellStart.
            const automation::Loop loop = name[12] == 'B' ? automation::Loop::Buy : automation::Loop::Sell;
            dialogs_.clear();
            // Counted again for each loop, so the comparison at the end sees only this loop's
            // start and stop lines.
            from = logCount();
            click(name);
            QVERIFY(dialogs_.messages().empty());
            QVERIFY(toggle(name)->isChecked());
            QCOMPARE(toggle(name)->text(), QStringLiteral("停止"));
            QVERIFY(AutoControl::shared().enabled(loop));
            QCOMPARE(AutoControl::shared().config(loop).Accounts.size(), size_t(3));

            click(name);  // the loop is in its pause of 100 s or more: the stop ends it at once
            QVERIFY(!toggle(name)->isChecked());
            QCOMPARE(toggle(name)->text(), QStringLiteral("开始"));
            QVERIFY(!AutoControl::shared().enabled(loop));
            // enabled() turns false with the click, but the background loop needs a moment to
            // leave its pause, so its end is polled for up to 5 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!AutoControl::shared().loopRunning(loop), 5000);
            QCOMPARE(logSince(from), (QStringList{"开始监控", "停止监控"}));
        }
    }
};

}  // namespace

// The class is declared in a .cpp inside an unnamed namespace, so its moc output has to be
// included in this same file; without the include the Q_OBJECT members have no definition.
DRAVOLK_UI_TEST(AutoControlPageTest);
#include "auto_control_page_test.moc"
