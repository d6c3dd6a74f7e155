// Trade batches of the home controller on the node in memory: on every venue (V2, V3, the curve)
// and in every mode (per wallet, one bundle, one batch sell), what each wallet signed (the helper
// contract, the call the venue builds on the pool record shown, with its on-chain bound, the fees
// of the batch, the gas limit, the nonces in order) and what the log says about it.
#include <gtest/gtest.h>

#include <algorithm>

#include "features/home/trade_batch.hpp"
#include "home_scripts.hpp"

using namespace hometest;
using home::HomeBatch;
using home::Input;

namespace {

constexpr int64_t kSlippageBps = 500;
const BigInt kTip(2000000000), kFeeCap(12000000000);

enum Router { kV2 = 0, kV3 = 1, kCurve = 2 };

// The pools of the three venues for the token, quoted in the native coin.
void scriptVenues(FakeNode& node) {
    scriptTokens(node);
    scriptV2(node, coins("100"), coins("1000000"));
    chain::CPSPoolInfo info;
    info.Pool = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
    info.Token0 = kToken;
    info.Token1 = kWeth;
    info.Fee = 2500;
    info.Price = BigInt("79228162514264337593543950336");
    node.on("queryMaxPool", [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
    chain::FourMemePoolInfo curve{2, kManager,           Address{},          BigInt(28000000000), 100,         0,
                                  0, coins("500000000"), coins("800000000"), coins("8"),          coins("24"), false};
    node.on("getFourMemePool", [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
    scriptAmounts(node, {});
}

void queryOn(Rig& rig, Router router) {
    rig.view.router = router;
    rig.view.mainToken = 0;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
}

std::vector<home::SwapAccountInfo> wallets(std::initializer_list<unsigned long> keys, const BigInt& amount) {
    std::vector<home::SwapAccountInfo> out;
    for (unsigned long n : keys) out.push_back({keyOf(n), keyOf(n).address(), amount});
    return out;
}

// The call the venue builds for this wallet on the pool record the page shows, with the fee of the
// rig's schedule: what a wallet must have signed.
chain::ContractTx expectedBuy(Rig& rig, const BigInt& amount, bool bundle) {
    const std::shared_ptr<const home::PoolState> record = rig.home->poolRecord();
    home::PoolKey key = record->key;
    key.baseIsNative = key.base == kWeth;
    const BigInt fee =
        (bundle ? HomeBatch::getBundleFeeAmount(rig.ctx.fees, amount) : HomeBatch::getFeeAmount(rig.ctx.fees, amount))
            .truncate();
    return record->venue
        ->buy(rig.node->cps, key, record->snapshot, home::TradeOrder{amount, kSlippageBps, fee},
              home::FeeTerms{rig.ctx.fees, kReceiver})
        .value();
}

// The same order without any bound: the bound a signed call carries must differ from it.
chain::ContractTx unboundedBuy(Rig& rig, const BigInt& amount, bool bundle) {
    const std::shared_ptr<const home::PoolState> record = rig.home->poolRecord();
    home::PoolKey key = record->key;
    key.baseIsNative = true;
    const BigInt fee =
        (bundle ? HomeBatch::getBundleFeeAmount(rig.ctx.fees, amount) : HomeBatch::getFeeAmount(rig.ctx.fees, amount))
            .truncate();
    return record->venue
        ->buy(rig.node->cps, key, record->snapshot, home::TradeOrder{amount, 10000, fee},
              home::FeeTerms{rig.ctx.fees, kReceiver})
        .value();
}

std::vector<SentTx> sentBy(const std::vector<SentTx>& txs, const Address& wallet) {
    std::vector<SentTx> out;
    for (const SentTx& t : txs)
        if (t.from == wallet) out.push_back(t);
    return out;
}

void expectSigned(const SentTx& t, const chain::ContractTx& call, uint64_t nonce, uint64_t gasLimit) {
    ASSERT_TRUE(t.tx.to);
    EXPECT_EQ(*t.tx.to, call.to);
    EXPECT_EQ(t.tx.data, call.data);
    EXPECT_EQ(t.tx.value, call.value);
    EXPECT_EQ(t.tx.nonce, BigInt(static_cast<unsigned long>(nonce)));
    EXPECT_EQ(t.tx.gasLimit, BigInt(static_cast<unsigned long>(gasLimit)));
    EXPECT_EQ(t.tx.maxPriorityFeePerGas, kTip);
    EXPECT_EQ(t.tx.maxFeePerGas, kFeeCap);
    EXPECT_EQ(t.tx.chainId, 56);
}

}  // namespace

// Every venue, per wallet and as one bundle: each wallet signs the venue's call on the pool shown,
// bounded by the slippage, with the batch's fees and the cached gas estimate doubled, at its next
// nonce; per wallet each goes out alone and is logged sent, as a bundle all go to the relay together
// in list order and each wallet is found on chain.
TEST(TradeOnNode, BuysOnEveryVenueInEveryMode) {
    struct Case {
        const char* what;
        Router router;
        bool bundle;
        const char* function;
    } cases[] = {
        {"V2 per wallet", kV2, false, "swapEthForToken"},   {"V2 bundle", kV2, true, "swapEthForToken"},
        {"V3 per wallet", kV3, false, "buyV3Min"},          {"V3 bundle", kV3, true, "buyV3Min"},
        {"curve per wallet", kCurve, false, "fourMemeBuy"}, {"curve bundle", kCurve, true, "fourMemeBuy"},
    };
    const BigInt amount = coins("0.1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        scriptVenues(*rig.node);
        queryOn(rig, c.router);
        rig.home->getAutoGas();  // the estimate of the probe: 150000
        ASSERT_EQ(rig.home->poolRecord()->buyGasLimit, 150000u);
        rig.node->nonces[keyOf(2).address()] = 7;  // a wallet that has sent before
        rig.log->clear();

        const auto list = wallets({1, 2, 3}, amount);
        rig.home->CommonBuy(true, true, c.bundle, 0, 0, list, kSlippageBps);

        const chain::ContractTx expected = expectedBuy(rig, amount, c.bundle);
        EXPECT_NE(expected.data, unboundedBuy(rig, amount, c.bundle).data) << "the call carries no bound";
        const std::vector<SentTx> sent = rig.node->sentTxs();
        ASSERT_EQ(sent.size(), 3u);
        for (const auto& w : list) {
            const std::vector<SentTx> mine = sentBy(sent, w.Address);
            ASSERT_EQ(mine.size(), 1u);
            EXPECT_EQ(mine[0].function, c.function);
            expectSigned(mine[0], expected, w.Address == keyOf(2).address() ? 7 : 0, 300000);
        }
        const auto bundles = rig.node->bundlesPosted();
        if (c.bundle) {
            ASSERT_EQ(bundles.size(), 1u);
            ASSERT_EQ(bundles[0].size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(bundles[0][i].from, list[i].Address);  // list order
                const std::string hash = chain::txHashText(bundles[0][i].hash);
                EXPECT_TRUE(rig.log->has("捆绑交易已上链: " + list[i].Address.checksum() + " " + hash));
            }
            EXPECT_EQ(rig.node->watched, 0);
        } else {
            EXPECT_TRUE(bundles.empty());
            EXPECT_EQ(rig.node->watched, 3);  // each receipt awaited
            for (const SentTx& t : sent)
                EXPECT_TRUE(rig.log->has("交易已发送: " + t.from.checksum() + " " + chain::txHashText(t.hash)));
        }
    }
}

// A buy batch works with one snapshot of the program: the fee it charges and the fee terms the
// venue signs come from the same schedule, even when the schedule changes while the batch runs.
TEST(TradeOnNode, ABuyBatchTakesOneSession) {
    Rig rig;
    scriptVenues(*rig.node);
    queryOn(rig, kV2);
    int taken = 0;
    rig.home->setContextProvider([&] {
        std::lock_guard lock(rig.ctxMu);
        ++taken;
        app::Session s = rig.ctx;
        // Each later snapshot sees another schedule: a batch mixing snapshots signs a wrong fee.
        rig.ctx.fees.BaseFee += 10;
        rig.ctx.fees.BaseMax *= 2;
        return s;
    });
    const app::FeeSchedule first = rig.ctx.fees;
    const auto list = wallets({1, 2, 3, 4, 5}, coins("0.5"));
    rig.home->CommonBuy(true, true, false, 0, 0, list, kSlippageBps);
    EXPECT_EQ(taken, 1);

    const std::shared_ptr<const home::PoolState> record = rig.home->poolRecord();
    home::PoolKey key = record->key;
    key.baseIsNative = true;
    const BigInt fee = HomeBatch::getFeeAmount(first, coins("0.5")).truncate();
    const chain::ContractTx expected =
        record->venue
            ->buy(rig.node->cps, key, record->snapshot, home::TradeOrder{coins("0.5"), kSlippageBps, fee},
                  home::FeeTerms{first, kReceiver})
            .value();
    const std::vector<SentTx> sent = rig.node->sentTxs();
    ASSERT_EQ(sent.size(), list.size());
    for (const SentTx& t : sent) EXPECT_EQ(t.tx.data, expected.data) << t.from.checksum();
}

// A curve sell brings its own approval: per wallet and in a bundle the approval of exactly the
// amount sold goes right before the sell with the nonce before, at the approval's fixed gas; the sell
// without an estimate takes the fixed limit of a sell after its approval.
TEST(TradeOnNode, CurveSellsGoRightAfterTheirApproval) {
    for (bool bundle : {false, true}) {
        SCOPED_TRACE(bundle ? "bundle" : "per wallet");
        Rig rig;
        scriptVenues(*rig.node);
        // The refresh job may probe the gas before it stops: here the node estimates nothing.
        rig.node->estimate = [](const net::CallMessage&) -> eth::Result<uint64_t> {
            return eth::fail("execution reverted");
        };
        queryOn(rig, kCurve);
        rig.node->nonces[keyOf(1).address()] = 4;
        const auto list = wallets({1, 2}, coins("1000"));
        rig.home->CommonSell(true, true, bundle, 0, 0, list, kSlippageBps);

        const std::vector<SentTx> sent = rig.node->sentTxs();
        ASSERT_EQ(sent.size(), 4u);
        for (const auto& w : list) {
            const std::vector<SentTx> mine = sentBy(sent, w.Address);
            ASSERT_EQ(mine.size(), 2u);
            const uint64_t first = w.Address == keyOf(1).address() ? 4 : 0;
            EXPECT_EQ(mine[0].function, "approve");
            EXPECT_EQ(*mine[0].tx.to, kToken);
            EXPECT_EQ(*mine[0].args[0].address(), kManager);
            EXPECT_EQ(*mine[0].args[1].integer(), w.Amount);
            EXPECT_EQ(mine[0].tx.nonce, BigInt(static_cast<unsigned long>(first)));
            EXPECT_EQ(mine[0].tx.gasLimit, BigInt(static_cast<unsigned long>(home::kApprovalGasLimit)));
            EXPECT_EQ(mine[1].function, "fourMemeSell");
            EXPECT_EQ(mine[1].tx.nonce, BigInt(static_cast<unsigned long>(first + 1)));
            EXPECT_EQ(mine[1].tx.gasLimit, BigInt(static_cast<unsigned long>(home::kApprovedSellGasLimit)));
        }
        EXPECT_EQ(rig.node->bundlesPosted().size(), bundle ? 1u : 0u);
    }
}

// The bundled sell of a V2 pool: one transaction from the first wallet sells for every wallet of the
// main wallet's batch group, bounded by the sum of their quotes; the others are left out and said so.
TEST(TradeOnNode, ABatchSellSellsForTheGroupInOneTransaction) {
    Rig rig;
    scriptVenues(*rig.node);
    queryOn(rig, kV2);
    scriptGroups(*rig.node, {{keyOf(2).address(), keyOf(77).address()}});  // wallet 2 is in another group
    rig.log->clear();
    const auto list = wallets({1, 2, 3}, coins("1000"));
    rig.home->CommonSell(true, true, true, 0, 0, list, kSlippageBps);

    const std::vector<SentTx> sent = rig.node->sentTxs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].from, keyOf(1).address());
    EXPECT_EQ(sent[0].function, "swapTokenForEthsMin");
    const Value::List accounts = *sent[0].args[1].list();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(*(*accounts[0].list())[0].address(), keyOf(1).address());
    EXPECT_EQ(*(*accounts[1].list())[0].address(), keyOf(3).address());
    EXPECT_GT(*sent[0].args[4].integer(), 0) << "no least output";
    EXPECT_EQ(rig.log->count("排除未授权"), 1u);
    EXPECT_TRUE(rig.node->bundlesPosted().empty());
}

// What a bundle that does not land tells: the relay's refusal alone; a bundle the relay took that
// never comes names each wallet not on chain.
TEST(TradeOnNode, ABundleThatDoesNotLand) {
    Rig rig;
    scriptVenues(*rig.node);
    queryOn(rig, kV2);
    rig.node->bundleAnswer = net::BundleOutcome{false, "当前链不支持捆绑买入功能", false};
    rig.log->clear();
    rig.home->CommonBuy(true, true, true, 0, 0, wallets({1, 2}, coins("0.1")), kSlippageBps);
    EXPECT_TRUE(rig.log->has("当前链不支持捆绑买入功能"));
    EXPECT_EQ(rig.log->count("捆绑交易"), 0u);
    ASSERT_EQ(rig.node->bundlesPosted().size(), 1u);
    EXPECT_TRUE(rig.node->sentTxs().empty());
}

// A per-wallet buy mined and reverted: the wallet and the contract's reason replayed at its block.
TEST(TradeOnNode, ARevertedBuyNamesItsWalletAndReason) {
    Rig rig;
    scriptVenues(*rig.node);
    queryOn(rig, kV2);
    rig.node->status = [](const SentTx& t) { return t.from == keyOf(2).address() ? uint64_t(0) : uint64_t(1); };
    std::optional<uint64_t> replayedAt;
    rig.node->replay = [&](const net::CallMessage& m, std::optional<uint64_t> block) -> eth::Result<eth::Bytes> {
        if (m.from != keyOf(2).address()) return eth::Bytes{};
        replayedAt = block;
        return eth::fail("execution reverted: INSUFFICIENT_OUTPUT_AMOUNT");
    };
    rig.log->clear();
    rig.home->CommonBuy(true, true, false, 0, 0, wallets({1, 2}, coins("0.1")), kSlippageBps);
    EXPECT_EQ(replayedAt, std::optional<uint64_t>(1));
    size_t lines = 0;
    for (const std::string& l : rig.log->all())
        if (l.rfind(keyOf(2).address().checksum() + "交易失败：", 0) == 0) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(rig.log->count(keyOf(1).address().checksum() + "交易失败："), 0u);
}
