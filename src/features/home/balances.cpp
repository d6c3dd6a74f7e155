// Balances of the home list: native balances alone, or native, base-token and token balances with
// the approval marks through the current venue, in chunks; the checked rows and the holdings.
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "features/home/home_batch.hpp"

namespace home {

using eth::Address;
using eth::BigInt;

namespace {

// Runs `read` over the wallets a chunk at a time and joins the answers; all or nothing.
template <typename T, typename Read>
eth::Result<std::vector<T>> inChunks(const std::vector<Address>& wallets, size_t chunk, const char* what, Read&& read) {
    // The result lines up with the input by position: out[i] belongs to wallets[i]. Callers index
    // both vectors with the same i, so one failed chunk fails the whole read, and the answers
    // already collected are dropped instead of leaving a gap.
    std::vector<T> out;
    out.reserve(wallets.size());
    // With 250 wallets and a chunk of 100 the parts are 0-99, 100-199 and 200-249; std::min keeps
    // the last end iterator inside the vector. The chunk must be above zero, or the loop would not
    // advance. An empty wallet list makes no read and returns an empty vector.
    for (size_t i = 0; i < wallets.size(); i += chunk) {
        std::vector<Address> part(wallets.begin() + i, wallets.begin() + std::min(wallets.size(), i + chunk));
        eth::Result<std::vector<T>> r = read(part);
        if (!r) return tl::unexpected(r.error());
        // One answer too few or too many would shift the balances of the wallets after it onto the
        // wrong accounts, so a count mismatch counts as a failure.
        if (r->size() != part.size())
            return eth::fail(std::string(what) + ": " + std::to_string(r->size()) + " answers for " +
                             std::to_string(part.size()) + " wallets");
        for (auto& x : *r) out.push_back(std::move(x));
    }
    return out;
}

// A short Chinese reason for a failed balance read.
const char* failureReason(const eth::Error& e) {
    // Only an explicit refusal by the node gets its own text. Other kinds, including the count
    // mismatch of inChunks and the missing connection, share the second one.
    return e.kind == eth::ErrorKind::NodeRefused ? "节点拒绝了查询" : "节点无应答或应答无效";
}

}  // namespace

eth::Result<std::vector<BigInt>> HomeBatch::queryEthChunks(const app::Session& ctx,
                                                           const std::vector<Address>& wallets) {
    auto cps = binding(ctx);
    if (!ctx.node || !cps) return eth::fail("未连接节点");
    chain::NodeTransport transport(*ctx.node);
    return inChunks<BigInt>(wallets, kBalanceChunk, "queryETH",
                            [&](const std::vector<Address>& part) { return cps->QueryETH(transport, part); });
}

eth::Result<std::vector<chain::CPSWalletAmount>> HomeBatch::queryAmountChunks(const app::Session& ctx,
                                                                              const std::vector<Address>& wallets,
                                                                              const PoolState& p) {
    auto cps = binding(ctx);
    if (!ctx.node || !cps) return eth::fail("未连接节点");
    chain::NodeTransport transport(*ctx.node);
    // A pool no venue serves reads the balances as a plain pair would.
    PoolKey key = p.key;
    // The token addresses come from the token records of the same pool state, not from its key, so
    // the read asks for the tokens whose decimals the rows are later formatted with.
    key.base = p.baseToken.Address;
    key.token = p.token.Address;
    // The base counts as native when it is the wrapped coin of this session's chain; the flag
    // already in the key is overwritten.
    key.baseIsNative = p.baseToken.Address == ctx.chain.WETH.Addr;
    std::shared_ptr<const Venue> venue = p.venue ? p.venue : makeVenue(app::kRouterV2);
    return inChunks<chain::CPSWalletAmount>(
        wallets, kBalanceChunk, "queryETHAndToken",
        [&](const std::vector<Address>& part) { return venue->holdings(*cps, transport, part, key, p.snapshot); });
}

void HomeBatch::QueryETHAndToken() { startBalanceQuery(&HomeBatch::UpdateBalance); }

void HomeBatch::QueryETH() { startBalanceQuery(&HomeBatch::queryEthBalances); }

// Both query buttons share this path and differ only in the member function passed in. The checked
// rows are read inside the task, so they are those checked when it runs, not at the click.
void HomeBatch::startBalanceQuery(void (HomeBatch::*read)(const std::vector<Address>&)) {
    runTask([this, read] {
        const std::vector<Address> wallets = list_.checked();
        if (wallets.empty()) {
            app::ShowMessage("没有可用账号");
            return;
        }
        app::logPrint("开始查询余额，账号数量", static_cast<uint64_t>(wallets.size()));
        (this->*read)(wallets);
    });
}

void HomeBatch::queryEthBalances(const std::vector<Address>& addresses) { queryEthBalances(context(), addresses); }

// The session is passed in so that one context serves the whole run: the node that is asked and
// the decimals used for the texts belong to the same chain.
void HomeBatch::queryEthBalances(const app::Session& ctx, const std::vector<Address>& addresses) {
    auto balances = queryEthChunks(ctx, addresses);
    if (!balances) {
        app::ShowMessage(std::string("查询余额失败:") + failureReason(balances.error()));
        return;
    }
    {
        // The lock is taken only after the node has answered, so a slow node does not block other
        // users of the accounts. A wallet removed in the meantime is no longer found and is
        // skipped.
        HomeLock lock(homeDataLock());
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto it = accounts_.find(addresses[i]);
            if (it != accounts_.end()) it->second.EthBalance = (*balances)[i];
        }
    }
    app::logPrint("查询完成");

    // The rows to repaint are the ones checked now, which can differ from the wallets queried. A
    // row that was not part of the query shows the balance stored for it earlier.
    std::vector<Address> rows = list_.checked();
    std::unordered_map<Address, RowTexts, AddressHash> cells;
    {
        HomeLock lock(homeDataLock());
        for (const Address& w : rows) {
            auto it = accounts_.find(w);
            if (it != accounts_.end())
                cells[w][kColEth] = common::AmountFix(it->second.EthBalance, ctx.chain.WETH.Decimals, 4);
        }
    }
    writeCells(cells, {kColEth});
}

void HomeBatch::UpdateBalance(const std::vector<Address>& addresses) { UpdateBalance(context(), addresses); }

void HomeBatch::UpdateBalance(const app::Session& ctx, const std::vector<Address>& addresses) {
    // This copy also carries the generation of the pool query, which is compared again once the
    // answers are in.
    PoolState p = pool();
    if (!p.token.TokenInited) {  // no token yet: the native balances are all there is to read
        queryEthBalances(ctx, addresses);
        return;
    }
    auto amounts = queryAmountChunks(ctx, addresses, p);
    if (!amounts) {
        app::ShowMessage(std::string("查询余额失败:") + failureReason(amounts.error()));
        return;
    }

    std::vector<Address> rows = list_.checked();
    std::unordered_map<Address, RowTexts, AddressHash> cells;
    std::string holdToken, holdWorth, holdBase;
    {
        HomeLock lock(homeDataLock());
        // Read for a pool that a newer 查询池子 has replaced: those figures belong to no row now.
        if (pool_->generation != p.generation) return;
        // The generation check above and these writes share one lock, so a newer pool query cannot
        // slip in between them. Indexing the answers with i is valid because inChunks guarantees
        // one answer per address.
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto it = accounts_.find(addresses[i]);
            if (it == accounts_.end()) continue;
            const chain::CPSWalletAmount& w = (*amounts)[i];
            Account& a = it->second;
            a.EthBalance = w.EthBalance;
            a.BaseTokenBalance = w.BaseTokenBalance;
            a.TokenBalance = w.TokenBalance;
            a.TokenApprove = w.ApproveSell;
            a.BaseTokenApprove = w.ApproveBuy;
        }
        // The texts use the record published now, not the copy the read started from. It has the
        // same generation but may have been republished since, as getAutoGas does with new gas
        // limits.
        const PoolState& q = *pool_;
        // The totals cover the checked rows, not the addresses queried: a wallet that was queried
        // but is unchecked gets its account updated and adds nothing here.
        BigInt tokenSum = 0, baseSum = 0;
        for (const Address& wallet : rows) {
            auto it = accounts_.find(wallet);
            if (it == accounts_.end()) continue;
            const Account& a = it->second;
            RowTexts& t = cells[wallet];
            t[kColBuyApprove] = approvalMark(a.BaseTokenApprove);
            t[kColSellApprove] = approvalMark(a.TokenApprove);
            t[kColEth] = common::AmountFix(a.EthBalance, ctx.chain.WETH.Decimals, 4);
            t[kColBase] = common::AmountFix(a.BaseTokenBalance, q.baseToken.Decimals, 4);
            t[kColToken] = common::AmountFix(a.TokenBalance, q.token.Decimals, 4);
            t[kColPercent] = tokenPercentText(q, a.TokenBalance, 4);
            t[kColWorth] = tokenWorthText(q, a.TokenBalance);
            tokenSum += a.TokenBalance;
            baseSum += a.BaseTokenBalance;
        }
        holdToken = tokenPercentText(q, tokenSum, 1) + "%/" + common::AmountFix(tokenSum, q.token.Decimals, 0);
        // The worth is computed from the summed amount, not by adding up the worths of the rows.
        // Against pool reserves one large sale moves the price further, so this figure can be
        // lower than the column's sum.
        holdWorth = tokenWorthText(q, tokenSum);
        holdBase = common::AmountFix(baseSum, q.baseToken.Decimals, 3);
    }
    writeCells(cells, {kColBuyApprove, kColSellApprove, kColEth, kColBase, kColToken, kColPercent, kColWorth});
    // The texts are captured by value because this function has returned by the time the closure
    // may run. The view is tested on the UI thread, right before its use.
    app::UiThread::post([this, holdToken, holdWorth, holdBase] {
        if (!view_) return;
        view_->setText(Output::HoldTokenPercent, holdToken);
        view_->setText(Output::HoldWorth, holdWorth);
        view_->setText(Output::HoldSol, holdBase);
    });
}

}  // namespace home
