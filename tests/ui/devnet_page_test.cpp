// The window on the local chain: its record joins the chain table as DRAVOLK_CHAINS does, the
// saved settings connect at first show, and the main wallet's address and balance appear.
// Runs when DRAVOLK_DEVNET_JSON names a running devnet's devnet.json (ctest label devnet).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/chain_table.hpp"
#include "app/config_file.hpp"
#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/main_key_password.hpp"
#include "app/readiness.hpp"
#include "eth/amounts.hpp"
#include "eth/keystore.hpp"
#include "net/rpc_client.hpp"
#include "ui/startup.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

// Needs a running chain, described by the JSON record that initTestCase() reads once for all
// tests. Each test writes its own configuration from that record, starts a window on it and
// compares what it shows with the record and with separate reads from the node.
class DevnetPageTest : public QObject {
    Q_OBJECT

    nlohmann::json devnet_;

    static QString text(const ui::TForm1& form, const char* name) { return ui::controlText(form.control(name)); }

    // The balance as an independent read shows it.
    QString balanceOf(const std::string& address) {
        // Uses a client of its own and not the app's connection, so a wrong address or node in the
        // app shows up as a difference.
        net::RpcClient rpc(devnet_["rpc"].get<std::string>());
        auto wei = rpc.balance(*eth::parseAddress(address));
        // A failed read returns the error text, which then appears in the failed comparison
        // instead of a misleading balance.
        if (!wei) return QString::fromStdString(wei.error().message);
        return QString::fromStdString(eth::L2S(*wei, 18));
    }

private slots:
    void initTestCase() {
        const QByteArray path = qgetenv("DRAVOLK_DEVNET_JSON");
        // Skipping in initTestCase() skips the test functions of the class too, so a run without a
        // devnet does not fail.
        if (path.isEmpty()) QSKIP("no devnet (DRAVOLK_DEVNET_JSON unset)");
        std::ifstream in(path.toStdString());
        // With exceptions turned off, a missing or broken file gives a discarded value. That is
        // not an object, so the next check fails and prints the path.
        devnet_ = nlohmann::json::parse(in, nullptr, false);
        QVERIFY2(devnet_.is_object(), path.constData());
    }
    void cleanup() {
        // Tasks are waited for first because they may still use the chain table and the connection
        // that the next lines reset.
        uitest::waitForBackgroundTasks();
        app::setChainTable({});
        app::resetConnectionForTests();
    }

    void theSavedSettingsReachTheLocalChainAndShowTheMainWallet() {
        uitest::TempHome home;
        std::vector<std::string> warnings;
        // The lookup callback finds nothing, so variables set on the tester's machine cannot
        // change the table. Warnings are collected because a record accepted with complaints
        // should fail as well.
        auto supply = app::composeChainSupply(
            app::builtinChainTable(), {devnet_["files"]["chain"].get<std::string>()},
            [](const char*) { return std::optional<std::string>(); },
            [&](const std::string& w) { warnings.push_back(w); });
        // Must come before the configuration and the window: the saved chain is found by its name,
        // which the built-in table alone need not contain.
        app::setChainTable(app::decodeChainSupply(supply));
        QVERIFY(warnings.empty());

        app::ConfigInfo saved;
        saved.settingsPage.ChainName = devnet_["name"].get<std::string>();
        saved.settingsPage.RpcText = devnet_["rpc"].get<std::string>();
        saved.settingsPage.PrivateKey = eth::SecretText(devnet_["main"]["key"].get<std::string>());
        QVERIFY(app::writeConfigFile(home.conf(), saved, app::configKey()));
        app::loadConfig();

        ui::TForm1 form;
        // Installed before show(), since the first showing starts the connection.
        ui::installConnection(form);
        form.show();
        uitest::waitForBackgroundTasks();

        const QString main = QString::fromStdString(devnet_["main"]["address"].get<std::string>());
        QCOMPARE(text(form, "Settings_Chain"), QString::fromStdString(devnet_["name"].get<std::string>()));
        QCOMPARE(text(form, "Settings_RpcAddress"), QString::fromStdString(devnet_["rpc"].get<std::string>()));
        QCOMPARE(ui::controlText(form.control("HomeBatch_Router")), QString("PancakeV2"));
        QCOMPARE(text(form, "Settings_WalletAddress"), main);
        // The two reads happen one after the other, so the wallet's balance must not change during
        // the test.
        QCOMPARE(text(form, "Settings_WalletAmount"), balanceOf(main.toStdString()));
        // Two zero balances would also be equal, so the devnet's main wallet has to hold funds for
        // the comparison to mean something.
        QVERIFY(text(form, "Settings_WalletAmount") != "0.000000000000000000");
        QCOMPARE(ui::controlText(form.control("Centralize_ToAddr")), main);
        QCOMPARE(app::connection().chainId, devnet_["chainId"].get<uint64_t>());
        // Compared as text, so the record must give the address in checksum spelling, with the
        // same upper and lower case.
        QCOMPARE(QString::fromStdString(app::connection().cps->address().checksum()),
                 QString::fromStdString(devnet_["contracts"]["cps"].get<std::string>()));
        bool ready = false;
        // ready is captured by reference and written by the background task, so it may be read
        // only after the wait below.
        app::runInBackground([&] { ready = app::CheckInit(); });
        uitest::waitForBackgroundTasks();
        QVERIFY(ready);

        // 读取 with a demo wallet's key.
        std::ifstream wallets(devnet_["files"]["wallets"].get<std::string>());
        std::string line;
        std::getline(wallets, line);
        const auto sep = line.find("----");
        QVERIFY(sep != std::string::npos);
        // A wallet line is address, four dashes, key. With a 42-character address sep is 42 and
        // the key starts at 46. It is only typed in and not saved, so the button must work from
        // the field.
        form.control<QLineEdit>("Settings_PrivateKey")->setText(QString::fromStdString(line.substr(sep + 4)));
        QTest::mouseClick(form.control<QPushButton>("Settings_QuerySolAmount"), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
        QCOMPARE(text(form, "Settings_WalletAddress"), QString::fromStdString(line.substr(0, sep)));
        QCOMPARE(text(form, "Settings_WalletAmount"), balanceOf(line.substr(0, sep)));
        QCOMPARE(uitest::body(uitest::logLines(form).last()), QString("主账号余额查询成功"));
    }

    // The main key under a password: unlocked at start, it is the main wallet on the chain as before.
    void aMainKeyUnderAPasswordIsUnlockedAtStartAndConnects() {
        uitest::TempHome home;
        app::setChainTable(app::decodeChainSupply(app::composeChainSupply(
            app::builtinChainTable(), {devnet_["files"]["chain"].get<std::string>()},
            [](const char*) { return std::optional<std::string>(); }, [](const std::string&) {})));
        auto parsed = eth::readPrivateKey(devnet_["main"]["key"].get<std::string>());
        QVERIFY(parsed);
        const eth::PrivateKey key = *parsed;
        eth::KdfParams quick = eth::freshKdf(eth::KdfKind::Pbkdf2);
        // A low iteration count keeps the derivations short. It has to be set before deriveKey()
        // and keystoreJson(), because both must work from the same parameters.
        quick.c = 1000;
        app::ConfigInfo saved;
        saved.settingsPage.ChainName = devnet_["name"].get<std::string>();
        saved.settingsPage.RpcText = devnet_["rpc"].get<std::string>();
        // The field that otherwise holds the plain key holds the keystore JSON here.
        saved.settingsPage.PrivateKey =
            eth::SecretText(eth::keystoreJson(key, *eth::deriveKey(quick, "devnet pw"), quick));
        QVERIFY(app::writeConfigFile(home.conf(), saved, app::configKey()));

        app::ScriptedDialogs dialogs;
        app::setDialogService(&dialogs);
        // Undoes the process-wide settings even when a check leaves the test early. Declared after
        // dialogs, it is destroyed first, so the service pointer is cleared while dialogs still
        // exists.
        struct Restore {
            ~Restore() {
                app::setDialogService(nullptr);
                app::resetMainKeyProtection();
            }
        } restore;
        // Answers are used in the order queued: the first is refused and the second unlocks, so
        // the start has to ask again after a wrong password.
        dialogs.passwordNext("wrong");
        dialogs.passwordNext("devnet pw");
        // Takes the place of loadConfig() in the other test, as here the start must also ask for
        // the password. It comes before the window, whose first showing already needs the unlocked
        // key.
        ui::readConfiguration();
        QCOMPARE(app::mainKeyProtection(), app::MainKeyProtection::Unlocked);

        ui::TForm1 form;
        ui::installConnection(form);
        form.show();
        uitest::waitForBackgroundTasks();
        const QString main = QString::fromStdString(devnet_["main"]["address"].get<std::string>());
        QCOMPARE(text(form, "Settings_WalletAddress"), main);
        QCOMPARE(text(form, "Settings_WalletAmount"), balanceOf(main.toStdString()));
        bool ready = false;
        app::runInBackground([&] { ready = app::CheckInit(); });
        uitest::waitForBackgroundTasks();
        QVERIFY(ready);
        // Neither the password nor the key may reach the visible log, also after the refused
        // attempt.
        for (const QString& line : uitest::logLines(form))
            QVERIFY(!line.contains("devnet pw") && !line.contains(QString::fromStdString(eth::PrivateKeyHex(key))));
    }
};

DRAVOLK_UI_TEST(DevnetPageTest);
#include "devnet_page_test.moc"
