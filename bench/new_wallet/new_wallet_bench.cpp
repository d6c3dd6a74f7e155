// The vanity search's rate in the 创建钱包 page, on the real window offscreen: the toggle pressed
// with a pattern never found in the time given, the candidates counted for that long, the toggle
// released. Once per worker count, so the default 50 workers can be set beside one per core.
// Prints figures; never fails on time.
//   new_wallet_bench [seconds] [workers...]     (default 5 s; 50 and one per core)
#include <sys/resource.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/background.hpp"
#include "app/logger.hpp"
#include "features/wallet_tools/new_wallet.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_ui_thread.hpp"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Serves the UI thread as an idle event loop would: pending events now and then, no busy wait
// that would take processor time from the workers.
void serveFor(double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A home of its own: nothing of the user's is read or written.
    const auto home = std::filesystem::temp_directory_path() / "dravolk-new-wallet-bench";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::vector<int> workerCounts;
    for (int i = 2; i < argc; ++i) workerCounts.push_back(std::atoi(argv[i]));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (workerCounts.empty()) workerCounts = {50, int(cores)};

    app::installProcessLogger();
    QApplication application(argc, argv);
    ui::QtUiThread uiThread;
    ui::TForm1 form;
    form.show();
    form.control<QComboBox>("NewWallet_Mode")->setCurrentText("靓号钱包");
    form.control<QLineEdit>("NewWallet_Prefix")->setText("0123456789abcdef0123");  // never found
    auto* start = form.control<QPushButton>("NewWallet_Start");

    for (int workers : workerCounts) {
        form.control<QLineEdit>("NewWallet_ThreadCount")->setText(QString::number(workers));
        start->click();
        serveFor(0.5);  // the workers are up and have drawn their keys
        auto stats = tools::NewWallet::shared().lastRunStats();
        const uint64_t from = stats->candidates.load();
        const double cpuFrom = cpuSeconds();
        QElapsedTimer t;
        t.start();
        serveFor(seconds);
        const uint64_t counted = stats->candidates.load() - from;
        const double wall = t.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpuFrom;
        start->click();
        while (app::runningBackgroundTasks() > 0) serveFor(0.01);
        std::printf("page %d workers on %u cores: %.0f candidates/s (%.0f per CPU-second, CPU use %.2f cores)\n",
                    workers, cores, counted / wall, counted / cpu, cpu / wall);
    }
    form.hide();
    std::_Exit(0);  // the window's close would save a configuration into the bench's home
}
