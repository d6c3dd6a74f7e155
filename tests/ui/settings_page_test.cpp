// The settings page: the chain choice and its effects on the other pages, the connection set-up
// at first show and after 保存 against a scripted node, 读取, the proxy switch.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>

#include "app/chain_table.hpp"
#include "app/config_file.hpp"
#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/journal.hpp"
#include "app/main_key_password.hpp"
#include "app/main_wallet.hpp"
#include "app/new_password.hpp"
#include "app/readiness.hpp"
#include "net/http_client.hpp"
#include "rpc_stub.hpp"
#include "ui/startup.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

namespace {

// A public development key and its address.
constexpr const char* kKey = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
constexpr const char* kAddress = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

using json = nlohmann::json;

// Builds one token record as the chain table reads it; "type" is 0 for each token here. The
// address goes in as typed, lower case in kEth and kBsc, while the token boxes are expected to
// show the mixed-case checksum form.
json token(const char* name, const char* addr, int decimals) {
    return {{"name", name}, {"addr", addr}, {"decimals", decimals}, {"type", 0}};
}
// Same shape as a token record, but with a router type in place of the decimals. The type numbers
// go into the chain table unchanged.
json router(const char* name, const char* addr, int type) { return {{"name", name}, {"addr", addr}, {"type", type}}; }

// Endpoints where nothing listens: a set-up with them fails at once with "查询链ID失败".
const json kEth = {
    {"name", "ETH"},
    {"rpc", {"http://127.0.0.1:1/eth-one", "http://127.0.0.1:1/eth-two"}},
    {"weth", token("ETH", "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2", 18)},
    {"routers",
     {router("UniswapV2", "0x7a250d5630b4cf539739df2c5dacb4c659f2488d", 31),
      router("UniswapV3", "0x1f98431c8ad98523631ae4a59f267346ea31f984", 32)}},
    {"tokens",
     {token("WETH", "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2", 18),
      token("USDT", "0xdac17f958d2ee523a2206206994597c13d831ec7", 6)}},
};
// The only record with a "cps" address; theFirstShowingConnectsAndShowsTheMainWallet reads it back
// from the connection, so the two must stay equal.
const json kBsc = {
    {"name", "BSC"},
    {"rpc", {"http://127.0.0.1:1/bsc"}},
    {"cps", "0x5FbDB2315678afecb367f032d93F642f64180aa3"},
    {"weth", token("BNB", "0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c", 18)},
    {"routers",
     {router("PancakeV2", "0x10ed43c718714eb63d5aa57b78b54704e256024e", 31),
      router("FourMeme", "0xf251f83e40a78868fcfa3fa4599dad6494e46034", 42)}},
    {"tokens",
     {token("BNB", "0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c", 18),
      token("USDT", "0x55d398326f99059ff775485246999027b3197955", 18)}},
};
// No base tokens, and a coin name longer than the home list's header takes.
const json kBare = {
    {"name", "Bare"},
    {"rpc", json::array()},
    {"weth", token("VeryLongCoinName", "0x0000000000000000000000000000000000000001", 9)},
    {"routers", {router("OnlyV3", "0x0000000000000000000000000000000000000002", 32)}},
};

// Takes each chain as JSON text and sends it through the program's own decoding, so the records
// above must have the form decodeChainSupply expects. Their order becomes the order of
// Settings_Chain: the first is the fallback for an unknown saved name, and tests also pick chains
// by index.
void installChains(std::vector<std::string> records) {
    app::ChainSupply supply{std::move(records), "0x0000000000000000000000000000000000000000", {}};
    app::setChainTable(app::decodeChainSupply(supply));
}

// Returns the entries offered, in order, but not what stands in the edit field. An editable box
// can show a text that is not in its list, which is why tests check text() separately.
QStringList items(const ui::TForm1& form, const char* name) {
    auto* combo = form.control<QComboBox>(name);
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

QString text(const ui::TForm1& form, const char* name) { return ui::controlText(form.control(name)); }
QString label(const ui::TForm1& form, const char* name) { return ui::editLabel(form.control(name))->text(); }

// The failure lines of the connection set-up carry their reason after the label; only the label
// is compared here.
QStringList bodies(const ui::TForm1& form) {
    QStringList out;
    for (const QString& line : uitest::logLines(form)) {
        // Other failure lines keep their reason: "读取私钥失败:私钥格式错误" is compared in full, because its
        // label is not in the list below.
        QString body = uitest::body(line);
        // The label is matched with its colon, and chopped(1) then drops that one character.
        // "查询链ID失败:" followed by any reason thus becomes "查询链ID失败", whatever error text the
        // system's network layer gives.
        for (const char* label : {"查询链ID失败:", "初始化节点失败:"})
            if (body.startsWith(QString::fromUtf8(label))) body = QString::fromUtf8(label).chopped(1);
        out << body;
    }
    return out;
}

// Saves the settings part of a configuration file for the next start.
void saveSettings(const uitest::TempHome& home, const std::string& chain, const std::string& rpc,
                  const std::string& key) {
    // Fields not set here keep the defaults of ConfigInfo. The file must be written before
    // start(), which reads it.
    app::ConfigInfo c;
    c.settingsPage.ChainName = chain;
    c.settingsPage.RpcText = rpc;
    c.settingsPage.PrivateKey = eth::SecretText(key);
    // On failure QVERIFY marks the test as failed and returns from this helper only; the calling
    // test runs on.
    QVERIFY(app::writeConfigFile(home.conf(), c, app::configKey()));
}

// A node answering the chain ID (BSC's unless told) and 1.5 coins for every balance.
struct Node {
    nettest::RpcStub stub;
    // 0x38 is 56, the ID the BSC tests expect. Tests that stay on ETH pass "0x1", so that the node
    // fits the chosen chain.
    explicit Node(const char* chainId = "0x38") {
        stub.setResult("eth_chainId", chainId);
        // 0x14d1120d7b160000 is 1,500,000,000,000,000,000 in the smallest unit; with 18 decimals
        // the page shows 1.500000000000000000.
        stub.setResult("eth_getBalance", "0x14d1120d7b160000");
    }
};

}  // namespace

// Drives the real window through its controls and judges it by the log lines, the control texts
// and the app's connection state. A test first makes its TempHome and, where needed, writes a
// configuration; then it opens the window, acts by click() and compares bodies(). The chain table,
// connection, proxy and key protection belong to the process, not to the window, so init() and
// cleanup() put them back around each test and each data row. form_ outlives the test function and
// its local objects, until cleanup() destroys it.
class SettingsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TForm1> form_;

    // Reads the configuration, opens the window with the connection set-up installed and waits
    // until the first set-up has run.
    ui::TForm1& start() {
        // Must come before open(): the window takes the chain, endpoint and key it shows from the
        // configuration already read.
        app::loadConfig();
        return open();
    }
    // The window on what was read already (ui::readConfiguration at process start).
    ui::TForm1& open() {
        // make_unique builds the new window before the assignment destroys an old one. A test that
        // opens a second window therefore resets form_ first, so that two never exist together.
        form_ = std::make_unique<ui::TForm1>();
        // Installed before show(), because the first showing is what starts the connection set-up.
        ui::installConnection(*form_);
        form_->show();
        uitest::waitForBackgroundTasks();
        return *form_;
    }
    // The wait makes the click complete: the work behind the buttons runs in background tasks, and
    // log or state read earlier could be half done. A disabled button ignores the click, so a test
    // that clicks one twice also needs it enabled again.
    void click(const char* button) {
        QTest::mouseClick(form_->control<QPushButton>(button), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
    }
    // Called just before an action so that bodies() afterwards holds only that action's lines.
    // Tests that skip it also see the lines of the first set-up.
    void clearLog() { form_->control<QPlainTextEdit>("Logs")->clear(); }

private slots:
    void init() {
        // Runs before each test and each data row, so a client or main wallet left from an earlier
        // one cannot make a failed set-up look connected.
        app::resetConnectionForTests();
        installChains({kEth.dump(), kBsc.dump(), kBare.dump()});
    }
    void cleanup() {
        // Wait first: a task still running could otherwise reach the window or the chain table
        // while they are taken away. Qt Test calls cleanup() after a failed test too, so this also
        // covers tests that returned early.
        uitest::waitForBackgroundTasks();
        form_.reset();
        app::setChainTable({});
        app::resetConnectionForTests();
        // Switching the proxy off removes the variables from the process environment, where they
        // would otherwise steer the requests of later tests.
        app::SetHttpProxy(false, "");
        app::resetMainKeyProtection();
    }

    void theSavedChainIsChosenByNameWithoutRegardToCase_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("lower case") << "bsc"
                                    << "BSC";
        QTest::newRow("exact") << "Bare"
                               << "Bare";
        // No chain has this name, so the first one in the table is chosen; an empty name ends the
        // same way.
        QTest::newRow("unknown") << "Solana"
                                 << "ETH";
        QTest::newRow("none") << ""
                              << "ETH";
    }
    void theSavedChainIsChosenByNameWithoutRegardToCase() {
        QFETCH(QString, saved);
        QFETCH(QString, chosen);
        uitest::TempHome home;
        saveSettings(home, saved.toStdString(), "", "");
        auto& form = start();
        // The saved spelling does not enter the list: "bsc" selects the entry "BSC", and both the
        // control and currentChain() give the table's spelling.
        QCOMPARE(items(form, "Settings_Chain"), (QStringList{"ETH", "BSC", "Bare"}));
        QCOMPARE(text(form, "Settings_Chain"), chosen);
        QCOMPARE(QString::fromStdString(app::currentChain().Name), chosen);
    }

    void theSavedRpcTextIsShownEvenWhenTheChainDoesNotOfferIt() {
        uitest::TempHome home;
        // This text is only the beginning of the two endpoints ETH offers and equal to neither, so
        // it must survive as edit text without being added to the list.
        saveSettings(home, "ETH", "http://127.0.0.1:1", "");
        auto& form = start();
        QCOMPARE(items(form, "Settings_RpcAddress"),
                 (QStringList{"http://127.0.0.1:1/eth-one", "http://127.0.0.1:1/eth-two"}));
        QCOMPARE(text(form, "Settings_RpcAddress"), QString("http://127.0.0.1:1"));
        // The set-up really uses the saved text, and it stops at the chain ID: no line about the
        // key or the balance follows.
        QCOMPARE(bodies(form), (QStringList{"初始化rpc", "查询链ID失败"}));
    }

    void aChainSwitchRefillsTheControlsThatDependOnIt() {
        uitest::TempHome home;
        auto& form = start();
        auto* chain = form.control<QComboBox>("Settings_Chain");
        // The actions are fetched once and read again after each switch, so a switch has to change
        // the text of these same actions and not build the menu anew.
        const auto menu = form.control<QMenu>("PopupMenu1")->actions();
        auto* list = form.control<QAbstractItemView>("HomeBatch_List");
        // Holds the lines of the first set-up, for comparison after the last switch.
        const QStringList logged = bodies(form);
        struct Expect {
            const char* chain;
            QStringList rpc, routers, tokens, tokenBoxes;
            const char* have;
            const char* coinLabel;
            const char* header;
        };
        const QStringList ethTokens{"0xC02aaA39b223FE8D0A0e5C4F27eAD9083C756Cc2",
                                    "0xdAC17F958D2ee523a2206206994597C13D831ec7"};
        // The order matters. ETH is current after the start, and selecting the current index again
        // emits no change signal, so the steps begin with BSC. Bare follows ETH, which is why it
        // is expected to keep ETH's tokens and not BSC's.
        const Expect steps[] = {
            {"BSC",
             {"http://127.0.0.1:1/bsc"},
             {"PancakeV2", "FourMeme"},
             {"BNB", "USDT"},
             {"0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c", "0x55d398326f99059fF775485246999027B3197955"},
             "BNB",
             "BNB",
             "BNB余额"},
            {"ETH",
             {"http://127.0.0.1:1/eth-one", "http://127.0.0.1:1/eth-two"},
             {"UniswapV2", "UniswapV3"},
             {"WETH", "USDT"},
             ethTokens,
             "WETH",
             "ETH",
             "ETH余额"},
            // no base tokens: the token boxes and the menu keep the previous chain's
            {"Bare", {}, {"OnlyV3"}, {}, ethTokens, "WETH", "VeryLongCoinName", "VeryLongCo余额"},
        };
        for (const auto& s : steps) {
            chain->setCurrentIndex(chain->findText(s.chain));
            QCOMPARE(QString::fromStdString(app::currentChain().Name), QString(s.chain));
            QCOMPARE(items(form, "Settings_RpcAddress"), s.rpc);
            // value(0) gives an empty string for an empty list, so for Bare this demands an empty
            // field instead of the previous chain's endpoint.
            QCOMPARE(text(form, "Settings_RpcAddress"), s.rpc.value(0));
            QCOMPARE(items(form, "HomeBatch_Router"), s.routers);
            QCOMPARE(text(form, "HomeBatch_Router"), s.routers.value(0));
            QCOMPARE(items(form, "HomeBatch_MainToken"), s.tokens);
            QCOMPARE(text(form, "HomeBatch_MainToken"), s.tokens.value(0));
            QCOMPARE(items(form, "Airdrop_Token"), s.tokenBoxes);
            QCOMPARE(items(form, "Centralize_Token"), s.tokenBoxes);
            // The menu takes the name of the first base token, not of the coin: on ETH it says
            // WETH while the coin labels say ETH.
            QCOMPARE(menu[2]->text(), QStringLiteral("有") + s.have);
            QCOMPARE(menu[3]->text(), QStringLiteral("无") + s.have);
            QCOMPARE(label(form, "Airdrop_EthBalance"), QString(s.coinLabel));
            // The header keeps the first ten characters of the coin name: VeryLongCoinName becomes
            // VeryLongCo, followed by 余额. The price labels below carry the full name.
            QCOMPARE(list->model()->headerData(5, Qt::Horizontal).toString(), QString(s.header));
            QCOMPARE(label(form, "AutoControl_BuyPrice"), QStringLiteral("目标价格(1Token=?%1)").arg(s.coinLabel));
            QCOMPARE(label(form, "AutoControl_SellPrice"), QStringLiteral("目标价格(1Token=?%1)").arg(s.coinLabel));
        }
        // A switch does not reconnect.
        QCOMPARE(bodies(form), logged);
    }

    void theFirstShowingConnectsAndShowsTheMainWallet() {
        uitest::TempHome home;
        Node node;
        saveSettings(home, "BSC", node.stub.url(), kKey);
        auto& form = start();
        QCOMPARE(bodies(form), (QStringList{"初始化rpc", "开始查询账号余额", "主账号余额查询成功"}));
        QCOMPARE(text(form, "Settings_WalletAddress"), QString(kAddress));
        QCOMPARE(text(form, "Settings_WalletAmount"), QString("1.500000000000000000"));
        // The set-up also offers the main wallet as collection target, as the only entry and as
        // the current text.
        QCOMPARE(items(form, "Centralize_ToAddr"), QStringList{kAddress});
        QCOMPARE(text(form, "Centralize_ToAddr"), QString(kAddress));
        QCOMPARE(QString::fromStdString(app::connection().cps->address().checksum()),
                 QString("0x5FbDB2315678afecb367f032d93F642f64180aa3"));
        QCOMPARE(app::connection().chainId, uint64_t(56));

        clearLog();
        // Starts as false so that a task that did not run cannot pass. The lambda writes to this
        // local by reference, so the wait must come before it is read and before the function
        // ends.
        bool ready = false;
        app::runInBackground([&] { ready = app::CheckInit(); });
        uitest::waitForBackgroundTasks();
        QVERIFY(ready);
        // With the connection ready, CheckInit() only answers; it neither logs nor reports a new
        // set-up.
        QVERIFY(bodies(form).isEmpty());
    }

    // What a batch's end reads again reaches 余额 only: a collection target the user chose stays.
    void theBalanceFollowsTheEndOfABatchQuietly() {
        uitest::TempHome home;
        Node node;
        saveSettings(home, "BSC", node.stub.url(), kKey);
        auto& form = start();
        QCOMPARE(text(form, "Settings_WalletAmount"), QString("1.500000000000000000"));
        const QString other = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
        // Differs from the main address that the set-up filled in, so a refresh that wrote the
        // target again would show here.
        form.control<QComboBox>("Centralize_ToAddr")->setEditText(other);
        clearLog();
        // 0x6f05b59d3b20000 is 500,000,000,000,000,000, or 0.5 coins; the change from 1.5 proves
        // that the node was asked again.
        node.stub.setResult("eth_getBalance", "0x6f05b59d3b20000");
        app::runInBackground([] { app::RefreshMainSol(); });
        uitest::waitForBackgroundTasks();
        QCOMPARE(text(form, "Settings_WalletAmount"), QString("0.500000000000000000"));
        QCOMPARE(text(form, "Centralize_ToAddr"), other);
        QVERIFY(bodies(form).isEmpty());
    }

    void checkInitRefusesBeforeTheNodeIsReached() {
        uitest::TempHome home;
        auto& form = start();  // ETH's first endpoint, where nothing listens
        QCOMPARE(bodies(form), (QStringList{"初始化rpc", "查询链ID失败"}));
        clearLog();
        // Starts as true, the opposite of the expected answer, so the refusal must come from
        // CheckInit() itself.
        bool ready = true;
        app::runInBackground([&] { ready = app::CheckInit(); });
        uitest::waitForBackgroundTasks();
        QVERIFY(!ready);
        // One line only: the check reports the missing node and does not try to connect again.
        QCOMPARE(bodies(form), QStringList{"还未初始化节点"});
    }

    void saveReconnectsAndReportsEachFailure_data() {
        QTest::addColumn<QString>("rpc");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("logged");  // after 已保存所有配置
        // With no endpoint the set-up ends before "初始化rpc" is logged, so this is the only row with
        // a single line.
        QTest::newRow("no endpoint") << "" << kKey << QStringList{"初始化失败，未设置rpc地址"};
        // Without a scheme the node cannot be set up at all, so the chain ID is not queried. The
        // next row has a valid URL and fails one step later.
        QTest::newRow("not a URL") << "127.0.0.1:8545" << kKey << QStringList{"初始化rpc", "初始化节点失败"};
        QTest::newRow("nothing listening") << "http://127.0.0.1:1" << kKey << QStringList{"初始化rpc", "查询链ID失败"};
        // "node" stands for the address of the test's own stub, which is not known when the rows
        // are built. These rows reach the node, so what fails is the key.
        QTest::newRow("empty key") << "node"
                                   << "" << QStringList{"初始化rpc", "读取私钥失败:私钥格式错误"};
        // Replaces one digit with a letter that is not hexadecimal and leaves the length at 64, so
        // the key is refused for its content.
        QTest::newRow("bad key") << "node" << QString(kKey).replace(10, 1, "z")
                                 << QStringList{"初始化rpc", "读取私钥失败:私钥格式错误"};
        QTest::newRow("key with 0x") << "node" << QString("0x") + kKey
                                     << QStringList{"初始化rpc", "开始查询账号余额", "主账号余额查询成功"};
    }
    void saveReconnectsAndReportsEachFailure() {
        QFETCH(QString, rpc);
        QFETCH(QString, key);
        QFETCH(QStringList, logged);
        uitest::TempHome home;
        Node node("0x1");  // the chain chosen at start is ETH
        auto& form = start();
        form.control<QComboBox>("Settings_RpcAddress")
            ->setEditText(rpc == "node" ? QString::fromStdString(node.stub.url()) : rpc);
        form.control<QLineEdit>("Settings_PrivateKey")->setText(key);
        clearLog();
        click("Settings_Save");
        // Saving is reported first in each row, also where the connection then fails: a bad
        // endpoint or key does not stop the save.
        QCOMPARE(bodies(form), QStringList{"已保存所有配置"} + logged);
        const QString pane = form.control<QPlainTextEdit>("Logs")->toPlainText();
        // Looks for the last 40 characters only, so the key is found with or without its 0x. The
        // bad key is altered at index 10, outside this tail. The empty key is skipped because
        // every text contains the empty string.
        if (!key.isEmpty()) QVERIFY2(!pane.contains(key.mid(key.size() - 40)), "the key reached the log");
        // The second line tells how far the set-up came. For "bad key" it is the key's failure, so
        // the client must exist although the wallet is not ready; for "nothing listening" it is
        // the chain ID's failure, so there must be no client.
        const bool connected = logged.size() > 1 && logged[1] != "初始化节点失败" && logged[1] != "查询链ID失败";
        QCOMPARE(app::rpcClientPresent(), connected);
        QCOMPARE(app::mainWalletReady(), logged.contains("主账号余额查询成功"));
        QCOMPARE(text(form, "Settings_WalletAddress").isEmpty(), !app::mainWalletReady());
    }

    void readTakesTheTypedKeyOnceTheNodeIsReached() {
        uitest::TempHome home;
        Node node("0x1");  // the chain chosen at start is ETH
        auto& form = start();
        auto* key = form.control<QLineEdit>("Settings_PrivateKey");
        key->setText(kKey);
        click("Settings_QuerySolAmount");
        // The log was not cleared: the first two lines come from the set-up at start and only the
        // last from 读取, which refuses before it looks at the key.
        QCOMPARE(bodies(form), (QStringList{"初始化rpc", "查询链ID失败", "还未初始化节点"}));
        QVERIFY(text(form, "Settings_WalletAddress").isEmpty());

        // Connected with no key yet: the node is reached, the main wallet is not.
        key->clear();
        form.control<QComboBox>("Settings_RpcAddress")->setEditText(QString::fromStdString(node.stub.url()));
        click("Settings_Save");
        QVERIFY(app::rpcClientPresent());
        QVERIFY(!app::mainWalletReady());

        struct Step {
            QString typed;
            QStringList logged;
            QString address;
            QString amount;
        };
        // The prefix is accepted only as lower-case 0x, and 63 digits are one too few. A refused
        // key leaves the address empty and the amount at 0. The accepted key comes last, since its
        // address and amount would stay in view for a later step.
        const Step steps[] = {
            {QString("0X") + kKey, {"私钥错误"}, "", "0"},
            {QString(kKey).left(63), {"私钥错误"}, "", "0"},
            {QString("0x") + kKey, {"开始查询账号余额", "主账号余额查询成功"}, kAddress, "1.500000000000000000"},
        };
        for (const auto& s : steps) {
            clearLog();
            key->setText(s.typed);
            click("Settings_QuerySolAmount");
            QCOMPARE(bodies(form), s.logged);
            QCOMPARE(text(form, "Settings_WalletAddress"), s.address);
            QCOMPARE(text(form, "Settings_WalletAmount"), s.amount);
        }
        QVERIFY(app::mainWalletReady());
        QCOMPARE(items(form, "Centralize_ToAddr"), QStringList{kAddress});
        // One balance query in the whole test: neither the save with an empty key nor the two
        // refused keys asked the node.
        QCOMPARE(node.stub.callsOf("eth_getBalance").size(), size_t(1));
    }

    void testAndBestNodeReportAndChooseWithoutSaving() {
        const json block = {{"number", "0x3e8"},         {"hash", "0x" + std::string(64, 'c')},
                            {"timestamp", "0x6553f100"}, {"gasLimit", "0x1c9c380"},
                            {"baseFeePerGas", "0x7"},    {"transactions", json::array()}};
        Node healthy;
        nettest::RpcStub foreign;
        // 0x61 is 97: this node answers properly but belongs to another chain, so it must not be
        // chosen for BSC.
        foreign.setResult("eth_chainId", "0x61");
        for (nettest::RpcStub* node : {&healthy.stub, &foreign}) {
            node->setResult("eth_getBlockByNumber", block);
            node->setResult("eth_maxPriorityFeePerGas", "0x3b9aca00");
        }
        const std::string best = healthy.stub.url() + "v1/SECRETKEY";
        json bsc = kBsc;
        // The right endpoint stands last, after one that is stopped and one of another chain, so
        // taking the first entry or the first that answers would fail the test.
        bsc["rpc"] = {"http://127.0.0.1:1/stopped/SECRETKEY", foreign.url(), best};
        // Replaces the table from init() and must precede start(), which fills the chain list from
        // it. Here index 1 is BSC.
        installChains({kEth.dump(), bsc.dump()});
        uitest::TempHome home;
        start();
        form_->control<QComboBox>("Settings_Chain")->setCurrentIndex(1);
        uitest::waitForBackgroundTasks();

        clearLog();
        click("Settings_TestRpc");
        QCOMPARE(text(*form_, "Settings_RpcAddress"), QString::fromStdString(best));
        QStringList lines = bodies(*form_);
        QCOMPARE(lines.size(), 4);
        // Lines name an endpoint by its origin only, since the path can carry an access key, as
        // SECRETKEY does here; the field itself keeps the full address.
        QVERIFY(lines[0].startsWith("节点排名1:" + QString::fromStdString(net::urlOrigin(best))));
        QCOMPARE(lines.last(), "已选择最优节点:" + QString::fromStdString(net::urlOrigin(best)));
        QVERIFY(form_->control<QPushButton>("Settings_TestRpc")->isEnabled());

        clearLog();
        click("Settings_TestRpc1");
        lines = bodies(*form_);
        QCOMPARE(lines.size(), 1);
        // 1000 is the stub's block number 0x3e8. The text after the bracket is left out of the
        // comparison.
        QVERIFY2(lines[0].startsWith("节点测试成功:链ID 56,区块 1000("), qPrintable(lines[0]));
        form_->control<QComboBox>("Settings_RpcAddress")->setEditText(QString::fromStdString(foreign.url()));
        clearLog();
        click("Settings_TestRpc1");
        // A node of another chain still counts as a successful test; the difference appears as a
        // note with both IDs, 97 and 56.
        QVERIFY2(bodies(*form_).value(0).startsWith("节点测试成功:链ID 97(注意:当前链BSC的链ID是56)"),
                 qPrintable(bodies(*form_).value(0)));
        form_->control<QComboBox>("Settings_RpcAddress")->setEditText("http://127.0.0.1:1/v1/SECRETKEY");
        clearLog();
        click("Settings_TestRpc1");
        QVERIFY(bodies(*form_).value(0).startsWith("节点测试失败:"));
        // The button must come back after a failed test as well, not only after a successful one.
        QVERIFY(form_->control<QPushButton>("Settings_TestRpc1")->isEnabled());
        for (const QString& line : uitest::logLines(*form_)) QVERIFY(!line.contains("SECRETKEY"));
        // The chosen endpoint lives only in the field until the user saves; no configuration was
        // written before the start, so any file here would come from the tests.
        QVERIFY2(!QFile::exists(home.file()), "nothing is saved before 保存");
    }

    void theProxySettingReachesTheEnvironment() {
        uitest::TempHome home;
        // Set beforehand to show that switching the proxy on fills the other three variables but
        // keeps a value that is already there.
        qputenv("HTTP_PROXY", "http://untouched:1");
        app::ConfigInfo c;
        c.settingsPage.UseProxy = true;
        c.settingsPage.ProxyPort = "7890";
        QVERIFY(app::writeConfigFile(home.conf(), c, app::configKey()));
        ui::readConfiguration();  // at process start, before any network access
        app::closeJournal();      // opened beside this test's evm.conf
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy"})
            QCOMPARE(qgetenv(name), QByteArray("http://127.0.0.1:7890"));
        QCOMPARE(qgetenv("HTTP_PROXY"), QByteArray("http://untouched:1"));

        // The page's switch applies with the next set-up.
        auto& form = start();
        form.control<QCheckBox>("Settings_UseProxy")->setChecked(false);
        click("Settings_Save");
        // Switching off removes each of the four variables, including the HTTP_PROXY that was
        // there before the program set its own.
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"})
            QVERIFY2(!qEnvironmentVariableIsSet(name), name);
        form.control<QLineEdit>("Settings_ProxyPort")->setText("1080");
        form.control<QCheckBox>("Settings_UseProxy")->setChecked(true);
        click("Settings_Save");
        QCOMPARE(qgetenv("https_proxy"), QByteArray("http://127.0.0.1:1080"));
    }

    void theMainKeyPasswordIsSetAskedForAtStartAndRemoved() {
        uitest::TempHome home;
        // The endpoint is left empty: setting, asking for and clearing the password work without a
        // node.
        saveSettings(home, "BSC", "", kKey);
        eth::KdfParams quick;
        // A small n keeps the key derivation short; setting the password and each decryption pay
        // for it.
        quick.n = 1024;
        app::setNewPasswordKdfForTesting(quick);
        app::ScriptedDialogs dialogs;
        app::setDialogService(&dialogs);
        // Declared after dialogs, so it is destroyed first and the service is unset while the
        // object still exists. Being a destructor, it also runs when a failed check returns early.
        struct Restore {
            ~Restore() {
                app::setDialogService(nullptr);
                app::setNewPasswordKdfForTesting(std::nullopt);
            }
        } restore;
        // Reads the file again on each call, so it shows what was really saved and not what the
        // page holds. The key is copied into a string because the view ends with the temporary
        // configuration.
        auto storedKey = [&] {
            return std::string(app::readConfigFile(home.conf(), app::configKey()).settingsPage.PrivateKey.view());
        };
        // Goes through form_ at each call, so it also works on the window opened later.
        auto keyBox = [&] { return form_->control<QLineEdit>("Settings_PrivateKey")->text(); };

        ui::readConfiguration();
        // open() and not start(), which would read the configuration a second time.
        open();
        QCOMPARE(dialogs.passwordPrompts().size(), size_t(0));
        // Queued twice: the new password is asked for and then repeated. Answers must be queued
        // before the click, because the dialogs are answered while it is handled.
        dialogs.passwordNext("page pw");
        dialogs.passwordNext("page pw");
        click("Settings_SetPassword");
        QVERIFY(bodies(*form_).contains("主账号密码已设置"));
        // The file now holds a JSON keystore in place of the plain key, and decrypting it with the
        // password must give back exactly the key saved at the top.
        QVERIFY(eth::looksLikeJson(storedKey()));
        QCOMPARE(eth::PrivateKeyHex(*eth::decryptKeystore(storedKey(), "page pw")), std::string(kKey));

        // The next start asks for it and shows the key as before.
        form_.reset();
        // Drops the protection state held by the process, as a real restart would; together with
        // the closed window this makes the next reading ask for the password.
        app::resetMainKeyProtection();
        dialogs.passwordNext("page pw");
        ui::readConfiguration();
        open();
        QCOMPARE(keyBox(), QString(kKey));
        QCOMPARE(dialogs.passwordPrompts().back(), std::string("请输入主账号密码"));

        // One answer is enough here: clearing asks for the current password once. The file then
        // holds the plain key again.
        dialogs.passwordNext("page pw");
        click("Settings_ClearPassword");
        QVERIFY(bodies(*form_).contains("主账号密码已清除"));
        QCOMPARE(storedKey(), std::string(kKey));
        for (const QString& line : uitest::logLines(*form_)) QVERIFY(!line.contains("page pw") && !line.contains(kKey));
    }
};

DRAVOLK_UI_TEST(SettingsPageTest);
#include "settings_page_test.moc"
