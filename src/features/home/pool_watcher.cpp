// The pool watcher of the home controller: 查询池子 reads the token and its pool on the chosen
// venue, shows them, and starts the refresh job that re-reads the pool every period. Only the
// newest query's job runs and only its reads are shown.
#include <chrono>

#include "app/journal.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "features/home/home_batch.hpp"

namespace home {

using eth::Address;

uint64_t HomeBatch::clearPoolJobs() {
    std::lock_guard lock(jobMu_);
    scheduler_.removeAll();
    return generation_.fetch_add(1) + 1;
}

void HomeBatch::addPoolJob(uint64_t generation, std::function<void()> run) {
    std::lock_guard lock(jobMu_);
    // A query overtaken by a newer 查询池子 leaves no job behind.
    if (!isCurrent(generation)) return;
    scheduler_.every(refreshPeriod_, std::move(run));
}

void HomeBatch::QueryPool() {
    if (!view_) return;
    PoolRequest req;
    req.ctx = context();
    const int routerIndex = view_->routerIndex();
    const int tokenIndex = view_->mainTokenIndex();
    const auto& routers = req.ctx.chain.Routers;
    const auto& tokens = req.ctx.chain.Tokens;
    // Nothing to query without a router and a base token.
    if (routerIndex < 0 || size_t(routerIndex) >= routers.size() || tokenIndex < 0 ||
        size_t(tokenIndex) >= tokens.size())
        return;
    req.router = routers[routerIndex];
    req.base = tokens[tokenIndex];
    req.tokenText = view_->text(Input::Token);
    // The one place where a router's type picks the venue.
    req.venue = makeVenue(req.router.Type);
    req.generation = clearPoolJobs();
    {
        // A new query starts from nothing: until it has found its pool no trade, gas probe or list
        // figure may use the previous one.
        HomeLock lock(homeDataLock());
        PoolState next;
        next.generation = req.generation;
        next.router = req.router.Addr;
        next.PoolType = req.router.Type;
        publishPool(std::move(next));
    }
    clearPoolDisplay(req.ctx);
    if (req.venue) runTask([this, req] { runPoolQuery(req); });
}

void HomeBatch::clearPoolDisplay(const app::Session& ctx) {
    if (!view_) return;
    // The wallets' figures of the previous token and base, and their marks, go with its pool; the
    // rows show them again as an imported row does, until 查询余额 reads the new ones.
    {
        HomeLock lock(homeDataLock());
        for (auto& [address, a] : accounts_) {
            a.BaseTokenBalance = 0;
            a.TokenBalance = 0;
            a.BaseTokenApprove = false;
            a.TokenApprove = false;
        }
    }
    RowTexts cleared;
    cleared[kColBuyApprove] = cleared[kColSellApprove] = cleared[kColBase] = "-";
    list_.fill(cleared, {kColBuyApprove, kColSellApprove, kColBase, kColToken, kColPercent, kColWorth});
    view_->setText(Output::HoldSol, "");
    view_->setText(Output::HoldTokenPercent, "");
    view_->setText(Output::HoldWorth, "");
    view_->setText(Output::PoolSol, "");
    view_->setText(Output::PoolTokenPercent, "");
    view_->setText(Output::Price, "");
    const std::string none = "0 " + ctx.chain.WETH.Name;
    view_->setText(Output::EstimateGasBuy, none);
    view_->setText(Output::EstimateGasSell, none);
}

void HomeBatch::SwitchToken(const std::string& token, int routerIndex, int baseIndex) {
    if (!view_) return;
    view_->showPoolChoice(token, routerIndex, baseIndex);
    QueryPool();
}

bool HomeBatch::QueryToken(const PoolRequest& req) {
    auto token = common::parseTokenAddress(req.tokenText);
    if (!token) {
        app::logPrint("Token地址错误");
        return false;
    }
    auto cps = binding(req.ctx);
    eth::Result<std::vector<chain::CPSTokenInfo>> infos = eth::fail("未连接节点");
    if (req.ctx.node && cps) {
        chain::NodeTransport transport(*req.ctx.node);
        infos = cps->QueryTokens(transport, {req.base.Addr, *token});
    }
    if (infos && infos->size() != 2)
        infos = eth::fail("queryTokens: " + std::to_string(infos->size()) + " records for 2 tokens");
    if (!infos) {
        app::logPrint("查询Token信息失败", infos.error());
        return false;
    }
    const chain::CPSTokenInfo& b = (*infos)[0];
    const chain::CPSTokenInfo& t = (*infos)[1];
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation) || pool_->generation != req.generation) return false;
        PoolState next = *pool_;
        next.baseToken = TokenInfo{true, b.Decimals, b.TotalSupply, b.Symbol, req.base.Addr};
        next.token = TokenInfo{true, t.Decimals, t.TotalSupply, t.Symbol, *token};
        publishPool(std::move(next));
    }
    const bool bundleSell = req.base.Addr == req.ctx.chain.WETH.Addr;
    const std::string baseName = req.base.Name;
    const std::string symbol = t.Symbol;
    app::UiThread::sync([&] {
        if (!view_ || !isCurrent(req.generation)) return;
        view_->setBundleSellEnabled(bundleSell);
        view_->setText(Output::PoolSolLabel, "池子" + baseName);
        view_->setText(Output::PoolTokenLabel, "池子" + symbol);
        view_->setText(Output::HoldSolLabel, "持有" + baseName);
        view_->setText(Output::HoldTokenLabel, "持有" + symbol);
        view_->setColumnCaption(kColBase, common::firstChars(baseName, 10) + "余额");
        view_->setColumnCaption(kColToken, common::firstChars(symbol, 10) + "余额");
        view_->setColumnCaption(kColPercent, common::firstChars(symbol, 10) + "占比");
        view_->setColumnCaption(kColWorth, common::firstChars(symbol, 10) + "价值");
    });
    return true;
}

bool HomeBatch::runPoolQuery(const PoolRequest& req) {
    if (!req.venue) return false;
    app::logPrint(req.venue->queryLabel());
    if (!QueryToken(req)) return false;
    PoolKey key;
    key.router = req.router.Addr;
    key.base = req.base.Addr;
    key.token = *common::parseTokenAddress(req.tokenText);
    key.baseIsNative = req.base.Addr == req.ctx.chain.WETH.Addr;
    {
        HomeLock lock(homeDataLock());
        key.baseDecimals = pool_->baseToken.Decimals;
        key.tokenDecimals = pool_->token.Decimals;
    }
    auto cps = binding(req.ctx);
    if (!cps || !req.ctx.node) return false;
    chain::NodeTransport transport(*req.ctx.node);
    auto opened = req.venue->open(*cps, transport, key);
    if (!opened) {
        if (opened.error().refusal) app::logPrint(*opened.error().refusal);
        else app::logPrint("查询池子失败：", opened.error().error);
        return false;
    }
    showPool(req, key, *opened);
    addPoolJob(req.generation, [this, req, key] { refreshPool(req, key); });
    app::logPrint("查询成功");
    return true;
}

void HomeBatch::refreshPool(const PoolRequest& req, const PoolKey& key) {
    PoolSnapshot last;
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return;
        last = pool_->snapshot;
    }
    // The connection as it is now: 保存 may have switched the node since 查询池子.
    app::Session ctx = context();
    auto cps = binding(ctx);
    if (!cps || !ctx.node) return;
    chain::NodeTransport transport(*ctx.node);
    auto read = req.venue->refresh(*cps, transport, key, last);
    if (!read) {
        app::logPrint("查询池子失败：", read.error());
        return;
    }
    getAutoGas();
    showPool(req, key, *read);
}

void HomeBatch::notePoolPrice(const TokenInfo& token, const TokenInfo& base, const eth::Decimal& price) {
    auto journal = app::journal();
    if (!journal || token.Address.isZero()) return;
    const app::Session ctx = context();
    const std::string tokenText = token.Address.checksum();
    // The native coin's wrapped token stands for the coin itself, as in the journal's rows.
    const std::string coin = base.Address == ctx.chain.WETH.Addr ? std::string() : base.Address.checksum();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    journal->notePrice(app::PriceSample{ctx.chainId, tokenText, coin, now, price.str()});
    journal->noteToken(ctx.chainId, tokenText, app::TokenLabel{token.Symbol, token.Decimals});
    if (!coin.empty()) journal->noteToken(ctx.chainId, coin, app::TokenLabel{base.Symbol, base.Decimals});
}

void HomeBatch::showPool(const PoolRequest& req, const PoolKey& key, const PoolSnapshot& snapshot) {
    std::string base, percent, tokenAmount;
    TokenInfo token, baseToken;
    {
        HomeLock lock(homeDataLock());
        // A newer query owns the record and the display.
        if (!isCurrent(req.generation) || pool_->generation != req.generation) return;
        PoolState p = *pool_;
        p.venue = req.venue;
        p.key = key;
        p.snapshot = snapshot;
        if (snapshot.tokenSupply) p.token.Supply = *snapshot.tokenSupply;
        p.currentPrice = snapshot.price;
        base = common::AmountFix(snapshot.baseReserve, p.baseToken.Decimals, 3);
        percent = tokenPercentText(p, snapshot.tokenReserve, 2);
        tokenAmount = common::AmountFix(snapshot.tokenReserve, p.token.Decimals, 0);
        token = p.token;
        baseToken = p.baseToken;
        publishPool(std::move(p));
    }
    notePoolPrice(token, baseToken, snapshot.price);
    const std::pair<std::string, std::string> fees = computeGasFee();  // (buy, sell)
    const std::string coin = context().chain.WETH.Name;
    app::UiThread::sync([&] {
        if (!view_ || !isCurrent(req.generation)) return;
        view_->setText(Output::PoolSol, base);
        view_->setText(Output::Price, snapshot.priceText);
        view_->setText(Output::PoolTokenPercent, percent + "%/" + tokenAmount);
        view_->setText(Output::EstimateGasBuy, fees.first + " " + coin);
        view_->setText(Output::EstimateGasSell, fees.second + " " + coin);
    });
}

}  // namespace home
