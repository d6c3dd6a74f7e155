// The settings page's handlers: the chain choice and what depends on it, 读取, and the page's side
// of the connection set-up.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QAbstractItemView>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/connection.hpp"
#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// The first n characters of a text, as "%.ns" takes them.
QString firstChars(const std::string& utf8, qsizetype n) {
    QList<uint> chars = QString::fromStdString(utf8).toUcs4();
    if (chars.size() > n) chars.resize(n);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

void refill(QComboBox* combo, const QStringList& items) {
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

}  // namespace

void TForm1::showChainConfig(const app::SettingsConfigBackup& settings) {
    const app::ChainTable table = app::chainTable();
    auto* chain = control<QComboBox>("Settings_Chain");
    if (!table.chains.empty()) {
        const QSignalBlocker quiet(chain);
        chain->clear();
        for (const auto& c : table.chains) chain->addItem(qs(c.Name));
    }
    int selected = 0;
    for (int i = 0; i < chain->count(); ++i)
        if (chain->itemText(i).compare(qs(settings.ChainName), Qt::CaseInsensitive) == 0) selected = i;
    {
        const QSignalBlocker quiet(chain);
        chain->setCurrentIndex(selected);
    }
    OnSettings_ChainChange();
    if (!settings.RpcText.empty()) control<QComboBox>("Settings_RpcAddress")->setEditText(qs(settings.RpcText));
}

void TForm1::OnSettings_ChainChange() {
    const app::ChainTable table = app::chainTable();
    const int index = control<QComboBox>("Settings_Chain")->currentIndex();
    if (index < 0 || size_t(index) >= table.chains.size()) return;
    const app::ChainInfo& chain = table.chains[size_t(index)];
    app::setCurrentChain(chain);

    QStringList rpc, routers, tokens, tokenAddresses;
    for (const auto& url : chain.RPC) rpc << qs(url);
    for (const auto& r : chain.Routers) routers << qs(r.Name);
    for (const auto& t : chain.Tokens) {
        tokens << qs(t.Name);
        tokenAddresses << qs(t.Addr.checksum());
    }
    refill(control<QComboBox>("Settings_RpcAddress"), rpc);
    refill(control<QComboBox>("HomeBatch_Router"), routers);
    refill(control<QComboBox>("HomeBatch_MainToken"), tokens);
    if (!chain.Tokens.empty()) {
        const QList<QAction*> items = control<QMenu>("PopupMenu1")->actions();
        const QString first = qs(chain.Tokens.front().Name);
        items[2]->setText(QStringLiteral("有") + first);
        items[3]->setText(QStringLiteral("无") + first);
        refill(control<QComboBox>("Airdrop_Token"), tokenAddresses);
        refill(control<QComboBox>("Centralize_Token"), tokenAddresses);
    }
    const QString coin = qs(chain.WETH.Name);
    editLabel(control("Airdrop_EthBalance"))->setText(coin);
    if (auto* list = control<QAbstractItemView>("HomeBatch_List"); list && list->model())
        list->model()->setHeaderData(5, Qt::Horizontal, firstChars(chain.WETH.Name, 10) + QStringLiteral("余额"));
    const QString price = QStringLiteral("目标价格(1Token=?%1)").arg(coin);
    editLabel(control("AutoControl_BuyPrice"))->setText(price);
    editLabel(control("AutoControl_SellPrice"))->setText(price);
}

void TForm1::OnSettings_QuerySolAmountClick() {
    if (!app::CheckConnection()) return;
    auto key = app::parseMainKey(ss(control<QLineEdit>("Settings_PrivateKey")->text()));
    if (!key) {
        app::logPrint("私钥错误");
        return;
    }
    control<QLineEdit>("Settings_WalletAddress")->setText(qs(eth::PublicKeyHex(*key)));
    app::setMainWalletKey(*key);
    app::runInBackground([this] { app::UpdateMainSol(*this); });
}

app::SettingsView::ConnectionInputs TForm1::connectionInputs() {
    return {control<QCheckBox>("Settings_UseProxy")->isChecked(), ss(control<QLineEdit>("Settings_ProxyPort")->text()),
            ss(control<QComboBox>("Settings_RpcAddress")->currentText())};
}

std::string TForm1::mainKeyText() { return ss(control<QLineEdit>("Settings_PrivateKey")->text()); }

void TForm1::showMainWalletAddress(const std::string& address) {
    control<QLineEdit>("Settings_WalletAddress")->setText(qs(address));
}

void TForm1::showMainWalletBalance(const std::string& amount, const std::string& address) {
    control<QLineEdit>("Settings_WalletAmount")->setText(qs(amount));
    refill(control<QComboBox>("Centralize_ToAddr"), {qs(address)});
}

}  // namespace ui
