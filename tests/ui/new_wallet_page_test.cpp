// The 创建钱包 page offscreen: the mode and its group, the toggle in a plain and a vanity run and
// when released, the three copy commands (the clipboard holds exactly the rows' lines), 保存 and 清空.
#include <sys/stat.h>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "app/dialogs.hpp"
#include "eth/amounts.hpp"
#include "eth/keys.hpp"
#include "features/wallet_tools/new_wallet.hpp"
#include "ui_test_support.hpp"

// Drives wallet generation through the page's own controls and checks the results in the list, the
// log, the clipboard and the saved file. Each test gets a fresh temporary home and form, while the
// scripted dialogs are shared and cleared in init. One button both starts and cancels a run: it
// stays down while a search goes on and comes up when the run ends. Tests note the log's length
// first and compare only later lines, and wait for background tasks before they judge a search.
class NewWalletPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<uitest::TempHome> home_;
    std::unique_ptr<ui::TForm1> form_;
    // Lives as long as the test object, so the pointer registered in init stays valid through each
    // test.
    app::ScriptedDialogs dialogs_;

    QTableWidget* list() const { return form_->control<QTableWidget>("NewWallet_List"); }
    QPushButton* start() const { return form_->control<QPushButton>("NewWallet_Start"); }
    void click(const char* name) { QTest::mouseClick(form_->control<QPushButton>(name), Qt::LeftButton); }
    void type(const char* name, const QString& text) { form_->control<QLineEdit>(name)->setText(text); }
    QString cell(int row, int column) const { return list()->item(row, column)->text(); }
    // Takes an earlier logCount() as its start, which works as long as the log is not cleared in
    // between. With nothing new it returns an empty list.
    QStringList loggedSince(int from) const {
        QStringList out;
        const QStringList lines = uitest::logLines(*form_);
        for (int i = from; i < lines.size(); ++i) out << uitest::body(lines[i]);
        return out;
    }
    int logCount() const { return int(uitest::logLines(*form_).size()); }
    // Serves the UI thread until the toggle is up again and the run's task has ended.
    void waitForRelease() {
        // The search is random, so its length varies; the event loop is served for up to 20
        // seconds before the test counts as failed.
        QTRY_VERIFY_WITH_TIMEOUT(!start()->isChecked(), 20000);
        uitest::waitForBackgroundTasks();
    }
    void vanityMode() { form_->control<QComboBox>("NewWallet_Mode")->setCurrentText("靓号钱包"); }

private slots:
    void init() {
        // The home is made before the form and removed after it, so it exists for the form's whole
        // life.
        home_ = std::make_unique<uitest::TempHome>();
        app::setDialogService(&dialogs_);
        dialogs_.clear();
        form_ = std::make_unique<ui::TForm1>();
        // Brings the page to the front, first the outer tabs and then the inner ones, so that the
        // simulated clicks go to visible buttons.
        form_->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
        form_->control<QTabWidget>("PageControl3")->setCurrentIndex(0);
        form_->show();
        uitest::waitForBackgroundTasks();
    }
    void cleanup() {
        // A test that fails in the middle of a run leaves the toggle down. Releasing it cancels
        // the search; otherwise the wait below could go on for as long as the search does.
        if (start()->isChecked()) click("NewWallet_Start");
        uitest::waitForBackgroundTasks();
        form_.reset();
        app::setDialogService(nullptr);
        home_.reset();
    }

    void theModeEnablesTheVanitySettings() {
        auto* group = form_->control<QGroupBox>("GroupBox_PrettySettings");
        QVERIFY(!group->isEnabled());
        vanityMode();
        QVERIFY(group->isEnabled());
        form_->control<QComboBox>("NewWallet_Mode")->setCurrentText("普通钱包");
        QVERIFY(!group->isEnabled());
    }

    void aPlainRunAddsTheNumberAndReleasesTheToggle() {
        const int before = logCount();
        type("NewWallet_Num", "3");
        click("NewWallet_Start");
        // Checked straight after the click with no wait: a plain run fills the list and releases
        // the toggle before the click returns.
        QCOMPARE(list()->rowCount(), 3);
        QVERIFY(!start()->isChecked());
        QCOMPARE(start()->text(), QStringLiteral("开始生成"));
        uitest::waitForBackgroundTasks();
        // The cancel line is logged whenever the toggle comes up, also when the run has finished
        // normally.
        QCOMPARE(loggedSince(before), (QStringList{"开始生成普通钱包", "取消"}));
        for (int r = 0; r < 3; ++r) {
            // Parses the private key in column 1 and derives the address again, which proves that
            // the two cells of a row belong together.
            auto key = eth::PrivateKey::parse(cell(r, 1).toStdString());
            QVERIFY(key.has_value());
            QCOMPARE(cell(r, 0).toStdString(), eth::PublicKeyHex(*key));
        }
    }

    // The default 50 workers, two wallets wanted: exactly two rows, then the toggle comes up.
    void aVanityRunAddsExactlyTheWalletsWanted() {
        vanityMode();
        type("NewWallet_Num", "2");
        // One hex digit at each end fits about one address in 16 × 16 = 256 when case is ignored,
        // so the search ends quickly.
        type("NewWallet_Prefix", "a");
        type("NewWallet_Suffix", "0");
        const int before = logCount();
        click("NewWallet_Start");
        waitForRelease();
        // Several workers can find a match at nearly the same moment; those beyond the number
        // wanted must not reach the list.
        QCOMPARE(list()->rowCount(), 2);
        QCOMPARE(start()->text(), QStringLiteral("开始生成"));
        const QStringList log = loggedSince(before);
        QCOMPARE(log.front(), QStringLiteral("开始生成靓号钱包"));
        QCOMPARE(log.back(), QStringLiteral("取消"));
        for (int r = 0; r < 2; ++r) {
            const std::string address = cell(r, 0).toStdString();
            QVERIFY2(eth::HasPrefix(address, "a", true) && eth::HasSuffix(address, "0", true), address.c_str());
            QVERIFY(log.contains(QStringLiteral("生成成功：") + cell(r, 0)));
            // The address of a find is logged, but its private key must not appear in any line.
            for (const QString& line : log) QVERIFY(!line.contains(cell(r, 1)));
        }
    }

    void releasingTheToggleCancelsTheRun() {
        vanityMode();
        type("NewWallet_Num", "1");
        // Eighteen hex digits fit one address in 16^18, about 4.7 × 10^21, so the run cannot
        // realistically finish by itself before it is cancelled.
        type("NewWallet_Prefix", "0123456789abcdef01");
        click("NewWallet_Start");
        QVERIFY(start()->isChecked());
        QCOMPARE(start()->text(), QStringLiteral("取消"));
        // While it searches, the page's clock shows the rate and the time to expect.
        auto* progress = form_->control<QLabel>("NewWallet_Progress");
        // (Before the first tick has counted an address the rate is 0 and no time is shown.)
        QTRY_VERIFY_WITH_TIMEOUT(progress->text().contains(QStringLiteral("，已找到 0/1，每个约需 ")), 20000);
        QVERIFY2(progress->text().startsWith(QStringLiteral("速率：")), qPrintable(progress->text()));
        // Counted after the start line has been logged, so that only what the release adds is
        // compared.
        const int before = logCount();
        click("NewWallet_Start");
        uitest::waitForBackgroundTasks();  // every worker has stopped
        QVERIFY(!start()->isChecked());
        QCOMPARE(start()->text(), QStringLiteral("开始生成"));
        QCOMPARE(loggedSince(before), QStringList{"取消"});
        QCOMPARE(list()->rowCount(), 0);
    }

    void aPatternThatCanNeverMatchIsRefused() {
        vanityMode();
        // The x is not a hex digit: a prefix is given without the leading 0x.
        type("NewWallet_Prefix", "0xab");
        const int before = logCount();
        click("NewWallet_Start");
        uitest::waitForBackgroundTasks();
        QVERIFY(!start()->isChecked());
        // The refusal takes the place of the start line, and the toggle's release is still logged
        // after it.
        QCOMPARE(loggedSince(before), (QStringList{"前缀设置错误：只能包含十六进制字符0-9、a-f、A-F", "取消"}));
    }

    void copySaveAndClear() {
        type("NewWallet_Num", "3");
        click("NewWallet_Start");
        QCOMPARE(list()->rowCount(), 3);
        // Spoils the private key of the middle row. Each command must then leave that row out
        // whole, even the one that copies only addresses, so the expected lists are built from
        // rows 0 and 2.
        list()->item(1, 1)->setText(QStringLiteral("damaged"));
        QStringList all, addresses, keys;
        for (int r : {0, 2}) {
            all << cell(r, 0) + "----" + cell(r, 1);
            addresses << cell(r, 0);
            keys << cell(r, 1);
        }
        const std::pair<const char*, QStringList> commands[] = {
            {"NewWallet_CopyAll", all}, {"NewWallet_CopyAddress", addresses}, {"NewWallet_CopyPrivateKeys", keys}};
        for (const auto& [button, lines] : commands) {
            // Cleared for each button, so that exactly one confirmation per command is checked.
            dialogs_.clear();
            click(button);
            QCOMPARE(QGuiApplication::clipboard()->text(), lines.join('\n'));
            QCOMPARE(dialogs_.messages(), std::vector<std::string>{"已复制"});
        }

        dialogs_.clear();
        click("NewWallet_Save");
        // The empty name yields the home directory itself, where the save must have left exactly
        // one text file.
        const QStringList saved = QDir(home_->file("")).entryList({"*.txt"}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.txt$").match(saved[0]).hasMatch());
        const QString path = home_->file(saved[0].toLatin1().constData());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file matches the copy of whole rows: address, four dashes and key, without the
        // spoiled row and with no newline at the end.
        QCOMPARE(QString::fromLatin1(file.readAll()), all.join('\n'));
        struct stat st {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        // The mask drops the file type bits. The file holds private keys, so only its owner may
        // read or write it.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(dialogs_.messages(), std::vector<std::string>{"保存成功:" + path.toStdString()});

        click("NewWallet_Clear");
        // Clearing also removes the spoiled row that the copies and the save left out.
        QCOMPARE(list()->rowCount(), 0);
    }
};

DRAVOLK_UI_TEST(NewWalletPageTest);
#include "new_wallet_page_test.moc"
