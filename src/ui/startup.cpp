#include "ui/startup.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/config_file.hpp"
#include "app/connection.hpp"
#include "app/journal.hpp"
#include "app/logger.hpp"
#include "app/main_key_password.hpp"
#include "app/reason_text.hpp"
#include "app/startup_notices.hpp"
#include "app/worker_pool.hpp"
#include "features/home/home_batch.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_dialogs.hpp"
#include "ui/qt_ui_thread.hpp"

namespace ui {

std::string languageCode() { return QLocale::system().name().toStdString(); }

void initPackages() {
    app::installProcessLogger();
    // The home controller's account map and pool-refresh scheduler, and the launchpad's
    // raised-token table, are created here by their controllers as they join the program.
    app::WorkerPool::shared();
    std::cout << "language " << languageCode() << std::endl;
}

void initToolkit(QApplication& app) {
    static QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    QApplication::setApplicationName(QStringLiteral("evm"));
    // Desktops find the menu entry and its icon by it (dravolk.desktop, installed with the package).
    QGuiApplication::setDesktopFileName(QStringLiteral("dravolk"));
    // Both stay installed for the rest of the process: background tasks may still call them
    // while the process ends.
    new QtUiThread;
    app::setDialogService(new QtDialogs);
}

void readConfiguration() {
    app::loadConfig();
    app::unlockMainKey();  // asks for the main key's password when one is set
    const app::SettingsConfigBackup saved = app::loadedConfig().settingsPage;
    app::SetHttpProxy(saved.UseProxy, saved.ProxyPort);
    // The trade journal beside evm.conf. Without it the program trades as before, unrecorded.
    if (auto j = app::openJournal(app::journalPath()); !j)
        app::noteAtStart("交易记录无法打开，本次不记录：" + app::reasonText(j.error()));
}

bool supplyChainTable() {
    auto warn = [](const std::string& text) { app::noteAtStart("链配置提示:" + text); };
    app::ChainTable table = app::decodeChainSupply(app::loadChainSupply(), warn);
    if (table.chains.empty()) {
        warn("no usable chain record; the built-in chain table is used");
        app::ChainSupply builtin = app::composeChainSupply(
            app::builtinChainTable(), {}, [](const char*) { return std::optional<std::string>(); }, warn);
        table = app::decodeChainSupply(builtin, warn);
    }
    if (table.chains.empty()) return false;
    app::setChainTable(std::move(table));
    return true;
}

void installConnection(TForm1& form) {
    form.setConnectionSetUp([&form] { app::InitConfig(form); });
    // A new main key leaves the old one's batch group able to batch-sell its members: offer to void it.
    app::setMainKeyChangeHandler([](std::shared_ptr<const eth::PrivateKey> previous) {
        app::runInBackground([previous] { home::HomeBatch::shared().offerToVoidOldGroup(*previous); });
    });
}

}  // namespace ui
