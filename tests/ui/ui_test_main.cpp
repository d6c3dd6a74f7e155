// Runs every registered page test class offscreen; a class name as the first argument runs
// that class only.
#include <QApplication>
#include <QTest>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "ui/qt_ui_thread.hpp"
#include "ui_test_support.hpp"

namespace uitest {
std::vector<Registered>& registry() {
    static std::vector<Registered> all;
    return all;
}
}  // namespace uitest

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    app::installProcessLogger();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::QtUiThread uiThread;
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    int failed = 0;
    for (const auto& t : uitest::registry()) {
        if (only && std::strcmp(only, t.name) != 0) continue;
        // The page test on the local chain runs only when asked for by name (with its devnet).
        if (!only && std::strcmp(t.name, "DevnetPageTest") == 0) continue;
        std::unique_ptr<QObject> test(t.make());
        char* args[] = {argv[0]};
        failed += QTest::qExec(test.get(), 1, args);
    }
    return failed == 0 ? 0 : 1;
}
