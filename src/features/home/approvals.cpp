// Approvals of the home page: 买入授权 approves the base token to the helper contract, 卖出授权 the
// token to the venue's sell spender, from every checked wallet (not where each sell approves its
// own amount: the curve). Where the venue sells several
// wallets in one batch sell of the helper contract, the sell approval also makes each wallet join
// the main wallet's batch group (authorizeBatch, signed by the main key): the contract lets a batch
// sell take only the tokens of the caller's own group. The wallet sends the join itself, so nobody
// can put a wallet into a group; the approve and the join of one wallet go out with consecutive
// nonces from the same task. Each transaction goes out exactly once (chain/delivery.hpp): a lost
// answer is looked up on chain, never answered by a new transaction with another nonce.
#include <thread>

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/send_report.hpp"
#include "app/ui_thread.hpp"
#include "app/worker_pool.hpp"
#include "chain/batch_group.hpp"
#include "chain/erc.hpp"
#include "chain/sender.hpp"
#include "features/home/home_batch.hpp"

namespace home {

using eth::Address;
using eth::BigInt;

namespace {

constexpr uint64_t kApproveGasLimit = 100000;

const BigInt& maxUint256() {
    static const BigInt max = (BigInt(1) << 256) - 1;
    return max;
}

// What every transaction of one approval run shares.
struct ApprovalRun {
    std::shared_ptr<chain::Node> node;
    uint64_t chainId = 0;
    chain::Gas gas;
};

// Signs the call with the wallet's key at this nonce and hands it to the node exactly once.
chain::Sending sendCall(const ApprovalRun& run, const eth::PrivateKey& key, uint64_t nonce,
                        const eth::Result<chain::ContractTx>& call) {
    if (!call) return chain::Sending{std::nullopt, chain::Landing::NotLanded, call.error()};
    chain::TransactOpts opts = chain::walletOpts(key, run.chainId, run.gas);
    opts.nonce = nonce;
    opts.gasLimit = kApproveGasLimit;
    return chain::sendCall(*run.node, opts, *call);
}

// A wallet's one outcome line: "授权成功 <wallet> <hash>..." once all its transactions are on
// chain, else the line of the one that is not ("授权失败", or "交易结果未知" when the chain did
// not tell: such a wallet must not approve again before it is looked up).
void reportWallet(const Address& wallet, const std::vector<chain::Sending>& sendings) {
    std::string hashes;
    for (const chain::Sending& s : sendings) {
        if (!s.onChain()) {
            app::reportSending("授权失败", wallet, s);
            return;
        }
        hashes += (hashes.empty() ? "" : " ") + s.tx->hashText();
    }
    app::logPrintLine("授权成功", wallet.checksum(), hashes);
}

}  // namespace

void HomeBatch::setApprovalPause(std::chrono::milliseconds pause) { approvalPause_ = pause; }

void HomeBatch::startApproval(Approval kind) {
    if (view_) view_->setButtonEnabled(kind == Approval::Buy ? Button::ApproveBuy : Button::ApproveSell, false);
    // The gas box as it is at the click: the run never waits for the window.
    std::optional<std::string> gasText;
    if (view_) gasText = view_->text(Input::BuyGasPrice);
    runTask([this, kind, gasText] { approveAll(kind, gasText); });
}

void HomeBatch::ApproveBuy() { approveAll(Approval::Buy, std::nullopt); }

void HomeBatch::ApproveSell() { approveAll(Approval::Sell, std::nullopt); }

void HomeBatch::approveAll(Approval kind, const std::optional<std::string>& gasText) {
    // The button comes back however the run ends, also when it throws.
    struct Reenable {
        HomeBatch& home;
        Button button;
        ~Reenable() {
            app::UiThread::post([&home = home, button = button] {
                if (home.view_) home.view_->setButtonEnabled(button, true);
            });
        }
    } reenable{*this, kind == Approval::Buy ? Button::ApproveBuy : Button::ApproveSell};

    const bool sell = kind == Approval::Sell;
    const app::Session ctx = context();
    const PoolState p = pool();
    const TokenInfo& x = sell ? p.token : p.baseToken;
    // A sell's spender is the pool's: a token whose pool was not found has none yet.
    if (!x.TokenInited || (sell && !p.venue)) {
        app::logPrint("还未查询token信息");
        return;
    }
    if (x.Address == ctx.chain.WETH.Addr) {
        app::logPrint("无需授权");
        return;
    }
    // Where every sell approves exactly its own amount, no standing allowance is given.
    if (sell && p.venue->approvesEachSell()) {
        app::logPrint("无需授权：", "卖出时按数量授权");
        return;
    }
    common::GasChoice gas;
    if (gasText) {
        gas = common::parseGasText(*gasText);
        if (!gas.valid) app::ShowMessage("gas设置错误");
    } else {
        gas = getGas();
    }
    if (!gas.valid) return;

    auto erc = chain::NewERC(x.Address);
    if (!erc) {
        app::logPrint("授权失败：", erc.error());
        return;
    }
    std::shared_ptr<const chain::Cps> cps = binding(ctx);
    if (!ctx.node || !cps) {
        app::logPrint("授权失败：", "未连接节点");
        return;
    }
    // A pool no venue serves is treated as a plain pair, as the balance read does.
    auto venueOf = [](const PoolState& s) { return s.venue ? s.venue : makeVenue(app::kRouterV2); };
    if (sell && venueOf(p)->batchSells() && !ctx.mainKey) {
        app::logPrint("授权失败：", "未设置主钱包");
        return;
    }

    // The checked wallets and their records, each read under the lock.
    struct Wallet {
        eth::PrivateKey key;
        Address address;
    };
    std::vector<Wallet> wallets;
    std::vector<Address> rows = list_.checked();
    {
        HomeLock lock(homeDataLock());
        for (const Address& a : rows) {
            auto it = accounts_.find(a);
            if (it != accounts_.end()) wallets.push_back({it->second.Key, a});
        }
    }
    if (wallets.empty()) {
        app::ShowMessage("没有可用账号");
        return;
    }
    std::optional<chain::Gas> prices = batchGas(gas, ctx);
    if (!prices) return;
    const ApprovalRun run{ctx.node, ctx.chainId, *prices};

    // Who is in the main wallet's group already, in one read; when the read fails every wallet joins
    // (joining again changes nothing).
    std::vector<Address> addresses;
    for (const Wallet& w : wallets) addresses.push_back(w.address);
    std::unordered_map<Address, bool, AddressHash> grouped;
    if (sell && venueOf(p)->batchSells()) {
        chain::NodeTransport transport(*ctx.node);
        auto groups = cps->QueryBatchGroups(transport, addresses);
        if (groups && groups->size() == addresses.size())
            for (size_t i = 0; i < addresses.size(); ++i)
                grouped[addresses[i]] = (*groups)[i] == ctx.mainKey->address();
    }

    app::WaitGroup wg;
    for (const Wallet& w : wallets) {
        wg.add(1);
        const bool inGroup = grouped.count(w.address) && grouped[w.address];
        app::WorkerPool::shared().submit([this, &wg, &run, &ctx, &cps, &erc, &p, sell, w, inGroup, venueOf] {
            struct Done {
                app::WaitGroup& wg;
                ~Done() { wg.done(); }
            } done{wg};
            // The spender follows the pool as it is when the transaction is built.
            Address spender = cps->address();
            bool join = false;
            if (sell) {
                // Another token's pool (or a query under way) does not name this token's spender.
                const PoolState latest = pool();
                const PoolState& now = latest.venue && latest.token.Address == p.token.Address ? latest : p;
                std::shared_ptr<const Venue> venue = venueOf(now);
                spender = venue->sellSpender(*cps, now.snapshot);
                join = venue->batchSells() && !inGroup && ctx.mainKey;
            }
            auto nonce = run.node->pendingNonce(w.address);
            if (!nonce) {
                reportWallet(w.address, {chain::Sending{std::nullopt, chain::Landing::NotLanded, nonce.error()}});
                return;
            }
            std::vector<chain::Sending> sendings{sendCall(run, w.key, *nonce, erc->Approve(spender, maxUint256()))};
            if (sendings.back().onChain() && join) {
                // A join signature names the group's epoch and the wallet's join count as they are now.
                chain::NodeTransport transport(*run.node);
                auto terms = chain::readBatchJoinTerms(*cps, transport, ctx.mainKey->address(), w.address);
                sendings.push_back(
                    terms ? sendCall(run, w.key, *nonce + 1,
                                     chain::joinBatchGroupCall(*cps, *ctx.mainKey, run.chainId, w.address, *terms))
                          : chain::Sending{std::nullopt, chain::Landing::NotLanded, terms.error()});
            }
            reportWallet(w.address, sendings);
        });
    }
    wg.wait();
    std::this_thread::sleep_for(approvalPause_.load());
    UpdateBalance(addresses);
    app::RefreshMainSol();
}

}  // namespace home
