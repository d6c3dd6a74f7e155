// Home page figures, on the real window offscreen:
//   1. a key file of 100,000 keys imported with 导入账号: time until the last row is in the list,
//      the longest stretch the UI thread did not get to run a 1 ms timer, peak memory; then
//      ordering and selections over all rows, with the UI stall and the longest wait of another
//      thread for the home data lock meanwhile;
//   2. with DRAVOLK_DEVNET_JSON set (a running devnet): 查询余额 for the checked wallets (5,000
//      unless told) after a V2 pool query, with the longest UI stall while the cells are written,
//      and single helper-contract calls of growing size, to see where the node's call gas cap
//      refuses one call.
// Prints figures; never fails on time.
//   home_bench [keys] [balance wallets]      (default 100000 and 5000)
#include <sys/resource.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "eth/keys.hpp"
#include "features/home/home_batch.hpp"
#include "ui/home_page_view.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_ui_thread.hpp"
#include "ui_stall.hpp"

namespace {

using bench::serveUntil;

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

double currentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

std::string keyHex(unsigned long n) {
    char buf[65];
    std::snprintf(buf, sizeof buf, "%064lx", n);
    return buf;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const unsigned long keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    app::installProcessLogger();
    QApplication application(argc, argv);
    ui::QtUiThread uiThread;
    app::setRpcClientPresent(true);
    app::setMainWalletReady(true);
    home::HomeBatch& home = home::HomeBatch::shared();

    const std::string dir = std::filesystem::temp_directory_path() / "dravolk-home-bench";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/keys.sol";
    {
        std::ofstream out(path);
        for (unsigned long n = 1; n <= keys; ++n) out << keyHex(n) << "\n";
    }
    ui::HomePageView::setImportFileChooser([&] { return QString::fromStdString(path); });

    {
        // The same file without a list: reading, key derivation and the account map alone.
        home::HomeBatch headless(app::currentSession, [](std::function<void()> t) { t(); });
        QElapsedTimer t;
        t.start();
        headless.ReadFile(path);
        std::printf("import of %lu keys without a list: %.2f s (%zu accounts)\n", keys, t.nsecsElapsed() / 1e9,
                    headless.accountCount());
    }

    ui::TForm1 form;
    form.show();
    serveUntil([] { return false; }, 0.3);  // settle the first showing
    auto* list = form.findChild<QTableView*>("HomeBatch_List");
    const double before = currentMiB();

    // ---- 1. import
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton*>("HomeBatch_Import")->click();
    const double stall =
        serveUntil([&] { return list->model()->rowCount() == int(keys) && app::runningBackgroundTasks() == 0; }, 60);
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("import of %lu keys: %.2f s until the last row, longest UI stall %.1f ms, rows %d\n", keys, seconds,
                stall, list->model()->rowCount());
    std::printf("memory: %.0f MiB before the import, %.0f MiB after, peak %.0f MiB\n", before, currentMiB(), peakMiB());

    // A thread standing in for the pool refresh: it takes the home data lock every millisecond and
    // keeps the longest wait for it.
    std::atomic<bool> probing{true};
    std::atomic<int64_t> worstLockWaitNs{0};
    std::thread prober([&] {
        while (probing.load()) {
            auto t0 = std::chrono::steady_clock::now();
            { home::HomeLock lock(home::homeDataLock()); }
            int64_t waited = (std::chrono::steady_clock::now() - t0).count();
            if (waited > worstLockWaitNs.load()) worstLockWaitNs.store(waited);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto lockWaitMs = [&] { return double(worstLockWaitNs.exchange(0)) / 1e6; };

    // Ordering the whole list by a header click: sorted in the background, then one reorder of the
    // list's rows on the UI thread.
    // The first ordering writes every row's texts (the import's dashes become figures); the second,
    // the other way round, only moves the rows.
    for (const char* what : {"ordering", "ordering again"}) {
        lockWaitMs();
        clock.restart();
        home.OrderBySolAmount(5);
        const double orderStall = serveUntil([&] { return app::runningBackgroundTasks() == 0; }, 60);
        std::printf(
            "%s %lu rows: %.0f ms until done, longest UI stall %.1f ms, longest wait for the data lock "
            "%.1f ms\n",
            what, keys, clock.nsecsElapsed() / 1e6, orderStall, lockWaitMs());
    }

    // Selections over every row: the rows are walked without the lock, decided under it.
    struct Pick {
        const char* what;
        std::function<void()> run;
    } picks[] = {
        {"选择无TOKEN的账号", [&] { home.SelectAccount(home::HomeBatch::kHaveNoToken); }},
        {"反选", [&] { home.NotSelect(); }},
        {"全选", [&] { home.CheckAll(); }},
    };
    for (const Pick& p : picks) {
        lockWaitMs();
        clock.restart();
        p.run();
        // Until the page shows the new marks (it follows the list on its next visit).
        const double pickStall = serveUntil([&] { return !home.accounts().hasChanges(); }, 10);
        serveUntil([] { return true; }, 0);
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf(
            "%s over %lu rows: %.1f ms until shown, longest UI stall %.1f ms, longest wait for the data lock "
            "%.1f ms\n",
            p.what, keys, ms, pickStall, lockWaitMs());
    }
    probing.store(false);
    prober.join();
    {
        // What a batch reads of the list before it starts: the checked wallets in order, from the
        // list itself on any thread.
        clock.restart();
        const size_t checked = home.checkedAddresses().size();
        std::printf("the checked wallets of %lu rows read: %.1f ms (%zu checked)\n", keys, clock.nsecsElapsed() / 1e6,
                    checked);
    }

    // ---- 2. balances on the devnet
    const char* devnetJson = std::getenv("DRAVOLK_DEVNET_JSON");
    if (!devnetJson || !*devnetJson) {
        std::printf("balance refresh: skipped (DRAVOLK_DEVNET_JSON unset)\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    auto devnet = nlohmann::json::parse(readFile(devnetJson));
    app::Session ctx;
    ctx.chain = app::decodeChainInfo(readFile(devnet["files"]["chain"].get<std::string>())).value();
    auto rpc = std::make_shared<net::RpcClient>(devnet["rpc"].get<std::string>());
    ctx.node = std::make_shared<chain::RpcNode>(rpc);
    ctx.cps = std::make_shared<const chain::Cps>(chain::NewCps(ctx.chain.Cps).value());
    home.setContextProvider([ctx] { return ctx; });

    // The checked wallets: the demo wallets first, then keys of the list.
    const size_t wallets = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    auto* model = list->model();
    home.CleanList();
    {
        std::ofstream out(path);
        std::ifstream demo(devnet["files"]["wallets"].get<std::string>());
        std::string line;
        size_t n = 0;
        while (std::getline(demo, line) && n < wallets) {
            out << line << "\n";
            ++n;
        }
        for (unsigned long k = 1; n < wallets; ++k, ++n) out << keyHex(k) << "\n";
    }
    form.findChild<QPushButton*>("HomeBatch_Import")->click();
    serveUntil([&] { return model->rowCount() == int(wallets) && app::runningBackgroundTasks() == 0; }, 600);
    form.findChild<QComboBox*>("HomeBatch_Router")->clear();
    form.findChild<QComboBox*>("HomeBatch_Router")->addItems({"PancakeV2", "PancakeV3", "FourMeme"});
    form.findChild<QComboBox*>("HomeBatch_MainToken")->clear();
    form.findChild<QComboBox*>("HomeBatch_MainToken")->addItems({"BNB", "USDT"});
    form.findChild<QLineEdit*>("HomeBatch_Token")
        ->setText(QString::fromStdString(devnet["pools"]["v2Native"]["token"].get<std::string>()));
    form.findChild<QPushButton*>("HomeBatch_CheckPool")->click();
    serveUntil([] { return app::runningBackgroundTasks() == 0; }, 30);
    home.stopPoolRefresh(false);
    serveUntil([&] { return home.poolRunsUnderWay() == 0; }, 30);
    home.CheckAll();

    // The machine's own noise: the longest gap of the timer while the window has nothing to do.
    std::printf("longest UI stall over 5 s of doing nothing: %.1f ms\n", serveUntil([] { return false; }, 5));
    clock.restart();
    form.findChild<QPushButton*>("HomeBatch_QueryBalance")->click();
    const double balanceStall = serveUntil([] { return app::runningBackgroundTasks() == 0; }, 1800);
    std::printf("查询余额 of %zu wallets in chunks of %zu: %.2f s, longest UI stall %.1f ms, demo wallet 1 shows %s\n",
                wallets, home::HomeBatch::kBalanceChunk, clock.nsecsElapsed() / 1e9, balanceStall,
                model->data(model->index(0, 5)).toString().toStdString().c_str());

    // Single calls of growing size: where does the node refuse?
    std::vector<eth::Address> all = home.checkedAddresses();
    chain::RpcCallTransport transport(*rpc);
    const auto token = eth::parseAddress(devnet["pools"]["v2Native"]["token"].get<std::string>()).value();
    for (size_t size : {size_t(500), size_t(1000), size_t(2000), size_t(3000), size_t(5000)}) {
        if (size > all.size()) break;
        std::vector<eth::Address> part(all.begin(), all.begin() + std::min(size, all.size()));
        clock.restart();
        auto r = ctx.cps->QueryETHAndToken(transport, part, ctx.chain.WETH.Addr, token, true);
        std::printf("  one queryETHAndToken call for %zu wallets: %s in %.2f s\n", part.size(),
                    r ? "answered" : ("refused: " + r.error().message.substr(0, 80)).c_str(),
                    clock.nsecsElapsed() / 1e9);
        auto u = ctx.cps->QueryETHAndToken(transport, part, ctx.chain.Tokens.at(1).Addr, token, false);
        std::printf("  the same with a token base: %s\n",
                    u ? "answered" : ("refused: " + u.error().message.substr(0, 80)).c_str());
    }
    std::fflush(stdout);
    std::_Exit(0);
}
