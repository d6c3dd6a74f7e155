// Buys and sells of the home controller on the local chain, checked by their effect on chain: what
// each wallet spent, what the fee receiver got, what arrived; the bundle in one block in list order
// through the local relay, and the relay's faults; the batch sells from the first wallet; a pool
// moved past the slippage; a node that stops in the middle of a batch.
#include <atomic>
#include <regex>
#include <thread>

#include "chain/delivery.hpp"
#include "chain/endpoint.hpp"
#include "fault_proxy.hpp"
#include "home_devnet.hpp"
#include "local_http_server.hpp"
#include "net/http_client.hpp"

using namespace devnet;
using namespace homedevnet;
using home::HomeBatch;

namespace {

enum class Fee { StableBase, StableBundle, ActiveBase };

// The service fee: rate × amount / 10000, the upper bound tested first, truncated.
BigInt feeOf(const BigInt& amount, int64_t rate, int64_t min, int64_t max) {
    BigInt q = amount * rate;  // × 10000
    if (q > BigInt(max) * 10000) return BigInt(max);
    if (q < BigInt(min) * 10000) return BigInt(min);
    return q / 10000;
}

class TradeDevnet : public HomeDevnetBase {
protected:
    void SetUp() override {
        HomeDevnetBase::SetUp();
        if (IsSkipped()) return;
        importDemoWallets();
    }
    void TearDown() override {
        receipts_.abandonAll();
        HomeDevnetBase::TearDown();
    }

    Address baseOf(int base) const { return base == kBaseNative ? net().weth : net().token("USDT"); }
    // What a balance check reads for the base: the native coin for the wrapped one.
    Address currencyOf(int base) const { return base == kBaseNative ? kNative : net().token("USDT"); }

    // 查询池子 without the refresh job.
    void openPool(int router, int base, const Address& token) {
        queryPool(router, base, token);
        home_->stopPoolRefresh(true);
    }
    // The fee receiver's holding of the base currency, and the first n wallets' of it and of the token.
    Watch watchTrade(const Address& currency, const Address& token, size_t n) {
        std::vector<std::pair<Address, Address>> watched{{currency, net().feeReceiver}};
        for (size_t i = 0; i < n; ++i) {
            watched.push_back({currency, wallet(i).address});
            watched.push_back({token, wallet(i).address});
        }
        return watch(watched);
    }
    // Checks rows [0, n) only, and reads their balances and approval marks.
    void checkFirst(size_t n) {
        std::vector<Address> wallets;
        for (size_t i = 0; i < view_.rows.size(); ++i) {
            checkRow(i, i < n);
            if (i < n) wallets.push_back(wallet(i).address);
        }
        home_->UpdateBalance(wallets);
    }
    HomeBatch::TradeRequest order(bool bundle, const char* amount, const char* slippage = "50", bool percent = false) {
        HomeBatch::TradeRequest r;
        r.percentMode = percent;
        r.bundle = bundle;
        r.gas = common::GasChoice{true, true, 0};
        r.amount = *eth::Decimal::parse(amount);
        r.slippage = *eth::Decimal::parse(slippage);
        return r;
    }
    // The hashes logged after `label`, in log order.
    std::vector<std::string> hashesAfter(const std::string& label) {
        std::vector<std::string> out;
        for (const std::string& l : log_->all())
            if (l.rfind(label, 0) == 0) out.push_back(l.substr(label.size()));
        return out;
    }
    // The hashes of the chain layer's "交易成功:" lines.
    std::vector<std::string> minedHashes() {
        std::vector<std::string> out;
        for (const std::string& l : logLines())
            if (l.rfind("交易成功: ", 0) == 0) out.push_back(l.substr(std::string("交易成功: ").size()));
        return out;
    }
    nlohmann::json rpcCall(const char* method, nlohmann::json params) {
        return must(rpc().request(method, params), method);
    }
    // The gas each sender paid for these transactions.
    std::map<Address, BigInt> gasPaid(const std::vector<std::string>& hashes) {
        std::map<Address, BigInt> out;
        for (const std::string& h : hashes) {
            auto tx = rpcCall("eth_getTransactionByHash", {h});
            auto r = rpcCall("eth_getTransactionReceipt", {h});
            Address from = addressOf(tx["from"].get<std::string>());
            BigInt cost = *net::rpc::parseQuantity(r["gasUsed"]) * *net::rpc::parseQuantity(r["effectiveGasPrice"]);
            out[from] += cost;
        }
        return out;
    }
    uint64_t nonceOf(const Address& a) { return *rpc().pendingNonce(a); }
    void relayFault(const std::string& fault) {
        net::HttpClient http;
        auto r = http.post(ctx_.relay.endpoint + "_fault", nlohmann::json{{"next", fault}}.dump(),
                           {{"Content-Type", "application/json"}, {"Authorization", ctx_.relay.token}});
        ASSERT_TRUE(r && r->status == 200) << fault;
    }
};

}  // namespace

// Each venue × sending mode × base: every wallet spends its amount and its fee, the receiver gets the
// fee of the Part's form and triple, the tokens arrive.
TEST_F(TradeDevnet, BuysSpendTheAmountAndTheFeeOnEveryVenueModeAndBase) {
    struct Case {
        const char* pool;
        int router, base;
        bool bundle;
        Fee fee;
        bool feeOnTop;  // paid beside the amount (native value), else taken from it
    } cases[] = {
        {"v2Native", kV2, kBaseNative, false, Fee::StableBase, true},
        {"v2Native", kV2, kBaseNative, true, Fee::StableBundle, true},
        {"v2Token", kV2, kBaseUsdt, false, Fee::ActiveBase, false},
        {"v2Token", kV2, kBaseUsdt, true, Fee::ActiveBase, false},
        {"v3Native", kV3, kBaseNative, false, Fee::ActiveBase, true},
        {"v3Native", kV3, kBaseNative, true, Fee::ActiveBase, true},
        {"v3Token", kV3, kBaseUsdt, false, Fee::ActiveBase, false},
        {"v3Token", kV3, kBaseUsdt, true, Fee::ActiveBase, false},
        {"curveNative", kCurve, kBaseNative, false, Fee::StableBase, true},
        {"curveNative", kCurve, kBaseNative, true, Fee::StableBundle, true},
        {"curveToken", kCurve, kBaseUsdt, false, Fee::StableBase, false},
        {"curveToken", kCurve, kBaseUsdt, true, Fee::StableBundle, false},
    };
    const size_t n = 3;
    const BigInt amount("20000000000000000");  // 0.02 of the base
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pool) + (c.bundle ? ", bundle" : ", per wallet"));
        const Address token = net().pool(c.pool, "token");
        const Address currency = currencyOf(c.base);
        openPool(c.router, c.base, token);
        for (size_t i = 0; i < n && c.base != kBaseNative; ++i) approve(wallet(i), baseOf(c.base), net().cps);
        checkFirst(n);

        auto w = watchTrade(currency, token, n);
        log_->clear();
        clearLog();
        home_->Buy(order(c.bundle, "20000000000000000"));

        const app::FeeSchedule& f = ctx_.fees;
        const BigInt fee = c.fee == Fee::StableBundle ? feeOf(amount, f.BundleBaseFee, f.BundleMin, f.BundleMax)
                                                      : feeOf(amount, f.BaseFee, f.BaseMin, f.BaseMax);
        std::vector<std::string> hashes = minedHashes();
        if (c.bundle) {
            hashes = hashesAfter(c.router == kCurve ? "生成hash:" : "生成hash：");
            EXPECT_TRUE(log_->has("捆绑交易发送成功")) << log_->all().back();
        }
        ASSERT_EQ(hashes.size(), n) << log_->all().back();
        auto gas = gasPaid(hashes);
        for (size_t i = 0; i < n; ++i) {
            const Address a = wallet(i).address;
            BigInt spent = -w.delta(currency, a) - (c.base == kBaseNative ? gas[a] : BigInt(0));
            const BigInt want = c.feeOnTop ? BigInt(amount + fee) : amount;
            // The curve hands back the few units that its steps of 10^9 tokens leave unused.
            if (c.router == kCurve) {
                EXPECT_LE(spent, want) << i;
                EXPECT_GT(spent + BigInt(1000000000), want) << i;
            } else {
                EXPECT_EQ(spent, want) << i;
            }
            EXPECT_GT(w.delta(token, a), 0) << i;
        }
        EXPECT_EQ(w.delta(currency, net().feeReceiver), fee * n);
        // The balances were read again afterwards.
        EXPECT_EQ(home_->account(wallet(0).address)->TokenBalance, balanceOf(token, wallet(0).address));
    }
}

TEST_F(TradeDevnet, ABundleLandsInOneBlockInListOrder) {
    openPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    checkFirst(5);
    home_->Buy(order(true, "10000000000000000"));
    const std::vector<std::string> hashes = hashesAfter("生成hash：");
    ASSERT_EQ(hashes.size(), 5u);
    EXPECT_EQ(log_->count("开始发起交易"), 1u);
    uint64_t block = 0;
    for (size_t i = 0; i < hashes.size(); ++i) {
        auto r = rpcCall("eth_getTransactionReceipt", {hashes[i]});
        ASSERT_FALSE(r.is_null()) << i;
        auto tx = rpcCall("eth_getTransactionByHash", {hashes[i]});
        EXPECT_EQ(addressOf(tx["from"].get<std::string>()), wallet(i).address);
        if (i == 0) block = *net::rpc::parseQuantityU64(r["blockNumber"]);
        EXPECT_EQ(*net::rpc::parseQuantityU64(r["blockNumber"]), block) << i;
        EXPECT_EQ(*net::rpc::parseQuantityU64(r["transactionIndex"]), i);
    }
    EXPECT_EQ(logLines(), std::vector<std::string>{"交易成功: " + hashes[0]});
}

// Each fault of the relay is its own message and nothing lands. An answer the relay gave is final:
// nothing waits for a receipt. A lost answer is not: the bundle's window is waited out, then each
// wallet is reported not on chain. A chain of another name signs everything and sends nothing.
TEST_F(TradeDevnet, RelayFaultsAreReportedAndOnlyALostAnswerIsWaitedOut) {
    struct Case {
        const char* fault;  // empty: the chain's name is changed instead
        std::string message;
        bool waited;
    } cases[] = {
        {"429", "请求失败,状态码:429", false},   {"500", "请求失败,状态码:500", false},
        {"unreadable", "读取响应失败:", true},   {"rpc-error", "捆绑交易被拒绝:模拟执行失败", false},
        {"close", "请求发送失败", true},         {"silent", "请求发送失败", true},
        {"", "当前链不支持捆绑买入功能", false},
    };
    openPool(kCurve, kBaseNative, net().pool("curveNative", "token"));
    checkFirst(2);
    const std::string name = ctx_.relay.chainName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        changeContext([&](app::Session& x) {
            x.relay.chainName = *c.fault ? name : "Local";
            x.relay.timeout = std::chrono::milliseconds(1500);
        });
        if (*c.fault) relayFault(c.fault);
        const uint64_t nonce = nonceOf(wallet(0).address);
        log_->clear();
        clearLog();
        home_->Buy(order(true, "10000000000000000"));
        EXPECT_EQ(hashesAfter("生成hash:").size(), 2u);
        EXPECT_EQ(log_->count(c.message), 1u) << log_->all().back();
        if (c.waited) {
            EXPECT_EQ(logLines(), std::vector<std::string>{"交易超时"});
            EXPECT_EQ(log_->count("捆绑交易未上链: "), 2u);
        } else {
            EXPECT_TRUE(logLines().empty());  // no receipt awaited, no time-out
        }
        EXPECT_EQ(nonceOf(wallet(0).address), nonce);
    }
}

// A V2 sell of a native pair with the bundle box: one transaction from the first wallet sells the
// amounts of all, each wallet gets its share. On V3 the same without a fee.
TEST_F(TradeDevnet, TheBatchSellSellsForEveryWalletFromTheFirst) {
    struct Case {
        const char* pool;
        int router;
        bool fee;
    } cases[] = {{"v2Native", kV2, true}, {"v3Native", kV3, false}};
    const size_t n = 3;
    for (size_t i = 0; i < n; ++i) joinMainGroup(wallet(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool);
        const Address token = net().pool(c.pool, "token");
        openPool(c.router, kBaseNative, token);
        for (size_t i = 0; i < n; ++i) approve(wallet(i), token, net().cps);
        checkFirst(n);
        std::vector<BigInt> held;
        for (size_t i = 0; i < n; ++i) held.push_back(balanceOf(token, wallet(i).address));
        auto w = watchTrade(kNative, token, n);
        clearLog();
        log_->clear();
        home_->Sell(order(true, "50", "50", true));
        const auto hashes = minedHashes();
        ASSERT_EQ(hashes.size(), 1u) << log_->all().back();
        auto tx = rpcCall("eth_getTransactionByHash", {hashes[0]});
        EXPECT_EQ(addressOf(tx["from"].get<std::string>()), wallet(0).address);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(-w.delta(token, wallet(i).address), held[i] / 2) << i;
            if (i > 0) {
                EXPECT_GT(w.delta(kNative, wallet(i).address), 0) << i;
            }
        }
        EXPECT_EQ(w.delta(kNative, net().feeReceiver) > 0, c.fee);
    }
}

// A wallet approved outside the program, never in the main wallet's batch group: its own sell goes
// through; the batch sell leaves it out ("排除未授权") and sells for the others.
TEST_F(TradeDevnet, OnlyTheBatchSellNeedsTheBatchGroup) {
    const Address token = net().pool("v2Native", "token");
    openPool(kV2, kBaseNative, token);
    approve(wallet(5), token, net().cps);
    approve(wallet(6), token, net().cps);
    joinMainGroup(wallet(6));
    for (size_t i = 0; i < view_.rows.size(); ++i) checkRow(i, i == 5 || i == 6);
    home_->UpdateBalance({wallet(5).address, wallet(6).address});
    ASSERT_TRUE(home_->account(wallet(5).address)->TokenApprove);
    const BigInt held5 = balanceOf(token, wallet(5).address), held6 = balanceOf(token, wallet(6).address);

    log_->clear();
    home_->Sell(order(false, "50", "50", true));
    EXPECT_EQ(balanceOf(token, wallet(5).address), held5 - held5 / 2);
    EXPECT_EQ(log_->count("排除未授权"), 0u);

    const BigInt left5 = balanceOf(token, wallet(5).address), left6 = balanceOf(token, wallet(6).address);
    log_->clear();
    home_->Sell(order(true, "50", "50", true));
    EXPECT_EQ(log_->count("排除未授权"), 1u);
    EXPECT_EQ(balanceOf(token, wallet(5).address), left5);
    EXPECT_EQ(balanceOf(token, wallet(6).address), left6 - left6 / 2);
    (void)held6;
}

// Per-wallet sells on every venue: the tokens leave, the base comes back, the receiver gets a fee;
// the curve sells whole steps of 10^9 units and skips a wallet holding less than one.
TEST_F(TradeDevnet, PerWalletSellsOnEveryVenue) {
    struct Case {
        const char* pool;
        int router, base;
        bool bundle;
    } cases[] = {
        {"v2Native", kV2, kBaseNative, false},       {"v2Token", kV2, kBaseUsdt, false},
        {"v3Native", kV3, kBaseNative, false},       {"v3Token", kV3, kBaseUsdt, false},
        {"curveNative", kCurve, kBaseNative, false}, {"curveNative", kCurve, kBaseNative, true},
        {"curveToken", kCurve, kBaseUsdt, false},
    };
    const size_t n = 2;
    // As the sell approval leaves them: a pair's sell mark needs the main wallet's batch group too.
    for (size_t i = 0; i < n; ++i) joinMainGroup(wallet(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pool) + (c.bundle ? ", bundle" : ""));
        const Address token = net().pool(c.pool, "token");
        const Address currency = currencyOf(c.base);
        openPool(c.router, c.base, token);
        const Address spender = c.router == kCurve ? net().tokenManager : net().cps;
        for (size_t i = 0; i < n; ++i) approve(wallet(i), token, spender);
        checkFirst(n);
        auto w = watchTrade(currency, token, n);
        log_->clear();
        home_->Sell(order(c.bundle, "1234567890123456789"));
        const BigInt sold = c.router == kCurve ? BigInt("1234567890000000000") : BigInt("1234567890123456789");
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(-w.delta(token, wallet(i).address), sold) << i;
        // A curve sell goes with its own approval, in the bundle too.
        if (c.bundle) {
            EXPECT_EQ(hashesAfter("生成交易：").size(), c.router == kCurve ? 2 * n : n);
        }
        EXPECT_GT(w.delta(currency, net().feeReceiver), 0);
        if (c.base != kBaseNative) {
            EXPECT_GT(w.delta(currency, wallet(0).address), 0);
        }
    }
    // Below one step the curve wallet is skipped as holding too little, and nothing is sent.
    log_->clear();
    home_->Sell(order(false, "999999999"));
    EXPECT_EQ(log_->count(wallet(0).address.checksum() + "余额不足"), 1u);
    EXPECT_EQ(dialogs_.messages().back(), "没有可用账号");
}

// A curve sell needs no standing allowance: each wallet approves the manager for exactly the amount
// just before the sale (per wallet with the next nonce, in a bundle right before it in the same
// block), and the manager is left with none, also where a standing one was given before.
TEST_F(TradeDevnet, CurveSellsApproveExactlyTheirAmountAndLeaveNoAllowance) {
    const Address token = net().pool("curveNative", "token");
    openPool(kCurve, kBaseNative, token);
    const size_t n = 2;
    const BigInt sold("1234567890000000000");
    struct Case {
        const char* what;
        bool bundle;
        BigInt standing;
    } cases[] = {{"per wallet", false, 0}, {"bundle", true, 0}, {"per wallet, standing allowance", false, kMaxUint256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < n; ++i) approve(wallet(i), token, net().tokenManager, c.standing);
        checkFirst(n);
        std::vector<uint64_t> nonces;
        for (size_t i = 0; i < n; ++i) nonces.push_back(nonceOf(wallet(i).address));
        auto w = watchTrade(kNative, token, n);
        log_->clear();
        home_->Sell(order(c.bundle, "1234567890123456789"));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(-w.delta(token, wallet(i).address), sold) << i;
            EXPECT_EQ(allowance(token, wallet(i).address, net().tokenManager), 0) << i;
            EXPECT_EQ(nonceOf(wallet(i).address), nonces[i] + 2) << "the approval and the sale, " << i;
        }
        EXPECT_GT(w.delta(kNative, net().feeReceiver), 0) << "the sales paid their fee";
        if (c.bundle) {
            // In list order: each wallet's approval, then its sale, all in one block.
            const std::vector<std::string> hashes = hashesAfter("生成交易：");
            ASSERT_EQ(hashes.size(), 2 * n);
            std::optional<std::string> block;
            for (size_t k = 0; k < hashes.size(); ++k) {
                auto tx = rpcCall("eth_getTransactionByHash", {hashes[k]});
                auto r = rpcCall("eth_getTransactionReceipt", {hashes[k]});
                EXPECT_EQ(addressOf(tx["from"].get<std::string>()), wallet(k / 2).address) << k;
                EXPECT_EQ(addressOf(tx["to"].get<std::string>()), k % 2 == 0 ? token : net().cps) << k;
                EXPECT_EQ(r["status"].get<std::string>(), "0x1") << k;
                if (!block) block = r["blockNumber"].get<std::string>();
                EXPECT_EQ(r["blockNumber"].get<std::string>(), *block) << k;
            }
        }
    }
}

// A failed 查询池子 leaves nothing to trade on: the buy that follows is refused, nothing is sent, and
// neither the token of the previous pool nor the one typed arrives; the pool's fields are empty.
TEST_F(TradeDevnet, AFailedQueryLeavesNothingToTradeOn) {
    struct Case {
        const char* what;
        const char* pool;  // queried first, successfully
        int router;
        int failRouter;
        std::string failToken;  // then typed and queried on failRouter, which fails
    } cases[] = {
        {"not a launchpad token", "curveNative", kCurve, kCurve, net().token("ALPHA").checksum()},
        {"no V2 pair", "v2Native", kV2, kV2, net().pool("v3Native", "token").checksum()},
        {"no V3 pool on another router", "v2Native", kV2, kV3, net().pool("curveNative", "token").checksum()},
        {"not an address", "v3Native", kV3, kV3, "ALPHA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Address before = net().pool(c.pool, "token");
        openPool(c.router, kBaseNative, before);
        home_->getAutoGas();
        checkFirst(1);
        ASSERT_TRUE(home_->account(wallet(0).address)->BaseTokenApprove);

        view_.router = c.failRouter;
        view_.inputs[Input::Token] = c.failToken;
        log_->clear();
        home_->QueryPool();
        home_->stopPoolRefresh(true);
        ASSERT_FALSE(log_->has("查询成功"));
        const home::PoolState p = home_->pool();
        EXPECT_EQ(p.venue, nullptr);
        EXPECT_EQ(p.snapshot.baseReserve, 0);
        EXPECT_EQ(p.snapshot.tokenReserve, 0);
        EXPECT_EQ(p.buyGasLimit, 0u);
        for (Output o : {Output::PoolSol, Output::PoolTokenPercent, Output::Price}) EXPECT_EQ(shown(o), "") << int(o);

        std::vector<Address> tokens{before};
        if (auto typed = common::parseTokenAddress(c.failToken)) tokens.push_back(*typed);
        std::vector<BigInt> held;
        for (const Address& t : tokens) held.push_back(balanceOf(t, wallet(0).address));
        const uint64_t nonce = nonceOf(wallet(0).address);
        const BigInt coins = native(wallet(0).address);
        log_->clear();
        clearLog();
        home_->Buy(order(false, "100000000000000000"));
        EXPECT_TRUE(log_->has("还未查询token信息")) << log_->all().back();
        EXPECT_FALSE(log_->has("交易已发送"));
        EXPECT_EQ(nonceOf(wallet(0).address), nonce);
        EXPECT_EQ(native(wallet(0).address), coins);
        for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(balanceOf(tokens[i], wallet(0).address), held[i]) << i;
        // The page's click is refused the same way, before any of its checks.
        dialogs_.clear();
        log_->clear();
        home_->BuyClick();
        EXPECT_TRUE(dialogs_.messages().empty());
        EXPECT_EQ(log_->all(), std::vector<std::string>{"还未查询token信息"});
    }
}

// The pool moves past the slippage between the quote (查询池子) and the send: the transaction is
// mined and reverts, and the log names the wallet and the reason. Sent as a bundle, the relay drops
// it, and the log says that the bundle did not land and why.
TEST_F(TradeDevnet, APoolMovedPastTheSlippageRevertsTheBuy) {
    struct Case {
        const char* pool;
        int router;
    } cases[] = {{"v2Native", kV2}, {"v3Native", kV3}, {"curveNative", kCurve}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool);
        const Address token = net().pool(c.pool, "token");
        openPool(c.router, kBaseNative, token);
        home_->getAutoGas();  // a cached limit: the node does not refuse to estimate the call
        ASSERT_GT(home_->gas().buyGasLimit, 0u);
        checkFirst(1);
        // Another buyer moves the pool by far more than 1 %.
        const BigInt big = BigInt(3) * kE18;
        if (c.router == kV2)
            expectMined(send(wallet(19), cps().SwapEthForToken(big, net().pool(c.pool, "router"), net().weth, token, 0,
                                                               chain::CPSStableFeeInfo{0, net().feeReceiver})));
        else if (c.router == kV3)
            expectMined(
                send(wallet(19), cps().BuyV3Min(big, net().v3Factory, devnet::v3Path(net().weth, 2500, token), big, 0,
                                                chain::CPSActiveFeeInfo{0, 0, 0, net().feeReceiver, true})));
        else
            expectMined(
                send(wallet(19), cps().FourMemeBuy(big, net().helper, eth::Address{}, token, big, curve(token).Offers,
                                                   10000, chain::CPSStableFeeInfo{0, net().feeReceiver})));
        clearLog();
        log_->clear();
        const BigInt held = balanceOf(token, wallet(0).address);
        home_->Buy(order(false, "100000000000000000", "1"));
        EXPECT_EQ(log_->count("交易已发送"), 1u) << log_->all().back();
        EXPECT_EQ(balanceOf(token, wallet(0).address), held);
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("0x[0-9a-f]{64} 0 交易失败"))) << lines[0];
        EXPECT_TRUE(log_->has(wallet(0).address.checksum() + "交易失败：滑点")) << log_->all().back();

        // The same order as a bundle: the relay drops it whole.
        log_->clear();
        clearLog();
        home_->Buy(order(true, "100000000000000000", "1"));
        EXPECT_TRUE(log_->has("捆绑交易发送成功")) << log_->all().back();
        EXPECT_TRUE(log_->has("捆绑交易未上链：" + wallet(0).address.checksum() + " 滑点")) << log_->all().back();
    }
}
// The link of a per-wallet buy drops the answers of every send after the 8th: all 20 buys landed,
// each wallet's line says so with its hash, and each wallet bought once.
TEST_F(TradeDevnet, APerWalletBuyWhoseAnswersAreLostReportsEveryWalletOnChainOnce) {
    chain::setDefaultDeliveryPacing({3, std::chrono::milliseconds(50)});
    FaultProxy proxy(net().rpcUrl);
    openPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    home_->getAutoGas();
    checkFirst(20);
    auto through = std::make_shared<net::RpcClient>(proxy.url());
    changeContext([&](app::Session& x) {
        x.rpc = through;
        x.node = std::make_shared<chain::RpcNode>(through, &receipts_);
    });
    std::vector<uint64_t> nonces;
    for (size_t i = 0; i < 20; ++i) nonces.push_back(nonceOf(wallet(i).address));
    proxy.set({{"mode", "reset-after"}, {"method", "eth_sendRawTransaction"}, {"after", 8}});
    log_->clear();
    home_->Buy(order(false, "10000000000000000"));
    chain::setDefaultDeliveryPacing({});
    EXPECT_GT(proxy.stats()["reset"].get<int>(), 0);
    for (size_t i = 0; i < 20; ++i) {
        const std::string who = wallet(i).address.checksum();
        EXPECT_EQ(nonceOf(wallet(i).address), nonces[i] + 1) << who;
        size_t lines = 0;
        for (const std::string& l : log_->all())
            if (l.rfind("交易已发送: " + who + " 0x", 0) == 0) ++lines;
        EXPECT_EQ(lines, 1u) << who;
    }
    EXPECT_EQ(log_->count("发起交易失败："), 0u);
}

// The node stops answering anything from the 9th send on: that wallet's outcome is unknown (and
// said so, never failed), wallets whose transaction could not even be built fail without a hash,
// the sent ones' waits hang on the dead link, and saving a working node for the same chain moves
// them there, so the batch ends. No wallet buys twice.
TEST_F(TradeDevnet, TheNodeStopsInTheMiddleOfABatchAndANewEndpointEndsIt) {
    chain::setDefaultDeliveryPacing({2, std::chrono::milliseconds(50)});
    FaultProxy proxy(net().rpcUrl);
    openPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    home_->getAutoGas();
    checkFirst(20);
    net::RpcClient::Options quick;
    quick.timeout = std::chrono::seconds(2);
    auto through = std::make_shared<net::RpcClient>(proxy.url(), quick);
    chain::publishEndpoint(through, net().chainId);
    changeContext([&](app::Session& x) {
        x.rpc = through;
        x.node = std::make_shared<chain::RpcNode>(through, &receipts_);
    });
    std::vector<uint64_t> nonces;
    for (size_t i = 0; i < 20; ++i) nonces.push_back(nonceOf(wallet(i).address));
    proxy.set({{"mode", "reset-after"}, {"countMethod", "eth_sendRawTransaction"}, {"after", 8}, {"forward", false}});
    log_->clear();
    std::atomic<bool> finished{false};
    std::thread batch([&] {
        home_->Buy(order(false, "10000000000000000"));
        finished = true;
    });
    auto outcomes = [&] {
        return log_->count("交易已发送") + log_->count("交易结果未知") + log_->count("发起交易失败：");
    };
    for (int i = 0; i < 600 && outcomes() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(outcomes(), 20u);
    EXPECT_GT(log_->count("交易结果未知"), 0u);  // the 9th send at least: it may have reached the node
    // A failure is only a transaction never signed (its build found no node): it names no hash.
    for (const std::string& l : log_->all())
        if (l.rfind("发起交易失败：", 0) == 0) {
            EXPECT_EQ(l.find(" 0x", 60), std::string::npos) << l;
        }
    EXPECT_FALSE(finished);
    // 保存 with a working node of the same chain.
    chain::publishEndpoint(std::make_shared<const net::RpcClient>(net().rpcUrl), net().chainId);
    batch.join();
    EXPECT_TRUE(finished);
    chain::setDefaultDeliveryPacing({});
    chain::resetEndpointsForTests();
    for (size_t i = 0; i < 20; ++i) EXPECT_LE(nonceOf(wallet(i).address), nonces[i] + 1) << i;
}

// The relay lands the bundle and its answer is lost: the program waits out the bundle's window
// before it reports, finds the bundle on chain and names every wallet with its hash.
TEST_F(TradeDevnet, ABundleWhoseRelayAnswerIsLostIsFoundOnChain) {
    FaultProxy relay(ctx_.relay.endpoint);
    openPool(kV2, kBaseNative, net().pool("v2Native", "token"));
    checkFirst(3);
    changeContext([&](app::Session& x) { x.relay.endpoint = relay.url(); });
    relay.set({{"mode", "drop"}, {"method", "eth_sendMevBundle"}, {"count", 1}});
    std::vector<uint64_t> nonces;
    for (size_t i = 0; i < 3; ++i) nonces.push_back(nonceOf(wallet(i).address));
    log_->clear();
    home_->Buy(order(true, "10000000000000000"));
    EXPECT_EQ(relay.stats()["dropped"], 1);
    EXPECT_EQ(log_->count("请求发送失败"), 1u);
    const std::vector<std::string> hashes = hashesAfter("生成hash：");
    ASSERT_EQ(hashes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nonceOf(wallet(i).address), nonces[i] + 1) << i;
        EXPECT_TRUE(log_->has("捆绑交易已上链: " + wallet(i).address.checksum() + " " + hashes[i])) << i;
    }
}
