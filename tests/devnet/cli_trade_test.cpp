// dravolk-cli trade on the devnet: it buys and sells on every venue of the local chain with the call
// the window sends for one wallet, and a trade slipped in between its quote and its send (a node in
// the middle front-runs it) costs the wallet at most its slippage.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "devnet_fixture.hpp"
#include "local_http_server.hpp"
#include "net/http_client.hpp"

using namespace devnet;
using nlohmann::json;

namespace {

// What one run of the program left behind. The status stays -1 if the command could not be started
// or did not exit normally.
struct CliTrade {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    // Parses without exceptions: output that is not JSON gives a discarded value, for which
    // is_object() is false, so a test can fail with the raw text.
    json line() const { return json::parse(out, nullptr, false); }
};

// Runs `dravolk-cli --rpc URL --chains FILE trade ARGS` with the key on standard input.
CliTrade runTrade(const std::string& rpcUrl, const std::string& chainsFile, const std::string& keyHex,
                  const std::string& args) {
    // The directory is named by process, not by call, and is removed at the end, so two runs in
    // one process must not overlap.
    const auto dir = std::filesystem::temp_directory_path() / ("dravolk-trade-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto keyFile = dir / "key", errFile = dir / "err";
    {
        // The inner scope closes the file, so the key is fully written before the shell opens it
        // as standard input.
        std::ofstream k(keyFile);
        k << keyHex << '\n';
    }
    ::chmod(keyFile.c_str(), 0600);
    // The URL and paths are in single quotes and must not contain one. args is left unquoted so
    // that the shell splits it into separate words. The key reaches the program through the
    // redirect and never appears on the command line.
    const std::string cmd = "'" DRAVOLK_CLI "' --rpc '" + rpcUrl + "' --chains '" + chainsFile + "' trade " + args +
                            " < '" + keyFile.string() + "' 2> '" + errFile.string() + "'";
    CliTrade r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
        // Called only after the output was read to its end, so the program cannot block on a full
        // pipe. Its errors go to a file, which keeps them apart from the JSON.
        const int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return r;
}

// Amounts travel as JSON strings, since 1000 tokens of 18 decimals is 10^21, more than 64 bits
// hold. A null throws here, so a field that may be null, such as a curve's quote, has to be
// checked first.
BigInt big(const json& j) { return BigInt(j.get<std::string>()); }

class CliTradeTest : public DevnetTest {
protected:
    // An empty url means the devnet's own node; the front-run test passes the address of its node
    // in the middle instead.
    CliTrade trade(const Wallet& w, const std::string& args, const std::string& url = "") {
        return runTrade(url.empty() ? net().rpcUrl : url, net().chainFile, eth::PrivateKeyHex(w.key), args);
    }
};

struct Venue {
    const char* pool;
    int index;
    const char* base;  // --base, empty for the native coin
};

}  // namespace

TEST_F(CliTradeTest, BuysAndSellsOnEveryVenue) {
    const Wallet& w = wallet(18);
    const Venue venues[] = {{"v2Native", 0, ""},
                            {"v2Token", 0, "USDT"},
                            {"v3Native", 1, ""},
                            {"v3Token", 1, "USDT"},
                            {"curveNative", 2, ""}};
    for (const Venue& v : venues) {
        SCOPED_TRACE(v.pool);
        const Address token = net().pool(v.pool, "token");
        const std::string common = "--chain BSC --token " + token.checksum() + " --venue " + std::to_string(v.index) +
                                   (*v.base ? std::string(" --base ") + v.base : std::string()) + " --wait";
        const bool curve = v.index == 2;
        // Only a token base needs an allowance for the buy; the native coin is sent as the
        // transaction's value.
        if (*v.base) approve(w, net().token(v.base), net().cps);
        // A curve sell approves exactly its own amount first: no standing allowance.
        if (!curve) approve(w, token, net().cps);

        // Taken before the trade, because delta() is the change since this point. The sell takes a
        // new one so that it does not count the buy.
        auto b = watch({{token, w.address}});
        const CliTrade buy =
            trade(w, "buy --amount " + std::string(*v.base ? "10" : "0.05") + " --slippage 1 " + common);
        ASSERT_EQ(buy.status, 0) << buy.err;
        const json bought = buy.line();
        ASSERT_TRUE(bought.is_object()) << buy.out;
        EXPECT_EQ(bought["status"], 1);
        EXPECT_EQ(b.delta(token, w.address), big(bought["out"]));
        if (!curve) {
            EXPECT_GE(big(bought["out"]), big(bought["minOut"]));
            // A slippage of 1 % keeps 9900 parts in 10000, rounded down: a quote of 1001 would
            // give a minimum of 990.
            EXPECT_EQ(big(bought["minOut"]), big(bought["quote"]) * 9900 / 10000);
            EXPECT_EQ(big(bought["out"]), big(bought["quote"])) << "nothing moved the pool in between";
        } else {
            EXPECT_TRUE(bought["quote"].is_null());
        }

        auto s = watch({{token, w.address}});
        // Sells a fixed 1000 tokens, so the wallet must hold at least that many after the buy.
        // With no slippage allowed, any move of the pool between quote and trade would make the
        // sell revert.
        const CliTrade sell = trade(w, "sell --amount 1000 --slippage 0 " + common);
        ASSERT_EQ(sell.status, 0) << sell.err;
        const json sold = sell.line();
        EXPECT_EQ(sold["status"], 1);
        EXPECT_EQ(-s.delta(token, w.address), 1000 * kE18);
        if (!curve) {
            EXPECT_EQ(big(sold["out"]), big(sold["quote"])) << "0 % is the quote";
        }
        if (curve) {
            EXPECT_EQ(allowance(token, w.address, net().tokenManager), 0) << "the sale used its approval up";
        }
    }
}

// A node in the middle sends another buyer's trade first when the wallet's transaction arrives:
// beyond the slippage the wallet's trade reverts and it keeps what it had; within it, it gets at
// least its quote less the slippage.
TEST_F(CliTradeTest, AFrontRunCostsAtMostTheSlippage) {
    const Wallet& w = wallet(18);
    const Wallet& runner = wallet(19);
    net::HttpClient forward;
    // Set by the test, taken once by the server's thread when the wallet's transaction arrives.
    std::mutex frontRunMu;
    std::function<void()> frontRun;
    // Passes each request on to the real node and its answer back. When a raw transaction comes
    // by, the waiting front-run is sent first, so it is ahead of the wallet's trade but after the
    // program has taken its quote.
    nettest::LocalHttpServer node([&](nettest::Exchange& ex) {
        std::function<void()> run;
        if (ex.request.body.find("eth_sendRawTransaction") != std::string::npos) {
            std::lock_guard lock(frontRunMu);
            // Taking the function out leaves null behind, so it runs once even if the program
            // sends again. It runs after the lock is released, so the mutex is not held during the
            // runner's trade.
            run = std::exchange(frontRun, nullptr);
        }
        if (run) run();
        auto r = forward.post(net().rpcUrl, ex.request.body, {{"Content-Type", "application/json"}});
        if (r) ex.reply(int(r->status), r->body);
        else ex.reply(502, "{}");
    });
    const chain::CPSStableFeeInfo noStable{0, net().feeReceiver};
    const chain::CPSActiveFeeInfo noActive{0, 0, 0, net().feeReceiver, true};
    struct Case {
        const char* pool;
        int index;
        BigInt runnerBuy;
        bool reverts;
    };
    // The wallet spends 0.5 coin with 1 % slippage. A runner's buy of 3 or 5 coins moves the price
    // beyond that, while kE18 / 1000, a thousandth of a coin, stays well within it.
    const Case cases[] = {
        {"v2Native", 0, 5 * kE18, true},    {"v2Native", 0, kE18 / 1000, false},
        {"v3Native", 1, 5 * kE18, true},    {"v3Native", 1, kE18 / 1000, false},
        {"curveNative", 2, 3 * kE18, true}, {"curveNative", 2, kE18 / 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pool) + (c.reverts ? " large" : " small"));
        const Address token = net().pool(c.pool, "token");
        std::unique_lock setLock(frontRunMu);
        // token is copied, the rest is held by reference; the row and the wallets outlive the
        // call, which happens during trade() below. The runner sets its own minimum output to 0 on
        // the two pools, so the price does not stop it.
        frontRun = [&, token] {
            if (c.index == 0)
                send(runner, cps().SwapEthForToken(c.runnerBuy, net().v2Router, net().weth, token, 0, noStable));
            else if (c.index == 1)
                send(runner, cps().BuyV3Min(c.runnerBuy, net().v3Factory, v3Path(net().weth, 2500, token), c.runnerBuy,
                                            0, noActive));
            else
                send(runner, cps().FourMemeBuy(c.runnerBuy, net().helper, Address{}, token, c.runnerBuy,
                                               curve(token).Offers, 10000, noStable));
        };
        // Released before the trade starts. The server's thread needs this lock to forward the
        // wallet's transaction, so holding it through trade() would leave both waiting.
        setLock.unlock();
        auto b = watch({{token, w.address}});
        const CliTrade t = trade(w,
                                 "buy --amount 0.5 --slippage 1 --chain BSC --wait --token " + token.checksum() +
                                     " --venue " + std::to_string(c.index),
                                 node.url("/"));
        // A reverted trade still exits with 0, because the program did its work; the status inside
        // the JSON line tells whether the trade went through.
        ASSERT_EQ(t.status, 0) << t.err;
        {
            std::lock_guard lock(frontRunMu);
            // Without this check the small cases would pass even if no front-run had been sent.
            EXPECT_FALSE(frontRun) << "the front-run went in";
        }
        const json line = t.line();
        if (c.reverts) {
            EXPECT_EQ(line["status"], 0);
            EXPECT_EQ(b.delta(token, w.address), 0);
        } else {
            EXPECT_EQ(line["status"], 1);
            if (c.index != 2) EXPECT_GE(b.delta(token, w.address), big(line["minOut"]));
            else EXPECT_GT(b.delta(token, w.address), 0);
        }
    }
}

TEST_F(CliTradeTest, ErrorsAreOneLineAndStatusOne) {
    const Wallet& w = wallet(18);
    const std::string token = net().pool("v2Native", "token").checksum();
    // In turn an unknown action, an unknown chain, a venue index that does not exist and a
    // slippage above 100 %.
    for (const std::string& args :
         {std::string("swap --chain BSC"), "buy --chain Nowhere --token " + token + " --amount 1",
          "buy --chain BSC --token " + token + " --amount 1 --venue 7",
          "buy --chain BSC --token " + token + " --amount 1 --slippage 101"}) {
        SCOPED_TRACE(args);
        const CliTrade t = trade(w, args);
        EXPECT_EQ(t.status, 1);
        EXPECT_TRUE(t.out.empty());
        ASSERT_FALSE(t.err.empty());
        // The first newline has to be the last character, which proves there is exactly one line
        // and that it is ended.
        EXPECT_EQ(t.err.find('\n'), t.err.size() - 1) << t.err;
        // The key is searched for without its first two characters, so it would be found whether
        // printed with a prefix or not.
        EXPECT_EQ(t.err.find(eth::PrivateKeyHex(w.key).substr(2)), std::string::npos);
    }
}
