// The 批量空投 and 批量归集 pages offscreen, driven through their named controls against a node
// scripted on the local test server: the mode switches, the imports (from a file and from the
// checked home rows), the query fields, the draw, the dialogs and the retry prompt with its count.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "../features/tool_fakes.hpp"
#include "app/readiness.hpp"
#include "features/airdrop/airdrop.hpp"
#include "features/centralize/centralize.hpp"
#include "features/home/home_batch.hpp"
#include "ui/home_page_view.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

using namespace tooltest;

namespace {

// The window with both tool controllers on a scripted node; the main wallet is key 3.
class ToolPageBase : public QObject {
    Q_OBJECT

protected:
    // Declared before form_, so HOME already points at the temporary directory when the window is
    // built, and the real HOME comes back only after form_ is gone. One directory serves all tests
    // of a class, because the test object is made once per run.
    uitest::TempHome home_;
    std::unique_ptr<ui::TForm1> form_;
    // Replaced by each openWindow. closeWindow leaves it alone, so the node outlives the window
    // that talks to it.
    std::unique_ptr<nettest::RpcStub> node_;
    // Answers are queued with answerNext before the click that raises the question; the questions
    // and messages it records are what the tests compare.
    app::ScriptedDialogs dialogs_;
    TempDir dir_;
    // Path that both file choosers hand back. They read it when an import button is clicked, so it
    // must be set before that click.
    std::string chosen_;
    // The providers capture this object and return a copy of the session at each call, so a change
    // made here reaches the controllers the next time they ask.
    app::Session ctx_;

    // Sets up everything a test needs, with the window last: node, session, controllers, dialogs
    // and choosers are all in place before TForm1 is constructed and can ask for them. closeWindow
    // undoes the process-wide part.
    void openWindow() {
        node_ = std::make_unique<nettest::RpcStub>();
        ctx_ = {};
        ctx_.chain = testChain();
        ctx_.rpc = std::make_shared<const net::RpcClient>(node_->url());
        ctx_.node = std::make_shared<chain::RpcNode>(ctx_.rpc);
        ctx_.chainId = 56;
        ctx_.cps = std::make_shared<const chain::Cps>(chain::NewCps(kCps).value());
        // Key 3 matters to the expected lists: the imports below include it on purpose and expect
        // it to be left out, since the main wallet is neither a receiver nor a source.
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(3));
        // The controllers are shared instances that outlive a window, so state left by the
        // previous test is dropped before the new providers are installed.
        airdrop::Airdrop::shared().resetForTests();
        centralize::Centralize::shared().resetForTests();
        airdrop::Airdrop::shared().setContextProvider([this] { return ctx_; });
        centralize::Centralize::shared().setContextProvider([this] { return ctx_; });
        dialogs_.clear();
        app::setDialogService(&dialogs_);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        ui::setToolFileChooser([this] { return QString::fromStdString(chosen_); });
        ui::HomePageView::setImportFileChooser([this] { return QString::fromStdString(chosen_); });
        form_ = std::make_unique<ui::TForm1>();
        form_->show();
        // The clicks are simulated mouse events on real widgets, so the window has to be on
        // screen, even if offscreen, before a test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Background tasks are drained first, since they may still use the window, the session or the
    // scripted dialogs. The window goes next, and only then are the hooks taken out. The providers
    // and choosers capture this object, so leaving them installed would let later code call into a
    // destroyed test.
    void closeWindow() {
        uitest::waitForBackgroundTasks();
        form_.reset();
        home::HomeBatch::shared().resetForTests();
        airdrop::Airdrop::shared().setContextProvider(app::currentSession);
        centralize::Centralize::shared().setContextProvider(app::currentSession);
        ui::setToolFileChooser(nullptr);
        ui::HomePageView::setImportFileChooser(nullptr);
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }
    // Returns only when the background work started by the click has ended and its log lines are
    // shown, so a caller can compare fields, dialogs and log right away. A disabled button ignores
    // the click.
    void click(const char* button) {
        QTest::mouseClick(form_->control<QPushButton>(button), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
    }
    QString text(const char* name) const { return ui::controlText(form_->control(name)); }
    void setText(const char* name, const std::string& t) {
        ui::setControlText(form_->control(name), QString::fromStdString(t));
    }
    // One entry per non-empty row; blank rows are dropped, so a comparison through this helper
    // cannot notice them. An empty memo gives an empty list.
    QStringList memo(const char* name) const {
        return form_->control<QPlainTextEdit>(name)->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // Needs at least one line in the log pane, because last() must not be called on an empty list.
    QString lastLog() const { return uitest::body(uitest::logLines(*form_).last()); }
    // Keys n in [from, to] into the home list with its 导入账号 button, then every row checked.
    void importHomeKeys(unsigned long from, unsigned long to) {
        // Both ends are included: from 2 to 4 writes three lines, for keys 2, 3 and 4.
        std::string t;
        for (unsigned long n = from; n <= to; ++n) t += hexKey(n) + "\n";
        chosen_ = dir_.write("home.sol", t);
        click("HomeBatch_Import");
        // The click has already waited for the import, so the new rows exist when they are
        // checked.
        home::HomeBatch::shared().CheckAll();
    }
};

class AirdropPageTest : public ToolPageBase {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, so every test starts with a
    // new window and a new node.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // One run through the page in the order a user takes it. The steps build on each other: the
    // draw needs the queried token and the imported receivers, and the confirm needs the drawn
    // amounts.
    void queryDrawAndARefusedBundleOfferedForRetry() {
        auto* mode = form_->control<QComboBox>("Airdrop_Mode");
        QCOMPARE(mode->currentText(), QString("捆绑模式"));
        QCOMPARE(mode->count(), 2);
        QCOMPARE(text("Airdrop_Gas"), QString("自动"));

        // Balances are given in the smallest unit with 18 decimals: 5000000000000000000 is shown
        // as 5.0000 for the coin, and 9000000000000000000000 as 9000.0000 for the token.
        node_->setResult("eth_call",
                         walletTokenReply(BigInt("5000000000000000000"), BigInt("9000000000000000000000"), 18, true));
        setText("Airdrop_Token", kToken.checksum());
        click("Airdrop_Query");
        QCOMPARE(text("Airdrop_Symbol"), QString("TKN"));
        QCOMPARE(text("Airdrop_TokenBalance"), QString("9000.0000"));
        QCOMPARE(text("Airdrop_EthBalance"), QString("5.0000"));
        QVERIFY(form_->control<QPushButton>("Airdrop_Query")->isEnabled());

        // Four addresses with CRLF line ends. The one of key 3 is the main wallet's and is
        // skipped, so three rows remain without stray carriage returns, and the log reports 3.
        chosen_ = dir_.write("receivers.txt", addressOf(11) + "\r\n" + addressOf(3) + "\r\n" + addressOf(12) + "\r\n" +
                                                  addressOf(13) + "\r\n");
        click("Airdrop_Improt");
        QCOMPARE(memo("Airdrop_List"), QStringList({qs(addressOf(11)), qs(addressOf(12)), qs(addressOf(13))}));
        QCOMPARE(lastLog(), QString("账号数量3"));

        // The draw rewrites each row as amount, four dashes, address. The total is the sum over
        // the rows: 0.0003 for three receivers, the first of which holds 0.0001.
        click("Airdrop_RandomAmount");
        QCOMPARE(memo("Airdrop_List").first(), qs("0.0001----" + addressOf(11)));
        // Each receiver keeps one row of its own, however narrow the list: no "0.\n0001".
        QCOMPARE(form_->control<QPlainTextEdit>("Airdrop_List")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(text("Airdrop_TotalTransferAmount"), QString("0.0003"));
        QCOMPARE(text("Airdrop_Count"), QString("3"));

        setText("Airdrop_Gas", "1");
        node_->setResult("eth_getTransactionCount", "0x0");
        // The node refuses at the gas estimate. The receivers travel as one bundle, so a single
        // refusal counts all three as failed.
        node_->setError("eth_estimateGas", 3, "execution reverted: Cps: amounts differ");
        // Queued before the click because the retry question comes up during the run. Answering no
        // ends it there, which is why exactly one question is expected; yes would start another
        // attempt.
        dialogs_.answerNext(false);
        click("Airdrop_Confirm");
        QCOMPARE(dialogs_.questions(), std::vector<std::string>{"3个账号空投失败，点击可重试"});
        QVERIFY(form_->control<QPushButton>("Airdrop_Confirm")->isEnabled());

        click("Airdrop_Clear");
        QVERIFY(memo("Airdrop_List").isEmpty());
    }

    // Checks the import from the home page twice: with no row checked it only shows a message, and
    // with keys 2 to 4 checked it takes 2 and 4.
    void receiversFromTheCheckedHomeRows() {
        click("Airdrop_ImprotFromBatch");
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"没有选择账号"});
        importHomeKeys(2, 4);  // key 3 is the main wallet's
        click("Airdrop_ImprotFromBatch");
        QCOMPARE(memo("Airdrop_List"), QStringList({qs(addressOf(2)), qs(addressOf(4))}));
        QCOMPARE(lastLog(), QString("账号数量2"));
    }

    // Both refusals happen on a fresh page, with no token queried and no receivers. The messages
    // pile up in the recorder, so back() picks the one raised by the latest click.
    void drawMessages() {
        click("Airdrop_RandomAmount");
        QCOMPARE(dialogs_.messages().back(), std::string("空投token信息错误"));
        click("Airdrop_Confirm");
        QCOMPARE(dialogs_.messages().back(), std::string("还未设置空投账号"));
    }

private:
    static QString qs(const std::string& s) { return QString::fromStdString(s); }
};

// Here the rows are private keys, not addresses as on the airdrop page, because every listed
// wallet has to sign its own transfer.
class CentralizePageTest : public ToolPageBase {
    Q_OBJECT

    QWidget* w(const char* name) const { return form_->control(name); }

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // Uses isHidden instead of isVisible: the page sits on a tab that is not in front, where
    // isVisible is false for every field whatever the mode.
    void theModeShowsItsFields() {
        auto* mode = form_->control<QComboBox>("Centralize_Mode");
        QCOMPARE(mode->currentText(), QString("全部"));
        struct Case {
            int mode;
            bool amount, range, shortfall;
        };
        // Neighbouring cases differ, so fields left over from the previous mode make a case fail.
        // Mode 0 comes last to be a real change from 3, as a combo box sends no change signal for
        // the index it already has.
        const Case cases[] = {
            {1, true, false, true}, {2, false, true, true}, {3, true, false, true}, {0, false, false, false}};
        for (const Case& c : cases) {
            mode->setCurrentIndex(c.mode);
            QCOMPARE(!w("Centralize_Amount")->isHidden(), c.amount);
            QCOMPARE(!ui::editLabel(w("Centralize_Amount"))->isHidden(), c.amount);
            QCOMPARE(!w("Centralize_MinAmount")->isHidden(), c.range);
            QCOMPARE(!w("Centralize_MaxAmount")->isHidden(), c.range);
            QCOMPARE(!ui::editLabel(w("Centralize_MaxAmount"))->isHidden(), c.range);
            QCOMPARE(!w("Centralize_AmountNotEnoughModel")->isHidden(), c.shortfall);
            QCOMPARE(!w("Centralize_AmountNotEnoughModel_Label")->isHidden(), c.shortfall);
        }
    }

    void importQueryAmountsAndRefusedSendsOfferedAgain() {
        // Covers the accepted row forms: a bare key, a blank line, and an address with its key
        // after four dashes. The last row is the main wallet's key, which is left out, so keys 21
        // and 22 remain.
        chosen_ =
            dir_.write("keys.sol", hexKey(21) + "\n\n" + addressOf(22) + "----" + hexKey(22) + "\n" + hexKey(3) + "\n");
        click("Centralize_Import");
        QCOMPARE(memo("Centralize_List"),
                 QStringList({QString::fromStdString(hexKey(21)), QString::fromStdString(hexKey(22))}));

        // One pair per wallet in list order, each with the coin and the token balance: 2 and 2 for
        // key 21, 1 and 1 for key 22. The page shows the sums, 2 + 1 = 3 for both.
        node_->setResult("eth_call", walletTokensReply({{BigInt("2000000000000000000"), BigInt("2000000000000000000")},
                                                        {BigInt("1000000000000000000"), BigInt("1000000000000000000")}},
                                                       18));
        setText("Centralize_Token", kWeth.checksum());
        click("Centralize_Query");
        QCOMPARE(text("Centralize_Symbol"), QString("BNB"));
        QCOMPARE(text("Centralize_TokenBalance"), QString("3"));
        QCOMPARE(text("Centralize_SolBalance"), QString("3"));

        form_->control<QComboBox>("Centralize_Mode")->setCurrentIndex(1);
        // Key 21 holds 2 and can give the full 1.5. Key 22 holds only 1, so its row gets 1, and
        // the total is 1.5 + 1 = 2.5.
        setText("Centralize_Amount", "1.5");
        click("Centralize_CreateAmount");
        QCOMPARE(memo("Centralize_List").last(), QString::fromStdString("1----" + hexKey(22)));
        QCOMPARE(text("Centralize_TotalAmount"), QString("2.5"));
        QCOMPARE(text("Centralize_Count"), QString("2"));

        // Another target: asked first; every send refused, so both wallets are offered, twice.
        setText("Centralize_Gas", "1");
        // Key 40 is not the main wallet, which is what brings up the confirmation before anything
        // is sent.
        setText("Centralize_ToAddr", addressOf(40));
        node_->setResult("eth_getTransactionCount", "0x0");
        node_->setResult("eth_getTransactionByHash", nullptr);  // refused and not pending: known not to land
        node_->setError("eth_sendRawTransaction", -32000, "insufficient funds for gas * price + value");
        // Answers are used in the order of the questions: yes to the foreign target, yes to the
        // first retry, no to the second.
        dialogs_.answerNext(true);
        dialogs_.answerNext(true);
        dialogs_.answerNext(false);
        click("Centralize_Confirm");
        uitest::waitForBackgroundTasks();
        QCOMPARE(dialogs_.questions(),
                 (std::vector<std::string>{"您将归集到非主钱包账号，请确认", "2个账号归集失败，点击可重试",
                                           "2个账号归集失败，点击可重试"}));
        QVERIFY(form_->control<QPushButton>("Centralize_Confirm")->isEnabled());
        // Two wallets times two runs, the first and the one retry. A higher count would mean that
        // a refused send was repeated within a run.
        QCOMPARE(node_->callsOf("eth_sendRawTransaction").size(), size_t(4));

        // The main wallet as target: no question before the run, which runs on the worker pool.
        dialogs_.clear();
        // A single answer is enough here: with no target confirmation, the first question is
        // already the retry, and no ends it.
        dialogs_.answerNext(false);
        setText("Centralize_ToAddr", addressOf(3));
        click("Centralize_Confirm");
        // Polls while serving the event loop until the question appears or the wait times out, so
        // the comparison does not depend on when the pool finishes.
        QTRY_COMPARE(dialogs_.questions(), std::vector<std::string>{"2个账号归集失败，点击可重试"});
    }

    void walletsFromTheCheckedHomeRowsAndMessages() {
        click("Centralize_ImprotFromBatch");
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"没有选择账号"});
        // Neither key is the main wallet's, so both rows must arrive in the list.
        importHomeKeys(30, 31);
        click("Centralize_ImprotFromBatch");
        QCOMPARE(memo("Centralize_List"),
                 QStringList({QString::fromStdString(hexKey(30)), QString::fromStdString(hexKey(31))}));
        click("Centralize_CreateAmount");
        QCOMPARE(dialogs_.messages().back(), std::string("归集token信息错误"));
        setText("Centralize_Gas", "zero");
        click("Centralize_Confirm");
        // A starts-with test: only the prefix is fixed, and the detail after the colon may change
        // freely.
        QVERIFY(dialogs_.messages().back().rfind("gas设置错误：", 0) == 0);
    }
};

}  // namespace

// Adds the class name and a factory to the registry during static initialisation, before main
// walks it. The name is also what the runner's first argument is matched against. ToolPageBase has
// no tests of its own and is not registered.
DRAVOLK_UI_TEST(AirdropPageTest);
DRAVOLK_UI_TEST(CentralizePageTest);
#include "tool_pages_test.moc"
