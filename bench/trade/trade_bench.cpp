// Buy figures of the home controller against a running devnet (DRAVOLK_DEVNET_JSON names its
// devnet.json; bench/trade/run.sh starts one):
//   1. a per-wallet buy by N fresh wallets (default 200) on the V2 pool of the native coin, checked
//      in the home list and bought as 一键买入 runs it: time from the start until the node has
//      accepted every transaction ("交易已发送" N times), until every receipt is logged, and until
//      the batch ends (with the balance refresh); and the calls that waited for the UI thread
//      meanwhile (UiThread::sync off it: none, the batch reads the list, not the page);
//   2. in the same run, peer_buy.mjs on the same node with N other fresh wallets: ethers.js doing
//      the same buys, and the node's floor (the same buys signed beforehand and sent at once);
//   3. a bundle buy by N more wallets: whether every transaction landed in one block, and the gas
//      the block used.
// Prints figures; never fails on time.
//   trade_bench [wallets]
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devnet_bench.hpp"

#include "chain/log.hpp"
#include "home_fakes.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using eth::BigInt;

using benchkit::readFile;

eth::PrivateKey benchKey(unsigned long n) { return benchkit::benchKey(0xB0C70000UL, n); }

// Lines of the log with the time they arrived.
struct TimedLog : app::LogOutput {
    std::mutex mu;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    size_t write(std::string_view line) override {
        add(std::string(line.substr(line.size() >= 20 ? 20 : 0)));
        return line.size();
    }
    void add(std::string body) {
        while (!body.empty() && body.back() == '\n') body.pop_back();
        std::lock_guard lock(mu);
        lines.emplace_back(Clock::now(), std::move(body));
    }
    // When the n-th line starting with `prefix` arrived, in ms after `start`; -1 when it did not.
    double nth(const std::string& prefix, size_t n, Clock::time_point start) {
        std::lock_guard lock(mu);
        size_t seen = 0;
        for (auto& [t, l] : lines)
            if (l.rfind(prefix, 0) == 0 && ++seen == n)
                return std::chrono::duration<double, std::milli>(t - start).count();
        return -1;
    }
    std::vector<std::string> after(const std::string& prefix) {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (auto& [t, l] : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    void clear() {
        std::lock_guard lock(mu);
        lines.clear();
    }
};

std::string runPeer(const std::string& script, const std::string& request) {
    char path[] = "/tmp/dravolk-peer-XXXXXX";
    int fd = mkstemp(path);  // owner-only: it holds the peer's keys
    if (fd < 0) return {};
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) return {};
    close(fd);
    std::string cmd = "node '" + script + "' < '" + std::string(path) + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    std::remove(path);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const char* devnetJson = std::getenv("DRAVOLK_DEVNET_JSON");
    const char* peerScript = std::getenv("DRAVOLK_PEER_SCRIPT");
    if (!devnetJson || !peerScript) {
        std::fprintf(stderr, "set DRAVOLK_DEVNET_JSON and DRAVOLK_PEER_SCRIPT (bench/trade/run.sh does)\n");
        return 2;
    }
    auto json = nlohmann::json::parse(readFile(devnetJson));
    hometest::SerialUiThread ui;
    auto log = std::make_shared<TimedLog>();
    app::logger().setOutput(log);
    chain::setLogSink([log](const std::string& line) { log->add(line); });

    app::Session ctx;
    ctx.chain = app::decodeChainInfo(readFile(json["files"]["chain"].get<std::string>())).value();
    ctx.fees = app::FeeSchedule{30, 0, 1000000000000000, 0, 0, 0, 20, 0, 500000000000000};
    ctx.feeReceiver = eth::parseAddress(json["feeReceiver"]["address"].get<std::string>()).value();
    const std::string url = json["rpc"].get<std::string>();
    auto rpc = std::make_shared<net::RpcClient>(url);
    ctx.node = std::make_shared<chain::RpcNode>(rpc);
    ctx.rpc = rpc;
    ctx.chainId = json["chainId"].get<uint64_t>();
    ctx.relay = net::RelaySettings{ctx.chain.Name, json["relay"]["url"].get<std::string>(),
                                   json["relay"]["token"].get<std::string>()};
    ctx.cps = std::make_shared<const chain::Cps>(chain::NewCps(ctx.chain.Cps).value());
    auto mainKey = eth::PrivateKey::parse(json["main"]["key"].get<std::string>().substr(2)).value();
    ctx.mainKey = std::make_shared<const eth::PrivateKey>(mainKey);
    ctx.mainBalance = rpc->balance(mainKey.address()).value();

    // Fresh wallets with 100 coins each: n for ours, n for the peer (and then the floor), n for the bundle.
    std::vector<eth::PrivateKey> keys;
    for (size_t i = 0; i < 3 * n; ++i) {
        keys.push_back(benchKey(i + 1));
        if (!rpc->request("anvil_setBalance", {keys.back().address().checksum(), "0x56bc75e2d63100000"})) return 1;
    }

    hometest::FakeView view;
    std::atomic<int> sessions{0};  // program snapshots the controller took
    home::HomeBatch home(
        [&] {
            ++sessions;
            return ctx;
        },
        [](std::function<void()> t) { t(); });
    home.setView(&view);
    const auto& pool = json["pools"]["v2Native"];
    view.router = 0;
    view.mainToken = 0;
    view.inputs[home::Input::Token] = pool["token"].get<std::string>();
    home.QueryPool();
    home.stopPoolRefresh(true);
    home.getAutoGas();
    const uint64_t gasLimit = home.gas().buyGasLimit * 2;

    const BigInt amount("10000000000000000");  // 0.01 coin each
    auto listOf = [&](size_t from) {
        std::vector<home::SwapAccountInfo> list;
        for (size_t i = from; i < from + n; ++i) list.push_back({keys[i], keys[i].address(), amount});
        return list;
    };

    // 1. Ours, per wallet: the first n wallets imported into the list and checked. They hold the
    // native coin, which a buy spends without an approval.
    {
        const std::string keyFile = "/tmp/dravolk-trade-bench-keys.txt";
        {
            std::ofstream out(keyFile);
            for (size_t i = 0; i < n; ++i) out << "0x" << eth::PrivateKeyHex(keys[i]) << "\n";
        }
        home.ReadFile(keyFile);
        std::remove(keyFile.c_str());
        home.CheckAll();
        home::HomeLock lock(home::homeDataLock());
        for (auto& [address, a] : home.accounts().records()) a.BaseTokenApprove = true;
    }
    home::HomeBatch::TradeRequest request;
    request.percentMode = false;
    request.gas = common::GasChoice{true, true, BigInt(0)};
    request.amount = eth::Decimal::parse(amount.get_str()).value();
    request.slippage = eth::Decimal::parse("5").value();  // 500 basis points
    log->clear();
    sessions = 0;
    const uint64_t blockingBefore = app::UiThread::blockingCalls();
    auto start = Clock::now();
    home.Buy(request);
    const int batchSessions = sessions.load();
    const double ended = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const uint64_t blocking = app::UiThread::blockingCalls() - blockingBefore;
    const double accepted = log->nth("交易已发送", n, start);
    const double receipts = log->nth("交易成功:", n, start);

    // 2. The peer and the floor on the same node.
    nlohmann::json req{{"rpc", url},
                       {"chainId", ctx.chainId},
                       {"cps", ctx.chain.Cps.checksum()},
                       {"router", pool["router"]},
                       {"weth", ctx.chain.WETH.Addr.checksum()},
                       {"token", pool["token"]},
                       {"amount", amount.get_str()},
                       {"fee", home.getFeeAmount(amount).truncate().get_str()},
                       {"receiver", ctx.feeReceiver.checksum()},
                       {"gasLimit", gasLimit}};
    for (size_t i = n; i < 2 * n; ++i) req["peerKeys"].push_back("0x" + eth::PrivateKeyHex(keys[i]));
    // The floor's wallets are the peer's, with their next nonce: the same calls, signed beforehand.
    req["floorKeys"] = req["peerKeys"];
    const std::string peerOut = runPeer(peerScript, req.dump());
    auto peer = nlohmann::json::parse(peerOut, nullptr, false);

    std::printf("per-wallet buy, %zu wallets (ms from the start), %d session snapshot(s)\n", n, batchSessions);
    std::printf("  ours:   accepted %.0f, receipts logged %.0f, batch ended %.0f\n", accepted, receipts, ended);
    std::printf("  blocking calls to the UI thread during the batch: %llu\n",
                static_cast<unsigned long long>(blocking));
    if (peer.is_object()) {
        const double pa = peer["peerAccepted"].get<double>(), fa = peer["floorAccepted"].get<double>();
        std::printf("  ethers: accepted %.0f, receipts %.0f\n", pa, peer["peerReceipts"].get<double>());
        std::printf("  floor:  accepted %.0f, receipts %.0f (signed beforehand, sent at once)\n", fa,
                    peer["floorReceipts"].get<double>());
        std::printf("  ours / ethers to acceptance: %.2f; ours / floor: %.2f\n", accepted / pa, accepted / fa);
    } else {
        std::printf("  peer script gave no figures: %s\n", peerOut.c_str());
    }

    // 3. A bundle of n buys in one block, on the pool as it is now (the buys above moved it).
    home.QueryPool();
    home.stopPoolRefresh(true);
    log->clear();
    start = Clock::now();
    home.CommonBuy(true, true, true, 0, 0, listOf(2 * n), 500);
    const double bundleMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto hashes = log->after("生成hash：");
    std::set<std::string> blocks;
    for (const std::string& h : hashes) {
        auto r = rpc->request("eth_getTransactionReceipt", {h});
        blocks.insert(r && !r->is_null() ? (*r)["blockNumber"].get<std::string>() : "none");
    }
    std::string relayLine;
    for (const std::string& l : log->after("捆绑")) relayLine = "捆绑" + l;
    std::printf("bundle buy, %zu wallets: %zu signed, %s, blocks %zu (%s), %.0f ms\n", n, hashes.size(),
                relayLine.c_str(), blocks.size(), blocks.size() == 1 ? blocks.begin()->c_str() : "several", bundleMs);
    if (blocks.size() == 1 && *blocks.begin() != "none") {
        auto b = rpc->request("eth_getBlockByNumber", {*blocks.begin(), false});
        if (b)
            std::printf("  block gas used %s of %s\n", (*b)["gasUsed"].get<std::string>().c_str(),
                        (*b)["gasLimit"].get<std::string>().c_str());
    }
    home.setView(nullptr);
    chain::setLogSink(nullptr);
    app::logger().setOutput(nullptr);
    return 0;
}
