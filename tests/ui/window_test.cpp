// The main window's structure: caption, size, border, tab pages, log pane, status bar, menu and
// the settings page's controls.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "app/dialogs.hpp"
#include "app/version.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

// Builds a new main window for every test and reads its structure back through the control names.
// The window is never shown and no node is set up, so sizes, captions and defaults must all be
// right straight after construction. The names, texts and pixel positions are spelled out here, so
// a deliberate change to the layout has to be made in these tables too.
class WindowTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    // Follows home_ so that HOME is already the empty directory whenever a window is built.
    std::unique_ptr<ui::TForm1> form_;

private slots:
    void init() { form_ = std::make_unique<ui::TForm1>(); }
    // The window is destroyed only after the background tasks have ended and the log is written
    // out, as either may still need it.
    void cleanup() {
        uitest::waitForBackgroundTasks();
        form_.reset();
    }

    void captionSizeAndBorder() {
        QCOMPARE(form_->windowTitle(), QString("Dravolk"));
        // Equal current, minimum and maximum sizes mean that the window cannot be resized; the
        // missing maximize button below belongs to the same rule.
        QCOMPARE(form_->size(), QSize(1194, 617));
        QCOMPARE(form_->minimumSize(), QSize(1194, 617));
        QCOMPARE(form_->maximumSize(), QSize(1194, 617));
        Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The program's own icon (resources/dravolk.svg), built in at every size the window may ask for.
        const QList<QSize> iconSizes = form_->windowIcon().availableSizes();
        // The message carries the size, so a failure tells which icon is missing.
        for (int size : {16, 32, 48, 64, 128, 256})
            QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    // Covers two levels: the main tab widget, and the tool pages nested in its 常用工具 tab. Each page
    // is checked for its object name, which code looks up, and for its caption, which the user
    // sees.
    void tabPagesInOrder() {
        auto* pages = form_->control<QTabWidget>("PageControl1");
        QVERIFY(pages);
        QCOMPARE(pages->geometry(), QRect(8, 8, 776, 592));
        const std::pair<const char*, const char*> expected[] = {
            {"TabSheet_HomeBatch", "主页"},       {"TabSheet_AutoControl", "自动控盘"},
            {"TabSheet_CommonTools", "常用工具"}, {"TabSheet_FourMeme", "Four开盘"},
            {"TabSheet_Settings", "设置"},        {"TabSheet_Journal", "交易记录"},
        };
        // Must come before the loop: a failed comparison leaves the test, so widget(i) is not
        // dereferenced for a page that does not exist.
        QCOMPARE(pages->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString(expected[i].first));
            QCOMPARE(pages->tabText(i), QString::fromUtf8(expected[i].second));
        }
        QCOMPARE(pages->currentWidget()->objectName(), QString("TabSheet_HomeBatch"));

        auto* tools = form_->control<QTabWidget>("PageControl3");
        QVERIFY(tools);
        // The tab widget is a direct child of the page, so its geometry below is relative to that
        // page and not to the window.
        QCOMPARE(tools->parentWidget()->objectName(), QString("TabSheet_CommonTools"));
        QCOMPARE(tools->geometry(), QRect(0, 8, 776, 560));
        const std::pair<const char*, const char*> toolPages[] = {
            {"TabSheet_NewWallet", "创建钱包"}, {"TabSheet_Airdrop", "批量空投"}, {"TabSheet_Centralize", "批量归集"}};
        QCOMPARE(tools->count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tools->widget(i)->objectName(), QString(toolPages[i].first));
            QCOMPARE(tools->tabText(i), QString::fromUtf8(toolPages[i].second));
        }
        // Unlike the main tabs, which open on their first page, the tools open on the last of the
        // three, index 2.
        QCOMPARE(tools->tabText(tools->currentIndex()), QString("批量归集"));
    }

    void logPaneStatusBarAndMenu() {
        auto* logs = form_->control<QPlainTextEdit>("Logs");
        QVERIFY(logs);
        // The tab widget ends at 8 + 776 = 784, which leaves a gap of 8 before the log pane at
        // 792. The pane ends at 792 + 398 = 1190, inside the window's width of 1194.
        QCOMPARE(logs->geometry(), QRect(792, 8, 398, 592));
        // Building the window must not log anything by itself.
        QVERIFY(logs->toPlainText().isEmpty());

        auto* status = form_->control<QStatusBar>("StatusBar1");
        QVERIFY(status);
        // The bar spans the full width, and its top lies at 617 - 18 = 599, flush with the bottom
        // of the window.
        QCOMPARE(status->geometry(), QRect(0, 617 - 18, 1194, 18));
        auto* panel = status->findChild<QLabel*>("StatusBar1_Panel");
        QVERIFY(panel);
        QCOMPARE(panel->width(), 300);
        QVERIFY(panel->alignment() & Qt::AlignHCenter);
        // Compares the label's raw text, so neither words nor markup may follow the version. The
        // number is a literal here, while the about box below is compared with the program's own
        // version function.
        QVERIFY(panel->text().endsWith("v.1.1.1"));

        // 关于 in the status bar tells this build's version and commit.
        app::ScriptedDialogs dialogs;
        app::setDialogService(&dialogs);
        // Emits the label's signal directly, which reaches the same slot as a click on the link
        // without needing its position in the text.
        emit panel->linkActivated(QStringLiteral("about"));
        // Taken out before the comparisons: a failing QCOMPARE returns at once, and the service
        // pointer would then refer to a local object that no longer exists.
        app::setDialogService(nullptr);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(dialogs.messages()[0]),
                 QString::fromUtf8("Dravolk\n版本 %1\n提交 %2").arg(app::programVersion(), app::programCommit()));

        auto* menu = form_->control<QMenu>("PopupMenu1");
        QVERIFY(menu);
        // The order matters, since the loop compares by position.
        const std::pair<const char*, const char*> items[] = {
            {"HaveToken", "有token"},
            {"HaveNoToken", "无token"},
            {"HaveSOL", "有ETH"},
            {"HaveNoSOL", "无ETH"},
            {"Inverse", "反选"},
            {"SelectBuyUnApprove", "选中买入未授权"},
            {"SelectSellUnApprove", "选中卖出未授权"},
            {"SelectCurrent", "选中当前项"},
            {"SelectMain", "选中主账号"},
            {"CopyAccount", "复制账号"},
            {"DeleteSelected", "删除选中"},
            {"ClearSelected", "清空"},
            {"SaveEncrypted", "保存加密"},
            {"ExportKeystore", "导出密钥文件"},
        };
        const auto actions = menu->actions();
        // Guards the indexing below. Separators count as actions too, so adding one to the menu
        // also changes this number.
        QCOMPARE(actions.size(), qsizetype(std::size(items)));
        for (int i = 0; i < int(std::size(items)); ++i) {
            QCOMPARE(actions[i]->objectName(), QString(items[i].first));
            QCOMPARE(actions[i]->text(), QString::fromUtf8(items[i].second));
        }
        QVERIFY(form_->control("HomeBatch_List"));
    }

    void settingsPageControls() {
        // The lookups below start from this page, so a control of the same name elsewhere in the
        // window cannot satisfy them.
        auto* settings = form_->control("TabSheet_Settings");
        struct Text {
            const char* name;
            const char* text;  // a button's caption, a label's text, an edit's caption label
        };
        // Mixes three kinds of controls; the loop finds out which kind each name is and where its
        // text is kept.
        const Text texts[] = {
            {"Label1", "选择链"},
            {"Settings_TestRpc1", "测试"},
            {"Settings_TestRpc", "选择最优节点"},
            {"Settings_ProxyPort", "代理端口"},
            {"Settings_PrivateKey", "输入主钱包私钥"},
            {"Settings_QuerySolAmount", "读取"},
            {"Settings_WalletAddress", "主账号"},
            {"Settings_WalletAmount", "余额"},
            {"Settings_Save", "保存"},
            {"Settings_ClearLog", "清空日志"},
            {"Settings_SetPassword", "设置密码"},
            {"Settings_ClearPassword", "清除密码"},
        };
        for (const auto& t : texts) {
            QWidget* w = settings->findChild<QWidget*>(t.name);
            QVERIFY2(w, t.name);
            // Stays empty when the control is neither a button nor a label and has no caption
            // label, so the comparison fails instead of passing unnoticed.
            QString shown;
            if (auto* b = qobject_cast<QPushButton*>(w)) shown = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
            else if (QLabel* l = ui::editLabel(w)) shown = l->text();
            QCOMPARE(shown, QString::fromUtf8(t.text));
        }
        auto* chain = settings->findChild<QComboBox*>("Settings_Chain");
        QVERIFY(!chain->isEditable());
        // With two entries and ETH at index 0, the BSC preselected below is the second one, so the
        // default is not simply the first item.
        QCOMPARE(chain->count(), 2);
        QCOMPARE(chain->itemText(0), QString("ETH"));
        QCOMPARE(chain->currentText(), QString("BSC"));
        auto* rpc = settings->findChild<QComboBox*>("Settings_RpcAddress");
        // A node address can be typed in as well as picked, and with an empty home directory there
        // is none at the start.
        QVERIFY(rpc->isEditable());
        QVERIFY(rpc->currentText().isEmpty());
        QVERIFY(!settings->findChild<QCheckBox*>("Settings_UseProxy")->isChecked());
        QCOMPARE(settings->findChild<QLineEdit*>("Settings_ProxyPort")->placeholderText(), QString("Http端口"));
        // The private key is masked while it is typed.
        QCOMPARE(settings->findChild<QLineEdit*>("Settings_PrivateKey")->echoMode(), QLineEdit::Password);
        auto* address = settings->findChild<QLineEdit*>("Settings_WalletAddress");
        // Address and balance are results, not input: both fields are read-only and start with a
        // hint and with 0.
        QVERIFY(address->isReadOnly());
        QCOMPARE(address->placeholderText(), QString("从主钱包读取"));
        auto* amount = settings->findChild<QLineEdit*>("Settings_WalletAmount");
        QVERIFY(amount->isReadOnly());
        QCOMPARE(amount->text(), QString("0"));
    }

    // The controls the chain choice and the main wallet write into on other pages.
    void chainDependentControlsExist() {
        // The lookup is typed, so a control that exists but is not a combo box fails as well; the
        // message names it.
        for (const char* name :
             {"HomeBatch_Router", "HomeBatch_MainToken", "Airdrop_Token", "Centralize_Token", "Centralize_ToAddr"})
            QVERIFY2(form_->control<QComboBox>(name), name);
        // Each edit needs its caption label too, not just the field itself.
        for (const char* name : {"Airdrop_EthBalance", "AutoControl_BuyPrice", "AutoControl_SellPrice"}) {
            auto* edit = form_->control<QLineEdit>(name);
            QVERIFY2(edit && ui::editLabel(edit), name);
        }
        QCOMPARE(ui::editLabel(form_->control("AutoControl_BuyPrice"))->text(), QString("目标价格(1Token=?ETH)"));
    }
};

// Registers the class under the name that the runner accepts as its first argument.
DRAVOLK_UI_TEST(WindowTest);
#include "window_test.moc"
