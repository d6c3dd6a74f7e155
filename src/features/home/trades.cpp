// The trade batches of the home controller: the gas prices fixed once, one call per wallet built on
// the current pool's venue, sent per wallet, as one relay bundle or as one batch sell, then the
// wallets' balances refreshed.
#include "app/connection.hpp"
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "features/home/home_batch.hpp"
#include "features/home/trade_batch.hpp"

namespace home {

using eth::BigInt;

// What the trades of one batch share, copied when the batch starts.
struct HomeBatch::TradeSetup {
    app::Session session;  // the one snapshot of the program the batch works with
    std::shared_ptr<const chain::Cps> cps;
    std::shared_ptr<const Venue> venue;
    PoolKey key;
    PoolSnapshot pool;
    std::string baseSymbol;
    FeeTerms fee;
    BatchTerms terms;
    GasState gas;
};

std::optional<HomeBatch::TradeSetup> HomeBatch::tradeSetup(bool autoGas, const BigInt& gasPrice) {
    TradeSetup s;
    // One record: the venue, key, snapshot and gas limit of the same query.
    const std::shared_ptr<const PoolState> record = poolRecord();
    s.venue = record->venue;
    s.key = record->key;
    s.pool = record->snapshot;
    s.baseSymbol = record->baseToken.Symbol;
    // No pool found by the last query: nothing to trade on.
    if (!s.venue) {
        app::logPrint("还未查询token信息");
        return std::nullopt;
    }
    app::Session ctx = context();
    std::optional<chain::Gas> prices = batchGas(common::GasChoice{true, autoGas, gasPrice}, ctx);
    if (!prices) return std::nullopt;
    if (ctx.node && !app::signsForChosenChain(ctx.chainId, ctx.chain)) return std::nullopt;
    s.cps = binding(ctx);
    s.key.baseIsNative = s.key.base == ctx.chain.WETH.Addr;
    s.fee = FeeTerms{ctx.fees, ctx.feeReceiver};
    s.terms = BatchTerms{ctx.node, ctx.chainId, *prices, ctx.chain.BlockTime, ctx.relay};
    s.session = std::move(ctx);
    s.gas = gas();
    s.gas.buyGasLimit = record->buyGasLimit;
    s.gas.sellGasLimit = record->sellGasLimit;
    return s;
}

namespace {

// The cached estimate, doubled; none when there is no estimate (the node then estimates each call).
std::optional<uint64_t> doubled(uint64_t limit) {
    if (limit == 0) return std::nullopt;
    return limit * 2;
}

eth::Result<chain::ContractTx> noBinding() { return eth::fail("no binding of the helper contract"); }

std::vector<eth::Address> addressesOf(const std::vector<SwapAccountInfo>& list) {
    std::vector<eth::Address> out;
    out.reserve(list.size());
    for (const SwapAccountInfo& w : list) out.push_back(w.Address);
    return out;
}

}  // namespace

void HomeBatch::CommonBuy(bool autoGasPrice, bool, bool bundle, const BigInt& gasPrice, uint64_t,
                          const std::vector<SwapAccountInfo>& list, int64_t slippageBps) {
    std::optional<TradeSetup> s = tradeSetup(autoGasPrice, gasPrice);
    if (!s) return;
    std::vector<TradeTx> txs;
    txs.reserve(list.size());
    for (const SwapAccountInfo& w : list) {
        // A fixed fee at the bundle's rate when the buys go together.
        eth::Decimal fee =
            bundle ? getBundleFeeAmount(s->session.fees, w.Amount) : getFeeAmount(s->session.fees, w.Amount);
        TradeOrder order{w.Amount, slippageBps, fee.truncate()};
        txs.push_back(TradeTx{w.Key, s->cps ? s->venue->buy(*s->cps, s->key, s->pool, order, s->fee) : noBinding(),
                              doubled(s->gas.buyGasLimit)});
    }
    TradeBatch batch(s->terms);
    const BuyLabels labels = s->venue->buyLabels();
    if (bundle) batch.sendBundle(std::move(txs), labels.error, labels.hash, labels.beforeRelay);
    else batch.sendEach(std::move(txs), labels.error);
    batch.wait();
    UpdateBalance(s->session, addressesOf(list));
    app::RefreshMainSol();  // the main wallet may be one of the list's
}

void HomeBatch::CommonSell(bool autoGasPrice, bool, bool bundle, const BigInt& gasPrice, uint64_t,
                           const std::vector<SwapAccountInfo>& list, int64_t slippageBps) {
    std::optional<TradeSetup> s = tradeSetup(autoGasPrice, gasPrice);
    if (!s) return;
    TradeBatch batch(s->terms);
    if (bundle && s->venue->batchSells()) {
        // One transaction from the first wallet sells for all of them: the contract takes the tokens
        // only of wallets in the main wallet's batch group, so the others are left out here.
        const app::Session& ctx = s->session;
        std::vector<bool> grouped(list.size(), false);
        if (s->cps && ctx.node && ctx.mainKey) {
            chain::NodeTransport transport(*ctx.node);
            if (auto g = inBatchGroup(*s->cps, transport, addressesOf(list), ctx.mainKey->address());
                g && g->size() == list.size())
                grouped = *g;
        }
        std::vector<chain::CPSSwapAccount> accounts;
        std::vector<SwapAccountInfo> members;
        size_t excluded = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!grouped[i]) {
                ++excluded;
                continue;
            }
            accounts.push_back(chain::CPSSwapAccount{list[i].Address, list[i].Amount});
            members.push_back(list[i]);
        }
        PoolResult<chain::ContractTx> call = tl::unexpected(PoolFailure{std::nullopt, noBinding().error()});
        if (s->cps) call = s->venue->batchSell(*s->cps, s->key, s->pool, s->baseSymbol, accounts, slippageBps, s->fee);
        if (!call && call.error().refusal) {
            app::logPrint(*call.error().refusal);
        } else {
            for (size_t i = 0; i < excluded; ++i) app::logPrint("排除未授权");
        }
        if (!members.empty() && !(!call && call.error().refusal)) {
            eth::Result<chain::ContractTx> tx =
                call ? eth::Result<chain::ContractTx>(*call)
                     : eth::Result<chain::ContractTx>(tl::unexpected(call.error().error));
            batch.sendEach({TradeTx{members.front().Key, std::move(tx), std::nullopt}}, "交易失败：");
        }
    } else {
        std::vector<TradeTx> txs;
        txs.reserve(list.size());
        for (const SwapAccountInfo& w : list) {
            TradeOrder order{w.Amount, slippageBps, 0};
            TradeTx tx{w.Key, s->cps ? s->venue->sell(*s->cps, s->key, s->pool, order, s->fee) : noBinding(),
                       doubled(s->gas.sellGasLimit)};
            if (auto approval = s->venue->sellApproval(s->key, s->pool, order)) {
                if (!*approval) tx.call = tl::unexpected(approval->error());
                else tx.approval = **approval;
                // Before its approval is mined the node cannot estimate the sell.
                if (!tx.gasLimit) tx.gasLimit = kApprovedSellGasLimit;
            }
            txs.push_back(std::move(tx));
        }
        if (bundle) batch.sendBundle(std::move(txs), "交易失败：", "生成交易：", nullptr);
        else batch.sendEach(std::move(txs), "交易失败：");
    }
    batch.wait();
    if (!list.empty()) UpdateBalance(s->session, addressesOf(list));
    app::RefreshMainSol();
}

}  // namespace home
