// Airdrop and collection figures on the real window (offscreen) against a running devnet
// (DRAVOLK_DEVNET_JSON names its devnet.json; bench/tools/run.sh starts one):
//   1. an airdrop of the native coin to N fresh receivers (default 3,000) in 捆绑模式: wall time from
//      确定空投 until the button is enabled again, the transactions it took, the longest stretch in
//      which the UI thread did not get to run a 1 ms timer, and a check of every receiver's balance;
//   2. a native collection (mode 全部, automatic gas) from the first M of them (default 1,000) to
//      the main wallet: wall time until the last transfer is sent and mined, the UI's longest stall,
//      and what each wallet keeps afterwards against 21000 × the base fee it was sent at.
// Prints figures; never fails on time.
//   tools_bench [receivers] [wallets]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devnet_bench.hpp"

#include "app/chain_table.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "eth/keys.hpp"
#include "features/airdrop/airdrop.hpp"
#include "features/centralize/centralize.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_ui_thread.hpp"
#include "ui_stall.hpp"

namespace {

using benchkit::readFile;

eth::PrivateKey benchKey(unsigned long n) { return benchkit::benchKey(0xBE7C0000UL, n); }

using bench::serveUntil;

int countLines(const ui::TForm1& form, const QString& prefix) {
    int n = 0;
    for (const QString& l : form.control<QPlainTextEdit>("Logs")->toPlainText().split('\n'))
        if (l.mid(20).startsWith(prefix)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t receivers = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    const size_t wallets = std::min(receivers, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : size_t(1000));
    const char* devnetJson = std::getenv("DRAVOLK_DEVNET_JSON");
    if (!devnetJson) {
        std::printf("tools_bench: DRAVOLK_DEVNET_JSON unset (bench/tools/run.sh starts a devnet)\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app::installProcessLogger();
    QApplication application(argc, argv);
    ui::QtUiThread uiThread;

    auto devnet = nlohmann::json::parse(readFile(devnetJson));
    app::Session ctx;
    ctx.chain = app::decodeChainInfo(readFile(devnet["files"]["chain"].get<std::string>())).value();
    ctx.rpc = std::make_shared<const net::RpcClient>(devnet["rpc"].get<std::string>());
    ctx.node = std::make_shared<chain::RpcNode>(ctx.rpc);
    ctx.chainId = devnet["chainId"].get<uint64_t>();
    ctx.cps = std::make_shared<const chain::Cps>(chain::NewCps(ctx.chain.Cps).value());
    std::string mainKey = devnet["main"]["key"].get<std::string>();
    ctx.mainKey = std::make_shared<const eth::PrivateKey>(eth::parsePrivateKeyText(mainKey, true, true).value());
    const eth::Address main = ctx.mainKey->address();
    airdrop::Airdrop::shared().setContextProvider([ctx] { return ctx; });
    centralize::Centralize::shared().setContextProvider([ctx] { return ctx; });
    app::setRpcClientPresent(true);
    app::setMainWalletReady(true);
    app::ScriptedDialogs dialogs;  // a retry prompt would be answered No and show in the figures
    app::setDialogService(&dialogs);

    ui::TForm1 form;
    form.show();
    auto click = [&](const char* name) { form.control<QPushButton>(name)->click(); };
    auto text = [&](const char* name, const std::string& t) {
        if (auto* e = form.control<QLineEdit>(name)) e->setText(QString::fromStdString(t));
        else if (auto* c = form.control<QComboBox>(name)) c->setEditText(QString::fromStdString(t));
    };
    auto enabled = [&](const char* name) { return form.control<QPushButton>(name)->isEnabled(); };

    // ---- 1. airdrop
    std::string list;
    for (size_t i = 0; i < receivers; ++i) list += benchKey(i).address().checksum() + "\n";
    form.control<QPlainTextEdit>("Airdrop_List")->setPlainText(QString::fromStdString(list));
    text("Airdrop_Token", ctx.chain.WETH.Addr.checksum());
    click("Airdrop_Query");
    serveUntil([&] { return enabled("Airdrop_Query"); }, 60);
    text("Airdrop_MinAmount", "0.01");
    text("Airdrop_MaxAmount", "0.02");
    click("Airdrop_RandomAmount");
    form.control<QComboBox>("Airdrop_Mode")->setCurrentIndex(1);
    const uint64_t nonce0 = ctx.rpc->pendingNonce(main).value();
    QElapsedTimer airdropClock;
    airdropClock.start();
    click("Airdrop_Confirm");
    const double airdropStall = serveUntil([&] { return enabled("Airdrop_Confirm"); }, 600);
    const double airdropSeconds = airdropClock.nsecsElapsed() / 1e9;
    const uint64_t txs = ctx.rpc->pendingNonce(main).value() - nonce0;
    size_t exact = 0;
    const auto amounts = airdrop::Airdrop::shared().amounts();
    for (size_t i = 0; i < receivers; ++i) {
        const eth::Address a = benchKey(i).address();
        if (ctx.rpc->balance(a).value() == amounts.at(a)) ++exact;
    }
    std::printf(
        "airdrop: %zu receivers in 捆绑模式: %.2f s, %llu transactions, %zu of %zu balances exact, "
        "UI longest stall %.1f ms, retry prompts %zu\n",
        receivers, airdropSeconds, (unsigned long long)txs, exact, receivers, airdropStall, dialogs.questions().size());

    // ---- 2. native collection
    std::string keys;
    for (size_t i = 0; i < wallets; ++i) keys += eth::PrivateKeyHex(benchKey(i)) + "\n";
    form.control<QPlainTextEdit>("Centralize_List")->setPlainText(QString::fromStdString(keys));
    text("Centralize_Token", ctx.chain.WETH.Addr.checksum());
    text("Centralize_ToAddr", main.checksum());
    click("Centralize_Query");
    serveUntil([&] { return enabled("Centralize_Query"); }, 60);
    form.control<QComboBox>("Centralize_Mode")->setCurrentIndex(0);
    click("Centralize_CreateAmount");
    const int sentBefore = countLines(form, "交易已发送:");
    const eth::BigInt mainBefore = ctx.rpc->balance(main).value();
    const eth::BigInt baseFee = *ctx.rpc->latestHeader().value().baseFeePerGas;
    const eth::BigInt tip = ctx.rpc->maxPriorityFeePerGas().value();
    QElapsedTimer collectClock;
    collectClock.start();
    click("Centralize_Confirm");
    const double collectStall =
        serveUntil([&] { return countLines(form, "交易已发送:") - sentBefore >= int(wallets); }, 600);
    const double sentSeconds = collectClock.nsecsElapsed() / 1e9;
    // The node accepts transfers faster than it mines them: wait until every wallet's transfer is in a block.
    auto minedNonce = [&](size_t i) {
        auto n = ctx.rpc->request("eth_getTransactionCount", {benchKey(i).address().hex(), "latest"});
        return n ? net::rpc::parseQuantityU64(*n).value_or(0) : 0;
    };
    size_t mined = 0;
    serveUntil(
        [&] {
            while (mined < wallets && minedNonce(mined) >= 1) ++mined;
            return mined == wallets;
        },
        600);
    const double collectSeconds = collectClock.nsecsElapsed() / 1e9;
    eth::BigInt kept = 0, keptMin = -1, keptMax = 0;
    for (size_t i = 0; i < wallets; ++i) {
        eth::BigInt b = ctx.rpc->balance(benchKey(i).address()).value();
        kept += b;
        if (keptMin < 0 || b < keptMin) keptMin = b;
        if (b > keptMax) keptMax = b;
    }
    std::printf(
        "collection: %zu wallets, native, mode 全部, automatic gas: all sent after %.2f s, all mined after "
        "%.2f s (%.1f transfers/s), UI longest stall %.1f ms, main wallet +%s wei\n",
        wallets, sentSeconds, collectSeconds, wallets / collectSeconds, collectStall,
        eth::BigInt(ctx.rpc->balance(main).value() - mainBefore).get_str().c_str());
    const eth::BigInt baseAfter = *ctx.rpc->latestHeader().value().baseFeePerGas;
    std::printf(
        "collection: each wallet keeps %s to %s wei (total %s); base fee at the start %s wei, tip %s wei, "
        "fee cap 2 × base + tip; base fee at the end %s wei\n",
        keptMin.get_str().c_str(), keptMax.get_str().c_str(), kept.get_str().c_str(), baseFee.get_str().c_str(),
        tip.get_str().c_str(), baseAfter.get_str().c_str());
    app::setDialogService(nullptr);
    return 0;
}
