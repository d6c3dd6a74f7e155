#include "features/home/trade_batch.hpp"

#include <sstream>

#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "chain/transactor.hpp"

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
            eth::Result<chain::SentTx> sent = tl::unexpected(eth::Error{"no connection to a node"});
            if (!tx.call) sent = tl::unexpected(tx.call.error());
            else if (terms.rpc) sent = chain::send(*terms.rpc, optsFor(terms, tx), *tx.call);
            if (!sent) {
                app::logPrint(errorLabel, sent.error());
                units->done();
                return;
            }
            app::logPrint("交易已发送");
            const eth::Hash32 hash = sent->hash;
            receipts.watch(terms.rpc, hash, [terms, tx, units, hash](const chain::WaitOutcome& outcome) {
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

void TradeBatch::sendBundle(std::vector<TradeTx> txs, const char* errorLabel, const char* hashLabel,
                            const char* beforeRelay) {
    units_->add();
    std::vector<eth::Bytes> signedTxs;
    std::vector<const TradeTx*> inBundle;
    std::optional<eth::Hash32> first;
    for (const TradeTx& tx : txs) {
        eth::Result<chain::SentTx> built = tl::unexpected(eth::Error{"no connection to a node"});
        if (!tx.call) {
            built = tl::unexpected(tx.call.error());
        } else if (terms_.rpc) {
            chain::TransactOpts opts = optsFor(terms_, tx);
            opts.noSend = true;
            built = chain::send(*terms_.rpc, opts, *tx.call);
        }
        if (!built) {
            app::logPrint(errorLabel, built.error());
            continue;
        }
        app::logPrint(hashLabel, built->hashText());
        if (!first) first = built->hash;
        signedTxs.push_back(std::move(built->raw));
        inBundle.push_back(&tx);
    }
    if (beforeRelay) app::logPrint(beforeRelay);
    if (!signedTxs.empty()) {
        net::BundleOutcome outcome = net::sendBundle(*terms_.rpc, terms_.relay, signedTxs);
        app::logPrint(outcome.message);
        if (outcome.success) {
            chain::WaitOutcome landed = chain::WaitTxTimeout(*terms_.rpc, *first, static_cast<uint64_t>(terms_.blockTime));
            if (landed.timedOut) app::logPrint("捆绑交易未上链：", bundleMissReason(inBundle));
        }
    }
    units_->done();
}

std::string TradeBatch::bundleMissReason(const std::vector<const TradeTx*>& txs) const {
    // A relay lands a bundle whole or not at all: the first transaction that cannot go through now is
    // the likely cause.
    for (const TradeTx* tx : txs) {
        const eth::Address from = tx->key.address();
        if (auto reason = replayReason(*terms_.rpc, from, *tx->call, std::nullopt)) return from.checksum() + " " + *reason;
    }
    return "中继未打包";
}

void TradeBatch::wait() { units_->wait(); }

}  // namespace home
