#include "features/home/trade_batch.hpp"

#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "app/send_report.hpp"
#include "chain/bundle.hpp"
#include "chain/sender.hpp"
#include "chain/tx_journal.hpp"

namespace home {

TradeBatch::TradeBatch(BatchTerms terms) : terms_(std::move(terms)) {}

namespace {

chain::TransactOpts optsFor(const BatchTerms& terms, const TradeTx& tx) {
    chain::TransactOpts opts = chain::walletOpts(tx.key, terms.chainId, terms.gas);
    opts.gasLimit = tx.gasLimit;
    return opts;
}

// Why a wallet's call fails: the call replayed at a block (the one it was mined in) or on the latest
// state, the contract's reason in the user's words; nothing when the replay goes through.
std::optional<std::string> replayReason(chain::Node& node, const eth::Address& from, const chain::ContractTx& call,
                                        std::optional<uint64_t> block) {
    net::CallMessage msg;
    msg.from = from;
    msg.to = call.to;
    msg.value = call.value;
    msg.data = call.data;
    auto replay = node.callAt(msg, block);
    if (replay) return std::nullopt;
    return app::reasonText(replay.error());
}

// "<wallet>交易失败：<reason>" for a transaction mined and reverted (the receipt wait has logged its
// hash); nothing for one whose wait was given up.
void logReverted(const BatchTerms& terms, const TradeTx& tx, const eth::Hash32& hash) {
    if (!terms.node || !tx.call) return;
    auto receipt = terms.node->receipt(hash);
    if (!receipt || !receipt->has_value() || (*receipt)->status == 1) return;
    const eth::Address from = tx.key.address();
    std::optional<std::string> reason = replayReason(*terms.node, from, *tx.call, (*receipt)->blockNumber);
    // A replay that goes through leaves the gas: a transaction that used all it had ran out of it.
    if (!reason && tx.gasLimit && (*receipt)->gasUsed >= *tx.gasLimit) reason = "gas不足";
    app::logPrint(from.checksum(), "交易失败：", reason.value_or("交易回滚"));
}

}  // namespace

void TradeBatch::sendEach(std::vector<TradeTx> txs, const char* errorLabel) {
    for (TradeTx& tx : txs) {
        units_->add();
        // The task owns what it uses: the batch may be gone once its last unit has ended.
        app::WorkerPool::shared().submit([terms = terms_, units = units_, tx = std::move(tx), errorLabel] {
            chain::Sending sent{std::nullopt, chain::Landing::NotLanded, eth::Error{"未连接节点"}};
            chain::TransactOpts opts = optsFor(terms, tx);
            if (tx.call && terms.node && tx.approval) {
                // The approval first; the call follows with the next nonce only once the node holds it.
                chain::TransactOpts first = opts;
                first.gasLimit = kApprovalGasLimit;
                chain::Sending approved = chain::sendCall(*terms.node, first, *tx.approval);
                if (!approved.onChain()) {
                    app::reportSending(errorLabel, tx.key.address(), approved);
                    units->done();
                    return;
                }
                opts.nonce = approved.tx->nonce + 1;
            }
            if (!tx.call) sent.error = tx.call.error();
            else if (terms.node) sent = chain::sendCall(*terms.node, opts, *tx.call);
            app::reportSending(errorLabel, tx.key.address(), sent);
            if (!sent.onChain()) {
                units->done();
                return;
            }
            const eth::Hash32 hash = sent.tx->hash;
            terms.node->watch(sent.tx->signedTx(), [terms, tx, units, hash](const chain::WaitOutcome& outcome) {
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
void reportBundled(chain::Node& node, const std::vector<std::pair<eth::Address, chain::SentTx>>& built) {
    for (const auto& [wallet, tx] : built) {
        const std::string who = wallet.checksum();
        switch (node.lookUp(tx.signedTx())) {
            case chain::Seen::Mined:
                app::logPrintLine("捆绑交易已上链:", who, tx.hashText());
                // Only the first is awaited: the journal reads the others' receipts here.
                if (auto receipt = node.receipt(tx.hash); receipt && *receipt) chain::noteSettled(tx.hash, **receipt);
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
    std::vector<chain::SentTx> signedTxs;
    std::vector<std::pair<eth::Address, chain::SentTx>> built;
    std::vector<const TradeTx*> inBundle;
    for (const TradeTx& tx : txs) {
        eth::Result<chain::SentTx> one = tl::unexpected(eth::Error{"未连接节点"});
        std::optional<chain::SentTx> approval;
        if (!tx.call) {
            one = tl::unexpected(tx.call.error());
        } else if (terms_.node) {
            chain::TransactOpts opts = optsFor(terms_, tx);
            opts.noSend = true;
            if (tx.approval) {
                // The wallet's approval goes right before its transaction, with the nonce before.
                chain::TransactOpts first = opts;
                first.gasLimit = kApprovalGasLimit;
                auto a = chain::send(*terms_.node, first, *tx.approval);
                if (a) {
                    approval = std::move(*a);
                    opts.nonce = approval->nonce + 1;
                } else {
                    one = tl::unexpected(a.error());
                }
            }
            if (!tx.approval || approval) one = chain::send(*terms_.node, opts, *tx.call);
        }
        if (!one) {
            app::logPrintLine(errorLabel, tx.key.address().checksum(), one.error());
            continue;
        }
        if (approval) {
            app::logPrint(hashLabel, approval->hashText());
            signedTxs.push_back(*approval);
            built.emplace_back(tx.key.address(), std::move(*approval));
        }
        app::logPrint(hashLabel, one->hashText());
        signedTxs.push_back(*one);
        built.emplace_back(tx.key.address(), std::move(*one));
        inBundle.push_back(&tx);
    }
    if (beforeRelay) app::logPrint(beforeRelay);
    if (!signedTxs.empty()) {
        chain::BundlePost post =
            chain::postBundle(*terms_.node, terms_.relay, signedTxs, static_cast<uint64_t>(terms_.blockTime),
                              [](const net::BundleOutcome& outcome) {
                                  app::logPrint(outcome.message);
                                  // A lost answer is no failure yet: the relay may hold the bundle until its window closes.
                                  if (outcome.answerLost) app::logPrint("未收到中继应答，等待链上结果");
                              });
        if (post.first) {
            if (post.first->timedOut) app::logPrint("捆绑交易未上链：", bundleMissReason(inBundle));
            reportBundled(*terms_.node, built);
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
        if (auto reason = replayReason(*terms_.node, from, first, std::nullopt)) return from.checksum() + " " + *reason;
    }
    return "中继未打包";
}

void TradeBatch::wait() { units_->wait(); }

}  // namespace home
