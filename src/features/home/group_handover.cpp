// The old main wallet's batch group after the main key changed. Its members stay in it, and the old
// key can still batch-sell their tokens (a leaked old key too): the group key is the only one that
// can void the group, so the offer comes while the old key is still known.
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "chain/receipts.hpp"
#include "chain/sender.hpp"
#include "chain/transactor.hpp"
#include "features/home/home_batch.hpp"

namespace home {

namespace {

// How many of these wallets are in the batch group of `group`, read in chunks.
eth::Result<size_t> membersOf(const chain::Cps& cps, chain::Node& node, const std::vector<eth::Address>& wallets,
                              const eth::Address& group, size_t chunk) {
    chain::NodeTransport transport(node);
    size_t members = 0;
    for (size_t at = 0; at < wallets.size(); at += chunk) {
        const std::vector<eth::Address> part(wallets.begin() + long(at),
                                             wallets.begin() + long(std::min(wallets.size(), at + chunk)));
        auto groups = cps.QueryBatchGroups(transport, part);
        if (!groups) return tl::unexpected(groups.error());
        for (const eth::Address& g : *groups) members += g == group ? 1 : 0;
    }
    return members;
}

}  // namespace

void HomeBatch::offerToVoidOldGroup(const eth::PrivateKey& oldKey) {
    const app::Session ctx = context();
    std::shared_ptr<const chain::Cps> cps = binding(ctx);
    if (!ctx.node || !cps) return;
    std::vector<eth::Address> wallets;
    {
        HomeLock lock(homeDataLock());
        for (const auto& [address, account] : accounts_) wallets.push_back(address);
    }
    const eth::Address old = oldKey.address();
    auto members = membersOf(*cps, *ctx.node, wallets, old, kBalanceChunk);
    if (!members) {
        app::logPrint("查询旧主钱包的批量卖出组失败：", app::reasonText(members.error()));
        return;
    }
    if (*members == 0) return;
    if (!app::AskYesNo("主钱包已更换，是否作废旧主钱包的批量卖出组？")) return;

    auto call = cps->VoidBatchGroup();
    if (!call) {
        app::logPrint("作废旧批量卖出组失败：", app::reasonText(call.error()));
        return;
    }
    const chain::Sending sent = chain::sendCall(*ctx.node, chain::newTransactOpts(oldKey, ctx.chainId), *call);
    if (!sent.onChain()) {
        app::logPrint("作废旧批量卖出组失败：", app::reasonText(sent.error));
        return;
    }
    const chain::WaitOutcome landed = ctx.node->waitTimed(sent.tx->hash, static_cast<uint64_t>(ctx.chain.BlockTime));
    if (landed.success) app::logPrint("旧主钱包的批量卖出组已作废");
    else if (landed.timedOut) app::logPrint("作废旧批量卖出组结果未知：", "等待上链超时");
    else app::logPrint("作废旧批量卖出组失败：", "交易回滚");
}

}  // namespace home
