// The home controller on the local chain: balances and approval marks after real transfers and
// approvals, the price of every venue against the pool's own state, the 3-second refresh after a
// swap made from outside the program, one refresh job after two queries, and the gas probes.
//
// Expected values are computed here from reads that do not go through the helper contract.
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "eth/amounts.hpp"
#include "home_devnet.hpp"
#include "home_fakes.hpp"
#include "local_http_server.hpp"
#include "net/http_client.hpp"

using namespace devnet;
using namespace homedevnet;
using home::HomeBatch;
using home::Input;
using home::Output;

namespace {

BigInt pow10(unsigned n) { return eth::pow10(n); }

// Decimal text of num/den rounded half up to `places` digits, trailing zeros kept or trimmed.
std::string ratioText(const BigInt& num, const BigInt& den, unsigned places, bool trim) {
    BigInt scaled = (num * pow10(places) * 2 + den) / (den * 2);
    std::string digits = scaled.get_str();
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string out = digits.substr(0, digits.size() - places);
    std::string frac = digits.substr(digits.size() - places);
    if (trim) frac.erase(frac.find_last_not_of('0') + 1);
    return frac.empty() ? out : out + "." + frac;
}

// The V2 price rule: base ÷ token rounded to 16 places, then the point moved by the decimals.
std::string v2PriceText(const BigInt& base, const BigInt& token, int tokenDecimals, int baseDecimals) {
    BigInt q = (base * pow10(16) * 2 + token) / (token * 2);  // × 10^16, half up
    int shift = tokenDecimals - baseDecimals;
    BigInt num = shift >= 0 ? BigInt(q * pow10(shift)) : q;
    BigInt den = shift >= 0 ? pow10(16) : BigInt(pow10(16) * pow10(-shift));
    return ratioText(num, den, 16 + (shift < 0 ? -shift : 0), true);
}

// The V3 price rule in exact rational arithmetic: (sqrtP / 2^96)² × (the double nearest to
// 10^(d0−d1)), inverted when the base is token0, to 18 places.
std::string v3PriceText(const BigInt& sqrtP, int d0, int d1, bool baseIsToken1) {
    double f = std::strtod(("1e" + std::to_string(d0 - d1)).c_str(), nullptr);
    int exp;
    double frac = std::frexp(f, &exp);
    BigInt mant(static_cast<unsigned long>(std::ldexp(frac, 53)));
    exp -= 53;
    BigInt num = sqrtP * sqrtP * mant;
    BigInt den = BigInt(1) << 192;
    if (exp >= 0) num <<= exp;
    else den <<= -exp;
    if (!baseIsToken1) std::swap(num, den);
    return ratioText(num, den, 18, false);
}

class HomeDevnet : public homedevnet::HomeDevnetBase {
protected:
    // Waits until the shown price is `want`, for at most `seconds`.
    bool priceBecomes(const std::string& want, int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (shown(Output::Price) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shown(Output::Price) == want;
    }
    std::string v2Price(const char* pool) {
        Address token = net().pool(pool, "token"), base = net().pool(pool, "base");
        V2Reserves r = v2Reserves(net().pool(pool, "pair"), base);
        return v2PriceText(r.base, r.token, decimals(token), decimals(base));
    }
    void transfer(const Wallet& from, const Address& token, const Address& to, const BigInt& amount) {
        expectMined(send(from, must(chain::NewERC(token), "ERC").Transfer(to, amount)));
    }
};

}  // namespace

TEST_F(HomeDevnet, BalancesAndApprovalMarksMatchTheChain) {
    struct Case {
        const char* what;
        int router, base;
        const char* pool;
        bool sellSpenderIsManager;
    } cases[] = {
        {"V2, native base", kV2, kBaseNative, "v2Native", false},
        {"V2, USDT base", kV2, kBaseUsdt, "v2Token", false},
        {"launchpad curve, native base", kCurve, kBaseNative, "curveNative", true},
    };
    importDemoWallets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Address token = net().pool(c.pool, "token");
        const Address base = c.base == kBaseNative ? net().weth : net().token("USDT");
        const Address sellSpender = c.sellSpenderIsManager ? net().tokenManager : net().cps;
        queryPool(c.router, c.base, token);
        home_->stopPoolRefresh(true);

        // Transfers and approvals through the bindings: wallet 0 sends tokens and coins to wallet 1,
        // wallet 2 approves both spenders fully, wallet 3 approves less than it holds, and wallet 1
        // approves the sells' spender only after receiving.
        transfer(wallet(0), token, wallet(1).address, BigInt(1234) * kE18 + 5);
        expectMined(send(wallet(0), chain::ContractTx{wallet(1).address, BigInt(3) * kE18 / 2, {}}));
        approve(wallet(2), token, sellSpender);
        approve(wallet(2), base, net().cps);
        approve(wallet(3), token, sellSpender, BigInt(10));
        approve(wallet(3), base, net().cps, BigInt(10));
        approve(wallet(1), token, c.sellSpenderIsManager ? net().cps : net().tokenManager);  // the wrong spender
        // A pair's batch sell takes only the tokens of the main wallet's batch group: wallet 2 joins
        // it, wallet 4 joins it and approves nothing.
        if (!c.sellSpenderIsManager) {
            joinMainGroup(wallet(2));
            joinMainGroup(wallet(4));
        }

        for (size_t i = 0; i < view_.rows.size(); ++i) checkRow(i, i < 5);
        home_->QueryETHAndToken();
        ASSERT_TRUE(dialogs_.messages().empty()) << dialogs_.messages().front();

        const int baseDecimals = decimals(base), tokenDecimals = decimals(token);
        const auto groups =
            must(cps().QueryBatchGroups(reads(), {wallet(0).address, wallet(1).address, wallet(2).address,
                                                  wallet(3).address, wallet(4).address}),
                 "queryBatchGroups");
        for (int i = 0; i < 5; ++i) {
            const Address w = wallet(i).address;
            const BigInt eth = native(w), tokens = balanceOf(token, w);
            const BigInt baseHeld = c.base == kBaseNative ? eth : balanceOf(base, w);
            const BigInt sellAllowed = allowance(token, w, sellSpender);
            (void)groups;  // the batch group gates batch sells only, not the mark
            // On the curve every sell approves its own amount: the mark is given whatever the allowance.
            const bool sell = c.sellSpenderIsManager || (sellAllowed > 0 && sellAllowed >= tokens);
            const BigInt buyAllowed = allowance(base, w, net().cps);
            const bool buy = c.base == kBaseNative || (buyAllowed > 0 && buyAllowed >= baseHeld);
            auto a = home_->account(w);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->EthBalance, eth) << i;
            EXPECT_EQ(a->TokenBalance, tokens) << i;
            EXPECT_EQ(a->BaseTokenBalance, baseHeld) << i;
            EXPECT_EQ(a->TokenApprove, sell) << i;
            EXPECT_EQ(a->BaseTokenApprove, buy) << i;
            const auto& t = view_.rows[i].texts;
            EXPECT_EQ(t[home::kColSellApprove], sell ? "✔" : "✘") << i;
            EXPECT_EQ(t[home::kColBuyApprove], buy ? "✔" : "✘") << i;
            EXPECT_EQ(t[home::kColEth], ratioText(eth, kE18, 4, false)) << i;
            EXPECT_EQ(t[home::kColBase], ratioText(baseHeld, pow10(baseDecimals), 4, false)) << i;
            EXPECT_EQ(t[home::kColToken], ratioText(tokens, pow10(tokenDecimals), 4, false)) << i;
        }
        EXPECT_TRUE(home_->account(wallet(2).address)->TokenApprove);
        for (int i : {3, 1, 4}) EXPECT_EQ(home_->account(wallet(i).address)->TokenApprove, c.sellSpenderIsManager) << i;
        // Rows that were not checked are not written.
        EXPECT_EQ(view_.rows[5].texts[home::kColEth], "-");
    }
}

TEST_F(HomeDevnet, ThePriceOfEveryVenueFollowsThePoolsOwnState) {
    struct Case {
        const char* pool;
        int router, base;
    } cases[] = {
        {"v2Native", kV2, kBaseNative},    {"v2Native9", kV2, kBaseNative}, {"v2Token", kV2, kBaseUsdt},
        {"v3Native", kV3, kBaseNative},    {"v3Token", kV3, kBaseUsdt},     {"curveNative", kCurve, kBaseNative},
        {"curveToken", kCurve, kBaseUsdt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool);
        log_->clear();
        const Address token = net().pool(c.pool, "token");
        const Address base = net().pool(c.pool, "base");
        queryPool(c.router, c.base, token);
        home_->stopPoolRefresh(true);
        std::string want;
        if (c.router == kV2) {
            want = v2Price(c.pool);
        } else if (c.router == kV3) {
            const Address pool = net().pool(c.pool, "pool");
            const Address t0 = *view(pool, "token0()", {}, "address")[0].address();
            const Address t1 = *view(pool, "token1()", {}, "address")[0].address();
            want = v3PriceText(v3State(pool).sqrtPriceX96, decimals(t0), decimals(t1), t1 == base);
            EXPECT_EQ(home_->pool().snapshot.pool, pool);
            EXPECT_EQ(home_->pool().snapshot.baseIsToken1, t1 == base);
        } else {
            want = ratioText(curve(token).LastPrice, pow10(decimals(base)), 16, true);
            EXPECT_EQ(home_->pool().snapshot.manager, net().tokenManager);
        }
        EXPECT_EQ(shown(Output::Price), want);
        EXPECT_EQ(home_->currentPrice(), eth::Decimal::parse(want).value());
    }
}

TEST_F(HomeDevnet, TheRefreshFollowsASwapMadeOutsideTheProgram) {
    const Address token = net().pool("v2Native", "token");
    queryPool(kV2, kBaseNative, token);
    const std::string before = v2Price("v2Native");
    ASSERT_TRUE(priceBecomes(before, 10));

    // Wallet 5 buys through the helper contract with 5 coins: the pool's price rises.
    const BigInt amount = BigInt(5) * kE18;
    expectMined(send(wallet(5), cps().SwapEthForToken(amount, net().pool("v2Native", "router"), net().weth, token, 0,
                                                      chain::CPSStableFeeInfo{0, net().feeReceiver})));
    const std::string after = v2Price("v2Native");
    ASSERT_NE(after, before);
    EXPECT_TRUE(priceBecomes(after, 10)) << shown(Output::Price) << " instead of " << after;

    // Every run also refreshed the gas estimate from the node: the probe's limit and the tip.
    home::GasState g = home_->gas();
    ASSERT_TRUE(g.prices);
    EXPECT_GT(g.buyGasLimit, 21000u);
    EXPECT_EQ(g.sellGasLimit, g.buyGasLimit);
    const std::string cost = eth::BigIntRsh(g.prices->tipCap * BigInt(static_cast<unsigned long>(g.buyGasLimit)), 18);
    for (int i = 0; i < 100 && shown(Output::EstimateGasBuy) != cost + " BNB"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(shown(Output::EstimateGasBuy), cost + " BNB");
    EXPECT_EQ(home_->poolJobCount(), 1u);
}

TEST_F(HomeDevnet, QueryingTwiceLeavesOneJob) {
    queryPool(kV3, kBaseNative, net().pool("v3Native", "token"));
    queryPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    EXPECT_EQ(home_->poolJobCount(), 1u);
    // Only the last query's pool is shown from then on: after several more runs, still its price.
    const std::string want = v2Price("v2Native");
    const uint64_t runs = home_->poolRefreshRuns();
    for (int i = 0; i < 200 && home_->poolRefreshRuns() < runs + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(home_->poolRefreshRuns(), runs + 1);
    EXPECT_EQ(shown(Output::Price), want);
    EXPECT_EQ(home_->pool().PoolType, 31);
}

TEST_F(HomeDevnet, GasProbesEstimateABuyOnEveryNativeVenue) {
    struct Case {
        const char* pool;
        int router;
        uint8_t type;
    } cases[] = {{"v2Native", kV2, 31}, {"v3Native", kV3, 32}, {"curveNative", kCurve, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool);
        log_->clear();
        queryPool(c.router, kBaseNative, net().pool(c.pool, "token"));
        home_->stopPoolRefresh(true);
        EXPECT_EQ(home_->pool().PoolType, c.type);
        home_->getAutoGas();
        EXPECT_GT(home_->gas().buyGasLimit, 21000u);
        EXPECT_EQ(log_->count("查询gas limit失败2："), 0u);
    }
    // The main wallet has not approved USDT to the helper contract: the token-base V2 probe fails,
    // is logged, and leaves no estimate.
    log_->clear();
    queryPool(kV2, kBaseUsdt, net().pool("v2Token", "token"));
    home_->stopPoolRefresh(true);
    log_->clear();
    home_->getAutoGas();
    EXPECT_EQ(home_->gas().buyGasLimit, 0u);
    EXPECT_EQ(log_->count("查询gas limit失败2："), 1u);
    EXPECT_EQ(home_->computeGasFee(), (std::pair<std::string, std::string>{"0", "0"}));
}

// 查询池子 through one node, then 保存 switches to a second node and the first one goes away: the
// refresh goes on against the second node, with no error line, and the price follows the pool.
TEST_F(HomeDevnet, RefreshFollowsTheNodeAfterASwitch) {
    // The first node: a forwarder in front of the devnet, stopped after the query.
    net::HttpClient forward;
    std::atomic<int> forwarded{0};
    auto first = std::make_unique<nettest::LocalHttpServer>([&](nettest::Exchange& ex) {
        ++forwarded;
        auto r = forward.post(net().rpcUrl, ex.request.body, {{"Content-Type", "application/json"}});
        if (r) ex.reply(int(r->status), r->body);
        else ex.reply(502, "{}");
    });
    {
        std::lock_guard lock(ctxMu_);
        ctx_.node = std::make_shared<chain::RpcNode>(std::make_shared<net::RpcClient>(first->url("/")));
    }
    home_->setRefreshPeriod(std::chrono::milliseconds(200));
    queryPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    EXPECT_GT(forwarded.load(), 0);

    // 保存 with the second node's RPC (the devnet itself); then the first node stops.
    {
        std::lock_guard lock(ctxMu_);
        ctx_.node = std::make_shared<chain::RpcNode>(std::make_shared<net::RpcClient>(net().rpcUrl));
    }
    const uint64_t switched = home_->poolRefreshRuns();
    for (int i = 0; i < 100 && home_->poolRefreshRuns() < switched + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.reset();
    log_->clear();
    const int before = forwarded.load();

    const uint64_t runs = home_->poolRefreshRuns();
    for (int i = 0; i < 200 && home_->poolRefreshRuns() < runs + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    home_->stopPoolRefresh(true);
    EXPECT_GE(home_->poolRefreshRuns(), runs + 3);
    EXPECT_EQ(forwarded.load(), before);
    EXPECT_EQ(log_->count("查询池子失败："), 0u);
    EXPECT_EQ(shown(Output::Price), v2Price("v2Native"));
}
