#include "ui/startup.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>

#include "app/config_file.hpp"
#include "app/logger.hpp"
#include "app/worker_pool.hpp"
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
    // Both stay installed for the rest of the process: background tasks may still call them
    // while the process ends.
    new QtUiThread;
    app::setDialogService(new QtDialogs);
}

void readConfiguration() {
    app::loadConfig();
    // SetHttpProxy with the saved "UseProxy" and "ProxyPort" comes with the connection set-up.
}

void supplyChainTable() {
    // The chain table with the fee schedule comes with the connection set-up.
}

}  // namespace ui
