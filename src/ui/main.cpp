// Dravolk: start the process, open the main window, run until it closes.
//   dravolk --version              prints the version and commit and exits (no display needed).
//   DRAVOLK_SCREENSHOT=<file.png>  saves a picture of the window once shown, then exits
//                                  (nothing is saved to the configuration).
//   DRAVOLK_SCREENSHOT_TAB=<tab>   shows that tab page in the picture: n (0 to 5) of the main tabs,
//                                  or any tab page's object name (TabSheet_FourMeme, a tool page).
//   DRAVOLK_SCREENSHOT_PICTURE=<f> shows the picture file as the launch form's chosen picture.
//   DRAVOLK_SCREENSHOT_DELAY=<ms>  waits that long after the window shows (default 500), e.g. for
//                                  the connection set-up to finish.
//   DRAVOLK_SCREENSHOT_QUERIES=<token>[,<token>...]  types each token into the home page's token
//                                  box and presses 查询池子, spread evenly over the delay (e.g. a
//                                  token that has a pool, then one that has none).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/platform.hpp"
#include "app/startup_notices.hpp"
#include "app/version.hpp"
#include "features/launch/four_meme.hpp"
#include "ui/main_window.hpp"
#include "ui/startup.hpp"

namespace {

// A tab page by its number among the main tabs or by its object name, with every tab widget
// above it turned to it.
void showTab(ui::TForm1& form, const std::string& tab) {
    if (!tab.empty() && tab.find_first_not_of("0123456789") == std::string::npos) {
        form.control<QTabWidget>("PageControl1")->setCurrentIndex(std::atoi(tab.c_str()));
        return;
    }
    QWidget* page = form.findChild<QWidget*>(QString::fromStdString(tab));
    if (!page) {
        std::cerr << "no tab page named " << tab << "\n";
        return;
    }
    for (QWidget* w = page; w && w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
            if (tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << app::versionLine("dravolk") << std::endl;
        return 0;
    }
    app::platform::disableCoreDumps();  // a dump would hold the main wallet's key
    ui::initPackages();
    QApplication application(argc, argv);
    ui::initToolkit(application);
    ui::readConfiguration();
    if (!ui::supplyChainTable()) {
        std::cerr << "dravolk: no chain to work on\n";
        return 1;
    }

    ui::TForm1 form;
    ui::installConnection(form);
    form.show();
    // What start-up found, in the log pane now that it exists (and the serious ones in a box).
    QTimer::singleShot(0, &form, [] { app::showStartupNotices(); });

    if (const char* shot = std::getenv("DRAVOLK_SCREENSHOT"); shot && *shot) {
        if (const char* tab = std::getenv("DRAVOLK_SCREENSHOT_TAB"); tab && *tab) showTab(form, tab);
        if (const char* picture = std::getenv("DRAVOLK_SCREENSHOT_PICTURE"); picture && *picture)
            if (auto* view = fourmeme::FourMeme::shared().view()) view->showImage(picture);
        int delay = 500;
        if (const char* d = std::getenv("DRAVOLK_SCREENSHOT_DELAY"); d && std::atoi(d) > 0) delay = std::atoi(d);
        if (const char* q = std::getenv("DRAVOLK_SCREENSHOT_QUERIES"); q && *q) {
            const QStringList tokens = QString::fromLocal8Bit(q).split(',', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < tokens.size(); ++i)
                QTimer::singleShot(int(delay * (i + 1) / (tokens.size() + 1)), &form, [&form, token = tokens[i]] {
                    form.control<QLineEdit>("HomeBatch_Token")->setText(token.trimmed());
                    form.control<QPushButton>("HomeBatch_CheckPool")->click();
                });
        }
        QTimer::singleShot(delay, &form, [&form, path = QString::fromLocal8Bit(shot)] {
            bool saved = form.grab().save(path, "PNG");
            if (!saved) std::cerr << "cannot save the picture to " << path.toStdString() << "\n";
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    int rc = application.exec();
    // The window has closed and saved: the process ends here, together with any background task
    // still running (nothing waits for them).
    std::cout.flush();
    std::fflush(nullptr);
    // Closed without the user's changes saved (the save failed and was not retried): not a success.
    std::_Exit(rc == 0 && form.closedUnsaved() ? 1 : rc);
}
