// The trade journal on the local chain: buys and sells of the home page on every venue, per wallet
// and in bundles, the batch sell for many wallets, approvals and group joins: every row settled, and
// what the rows say each wallet moved equals the change of its balances on chain to the last unit.
#include "app/journal_pnl.hpp"
#include "home_devnet.hpp"
#include "journal_devnet.hpp"

using namespace devnet;
using namespace homedevnet;
using namespace journaldevnet;

namespace {

class JournalTradeDevnet : public HomeDevnetBase {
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
    void checkFirst(size_t n) {
        std::vector<Address> wallets;
        for (size_t i = 0; i < view_.rows.size(); ++i) {
            checkRow(i, i < n);
            if (i < n) wallets.push_back(wallet(i).address);
        }
        home_->UpdateBalance(wallets);
    }
    HomeBatch::TradeRequest order(bool bundle, const char* amount, bool percent = false) {
        HomeBatch::TradeRequest r;
        r.percentMode = percent;
        r.bundle = bundle;
        r.gas = common::GasChoice{true, true, 0};
        r.amount = *eth::Decimal::parse(amount);
        r.slippage = *eth::Decimal::parse("50");
        return r;
    }
};

TEST_F(JournalTradeDevnet, EveryTradeIsJournaledAsTheChainHasIt) {
    TestJournal journal;
    const size_t n = 3;
    const Address usdt = net().token("USDT");
    struct Case {
        const char* pool;
        int router, base;
        bool batchSell;  // the bundle sell is one helper-contract sale for all
    } cases[] = {
        {"v2Native", kV2, kBaseNative, true},
        {"v3Native", kV3, kBaseNative, true},
        {"curveNative", kCurve, kBaseNative, false},
        {"v2Token", kV2, kBaseUsdt, false},
    };
    std::vector<std::pair<Address, Address>> watched;
    for (size_t i = 0; i < n; ++i) {
        watched.push_back({kNative, wallet(i).address});
        watched.push_back({usdt, wallet(i).address});
        for (const Case& c : cases) watched.push_back({net().pool(c.pool, "token"), wallet(i).address});
    }
    auto w = watch(watched);
    for (size_t i = 1; i < n; ++i) joinMainGroup(wallet(i));
    for (size_t i = 0; i < n; ++i) approve(wallet(i), usdt, net().cps);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        const Address token = net().pool(c.pool, "token");
        queryPool(c.router, c.base, token);
        home_->stopPoolRefresh(true);
        if (c.router != kCurve)
            for (size_t i = 0; i < n; ++i) approve(wallet(i), token, net().cps);
        checkFirst(n);
        home_->Buy(order(false, "20000000000000000"));
        if (c.base == kBaseNative) home_->Buy(order(true, "10000000000000000"));
        checkFirst(n);
        home_->Sell(order(false, "40", true));
        checkFirst(n);
        if (c.base == kBaseNative) home_->Sell(order(true, "50", true));
    }
    // Bundled transactions after the first and anything left open settle from their receipts.
    journal->settleOpen(*nodeOf(net()), net().chainId);

    const std::vector<app::JournalRow> rows = journal.rows();
    size_t buys = 0, sells = 0, others = 0, batchShares = 0;
    for (const app::JournalRow& r : rows) {
        EXPECT_EQ(r.status, app::JournalStatus::Succeeded) << r.hash << " " << r.action << " " << r.reason;
        EXPECT_EQ(r.chainId, net().chainId);
        if (r.action == "买入") ++buys;
        else if (r.action == "卖出") ++sells;
        else if (!r.sender) ADD_FAILURE() << "a row of another wallet that is no sale: " << r.action;
        else ++others;
        if (r.sender) EXPECT_GT(r.gasUsed, 0u) << r.hash;
        else ++batchShares;
    }
    EXPECT_EQ(buys, n * 4 + n * 3);  // per wallet on each venue, bundled on the three native ones
    // Per wallet on each venue and bundled on the curve; the V2 and V3 batch sales one row for each
    // wallet they sold for (those in the main wallet's group), only the sender's paying gas.
    EXPECT_GE(sells, n * 4 + n + 2);
    EXPECT_GE(batchShares, 2u);
    EXPECT_GE(others, (n - 1) + n + 2 * n);  // joins, approvals of the base and of the tokens

    const auto journaled = journalDeltas(rows);
    for (const auto& [currency, holder] : watched) {
        auto it = journaled.find({currency, holder});
        const BigInt said = it == journaled.end() ? BigInt(0) : it->second;
        EXPECT_EQ(said, w.delta(currency, holder)) << currency.checksum() << " of " << holder.checksum();
    }

    // Profit and loss adds up to the chain: each wallet holds what its lines say (what it sold of
    // tokens it had before the journal began is told apart, never held below zero), and the native
    // coin it got back less what it spent and paid as gas is the change of its balance.
    const app::Pnl pnl = app::profitAndLoss(rows, {}, nullptr);
    std::map<Address, BigInt> nativeNet;
    for (const app::PnlLine& l : pnl.byWallet) {
        const Address holder = addressOf(l.wallet);
        EXPECT_GE(l.held, 0) << l.token << " of " << l.wallet;
        EXPECT_EQ(l.held - l.unknownSold, w.delta(addressOf(l.token), holder)) << l.token << " of " << l.wallet;
        if (l.coin.empty()) nativeNet[holder] += l.received - l.spent;
        else EXPECT_EQ(l.received - l.spent, w.delta(usdt, holder)) << l.wallet;
    }
    for (const app::JournalRow& r : rows) nativeNet[addressOf(r.wallet)] -= r.gasCost();
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(nativeNet[wallet(i).address], w.delta(kNative, wallet(i).address)) << i;
}

}  // namespace
