#include "features/home/trade_batch.hpp"

#include <sstream>

#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "app/send_report.hpp"
#include "chain/endpoint.hpp"
#include "chain/transactor.hpp"
#include "chain/tx_journal.hpp"

namespace home {

TradeBatch::TradeBatch(BatchTerms terms, chain::ReceiptWatcher& receipts)
    : terms_(std::move(terms)), receipts_(receipts) {}

namespace {

chain::TransactOpts optsFor(const BatchTerms& terms, const TradeTx& tx) {
    chain::TransactOpts opts = chain::newTransactOpts(tx.key, terms.chainId);
    opts.tipCap = terms.tipCap;
    opts.feeCap = terms.feeCap;
    opts.gasLimit = tx.gasLimit;
    return opts;
}

// Why a wallet's call fails: the call replayed at a block (the one it was mined in) or on the latest
// state, the contract's reason in the user's words; nothing when the replay goes through.
std::optional<std::string> replayReason(const net::RpcClient& rpc, const eth::Address& from,
                                        const chain::ContractTx& call, std::optional<uint64_t> block) {
    net::CallMessage msg;
    msg.from = from;
    msg.to = call.to;
    msg.value = call.value;
    msg.data = call.data;
    auto json = net::RpcClient::callMessageJson(msg);
    if (!json) return std::nullopt;
    std::string at = "latest";
    if (block) {
        std::ostringstream hex;
        hex << "0x" << std::hex << *block;
        at = hex.str();
    }
    auto replay = rpc.request("eth_call", nlohmann::json::array({*json, at}));
    if (replay) return std::nullopt;
    return app::reasonText(replay.error());
}

// "<wallet>交易失败：<reason>" for a transaction mined and reverted (the receipt wait has logged its
// hash); nothing for one whose wait was given up.
void logReverted(const BatchTerms& terms, const TradeTx& tx, const eth::Hash32& hash) {
    if (!terms.rpc || !tx.call) return;
    auto receipt = terms.rpc->transactionReceipt(hash);
    if (!receipt || !receipt->has_value() || (*receipt)->status == 1) return;
    const eth::Address from = tx.key.address();
    std::optional<std::string> reason = replayReason(*terms.rpc, from, *tx.call, (*receipt)->blockNumber);
    // A replay that goes through leaves the gas: a transaction that used all it had ran out of it.
    if (!reason && tx.gasLimit && (*receipt)->gasUsed >= *tx.gasLimit) reason = "gas不足";
    app::logPrint(from.checksum(), "交易失败：", reason.value_or("交易回滚"));
}

}  // namespace

void TradeBatch::sendEach(std::vector<TradeTx> txs, const char* errorLabel) {
    for (TradeTx& tx : txs) {
        units_->add();
        // The task owns what it uses: the batch may be gone once its last unit has ended.
        app::WorkerPool::shared().submit([terms = terms_, &receipts = receipts_, units = units_, tx = std::move(tx),
                                          errorLabel] {
            chain::Sending sent{std::nullopt, chain::Landing::NotLanded, eth::Error{"未连接节点"}};
            chain::TransactOpts opts = optsFor(terms, tx);
            if (tx.call && terms.rpc && tx.approval) {
                // The approval first; the call follows with the next nonce only once the node holds it.
                chain::TransactOpts first = opts;
                first.gasLimit = kApprovalGasLimit;
                chain::Sending approved = chain::sendCall(*terms.rpc, first, *tx.approval);
                if (!approved.onChain()) {
                    app::reportSending(errorLabel, tx.key.address(), approved);
                    units->done();
                    return;
                }
                opts.nonce = approved.tx->nonce + 1;
            }
            if (!tx.call) sent.error = tx.call.error();
            else if (terms.rpc) sent = chain::sendCall(*terms.rpc, opts, *tx.call);
            app::reportSending(errorLabel, tx.key.address(), sent);
            if (!sent.onChain()) {
                units->done();
                return;
            }
            const eth::Hash32 hash = sent.tx->hash;
            receipts.watch(terms.rpc, sent.tx->signedTx(), [terms, tx, units, hash](const chain::WaitOutcome& outcome) {
                if (outcome.notLanded) {
                    app::logPrintLine("交易未上链:", tx.key.address().checksum(), chain::txHashText(hash),
                                      chain::kNonceTakenText);
                    units->done();
                    return;
                }
                // Not mined successfully: the wallet and why, found off the watcher's thread.
                if (!outcome.success && !outcome.timedOut) {
                    app::WorkerPool::shared().submit([terms, tx, units, hash] {
                        logReverted(terms, tx, hash);
                        units->done();
                    });
                    return;
                }
                units->done();
            });
        });
    }
}

namespace {

// Each wallet's line once the bundle's window is over: where its transaction stands on chain.
void reportBundled(const net::RpcClient& rpc, const std::vector<std::pair<eth::Address, chain::SentTx>>& built) {
    for (const auto& [wallet, tx] : built) {
        const std::string who = wallet.checksum();
        switch (chain::lookUp(rpc, tx.signedTx())) {
        case chain::Seen::Mined:
            app::logPrintLine("捆绑交易已上链:", who, tx.hashText());
            // Only the first is awaited: the journal reads the others' receipts here.
            if (auto receipt = rpc.transactionReceipt(tx.hash); receipt && *receipt) chain::noteSettled(tx.hash, **receipt);
            break;
        case chain::Seen::Absent:
        case chain::Seen::NonceTaken: app::logPrintLine("捆绑交易未上链:", who, tx.hashText()); break;
        case chain::Seen::Pending:
        case chain::Seen::NoAnswer:
            app::logPrintLine("交易结果未知:", who, tx.hashText(), chain::kOutcomeUnknownText);
            break;
        }
    }
}

}  // namespace

void TradeBatch::sendBundle(std::vector<TradeTx> txs, const char* errorLabel, const char* hashLabel,
                            const char* beforeRelay) {
    units_->add();
    std::vector<eth::Bytes> signedTxs;
    std::vector<std::pair<eth::Address, chain::SentTx>> built;
    std::vector<const TradeTx*> inBundle;
    for (const TradeTx& tx : txs) {
        eth::Result<chain::SentTx> one = tl::unexpected(eth::Error{"未连接节点"});
        std::optional<chain::SentTx> approval;
        if (!tx.call) {
            one = tl::unexpected(tx.call.error());
        } else if (terms_.rpc) {
            chain::TransactOpts opts = optsFor(terms_, tx);
            opts.noSend = true;
            if (tx.approval) {
                // The wallet's approval goes right before its transaction, with the nonce before.
                chain::TransactOpts first = opts;
                first.gasLimit = kApprovalGasLimit;
                auto a = chain::send(*terms_.rpc, first, *tx.approval);
                if (a) {
                    approval = std::move(*a);
                    opts.nonce = approval->nonce + 1;
                } else {
                    one = tl::unexpected(a.error());
                }
            }
            if (!tx.approval || approval) one = chain::send(*terms_.rpc, opts, *tx.call);
        }
        if (!one) {
            app::logPrintLine(errorLabel, tx.key.address().checksum(), one.error());
            continue;
        }
        if (approval) {
            app::logPrint(hashLabel, approval->hashText());
            signedTxs.push_back(approval->raw);
            built.emplace_back(tx.key.address(), std::move(*approval));
        }
        app::logPrint(hashLabel, one->hashText());
        signedTxs.push_back(one->raw);
        built.emplace_back(tx.key.address(), std::move(*one));
        inBundle.push_back(&tx);
    }
    if (beforeRelay) app::logPrint(beforeRelay);
    if (!signedTxs.empty()) {
        net::BundleOutcome outcome = net::sendBundle(*terms_.rpc, terms_.relay, signedTxs);
        app::logPrint(outcome.message);
        std::vector<eth::Hash32> hashes;
        for (const auto& b : built) hashes.push_back(b.second.hash);
        chain::noteBundled(hashes, outcome.success, outcome.answerLost, outcome.message);
        // A lost answer is no failure yet: the relay may hold the bundle until its window closes.
        if (outcome.success || outcome.answerLost) {
            if (outcome.answerLost) app::logPrint("未收到中继应答，等待链上结果");
            chain::WaitOutcome landed =
                chain::WaitTxTimeout(*terms_.rpc, built.front().second.hash, static_cast<uint64_t>(terms_.blockTime));
            if (landed.timedOut) app::logPrint("捆绑交易未上链：", bundleMissReason(inBundle));
            reportBundled(*chain::EndpointRef(*terms_.rpc), built);
        }
    }
    units_->done();
}

std::string TradeBatch::bundleMissReason(const std::vector<const TradeTx*>& txs) const {
    // A relay lands a bundle whole or not at all: the first transaction that cannot go through now is
    // the likely cause.
    for (const TradeTx* tx : txs) {
        const eth::Address from = tx->key.address();
        // A call after its approval cannot be replayed alone: the approval is not on chain.
        const chain::ContractTx& first = tx->approval ? *tx->approval : *tx->call;
        if (auto reason = replayReason(*terms_.rpc, from, first, std::nullopt)) return from.checksum() + " " + *reason;
    }
    return "中继未打包";
}

void TradeBatch::wait() { units_->wait(); }

}  // namespace home
