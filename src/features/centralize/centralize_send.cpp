// The collection's runs: one transfer per wallet to the target, the native coin with the gas
// reserve (and the layer-1 data fee on layer-2 chains) taken off the value, or a token.
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/send_report.hpp"
#include "chain/erc.hpp"
#include "chain/fee.hpp"
#include "chain/sender.hpp"
#include "features/centralize/centralize.hpp"

namespace centralize {

using eth::BigInt;

// Worked example: 10 zero bytes and 20 others give standard 21000 + 40 + 320 = 21360 and floor
// 21000 + 10 * (10 + 80) = 21900, so 21900 is returned. Empty data gives 21000 both ways.
uint64_t transferGasLimit(const eth::Bytes& data) {
    uint64_t zeros = 0;
    for (uint8_t b : data) zeros += b == 0;
    const uint64_t others = data.size() - zeros;
    const uint64_t standard = 21000 + 4 * zeros + 16 * others;
    const uint64_t floor = 21000 + 10 * (zeros + 4 * others);
    return std::max(standard, floor);
}

// The chain test comes first, so a run off layer 2 gets 0 even without a node. The bound depends
// only on the remark's length, which is the same for each wallet, so one call serves the whole
// run.
eth::Result<BigInt> Centralize::getL1Fee(const Run& run) {
    if (!run.ctx.chain.L2) return BigInt(0);
    if (!run.ctx.node) return eth::fail("no node");
    auto fee = chain::NewFee(chain::l1FeeOracleAddress());
    if (!fee) return tl::unexpected(fee.error());
    chain::NodeTransport transport(*run.ctx.node);
    auto bound = fee->GetL1FeeUpperBound(transport, BigInt(static_cast<unsigned long>(run.remark.size())));
    if (!bound) return tl::unexpected(bound.error());
    return BigInt(*bound * 2);
}

std::vector<TokenAccount> Centralize::executeCentralize(const Run& run, const std::vector<TokenAccount>& wallets) {
    {
        // Emptied before the first send, so that a reader of the retry list during the run does
        // not see the previous run's wallets. The lock is released again before the sends, which
        // wait on the network.
        std::lock_guard lock(mu_);
        centralizeErrAccounts_.clear();
    }
    std::vector<TokenAccount> failed;
    if (run.isSol) centralizeETH(run, wallets, failed);
    else centralizeToken(run, wallets, failed);
    app::RefreshMainSol();  // the usual target, or one of the wallets
    std::lock_guard lock(mu_);
    centralizeErrAccounts_ = failed;
    return failed;
}

// Fees, layer-1 bound and gas limit are worked out once, so each wallet has the same reserve held
// back. An early return leaves in failed what was gathered so far; the wallets not yet reached are
// not added to it.
void Centralize::centralizeETH(const Run& run, const std::vector<TokenAccount>& wallets,
                               std::vector<TokenAccount>& failed) {
    std::optional<chain::Gas> fees = tools::runFees(run.ctx, run.gas);
    if (!fees || !run.ctx.node) return;
    auto l1 = getL1Fee(run);
    if (!l1) {
        app::logPrint("查询L1费率失败：", l1.error());
        return;
    }
    const uint64_t gasLimit = transferGasLimit(run.remark);
    // With an empty remark, a fee cap of 2 gwei and no layer-1 fee the reserve is 21000 * 2 gwei =
    // 0.000042 coin, so a wallet with 1 coin chosen sends 0.999958.
    const BigInt reserve = BigInt(static_cast<unsigned long>(gasLimit)) * fees->feeCap + *l1;
    chain::Node& node = *run.ctx.node;
    for (const TokenAccount& w : wallets) {
        // An amount of zero or less ends the whole run, while an amount that merely does not
        // exceed the reserve skips its wallet below. Neither goes on the retry list.
        if (sgn(w.transferAmount) <= 0) {
            app::logPrint("归集金额错误");
            return;
        }
        const BigInt value = w.transferAmount - reserve;
        if (sgn(value) <= 0) {
            app::logPrint("归集金额不足，排除");
            continue;
        }
        chain::TransactOpts opts = tools::senderOpts(run.ctx, w.account, *fees);
        opts.value = value;
        opts.gasLimit = gasLimit;
        auto tx = chain::buildTx(node, opts, run.target, run.remark, chain::Estimate::Creation);
        if (!tx) {
            app::logPrint("createDynamicTx：", tx.error());
            return;
        }
        tools::SendOutcome outcome =
            tools::signAndSendTransfer(node, *tx, w.account, w.account.address(), "开始发送交易", "归集");
        if (outcome == tools::SendOutcome::SignFailed) return;
        // Only a transfer known not to land goes on the retry list.
        if (outcome == tools::SendOutcome::NotLanded) failed.push_back(w);
    }
}

// The chosen amount is sent whole: it counts token units, and gas is paid from the wallet's native
// balance.
void Centralize::centralizeToken(const Run& run, const std::vector<TokenAccount>& wallets,
                                 std::vector<TokenAccount>& failed) {
    std::optional<chain::Gas> fees = tools::runFees(run.ctx, run.gas);
    if (!fees || !run.ctx.node) return;
    auto erc = chain::NewERC(run.token);
    if (!erc) return;  // the built-in interface text always parses
    for (const TokenAccount& w : wallets) {
        if (sgn(w.transferAmount) <= 0) {
            app::logPrint("归集金额错误");
            return;
        }
        auto call = erc->Transfer(run.target, w.transferAmount);
        chain::TransactOpts opts = tools::senderOpts(run.ctx, w.account, *fees);
        opts.action = "归集";
        // A call that could not be encoded becomes a NotLanded sending, so it takes the same
        // report and retry path as a failed send.
        chain::Sending sent = call ? chain::sendCall(*run.ctx.node, opts, *call)
                                   : chain::Sending{std::nullopt, chain::Landing::NotLanded, call.error()};
        app::reportSending("发送交易失败:", w.account.address(), sent);
        // Recorded before the return below, so the wallet that stops the run is itself offered for
        // a retry. Unlike the native coin's run, this one does not go on to the next wallet after
        // a NotLanded.
        if (sent.landing == chain::Landing::NotLanded) failed.push_back(w);
        if (!sent.onChain()) return;
    }
}

}  // namespace centralize
