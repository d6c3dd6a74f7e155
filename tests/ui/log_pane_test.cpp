// The log pane, 清空日志, the readiness checks' lines and dialogs asked for by background tasks.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <atomic>

#include "app/background.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "app/ui_thread.hpp"
#include "chain/log.hpp"
#include "ui_test_support.hpp"

namespace {
// Scripted answers, and whether every dialog came up on the UI thread.
struct UiThreadDialogs : app::ScriptedDialogs {
    // Atomic because a call that was not handed over would arrive on a worker thread. Once false
    // it stays false, as each call ANDs its own result with the earlier ones.
    std::atomic<bool> allOnUiThread{true};
    void message(const std::string& text) override {
        // The thread is recorded before the scripted base class handles the text, so the tests can
        // check the thread and the text separately.
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        ScriptedDialogs::message(text);
    }
    bool askYesNo(const std::string& text) override {
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        return ScriptedDialogs::askYesNo(text);
    }
};
}  // namespace

// Each test gets a new form from init and reads the log back from its pane. The node and wallet
// flags and the dialog service belong to the whole program rather than to the form, so cleanup
// resets them for the next test.
class LogPaneTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    std::unique_ptr<ui::TForm1> form_;

    // Strips the date and time from each line, so that comparisons do not depend on the clock.
    QStringList bodies() const {
        QStringList out;
        for (const QString& line : uitest::logLines(*form_)) out << uitest::body(line);
        return out;
    }

private slots:
    void init() {
        app::loadConfig();
        // Built but not shown, because the first test has to log before the first showing. Tests
        // that read the pane show the form themselves.
        form_ = std::make_unique<ui::TForm1>();
    }
    void cleanup() {
        // Tasks are waited for while the form still exists, since they may yet log to it.
        uitest::waitForBackgroundTasks();
        form_.reset();
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }

    void linesBeforeTheFirstShowingAreDropped() {
        app::logPrint("启动前");
        form_->show();
        uitest::waitForBackgroundTasks();
        app::logPrint("启动后");
        QCOMPARE(bodies(), QStringList{"启动后"});
    }

    // The pane follows new lines, also after a long wrapped line and a batch of lines, unless the
    // user has scrolled up; scrolled back to the end, it follows again.
    void thePaneFollowsTheEndUnlessScrolledUp() {
        form_->show();
        // Scroll positions mean something only once the window has been laid out, hence the wait
        // for it to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        uitest::waitForBackgroundTasks();
        auto* pane = form_->findChild<QPlainTextEdit*>("Logs");
        QScrollBar* bar = pane->verticalScrollBar();
        // Handling one event can queue another, such as a scroll after a layout, so several rounds
        // are run before the bar is read.
        auto settled = [] {
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        };
        auto atEnd = [&] {
            settled();
            // The first condition requires the text to overflow the pane; with too few lines value
            // and maximum would both be 0 and the check would prove nothing.
            return bar->maximum() > 0 && bar->value() == bar->maximum();
        };
        for (int i = 0; i < 80; ++i) app::logPrint("行", i);
        QVERIFY(atEnd());
        app::logPrint(std::string(3000, 'w'));  // wraps over many rows
        std::vector<std::string> batch;
        for (int i = 0; i < 40; ++i) batch.push_back("批" + std::to_string(i));
        form_->appendLogLines(batch);
        QVERIFY(atEnd());

        // Scrolled up by the user: new lines leave the view where it is.
        bar->setValue(bar->maximum() / 2);
        // The exact position is kept and compared after more lines arrive, so growth of the range
        // alone must not move the view.
        const int kept = bar->value();
        form_->appendLogLines(batch);
        app::logPrint(std::string(3000, 'w'));
        settled();
        QCOMPARE(bar->value(), kept);

        // Back at the end: it follows again.
        bar->setValue(bar->maximum());
        form_->appendLogLines(batch);
        app::logPrint(std::string(3000, 'w'));
        QVERIFY(atEnd());
    }

    void linesCarryTheLocalDateAndTimeAndComeFromAnyThread() {
        form_->show();
        uitest::waitForBackgroundTasks();
        // Each background line is waited for before the next is started, which fixes their order
        // for the comparison at the end.
        app::runInBackground([] { app::logPrint("来自后台", 1, 2); });
        uitest::waitForBackgroundTasks();
        app::runInBackground([] { chain::printLine({"交易成功:", "0xabc"}); });
        uitest::waitForBackgroundTasks();
        app::logPrintf("%d个账号归集失败，点击可重试", 2);
        const QStringList lines = uitest::logLines(*form_);
        QCOMPARE(lines.size(), qsizetype(3));
        // The prefix is 19 characters of date and time plus a space, 20 in all, the same number
        // the clear test cuts off with mid(20).
        const QRegularExpression prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
        for (const QString& line : lines) QVERIFY2(prefix.match(line).hasMatch(), qPrintable(line));
        // The two ways of printing space their parts differently: logPrint puts a space between
        // the numbers but none after the text, while printLine also separates two texts.
        QCOMPARE(bodies(), (QStringList{"来自后台1 2", "交易成功: 0xabc", "2个账号归集失败，点击可重试"}));
    }

    void clearLogEmptiesThePaneAndLaterLinesStartAtTheTop() {
        form_->show();
        uitest::waitForBackgroundTasks();
        app::logPrint("一");
        app::logPrint("二");
        QTest::mouseClick(form_->control<QPushButton>("Settings_ClearLog"), Qt::LeftButton);
        QVERIFY(form_->control<QPlainTextEdit>("Logs")->toPlainText().isEmpty());
        app::logPrint("三");
        // Looking at the document's first block shows that clearing left no empty line above the
        // new one.
        QCOMPARE(form_->control<QPlainTextEdit>("Logs")->document()->firstBlock().text().mid(20), QString("三"));
        QCOMPARE(bodies(), QStringList{"三"});
    }

    void checkInitRefusesUntilTheNodeAndTheMainWalletAreReady() {
        form_->show();
        uitest::waitForBackgroundTasks();
        struct Step {
            bool client, wallet, result;
            const char* logged;  // nullptr: nothing
        };
        // With both missing only the node's message is expected, so the node is checked before the
        // main wallet.
        const Step steps[] = {
            {false, false, false, "还未初始化节点"},
            {true, false, false, "还未初始化主账号信息"},
            {true, true, true, nullptr},
        };
        for (const auto& s : steps) {
            // Emptying the pane before each step leaves only that step's line to compare.
            QTest::mouseClick(form_->control<QPushButton>("Settings_ClearLog"), Qt::LeftButton);
            app::setRpcClientPresent(s.client);
            app::setMainWalletReady(s.wallet);
            // The task writes to this local by reference, so the wait below must come before the
            // result is read or goes out of scope.
            bool result = true;
            app::runInBackground([&] { result = app::CheckInit(); });  // as a page's task would
            uitest::waitForBackgroundTasks();
            QCOMPARE(result, s.result);
            QCOMPARE(bodies(), s.logged ? QStringList{QString::fromUtf8(s.logged)} : QStringList{});
        }
    }

    void dialogsAskedByATaskAreShownOnTheUiThread() {
        UiThreadDialogs dialogs;
        app::setDialogService(&dialogs);
        // Scripts one answer only, which the task's question uses up.
        dialogs.answerNext(true);
        std::atomic<bool> answer{false};
        app::runInBackground([&] {
            app::ShowMessage("还未初始化节点信息");
            // The answer is returned to the task, so the task is held until the UI thread has
            // dealt with the dialog.
            answer = app::AskYesNo("3个账号空投失败，点击可重试");
        });
        uitest::waitForBackgroundTasks();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"还未初始化节点信息"});
        QCOMPARE(dialogs.questions(), std::vector<std::string>{"3个账号空投失败，点击可重试"});
        QVERIFY(answer);
        QVERIFY(dialogs.allOnUiThread);
        // Asked from the UI thread itself, this must return without waiting on another thread. No
        // scripted answer is left, and the reply is then no.
        QVERIFY(!app::AskYesNo("再来一次？"));
    }
};

DRAVOLK_UI_TEST(LogPaneTest);
#include "log_pane_test.moc"
