// The configuration file seen from the window: what 保存 and closing write, what a restart
// restores, and which files are ignored.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>

#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

namespace {

// Every text control the file keeps, with a value unlike its built-in default.
const std::pair<const char*, const char*> kTexts[] = {
    {"Settings_ProxyPort", "7890"},
    {"Settings_PrivateKey", "4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1"},
    {"Settings_RpcAddress", "http://127.0.0.1:8545"},
    {"HomeBatch_Token", "0x55d398326f99059fF775485246999027B3197955"},
    {"HomeBatch_BuySlippage", "7"},
    {"HomeBatch_SellSlippage", "9"},
    {"HomeBatch_BuyPercent", "33"},
    {"HomeBatch_SellPercent", "44"},
    {"HomeBatch_BuyAmount", "0.25"},
    {"HomeBatch_SellAmount", "1000"},
    {"AutoControl_BuyPrice", "0.0001"},
    {"AutoControl_BuyMinAmount", "0.002"},
    {"AutoControl_BuyMaxAmount", "0.003"},
    {"AutoControl_BuyTimeMin", "11"},
    {"AutoControl_BuyTimeMax", "12"},
    {"AutoControl_BuySlippage", "6"},
    {"AutoControl_SellPrice", "0.0009"},
    {"AutoControl_SellMinAmount", "5"},
    {"AutoControl_SellMaxAmount", "6"},
    {"AutoControl_SellPercentMin", "15"},
    {"AutoControl_SellPercentMax", "25"},
    {"AutoControl_SellTimeMin", "21"},
    {"AutoControl_SellTimeMax", "22"},
    {"AutoControl_SellSlippage", "8"},
    {"FourMeme_Name", "狗狗币"},
    {"FourMeme_Symbol", "DOGE"},
    {"FourMeme_Description", "<b>很好</b> & more"},
    {"FourMeme_Telegram", "https://t.me/doge"},
    {"FourMeme_Website", "https://doge.example"},
    {"FourMeme_Twitter", "https://x.com/doge"},
    {"FourMeme_Gas", "3"},
    {"FourMeme_Amount", "0.5"},
};

// Selections: the value set before saving and the one a restart shows (the home page's router
// and modes and the automatic sell mode are written but not applied).
struct Index {
    const char* name;
    // Differs from the combo's default, so that a restored selection can be told from one that was
    // never applied.
    int set;
    // Equal to set when the restart applies the selection, otherwise the combo's default.
    int restored;
};
// HomeBatch_BuyModel is saved as 1 and comes back as 0, its default. AutoControl_SellMode defaults
// to 1, so it is saved as 0 to make the difference visible.
const Index kIndexes[] = {
    {"Settings_Chain", 1, 1},  // by its name "BSC"
    {"HomeBatch_BuyModel", 1, 0},   {"HomeBatch_SellModel", 1, 0}, {"AutoControl_SellMode", 0, 1},
    {"FourMeme_RaisedToken", 3, 3}, {"FourMeme_Tag", 5, 5},
};

// The window on the configuration file, with a connection set-up standing in for InitConfig.
std::unique_ptr<ui::TForm1> startWindow(std::function<void()> connectionSetUp = {}) {
    // The order matters: the configuration is read before the window exists, and the set-up is
    // handed over before show(), because the first showing applies the values and runs the set-up.
    app::loadConfig();
    auto form = std::make_unique<ui::TForm1>();
    form->setConnectionSetUp(std::move(connectionSetUp));
    form->show();
    return form;
}

QString text(const ui::TForm1& form, const char* name) { return ui::controlText(form.control(name)); }

}  // namespace

// Each test makes its own TempHome, so it starts without a configuration file. A restart is played
// by destroying one window and calling startWindow() again on the same home.
class ConfigPageTest : public QObject {
    Q_OBJECT

private slots:
    // A failed check leaves a test early and skips its own waits; waiting here keeps those tasks
    // from running into the next test.
    void cleanup() { uitest::waitForBackgroundTasks(); }

    void withoutAFileTheBuiltInDefaultsStay() {
        uitest::TempHome home;
        auto form = startWindow();
        QCOMPARE(text(*form, "HomeBatch_BuySlippage"), QString("5"));
        QCOMPARE(text(*form, "HomeBatch_BuyPercent"), QString("10"));
        QCOMPARE(text(*form, "AutoControl_BuySlippage"), QString("5.1"));
        QCOMPARE(text(*form, "AutoControl_SellTimeMax"), QString("150"));
        QCOMPARE(text(*form, "FourMeme_Gas"), QString("自动"));
        QVERIFY(text(*form, "Settings_PrivateKey").isEmpty());
        QVERIFY(!form->control<QCheckBox>("Settings_UseProxy")->isChecked());
        QCOMPARE(text(*form, "Settings_Chain"), QString("ETH"));
        uitest::waitForBackgroundTasks();
        // Starting and showing the window does not create the file. It takes a save or a close, as
        // the tests below show.
        QVERIFY(!QFile::exists(home.file()));
    }

    void saveAndRestartRestoreEveryTextControl() {
        uitest::TempHome home;
        // Atomic because the set-up can run on a background thread while the test reads the values
        // on the main one.
        std::atomic<int> initConfigRuns{0};
        std::atomic<bool> fileThereAtInit{false};
        auto setUp = [&] {
            ++initConfigRuns;
            // Overwritten at each run, so after the save it holds what the second run saw. The
            // first run finds no file and stores false.
            fileThereAtInit = QFile::exists(home.file());
        };
        {
            // The block ends the first window before the second is made, so the values checked
            // later can only come from the file.
            auto form = startWindow(setUp);
            uitest::waitForBackgroundTasks();
            QCOMPARE(initConfigRuns.load(), 1);
            // fromUtf8 keeps the Chinese values intact. The description holds tags and an
            // ampersand, which have to come back as plain characters.
            for (const auto& [name, value] : kTexts) ui::setControlText(form->control(name), QString::fromUtf8(value));
            // Replaces the table's value with the same address between spaces. The restart is
            // compared with the table, so the test passes only if the spaces are dropped on the
            // way.
            form->control<QLineEdit>("HomeBatch_Token")->setText("  0x55d398326f99059fF775485246999027B3197955 ");
            form->control<QCheckBox>("Settings_UseProxy")->setChecked(true);
            for (const auto& i : kIndexes) form->control<QComboBox>(i.name)->setCurrentIndex(i.set);

            QTest::mouseClick(form->control<QPushButton>("Settings_Save"), Qt::LeftButton);
            uitest::waitForBackgroundTasks();
            QCOMPARE(uitest::body(uitest::logLines(*form).last()), QString("已保存所有配置"));
            // One run from the first showing and one from the save, which connects again with the
            // new settings.
            QCOMPARE(initConfigRuns.load(), 2);
            QVERIFY2(fileThereAtInit, "after the file is written");
        }
        struct stat st {};
        QCOMPARE(::stat(home.conf().c_str(), &st), 0);
        // The file holds the main private key, so only its owner may read or write it. The mask
        // removes the file type bits: 0100600 & 0777 is 0600.
        QCOMPARE(st.st_mode & 0777, 0600u);

        auto form = startWindow();
        for (const auto& [name, value] : kTexts) QCOMPARE(text(*form, name), QString::fromUtf8(value));
        QVERIFY(form->control<QCheckBox>("Settings_UseProxy")->isChecked());
        for (const auto& i : kIndexes) QCOMPARE(form->control<QComboBox>(i.name)->currentIndex(), i.restored);
        // The chain is stored by name, so the text is checked as well as the index.
        QCOMPARE(text(*form, "Settings_Chain"), QString("BSC"));
    }

    void closingSavesAndAnEmptySavedTextKeepsTheDefault() {
        uitest::TempHome home;
        {
            auto form = startWindow();
            // The empty text is saved as it is; the default comes back only when the file is
            // applied. So the file holds "" for BuySlippage while the next window shows "5".
            ui::setControlText(form->control("HomeBatch_BuySlippage"), "");
            ui::setControlText(form->control("AutoControl_BuyTimeMin"), "");
            ui::setControlText(form->control("FourMeme_Symbol"), "CAT");
            form->control<QComboBox>("FourMeme_Tag")->setCurrentIndex(2);
            // Start-up tasks must be finished before the close, or one of their log lines could
            // follow the save message and be taken as the last.
            uitest::waitForBackgroundTasks();
            form->close();
            // Read straight after close() without waiting: the save is complete when close()
            // returns.
            QCOMPARE(uitest::body(uitest::logLines(*form).last()), QString("已保存所有配置"));
        }
        QVERIFY(QFile::exists(home.file()));
        // Reads the file itself and not a window, since a window would already show the default in
        // place of the empty text.
        auto saved = app::readConfigFile(home.conf(), app::configKey());
        QCOMPARE(saved.homePage.BuySlippage, std::string());
        QCOMPARE(saved.fourMemePage.RaisedToken, 0);
        QCOMPARE(saved.fourMemePage.Tag, 2);
        QCOMPARE(saved.brushing.Percent, std::string("4:1"));

        auto form = startWindow();
        QCOMPARE(text(*form, "HomeBatch_BuySlippage"), QString("5"));
        QCOMPARE(text(*form, "AutoControl_BuyTimeMin"), QString("100"));
        QCOMPARE(text(*form, "FourMeme_Symbol"), QString("CAT"));
        QCOMPARE(form->control<QComboBox>("FourMeme_Tag")->currentIndex(), 2);
        QCOMPARE(form->control<QComboBox>("FourMeme_RaisedToken")->currentIndex(), 0);
    }

    void closingWithoutChangesStillWritesTheFile() {
        uitest::TempHome home;
        auto form = startWindow();
        uitest::waitForBackgroundTasks();
        form->close();
        QVERIFY(QFile::exists(home.file()));
        // The default was never typed in, yet it is now in the file as "5": closing stores what
        // the controls show, changed or not.
        QCOMPARE(app::readConfigFile(home.conf(), app::configKey()).homePage.BuySlippage, std::string("5"));
    }

    void aFileOfAnotherKeyIsIgnoredAndOverwrittenByTheNextSave() {
        uitest::TempHome home;
        app::ConfigInfo foreign;
        foreign.homePage.BuySlippage = "42";
        foreign.settingsPage.ProxyPort = "1080";
        foreign.settingsPage.UseProxy = true;
        // Written with a key other than configKey(), so the program cannot read it at start and
        // has to fall back on its defaults.
        QVERIFY(app::writeConfigFile(home.conf(), foreign, "0123456789abcdef"));

        auto form = startWindow();
        // None of the foreign values may show: 5 and not 42, no proxy port, and the proxy box
        // unchecked.
        QCOMPARE(text(*form, "HomeBatch_BuySlippage"), QString("5"));
        QVERIFY(text(*form, "Settings_ProxyPort").isEmpty());
        QVERIFY(!form->control<QCheckBox>("Settings_UseProxy")->isChecked());

        QTest::mouseClick(form->control<QPushButton>("Settings_Save"), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
        auto now = app::readConfigFile(home.conf(), app::configKey());
        QCOMPARE(now.homePage.BuySlippage, std::string("5"));
        // Reading with the wrong key gives a default ConfigInfo and no error. Equality here shows
        // that the new file is no longer under the foreign key.
        QCOMPARE(app::readConfigFile(home.conf(), "0123456789abcdef"), app::ConfigInfo{});
        // The foreign file was set aside at start, owner-only, not overwritten.
        const QStringList aside = QDir(QFileInfo(home.file()).path()).entryList({"evm.conf.unreadable-*"}, QDir::Files);
        // Exactly one: the start sets the file aside once, and the later save does not add a
        // second copy.
        QCOMPARE(aside.size(), 1);
        const std::string kept = QFileInfo(home.file()).path().toStdString() + "/" + aside[0].toStdString();
        // The copy still opens with its own key and holds 42, so its content was kept and can be
        // recovered.
        QCOMPARE(app::readConfigFile(kept, "0123456789abcdef").homePage.BuySlippage, std::string("42"));
        struct stat st {};
        QCOMPARE(::stat(kept.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void aFailedSaveAtCloseOffersToRetryOrToCloseAnyway() {
        uitest::TempHome home;
        // Retry after the cause is gone: the second attempt saves.
        struct Fixer : app::ScriptedDialogs {
            std::string blocker;
            // The base call records the question for the count below, and its answer is ignored.
            // The directory is removed before returning true, so the retry finds the path free.
            bool askYesNo(const std::string& text) override {
                ScriptedDialogs::askYesNo(text);
                std::filesystem::remove_all(blocker);
                return true;
            }
        } fixer;
        fixer.blocker = home.conf();
        {
            auto form = startWindow();
            uitest::waitForBackgroundTasks();
            // Made only after the window has started, so the start sees no file at all and just
            // the save at close fails.
            std::filesystem::create_directory(home.conf());  // where the file goes, a directory
            app::setDialogService(&fixer);
            form->close();
            // The service is a plain pointer to a local object, so it is cleared right after the
            // close and before the checks, which may leave the test early.
            app::setDialogService(nullptr);
            QCOMPARE(fixer.questions().size(), size_t(1));
            QVERIFY(fixer.questions()[0].starts_with("保存配置失败:"));
            // The retry succeeded, so the close counts as saved although the first attempt failed.
            QVERIFY(!form->closedUnsaved());
            QCOMPARE(app::readConfigFile(home.conf(), app::configKey()).homePage.BuySlippage, std::string("5"));
        }
        // Closing anyway: asked once, and the window says the changes were not saved.
        std::filesystem::remove(home.conf());
        app::ScriptedDialogs no;
        auto form = startWindow();
        uitest::waitForBackgroundTasks();
        std::filesystem::create_directory(home.conf());
        app::setDialogService(&no);
        // Queued before close(), which asks while it runs. With this answer the save is not tried
        // again, so one question is recorded.
        no.answerNext(false);
        form->close();
        app::setDialogService(nullptr);
        QCOMPARE(no.questions().size(), size_t(1));
        QVERIFY(form->closedUnsaved());
    }

    void aSecondShowingNeitherReappliesNorReconnects() {
        uitest::TempHome home;
        app::ConfigInfo saved;
        saved.homePage.SellSlippage = "12";
        QVERIFY(app::writeConfigFile(home.conf(), saved, app::configKey()));
        std::atomic<int> initConfigRuns{0};
        auto form = startWindow([&] { ++initConfigRuns; });
        uitest::waitForBackgroundTasks();
        QCOMPARE(text(*form, "HomeBatch_SellSlippage"), QString("12"));
        // Typed but not saved, so the file still holds 12. If a later showing applied the file
        // again, 13 would turn back into 12.
        ui::setControlText(form->control("HomeBatch_SellSlippage"), "13");
        // Two ways to be shown again: minimized and restored, then hidden and shown. Neither may
        // count as a first showing.
        form->showMinimized();
        form->showNormal();
        form->hide();
        form->show();
        uitest::waitForBackgroundTasks();
        QCOMPARE(text(*form, "HomeBatch_SellSlippage"), QString("13"));
        QCOMPARE(initConfigRuns.load(), 1);
    }
};

DRAVOLK_UI_TEST(ConfigPageTest);
#include "config_page_test.moc"
