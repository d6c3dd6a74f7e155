// The settings page's handlers: the chain choice and what depends on it, 读取, and the page's side
// of the connection set-up.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/connection.hpp"
#include "app/endpoint_probe.hpp"
#include "app/logger.hpp"
#include "app/main_key_password.hpp"
#include "app/main_wallet_model.hpp"
#include "app/readiness.hpp"
#include "app/ui_thread.hpp"
#include "ui/chain_model.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// Selects the first item, or none (-1) when the list is empty.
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
        // Signals are held back while the list is rebuilt and the selection set; the change
        // handler is called once below, when both are settled. With an empty table the entries the
        // page was built with remain.
        const QSignalBlocker quiet(chain);
        chain->clear();
        for (const auto& c : table.chains) chain->addItem(qs(c.Name));
    }
    // The saved name is matched without regard to case: "bsc" selects the second entry of ETH,
    // BSC. A name that matches nothing falls back to the first entry.
    int selected = 0;
    for (int i = 0; i < chain->count(); ++i)
        if (chain->itemText(i).compare(qs(settings.ChainName), Qt::CaseInsensitive) == 0) selected = i;
    {
        const QSignalBlocker quiet(chain);
        chain->setCurrentIndex(selected);
    }
    // Called directly, because the blocked signal does not announce the selection. It also refills
    // the endpoint box, so the saved endpoint can only be put in afterwards, or it would be
    // overwritten.
    OnSettings_ChainChange();
    if (!settings.RpcText.empty()) control<QComboBox>("Settings_RpcAddress")->setEditText(qs(settings.RpcText));
}

void TForm1::OnSettings_ChainChange() {
    const app::ChainTable table = app::chainTable();
    const int index = control<QComboBox>("Settings_Chain")->currentIndex();
    // The box position doubles as the index into the chain table, so both must keep the same
    // order. No selection, or an entry beyond the table, changes nothing.
    if (index < 0 || size_t(index) >= table.chains.size()) return;
    const app::ChainInfo& chain = table.chains[size_t(index)];
    // Set before the chain model is told, so a page that reads the current chain while following
    // the model finds the new one.
    app::setCurrentChain(chain);

    QStringList rpc;
    for (const auto& url : chain.RPC) rpc << qs(url);
    refill(control<QComboBox>("Settings_RpcAddress"), rpc);
    // The other pages follow the chain model and refill their own controls.
    chains_->setChain(chain);
}

void TForm1::OnSettings_TestRpc1Click() {
    // Tests the text now in the box, saved or not.
    const std::string url = ss(control<QComboBox>("Settings_RpcAddress")->currentText());
    if (url.empty()) {
        app::logPrint("测试失败,未设置rpc地址");
        return;
    }
    // Disabled until the result is in, so the button cannot start a second test beside this one.
    control<QPushButton>("Settings_TestRpc1")->setEnabled(false);
    // The chain is copied at the click; choosing another one during the test does not alter what
    // the endpoint is compared with.
    app::runInBackground([this, url, chain = app::currentChain()] {
        const app::EndpointProbe probe = app::probeEndpoint(url);
        app::logPrint(app::describeProbe(probe, chain.Name, app::knownChainId(chain)));
        app::UiThread::sync([this] { control<QPushButton>("Settings_TestRpc1")->setEnabled(true); });
    });
}

void TForm1::OnSettings_TestRpcClick() {
    const app::ChainInfo chain = app::currentChain();
    if (chain.RPC.empty()) {
        app::logPrint("当前链没有可选的节点");
        return;
    }
    control<QPushButton>("Settings_TestRpc")->setEnabled(false);
    app::runInBackground([this, chain] {
        const app::EndpointRanking ranking = app::rankEndpoints(chain.RPC, app::knownChainId(chain));
        for (const std::string& line : app::describeRanking(ranking)) app::logPrint(line);
        // sync waits until the UI thread has run this, which is why the local ranking can be
        // captured by reference. The button is enabled again even if no endpoint was usable.
        app::UiThread::sync([this, &ranking] {
            // Into the box only: like a typed endpoint, it is saved and used after 保存.
            if (!ranking.usable.empty())
                control<QComboBox>("Settings_RpcAddress")->setEditText(qs(ranking.usable.front().url));
            control<QPushButton>("Settings_TestRpc")->setEnabled(true);
        });
    });
}

void TForm1::OnSettings_QuerySolAmountClick() {
    if (!app::CheckConnection()) return;
    // The key is parsed before anything changes: a wrong one leaves the shown address and the
    // current main key as they were.
    auto key = app::parseMainKey(mainKeyText());
    if (!key) {
        app::logPrint("私钥错误");
        return;
    }
    control<QLineEdit>("Settings_WalletAddress")->setText(qs(eth::PublicKeyHex(*key)));
    // Installed before the background task starts, so the balance update finds the new key.
    app::setMainWalletKey(*key);
    app::runInBackground([this] { app::UpdateMainSol(*this); });
}

// On the UI thread: the dialogs are modal and the key derivation takes a moment.
void TForm1::OnSettings_SetPasswordClick() {
    // Each step runs only if the one before it succeeded: a cancelled or failed password step
    // writes no configuration, and the message appears only after the save.
    if (app::SetMainKeyPassword() && app::SaveConfig(*this)) app::logPrint("主账号密码已设置");
}

void TForm1::OnSettings_ClearPasswordClick() {
    if (app::RemoveMainKeyPassword() && app::SaveConfig(*this)) app::logPrint("主账号密码已清除");
}

// Hands over the values as they stand on the page; the port stays text, and the endpoint may be
// typed rather than picked.
app::SettingsView::ConnectionInputs TForm1::connectionInputs() {
    return {control<QCheckBox>("Settings_UseProxy")->isChecked(), ss(control<QLineEdit>("Settings_ProxyPort")->text()),
            ss(control<QComboBox>("Settings_RpcAddress")->currentText())};
}

eth::SecretText TForm1::mainKeyText() {
    QByteArray utf8 = control<QLineEdit>("Settings_PrivateKey")->text().toUtf8();
    eth::SecretText text(std::string(utf8.constData(), size_t(utf8.size())));
    // Overwrites the intermediate bytes after the secret text has taken its copy.
    utf8.fill('\0');
    return text;
}

void TForm1::showMainWalletAddress(const std::string& address) {
    control<QLineEdit>("Settings_WalletAddress")->setText(qs(address));
}

// Only the amount is written to this page. The address goes to the model, and the address box is
// filled by showMainWalletAddress.
void TForm1::showMainWalletBalance(const std::string& amount, const std::string& address) {
    control<QLineEdit>("Settings_WalletAmount")->setText(qs(amount));
    app::mainWalletModel().set(address);  // the pages that offer the main wallet follow
}

}  // namespace ui
