// The home page offscreen, driven through its named controls: the list's columns, import by the
// button, ordering by a header click with the check marks kept, check-all, the range selectors and
// their messages, the pop-up commands (复制账号 copies the address, never the key).
// The controller reads a scripted helper contract instead of a node.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <future>

#include "../features/home_fakes.hpp"
#include "app/readiness.hpp"
#include "features/home/home_batch.hpp"
#include "ui/home_list_model.hpp"
#include "ui/home_page_view.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

using namespace hometest;

// Clicks the wallet list's buttons, headers and menu items and checks what the list model, the
// log, the message boxes and the shared controller hold afterwards. init() gives the controller a
// session whose node is a FakeNode; scriptHoldings() and queryPool() register the answers it
// returns, so a test scripts the chain first, then clicks, then waits for the background tasks
// before it reads the result. Wallets are named by small key numbers: address(n) and hexKey(n)
// belong to the same wallet. The controller is one shared instance that outlives the form, so it
// is reset before and after each test.
class HomePageTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    std::unique_ptr<ui::TForm1> form_;
    // Shared with ctx_, so a handler registered through this pointer is the one the controller
    // meets on its next call.
    std::shared_ptr<FakeNode> node_;
    app::ScriptedDialogs dialogs_;
    TempDir dir_;
    // The provider hands out a copy on each call, so changes made here reach the controller the
    // next time it asks.
    app::Session ctx_;
    // The file the import button picks; importKeys() sets it before it clicks.
    std::string importPath_;

    home::HomeBatch& controller() { return home::HomeBatch::shared(); }
    QTableView* list() const { return form_->control<QTableView>("HomeBatch_List"); }
    // Null if the list shows a different kind of model. The helpers below use the result
    // unchecked.
    ui::HomeListModel* model() const { return dynamic_cast<ui::HomeListModel*>(list()->model()); }
    QString cell(int row, int column) const { return model()->text(row, column); }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) out << cell(r, c);
        return out;
    }
    QString address(unsigned long n) const { return QString::fromStdString(addressOf(n)); }
    QAction* item(const char* name) const { return form_->control<QMenu>("PopupMenu1")->findChild<QAction*>(name); }
    void click(const char* button) { QTest::mouseClick(form_->control<QPushButton>(button), Qt::LeftButton); }
    // Sends a real mouse click to the header's viewport, 8 pixels inside the section, so the
    // header's own click handling runs. Column 0 switches the check marks, the sortable columns
    // change the order.
    void clickHeader(int column) {
        QHeaderView* h = list()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
        uitest::waitForBackgroundTasks();  // an ordering is sorted in the background
    }
    // Aims at the address cell, so the click highlights the row without touching the check box in
    // column 0. The row has to be scrolled into view, or its rectangle is empty.
    void clickRow(int row, Qt::KeyboardModifiers mods = {}) {
        QRect r = list()->visualRect(model()->index(row, home::kColAddress));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, mods, r.center());
    }
    // The marks go to the rows from the top, by position and not by wallet, so after a reorder the
    // same call reaches other wallets. Rows beyond the given marks stay as they are.
    void setChecks(std::initializer_list<bool> marks) {
        int r = 0;
        for (bool m : marks)
            model()->setData(model()->index(r++, 0), m ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    QList<bool> checks() const {
        QList<bool> out;
        for (int r = 0; r < model()->rowCount(); ++r) out << model()->checked(r);
        return out;
    }
    QStringList logged() const {
        QStringList out;
        for (const QString& l : uitest::logLines(*form_)) out << uitest::body(l);
        return out;
    }
    // Imports the keys n in [from, to] with the 导入账号 button.
    void importKeys(unsigned long from, unsigned long to) {
        std::string text;
        // Both ends are included, one key a line: importKeys(6, 6) writes a single key.
        for (unsigned long n = from; n <= to; ++n) text += hexKey(n) + "\n";
        // The same file is overwritten on each call, while the list keeps its rows: a second
        // import adds to those already there.
        importPath_ = dir_.write("keys.sol", text);
        click("HomeBatch_Import");
        uitest::waitForBackgroundTasks();
    }
    // Scripts the balances by wallet number: the first text is the native balance, the second the
    // token balance, both in whole coins. A wallet not named here holds zero of both. Calling it
    // again replaces the handlers, which is how a test changes the holdings between two queries.
    void scriptHoldings(std::map<unsigned long, std::pair<const char*, const char*>> holdings) {
        std::map<Address, std::pair<BigInt, BigInt>> table;
        // Turns whole coins into smallest units by moving the point 18 places: "0.21" becomes
        // 210000000000000000. The parse result is used unchecked, so the texts have to be valid
        // decimals.
        for (auto& [n, h] : holdings)
            table[keyOf(n).address()] = {eth::Decimal::parse(h.first)->shift(18).truncate(),
                                         eth::Decimal::parse(h.second)->shift(18).truncate()};
        // The table is captured by value, because the handler is called long after this method has
        // returned.
        auto amounts = [table](const Values& args) -> eth::Result<Values> {
            Value::List out;
            for (const Value& w : *args[0].list()) {
                auto it = table.find(*w.address());
                auto h = it == table.end() ? std::pair<BigInt, BigInt>{0, 0} : it->second;
                // The two flags are the same for each wallet, so the approval marks that a balance
                // query brings into the list come from this line, whether or not an approval was
                // ever sent.
                out.push_back(chain::toValue(chain::CPSWalletAmount{h.first, h.first, h.second, false, true}));
            }
            return Values{Value(out)};
        };
        node_->on("queryETHAndToken", amounts);
        // One answer for each wallet asked about, all naming the main wallet, which puts every
        // wallet into its group. The approval test relies on this when it counts the transactions.
        node_->on("queryBatchGroups", [this](const Values& args) -> eth::Result<Values> {
            return Values{Value(Value::List(args[0].list()->size(), Value(ctx_.mainKey->address())))};
        });
        node_->on("queryETH", [table](const Values& args) -> eth::Result<Values> {
            Value::List out;
            for (const Value& w : *args[0].list()) {
                auto it = table.find(*w.address());
                // The answers keep the order of the wallets asked about; an unknown wallet gets an
                // explicit zero so that the positions still match.
                out.push_back(it == table.end() ? BigInt(0) : it->second.first);
            }
            return Values{Value(out)};
        });
    }
    // Stops the refresh job and serves the UI thread until its runs have ended.
    void stopRefresh() {
        // Asking the job to stop comes first. The loop then processes events instead of just
        // sleeping, so that runs which need the UI thread to finish can do so.
        controller().stopPoolRefresh(false);
        while (controller().poolRunsUnderWay() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // 查询池子 on a scripted V2 pool of WBNB; the refresh job is stopped afterwards.
    void queryPool() {
        // Any address other than kWeth is answered as Doge, so a token lookup succeeds even for a
        // made-up address. The failed-query test uses this to fail at the pool and not earlier.
        node_->on("queryTokens", [](const Values& args) -> eth::Result<Values> {
            Value::List out;
            for (const Value& a : *args[0].list())
                out.push_back(chain::toValue(
                    *a.address() == kWeth
                        ? chain::CPSTokenInfo{"Wrapped BNB", "WBNB", 18, BigInt("1000000000000000000000")}
                        : chain::CPSTokenInfo{"Doge", "DOGE", 18, BigInt("1000000000000000000000000")}));
            return Values{Value(out)};
        });
        // The same reserves for any pool asked about: 10^20 units are 100 WBNB and 10^24 units are
        // 1,000,000 tokens at 18 decimals. The range test's token values follow from these two
        // numbers.
        node_->on("queryPool", [](const Values&) -> eth::Result<Values> {
            return Values{BigInt("100000000000000000000"), BigInt("1000000000000000000000000"),
                          BigInt("1000000000000000000000000"), BigInt(0)};
        });
        // Entry 0 is the native coin, so the pool's base has 18 decimals and needs no approval of
        // its own.
        form_->control<QComboBox>("HomeBatch_MainToken")->setCurrentIndex(0);
        form_->control<QLineEdit>("HomeBatch_Token")->setText(QString::fromStdString(kToken.checksum()));
        click("HomeBatch_CheckPool");
        uitest::waitForBackgroundTasks();
        // A refresh left running could rewrite cells and log lines while a test compares them.
        stopRefresh();
    }

private slots:
    void init() {
        node_ = std::make_shared<FakeNode>(kCps);
        ctx_ = {};
        ctx_.chain = testChain();
        ctx_.fees = app::FeeSchedule{30, 0, 1000000000000000, 0, 0, 0, 20, 0, 500000000000000};
        ctx_.node = node_;
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(3));
        // Clears the accounts and other state an earlier test may have left in the shared
        // controller before this test's session is attached.
        controller().resetForTests();
        controller().setContextProvider([this] { return ctx_; });
        // Approvals then follow each other without the usual pause; cleanup() restores
        // kApprovalPause.
        controller().setApprovalPause(std::chrono::milliseconds(0));
        dialogs_.clear();
        app::setDialogService(&dialogs_);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        // The lambda reads importPath_ when the button is clicked, so a test can set the path long
        // after the form was built.
        ui::HomePageView::setImportFileChooser([this] { return QString::fromStdString(importPath_); });
        form_ = std::make_unique<ui::TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        uitest::waitForBackgroundTasks();
        // The refresh has to be over before the form and the session provider are taken away
        // beneath it.
        stopRefresh();
        form_.reset();
        // The test's provider captures this object, so the application's own one is put back.
        controller().setContextProvider(app::currentSession);
        controller().setApprovalPause(home::HomeBatch::kApprovalPause);
        controller().resetForTests();
        ui::HomePageView::setImportFileChooser(nullptr);
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }

    void listColumnsAndControls() {
        const char* captions[] = {"全选",     "序号",      "买入授权",  "卖出授权",  "地址",    "ETH余额",
                                  "主币余额", "token余额", "token占比", "token价值", "交易次数"};
        // -1 leaves column 1 unchecked. Columns 9 and 10 have no entry: the last visible section
        // is stretched to fill the view, and column 10 is hidden.
        const int widths[] = {34, -1, 33, 33, 79, 82, 104, 104, 104};
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QString::fromUtf8(captions[c]));
            // The test on c < 9 also keeps the index inside the nine entries of widths.
            if (c < 9 && widths[c] > 0) QCOMPARE(list()->columnWidth(c), widths[c]);
            // Columns 5 to 10 start as ascending and carry an icon; columns 0 to 4 have neither.
            // Because of this start, the first click on such a header sorts descending.
            QCOMPARE(model()->sortOrder(c), c >= 5 ? home::SortOrder::Ascending : home::SortOrder::None);
            QCOMPARE(model()->headerData(c, Qt::Horizontal, Qt::DecorationRole).isNull(), c < 5);
        }
        QVERIFY(list()->isColumnHidden(10));
        QVERIFY(list()->horizontalHeader()->stretchLastSection());
        QCOMPARE(list()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The view's built-in sorting stays off: header clicks are handled by the page, which also
        // has to carry check marks and serial numbers along.
        QVERIFY(!list()->isSortingEnabled());

        QCOMPARE(ui::controlText(form_->control("HomeBatch_SelectSolMin")), QString("0.1"));
        QCOMPARE(ui::controlText(form_->control("HomeBatch_SelectSolMax")), QString("0.2"));
        QCOMPARE(form_->control<QComboBox>("HomeBatch_SelectSolMax")->count(), 4);
        QCOMPARE(ui::controlText(form_->control("HomeBatch_BuyGasPrice")), QString("自动"));
        QCOMPARE(form_->control<QComboBox>("HomeBatch_SellGasPrice")->count(), 6);
        QCOMPARE(form_->control<QLabel>("HomeBatch_EstimateGasBuy")->text(), QString("0 ETH"));
        QCOMPARE(form_->control<QPushButton>("HomeBatch_QueryBalance")->text(), QString("查询余额"));
        QCOMPARE(ui::editLabel(form_->control<QLineEdit>("HomeBatch_Price"))->text(), QString("单价"));
        QVERIFY(form_->control<QLineEdit>("HomeBatch_HoldWorth")->isReadOnly());
    }

    void importOrderAndCheckAllKeepTheMarks() {
        importKeys(1, 4);
        QCOMPARE(column(home::kColSerial), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(column(home::kColAddress), (QStringList{address(1), address(2), address(3), address(4)}));
        QCOMPARE(column(home::kColEth), (QStringList{"-", "-", "-", "-"}));
        QCOMPARE(checks(), (QList<bool>{false, false, false, false}));
        const QStringList log = logged();
        // value() gives an empty string when the log has no such line, so a missing line fails the
        // comparison instead of reading past the end.
        QCOMPARE(log.value(0), "读取文件" + QString::fromStdString(importPath_));
        QCOMPARE(log.mid(1), (QStringList{"文件读取成功", "账号数量4"}));

        // 查询余额 before a token: native balances of the checked rows.
        scriptHoldings({{1, {"1", "0"}}, {2, {"4", "0"}}, {3, {"2", "0"}}, {4, {"3", "0"}}});
        // The balance query covers the checked rows, so all four are checked before the button is
        // pressed.
        clickHeader(0);
        QCOMPARE(checks(), (QList<bool>{true, true, true, true}));
        click("HomeBatch_QueryBalance");
        uitest::waitForBackgroundTasks();
        QCOMPARE(column(home::kColEth), (QStringList{"1.0000", "4.0000", "2.0000", "3.0000"}));

        setChecks({false, true, false, true});  // wallets 2 and 4
        // The first click flips the starting order to descending. The balances 1, 4, 2, 3 of
        // wallets 1 to 4 give the order 2, 4, 3, 1.
        clickHeader(home::kColEth);
        QCOMPARE(column(home::kColAddress), (QStringList{address(2), address(4), address(3), address(1)}));
        // Serial numbers follow the position after a reorder and do not travel with the wallet.
        QCOMPARE(column(home::kColSerial), (QStringList{"1", "2", "3", "4"}));
        // The marks do travel: wallets 2 and 4 were checked in rows 2 and 4 and are now the first
        // two rows.
        QCOMPARE(checks(), (QList<bool>{true, true, false, false}));
        QCOMPARE(model()->sortOrder(home::kColEth), home::SortOrder::Descending);
        // Sorting the other way gives 1, 3, 4, 2, so the two marked wallets end up at the bottom.
        clickHeader(home::kColEth);
        QCOMPARE(column(home::kColAddress), (QStringList{address(1), address(3), address(4), address(2)}));
        QCOMPARE(checks(), (QList<bool>{false, false, true, true}));
        QCOMPARE(model()->sortOrder(home::kColEth), home::SortOrder::Ascending);

        clickHeader(0);  // some unchecked: all checked
        QCOMPARE(checks(), (QList<bool>{true, true, true, true}));
        clickHeader(0);  // all checked: all cleared
        QCOMPARE(checks(), (QList<bool>{false, false, false, false}));
        clickHeader(home::kColAddress);  // no command on this column
        QCOMPARE(column(home::kColAddress), (QStringList{address(1), address(3), address(4), address(2)}));
    }

    void rangeSelectorsAndTheirMessages() {
        importKeys(1, 4);
        // Token values are worked out from the pool's reserves, so the pool is queried before the
        // balances.
        queryPool();
        scriptHoldings({{1, {"0.1", "5"}}, {2, {"0.2", "0"}}, {3, {"0.21", "1000"}}, {4, {"0.05", "0"}}});
        // All four rows are checked for the query. The first case below expects two of them
        // cleared, which shows that a range command also removes the marks of rows outside the
        // range.
        clickHeader(0);
        click("HomeBatch_QueryBalance");
        uitest::waitForBackgroundTasks();
        QCOMPARE(column(home::kColBase), (QStringList{"0.1000", "0.2000", "0.2100", "0.0500"}));

        // The cases run on one list without a reset, so a refused range has to leave the marks of
        // the case before it. Both ends of a range count: from 0.1 to 0.2 marks the wallets with
        // 0.1 and 0.2 but not those with 0.21 and 0.05.
        struct Case {
            const char *minBox, *maxBox, *button, *min, *max, *message;
            QList<bool> marks;
        } cases[] = {
            {"HomeBatch_SelectSolMin",
             "HomeBatch_SelectSolMax",
             "HomeBatch_SelectEth",
             "0.1",
             "0.2",
             nullptr,
             {true, true, false, false}},
            {"HomeBatch_SelectSolMin",
             "HomeBatch_SelectSolMax",
             "HomeBatch_SelectEth",
             "abc",
             "0.2",
             "最小主币范围设置错误",
             {true, true, false, false}},
            {"HomeBatch_SelectSolMin",
             "HomeBatch_SelectSolMax",
             "HomeBatch_SelectEth",
             "1",
             "0.5",
             "最大主币范围设置错误",
             {true, true, false, false}},
            // Selling 1000 of 1,000,000 tokens into 100 WBNB yields about 0.0997; 5 tokens about 0.0005.
            {"HomeBatch_SelectTokenMin",
             "HomeBatch_SelectTokenMax",
             "HomeBatch_SelectToken",
             "0.09",
             "0.1",
             nullptr,
             {false, false, true, false}},
            {"HomeBatch_SelectTokenMin",
             "HomeBatch_SelectTokenMax",
             "HomeBatch_SelectToken",
             "",
             "1",
             "最小Token价值设置错误",
             {false, false, true, false}},
            {"HomeBatch_SelectTokenMin",
             "HomeBatch_SelectTokenMax",
             "HomeBatch_SelectToken",
             "0.5",
             "0.4",
             "最大Token价值设置错误",
             {false, false, true, false}},
        };
        for (const auto& c : cases) {
            // Drops the message of the case before, so the count below belongs to this click
            // alone.
            dialogs_.clear();
            ui::setControlText(form_->control(c.minBox), QString::fromUtf8(c.min));
            ui::setControlText(form_->control(c.maxBox), QString::fromUtf8(c.max));
            click(c.button);
            // A null message means that no box may appear at all, not just that its text is not
            // compared.
            QCOMPARE(dialogs_.messages().size(), size_t(c.message ? 1 : 0));
            if (c.message) QCOMPARE(QString::fromStdString(dialogs_.messages()[0]), QString::fromUtf8(c.message));
            QCOMPARE(checks(), c.marks);
        }
        QVERIFY(logged().contains("选择指定主币范围"));
        QVERIFY(logged().contains("选择指定token价值范围"));
    }

    void copyAccountAndSelectCurrent() {
        importKeys(1, 3);
        // A known text makes it visible whether the first command wrote to the clipboard.
        QGuiApplication::clipboard()->setText("before");
        item("CopyAccount")->trigger();  // nothing highlighted: nothing copied
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));

        clickRow(1);
        item("CopyAccount")->trigger();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, address(2));
        // The comparison ignores case, so the key would be noticed in upper-case hex as well.
        QVERIFY(!copied.contains(QString::fromStdString(hexKey(2)), Qt::CaseInsensitive));
        // Highlighting a row and checking it are separate: the click and the copy leave all check
        // boxes empty.
        QCOMPARE(checks(), (QList<bool>{false, false, false}));

        // Row 1 is checked but not highlighted. It keeps its mark below, so the command adds the
        // highlighted rows and clears nothing.
        setChecks({true, false, false});
        clickRow(2, Qt::ControlModifier);  // rows 2 and 3 highlighted
        item("SelectCurrent")->trigger();
        QCOMPARE(checks(), (QList<bool>{true, true, true}));
        setChecks({false, false, false});
        // Selects by wallet, not by position: init() gave the session key 3, which sits in the
        // third row here.
        item("SelectMain")->trigger();  // the main wallet is key 3
        QCOMPARE(checks(), (QList<bool>{false, false, true}));
        item("Inverse")->trigger();
        QCOMPARE(checks(), (QList<bool>{true, true, false}));
    }

    void deleteClearAndTheBaseTokenItems() {
        importKeys(1, 5);
        setChecks({false, true, true, false, false});
        item("DeleteSelected")->trigger();
        // Deleting keeps the serials of the remaining rows as they were, unlike a reorder, which
        // numbers the rows afresh.
        QCOMPARE(column(home::kColSerial), (QStringList{"1", "4", "5"}));
        QCOMPARE(controller().accountCount(), size_t(3));
        importKeys(6, 6);
        // The added row takes its number from its position: three rows were left, so it gets 4,
        // which the row of wallet 4 shows as well. A serial is therefore no key for finding a
        // wallet; use the address.
        QCOMPARE(cell(3, home::kColSerial), QString("4"));
        // None of the four rows is checked at this point, yet all are removed: the command clears
        // the whole list.
        item("ClearSelected")->trigger();
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(controller().accountCount(), size_t(0));
        QVERIFY(logged().contains("清除列表账号"));

        auto* mainToken = form_->control<QComboBox>("HomeBatch_MainToken");
        // Starts one entry below BNB so that the Up key has somewhere to go. A key press makes
        // QComboBox emit activated, which setCurrentIndex() alone does not.
        mainToken->setCurrentIndex(1);
        mainToken->setFocus();
        QTest::keyClick(mainToken, Qt::Key_Up);  // the user picks BNB
        QCOMPARE(item("HaveSOL")->text(), QString("有BNB"));
        QCOMPARE(item("HaveNoSOL")->text(), QString("无BNB"));
    }

    // 卖出授权 and 买入授权 stay disabled while their run sends, and come back after it; the marks
    // follow the refresh.
    void approvalButtonsWhileTheyRun() {
        // The pool is needed because the approval concerns its token, and the marks say which
        // wallets take part.
        importKeys(1, 2);
        queryPool();
        setChecks({true, true});
        scriptHoldings({{1, {"1", "5"}}, {2, {"1", "5"}}});
        std::promise<void> release;
        // A shared future lets several sends wait for the same release at once.
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> reached{0};
        // The handler blocks the sending side, which keeps the run open for as long as the test
        // needs. It refers to local variables, so the sends have to be over before this method
        // returns; the wait after set_value() sees to that.
        node_->accept = [&](const SentTx&) -> eth::Result<void> {
            ++reached;
            released.wait();
            return {};
        };
        auto* sell = form_->control<QPushButton>("HomeBatch_ApproveSell");
        auto* buy = form_->control<QPushButton>("HomeBatch_ApproveBuy");
        QCOMPARE(sell->text(), QString("卖出授权"));
        QCOMPARE(buy->text(), QString("买入授权"));
        click("HomeBatch_ApproveSell");
        // Read straight after the click, so the button has to be disabled by the click itself and
        // not by the background run.
        QVERIFY(!sell->isEnabled());
        // Once a send has reached the handler the run is known to be in its middle, which gives
        // the next two checks their meaning.
        QTRY_VERIFY(reached.load() > 0);
        QVERIFY(!sell->isEnabled());
        QVERIFY(buy->isEnabled());  // the two approvals are independent
        // Comes before the wait, since the tasks cannot end while their sends are blocked.
        release.set_value();
        uitest::waitForBackgroundTasks();
        QVERIFY(sell->isEnabled());
        // One success line for each wallet: an address of 40 hex digits in mixed case, then a hash
        // of 64 lower-case ones. The anchors reject any extra text.
        QCOMPARE(logged().filter(QRegularExpression("^授权成功 0x[0-9a-fA-F]{40} 0x[0-9a-f]{64}$")).size(), 2);
        QCOMPARE(node_->sentTxs().size(), size_t(2));  // both wallets are in the main wallet's group
        QCOMPARE(column(home::kColBuyApprove), (QStringList{"✔", "✔"}));

        // The base is the native coin: nothing to approve, and the button is back at once.
        click("HomeBatch_ApproveBuy");
        uitest::waitForBackgroundTasks();
        QVERIFY(buy->isEnabled());
        QCOMPARE(logged().last(), QString("无需授权"));
    }

    // The list's own reorder: rows are moved, texts written with the same stamp are kept, texts a
    // cell write changed since are rewritten, rows sharing their texts are written one at a time,
    // and a stale position hint still finds the row.
    void listModelReorderKeepsOnlyWhatItStillShows() {
        // A model of its own, without a view or controller, so that stamps and position hints can
        // be chosen freely.
        ui::HomeListModel m;
        // Builds a row as an order would deliver it. The from argument is the row's position
        // before the reorder; -1 gives no hint.
        auto row = [](unsigned long n, const char* eth, int from = -1) {
            home::ListRow r;
            r.address = keyOf(n).address();
            r.texts[home::kColSerial] = std::to_string(n);
            r.texts[home::kColAddress] = addressOf(n);
            r.texts[home::kColEth] = eth;
            // The stamp is computed from the texts, so it has to come after the last of them is
            // set.
            r.stamp = home::textsStamp(r.texts);
            r.from = from;
            return r;
        };
        m.appendRows({row(1, "1.0000"), row(2, "0.0000"), row(3, "0.0000"), row(4, "0.0000")});
        m.setText(2, home::kColEth, "5.0000");                  // a refresh wrote row 3 alone
        QCOMPARE(m.text(1, home::kColEth), QString("0.0000"));  // its twin keeps its text

        // Ordered with the texts of before: row 3's cell changed since, so the order's text wins.
        m.reorderRows({row(3, "0.0000", 2), row(1, "1.0000", 0), row(2, "0.0000", 1), row(4, "0.0000", 3)});
        QCOMPARE(m.text(0, home::kColAddress), address(3));
        QCOMPARE(m.text(0, home::kColEth), QString("0.0000"));
        QCOMPARE(m.text(1, home::kColEth), QString("1.0000"));
        // The row came in with serial "3"; the model shows the position instead.
        QCOMPARE(m.text(0, home::kColSerial), QString("1"));
        QCOMPARE(m.text(3, home::kColSerial), QString("4"));

        // Hints from before a removal: the rows are found by their wallets.
        m.removeRowsAt({0});
        // The hints are one too high now: 3 for wallet 4 lies past the end, 2 for wallet 2 points
        // at wallet 4, and 1 for wallet 1 points at wallet 2. Trusting them would mix up the rows.
        // Wallet 4 also brings a new balance text, which has to be taken over.
        m.reorderRows({row(4, "2.0000", 3), row(2, "0.0000", 2), row(1, "1.0000", 1)});
        QCOMPARE(
            (QStringList{m.text(0, home::kColAddress), m.text(1, home::kColAddress), m.text(2, home::kColAddress)}),
            (QStringList{address(4), address(2), address(1)}));
        QCOMPARE((QStringList{m.text(0, home::kColEth), m.text(1, home::kColEth), m.text(2, home::kColEth)}),
                 (QStringList{"2.0000", "0.0000", "1.0000"}));
    }

    void tradeModesSwitchTheAmountBoxes() {
        auto* buy = form_->control<QPushButton>("HomeBatch_Buy");
        auto* sell = form_->control<QPushButton>("HomeBatch_Sell");
        // Applies pending layout changes at once, so that the positions read afterwards are final
        // and not those from before the boxes changed.
        auto settle = [&] {
            form_->control("HomeBatch_Buy")->parentWidget()->layout()->activate();
            QCoreApplication::processEvents();
        };
        settle();
        // Taken after the first settle(), as the reference for both modes of both sides.
        const QPoint buyAt = buy->pos(), sellAt = sell->pos();
        struct Case {
            const char *model, *percent, *amount;
        } cases[] = {{"HomeBatch_BuyModel", "HomeBatch_BuyPercent", "HomeBatch_BuyAmount"},
                     {"HomeBatch_SellModel", "HomeBatch_SellPercent", "HomeBatch_SellAmount"}};
        for (const auto& c : cases) {
            auto* model = form_->control<QComboBox>(c.model);
            QWidget* percent = form_->control(c.percent);
            QWidget* amount = form_->control(c.amount);
            QVERIFY(!percent->isHidden());
            QVERIFY(amount->isHidden());
            // Entry 1 is the fixed amount, entry 0 the percentage. The two boxes swap, so exactly
            // one of them is shown in either mode.
            model->setCurrentIndex(1);
            QVERIFY(percent->isHidden());
            QVERIFY(!amount->isHidden());
            settle();  // the buttons stay where they were
            QCOMPARE(buy->pos(), buyAt);
            QCOMPARE(sell->pos(), sellAt);
            model->setCurrentIndex(0);
            QVERIFY(!percent->isHidden());
            QVERIFY(amount->isHidden());
        }
        QCOMPARE(form_->control<QPushButton>("HomeBatch_Buy")->text(), QString("一键买入"));
        QCOMPARE(form_->control<QPushButton>("HomeBatch_Sell")->text(), QString("一键卖出"));
        QCOMPARE(form_->control<QCheckBox>("HomeBatch_BundleBuy")->text(), QString("捆绑[买]"));
        QVERIFY(!form_->control<QCheckBox>("HomeBatch_BundleBuy")->isChecked());
    }

    // Each bad input shows its message and starts nothing; a sound order logs itself and, without a
    // wallet that qualifies, ends with "没有可用账号".
    void tradeClicksCheckTheirInputsInOrder() {
        importKeys(1, 2);
        queryPool();  // an 18-decimal base
        setChecks({true, true});
        // One bad value for each case. The table sets the limits: blanks around a number are
        // refused rather than trimmed, amounts have to be above 0, and a percentage of 0 or 101 is
        // out, as is a slippage of -1 or 101.
        struct Case {
            const char* button;
            int mode;           // 0 percentage, 1 fixed amount
            const char* field;  // the box given `text`; the others keep sound values
            const char* text;
            const char* message;
        } cases[] = {
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", "", "买入金额设置错误"},
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", " 0.1", "买入金额设置错误"},
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", "0.1 ", "买入金额设置错误"},
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", "abc", "买入金额设置错误"},
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", "0", "买入金额设置错误"},
            {"HomeBatch_Buy", 1, "HomeBatch_BuyAmount", "-1", "买入金额设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", "", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", " 10", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", "abc", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", "0", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", "-5", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyPercent", "101", "买入比例设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuySlippage", "", "滑点设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuySlippage", "5 ", "滑点设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuySlippage", "abc", "滑点设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuySlippage", "-1", "滑点设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuySlippage", "101", "滑点设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyGasPrice", "abc", "gas设置错误"},
            {"HomeBatch_Buy", 0, "HomeBatch_BuyGasPrice", "0", "gas设置错误"},
            {"HomeBatch_Sell", 1, "HomeBatch_SellAmount", "", "卖出数量设置错误"},
            {"HomeBatch_Sell", 1, "HomeBatch_SellAmount", " 5", "卖出数量设置错误"},
            {"HomeBatch_Sell", 1, "HomeBatch_SellAmount", "abc", "卖出数量设置错误"},
            {"HomeBatch_Sell", 1, "HomeBatch_SellAmount", "0", "卖出数量设置错误"},
            {"HomeBatch_Sell", 1, "HomeBatch_SellAmount", "-5", "卖出数量设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellPercent", "101", "卖出比例设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellPercent", "0", "卖出比例设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellPercent", "abc", "卖出比例设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellSlippage", "101", "滑点设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellSlippage", "-1", "滑点设置错误"},
            {"HomeBatch_Sell", 0, "HomeBatch_SellGasPrice", "x", "gas设置错误"},
        };
        // Valid texts for all eight boxes, so that a message can be traced to the single box a
        // case spoils.
        const std::pair<const char*, const char*> sound[] = {
            {"HomeBatch_BuyAmount", "0.1"},    {"HomeBatch_BuyPercent", "10"},     {"HomeBatch_BuySlippage", "5"},
            {"HomeBatch_BuyGasPrice", "自动"}, {"HomeBatch_SellAmount", "5"},      {"HomeBatch_SellPercent", "10"},
            {"HomeBatch_SellSlippage", "5"},   {"HomeBatch_SellGasPrice", "自动"},
        };
        for (const auto& c : cases) {
            // All boxes are refilled on each pass, because the form still holds the bad value of
            // the case before. The case's own text goes in last, or this loop would overwrite it.
            for (const auto& [box, text] : sound) ui::setControlText(form_->control(box), QString::fromUtf8(text));
            const bool buy = QByteArray(c.button) == "HomeBatch_Buy";
            form_->control<QComboBox>(buy ? "HomeBatch_BuyModel" : "HomeBatch_SellModel")->setCurrentIndex(c.mode);
            ui::setControlText(form_->control(c.field), QString::fromUtf8(c.text));
            dialogs_.clear();
            const QStringList before = logged();
            click(c.button);
            uitest::waitForBackgroundTasks();
            // Exactly one message: the first failed check ends the click, and no later check adds
            // its own.
            QCOMPARE(dialogs_.messages(), std::vector<std::string>{c.message});
            // An accepted order would log itself first, so an unchanged log shows that none was
            // started.
            QCOMPARE(logged(), before);
        }

        // Sound orders: the log names the order (a fixed amount in smallest units); the two wallets
        // have no approval, so none qualifies.
        struct Sound {
            const char* button;
            int mode;
            // 0.1 with 18 decimals is logged as 100000000000000000, while a percentage is logged
            // as typed.
            const char* line;
        } orders[] = {{"HomeBatch_Buy", 1, "一键买入100000000000000000"}, {"HomeBatch_Sell", 0, "一键卖出10"}};
        for (const auto& o : orders) {
            for (const auto& [box, text] : sound) ui::setControlText(form_->control(box), QString::fromUtf8(text));
            const bool buy = QByteArray(o.button) == "HomeBatch_Buy";
            form_->control<QComboBox>(buy ? "HomeBatch_BuyModel" : "HomeBatch_SellModel")->setCurrentIndex(o.mode);
            dialogs_.clear();
            const int from = logged().size();
            click(o.button);
            uitest::waitForBackgroundTasks();
            // The log gets one exclusion line for each of the two wallets, and the message box
            // follows once none is left.
            QCOMPARE(logged().mid(from), (QStringList{o.line, "排除未授权", "排除未授权"}));
            QCOMPARE(dialogs_.messages(), std::vector<std::string>{"没有可用账号"});
        }
    }

    // A failed 查询池子 empties the pool's fields, the list's token columns and marks, and leaves
    // nothing to trade on: 一键买入 is refused and sends nothing.
    void aFailedQueryLeavesNoPoolToBuyOn() {
        importKeys(1, 2);
        queryPool();
        setChecks({true, true});
        // Gives both wallets balances and marks, so there is something for the failed query to
        // remove.
        scriptHoldings({{1, {"1", "5"}}, {2, {"1", "5"}}});
        click("HomeBatch_QueryBalance");
        uitest::waitForBackgroundTasks();
        // Shows that the field was filled before; without this, the empty fields below would prove
        // nothing.
        QVERIFY(!form_->control<QLineEdit>("HomeBatch_PoolSol")->text().isEmpty());
        QCOMPARE(column(home::kColBuyApprove), (QStringList{"✔", "✔"}));

        // Replaces the handler that queryPool() registered, so the next pool query fails while the
        // token lookup still works.
        node_->on("queryPool", [](const Values&) -> eth::Result<Values> { return eth::fail("no pair"); });
        // A wallet address serves as a different token; the scripted node still describes it as
        // Doge.
        form_->control<QLineEdit>("HomeBatch_Token")->setText(QString::fromStdString(addressOf(7)));
        const int before = logged().size();
        click("HomeBatch_CheckPool");
        uitest::waitForBackgroundTasks();
        stopRefresh();
        QVERIFY(!logged().mid(before).contains("查询成功"));
        for (const char* field : {"HomeBatch_PoolSol", "HomeBatch_PoolTokenPercent", "HomeBatch_Price",
                                  "HomeBatch_HoldSol", "HomeBatch_HoldTokenPercent", "HomeBatch_HoldWorth"})
            QCOMPARE(form_->control<QLineEdit>(field)->text(), QString());
        // The old token's figures and marks leave the rows with its pool.
        for (int c : {home::kColBuyApprove, home::kColSellApprove, home::kColBase})
            QCOMPARE(column(c), (QStringList{"-", "-"}));
        // These three columns go to empty text, whereas the approval and base columns above return
        // to "-".
        for (int c : {home::kColToken, home::kColPercent, home::kColWorth}) QCOMPARE(column(c), (QStringList{"", ""}));
        // The controller's own record has to be cleared as well, since trades are decided from it
        // and not from the cells on screen.
        QVERIFY(!controller().account(keyOf(1).address())->TokenApprove);
        QCOMPARE(controller().account(keyOf(1).address())->TokenBalance, BigInt(0));

        // A valid percentage, so that the refusal comes from the lack of a pool and not from the
        // input check.
        ui::setControlText(form_->control("HomeBatch_BuyPercent"), "10");
        dialogs_.clear();
        const int from = logged().size();
        click("HomeBatch_Buy");
        uitest::waitForBackgroundTasks();
        // The refusal is this one log line and no message box, unlike a bad input, which shows a
        // box and logs nothing.
        QCOMPARE(logged().mid(from), QStringList{"还未查询token信息"});
        QVERIFY(dialogs_.messages().empty());
        // Covers the whole test, so the queries before the buy have sent nothing either.
        QCOMPARE(node_->sentTxs().size(), size_t(0));
    }

    void importNeedsTheConnection() {
        // Switched off after init() has built the form, so the click has to read the flag anew and
        // not rely on its value at start-up.
        app::setMainWalletReady(false);
        importPath_ = dir_.write("keys.sol", hexKey(1) + "\n");
        click("HomeBatch_Import");
        uitest::waitForBackgroundTasks();
        QCOMPARE(model()->rowCount(), 0);
        // The only line in the log: the usual line about reading the file is missing, so the
        // import stops before it touches the file.
        QCOMPARE(logged(), QStringList{"还未初始化主账号信息"});
    }
};

DRAVOLK_UI_TEST(HomePageTest);
#include "home_page_test.moc"
