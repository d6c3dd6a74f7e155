// The airdrop's runs: batches of receivers sent one transfer each from the main wallet, or one
// helper-contract transaction per batch, with the token approval that the latter needs.
#include <algorithm>

#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/send_report.hpp"
#include "chain/erc.hpp"
#include "chain/sender.hpp"
#include "features/airdrop/airdrop.hpp"

namespace airdrop {

using eth::Address;
using eth::BigInt;

namespace {

// The batch's amount of a receiver; nothing after "空投金额错误" when it has none above 0.
std::optional<BigInt> amountOf(const Airdrop::Run& run, const Address& receiver) {
    // A missing entry, zero and a negative amount are treated alike. Callers test the result
    // before building anything, so a transfer of nothing is never signed.
    auto it = run.amounts.find(receiver);
    if (it == run.amounts.end() || sgn(it->second) <= 0) {
        app::logPrint("空投金额错误");
        return std::nullopt;
    }
    return it->second;
}

// The senders dereference node, mainKey and, for bundles, cps without further tests, so this has
// to pass first. The helper contract is required for normal runs too, although they do not call
// it.
bool connected(const Airdrop::Run& run) { return run.ctx.node && run.ctx.mainKey && run.ctx.cps; }

}  // namespace

// Cuts the receivers into consecutive slices and runs them one after another, each appending to
// the same failed list. If kBatchSize were 50, 120 receivers would go out as 50, 50 and 20.
std::vector<Address> Airdrop::executeAirdrop(const Run& run, const std::vector<Address>& receivers) {
    {
        // The lock covers only the clearing. approve() takes mu_ again during a token bundle, so
        // it must be free before the batches run.
        std::lock_guard lock(mu_);
        airErrAccounts_.clear();
    }
    std::vector<Address> failed;
    for (size_t at = 0; at < receivers.size(); at += kBatchSize) {
        const std::vector<Address> batch(receivers.begin() + at,
                                         receivers.begin() + std::min(receivers.size(), at + kBatchSize));
        if (run.isSol && run.bundle) airdropETHWithBundle(run, batch, failed);
        else if (run.isSol) airdropETHWithNormal(run, batch, failed);
        else if (run.bundle) airdropTokenWithBundle(run, batch, failed);
        else airdropTokenWithNormal(run, batch, failed);
    }
    app::RefreshMainSol();  // the main wallet paid
    // The run's failures are stored in one step at the end, so readers under mu_ do not see a
    // half-filled list from it.
    std::lock_guard lock(mu_);
    airErrAccounts_ = failed;
    return failed;
}

// Gathers what a one-by-one batch needs before its first transfer. The pending nonce is asked for
// once per batch and the caller counts on from it. A null nonceFailure makes a failed nonce query
// silent.
std::optional<Airdrop::NormalStart> Airdrop::normalStart(const Run& run, const char* nonceFailure) {
    std::optional<chain::Gas> fees = tools::runFees(run.ctx, run.gas);
    if (!fees || !connected(run)) return std::nullopt;
    auto nonce = run.ctx.node->pendingNonce(run.ctx.mainKey->address());
    if (!nonce) {
        if (nonceFailure) app::logPrint(nonceFailure);
        return std::nullopt;
    }
    return NormalStart{*fees, *nonce};
}

void Airdrop::airdropETHWithNormal(const Run& run, const std::vector<Address>& batch, std::vector<Address>& failed) {
    std::optional<NormalStart> start = normalStart(run, nullptr);
    if (!start) return;
    // Counted locally: starting at 7, three sent transfers use 7, 8 and 9. It moves on only after
    // a transfer was sent, since a skipped nonce would hold up every later transaction of the
    // wallet.
    uint64_t next = start->nonce;
    for (size_t i = 0; i < batch.size(); ++i) {
        const Address& receiver = batch[i];
        std::optional<BigInt> amount = amountOf(run, receiver);
        if (!amount) return;
        chain::TransactOpts opts = tools::senderOpts(run.ctx, *run.ctx.mainKey, start->fees);
        opts.nonce = next;
        opts.value = *amount;
        auto tx = chain::buildTx(*run.ctx.node, opts, receiver, {}, chain::Estimate::Creation);
        if (!tx) return;
        tools::SendOutcome outcome =
            tools::signAndSendTransfer(*run.ctx.node, *tx, *run.ctx.mainKey, receiver, nullptr, "空投");
        if (outcome == tools::SendOutcome::Sent) {
            ++next;
            continue;
        }
        // The batch stops here; receivers after it were never signed for, so they may be retried.
        // A receiver whose transfer may still land is not.
        if (outcome == tools::SendOutcome::NotLanded) failed.push_back(receiver);
        // Starts at i + 1 because the receiver itself was decided on the line above. In a batch of
        // five that stops at i = 2, a transfer that did not land lists positions 2, 3 and 4, and
        // one that may still land lists only 3 and 4.
        failed.insert(failed.end(), batch.begin() + static_cast<std::ptrdiff_t>(i + 1), batch.end());
        return;
    }
}

void Airdrop::airdropTokenWithNormal(const Run& run, const std::vector<Address>& batch, std::vector<Address>& failed) {
    std::optional<NormalStart> start = normalStart(run, "获取nonce失败");
    if (!start) return;
    uint64_t next = start->nonce;
    auto erc = chain::NewERC(run.token);
    if (!erc) return;  // the built-in interface text always parses
    for (const Address& receiver : batch) {
        std::optional<BigInt> amount = amountOf(run, receiver);
        if (!amount) return;
        chain::TransactOpts opts = tools::senderOpts(run.ctx, *run.ctx.mainKey, start->fees);
        opts.nonce = next;
        opts.action = "空投";
        auto call = erc->Transfer(receiver, *amount);
        // A call that could not be encoded becomes a NotLanded result without a transaction, so it
        // takes the same reporting and retry path as a failed sending.
        chain::Sending sent = call ? chain::sendCall(*run.ctx.node, opts, *call)
                                   : chain::Sending{std::nullopt, chain::Landing::NotLanded, call.error()};
        app::reportSending("发送交易失败:", receiver, sent);
        if (sent.onChain()) {
            ++next;
            continue;
        }
        if (sent.landing == chain::Landing::NotLanded) failed.push_back(receiver);
        auto after = std::find(batch.begin(), batch.end(), receiver) + 1;
        failed.insert(failed.end(), after, batch.end());
        return;
    }
}

// Checks every amount before anything is sent, because one transaction pays the whole batch: a
// single bad amount drops all of it. Amounts of 3 and 5 give two pairs and a total of 8, which the
// contract call must cover.
std::optional<Airdrop::Pairs> Airdrop::bundlePairs(const Run& run, const std::vector<Address>& batch) {
    Pairs pairs;
    for (const Address& receiver : batch) {
        std::optional<BigInt> amount = amountOf(run, receiver);
        if (!amount) return std::nullopt;
        pairs.accounts.push_back({receiver, *amount});
        pairs.total += *amount;
    }
    if (pairs.accounts.empty()) {
        app::logPrint("没有可用账号");
        return std::nullopt;
    }
    return pairs;
}

// The receivers share one transaction, so they fail or succeed together: failed gets the whole
// batch or none of it. An encoding error in call is handled here as well, which lets both bundle
// senders pass their result on unchecked.
void Airdrop::sendBundle(const Run& run, const chain::Gas& fees, const eth::Result<chain::ContractTx>& call,
                         const std::vector<Address>& batch, std::vector<Address>& failed) {
    chain::TransactOpts opts = tools::senderOpts(run.ctx, *run.ctx.mainKey, fees);
    opts.action = "空投";
    chain::Sending sent = call ? chain::sendCall(*run.ctx.node, opts, *call)
                               : chain::Sending{std::nullopt, chain::Landing::NotLanded, call.error()};
    if (sent.landing == chain::Landing::Unknown) {
        // It may still land: its receivers are not offered for a retry that could pay them twice.
        app::logPrintLine("空投结果未知:", sent.tx->hashText(), sent.error);
        return;
    }
    if (!sent.onChain()) {
        // There is no transaction to name when the failure came before one was built, as with an
        // encoding error, so the hash is logged only if it exists.
        if (sent.tx) app::logPrintLine("空投失败", sent.error, sent.tx->hashText());
        else app::logPrint("空投失败", sent.error);
        failed.insert(failed.end(), batch.begin(), batch.end());
        return;
    }
    app::logPrintLine("交易已发送:", sent.tx->hashText());
    // Being on chain is not yet success: a reverted transaction pays nobody, so its receivers go
    // back on the list. The wait also keeps the next batch from starting before this one is
    // settled.
    if (!run.ctx.node->wait(sent.tx->signedTx()).success) failed.insert(failed.end(), batch.begin(), batch.end());
}

void Airdrop::airdropETHWithBundle(const Run& run, const std::vector<Address>& batch, std::vector<Address>& failed) {
    std::optional<Pairs> pairs = bundlePairs(run, batch);
    if (!pairs) return;
    std::optional<chain::Gas> fees = tools::runFees(run.ctx, run.gas);
    if (!fees || !connected(run)) return;
    // The total travels as the transaction's value, so the contract receives the coins together
    // with the list of pairs.
    auto call = run.ctx.cps->transact("transferETH", {chain::toValue(pairs->accounts)}, pairs->total);
    sendBundle(run, *fees, call, batch, failed);
}

void Airdrop::airdropTokenWithBundle(const Run& run, const std::vector<Address>& batch, std::vector<Address>& failed) {
    std::optional<Pairs> pairs = bundlePairs(run, batch);
    if (!pairs) return;
    std::optional<chain::Gas> fees = tools::runFees(run.ctx, run.gas);
    if (!fees || !connected(run)) return;
    // The contract can move the wallet's tokens only within an allowance, so the approval has to
    // succeed before the transfer call is sent. A recorded token skips this step in later batches.
    if (!isApproved(run.token) && !approve(run, *fees)) return;
    auto call = run.ctx.cps->transact("transferToken", {run.token, pairs->total, chain::toValue(pairs->accounts)});
    sendBundle(run, *fees, call, batch, failed);
}

bool Airdrop::approve(const Run& run, const chain::Gas& fees) {
    app::logPrint("开始授权");
    auto erc = chain::NewERC(run.token);
    if (!erc) return false;  // the built-in interface text always parses
    // The largest 256-bit unsigned value, so one approval covers the totals of all batches.
    const BigInt all = (BigInt(1) << 256) - 1;
    auto call = erc->Approve(run.ctx.cps->address(), all);
    if (!call) {
        app::logPrint("授权失败：", call.error());
        return false;
    }
    chain::TransactOpts opts = tools::senderOpts(run.ctx, *run.ctx.mainKey, fees);
    opts.gasLimit = kApproveGasLimit;
    auto sent = chain::send(*run.ctx.node, opts, *call);
    if (!sent) {
        app::logPrint("授权失败", sent.error());
        return false;
    }
    // A reverted approval would make every batch of this token fail: the flag waits for success.
    if (!run.ctx.node->wait(sent->signedTx()).success) return false;
    app::logPrint("授权成功");
    // Taken only after the wait, so mu_ is not held while the approval is being mined.
    std::lock_guard lock(mu_);
    approved_.insert(run.token);
    return true;
}

}  // namespace airdrop
