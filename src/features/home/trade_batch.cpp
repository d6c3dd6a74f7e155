#include "features/home/trade_batch.hpp"

#include "app/logger.hpp"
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
            receipts.watch(terms.rpc, sent->hash, [units](const chain::WaitOutcome&) { units->done(); });
        });
    }
}

void TradeBatch::sendBundle(std::vector<TradeTx> txs, const char* errorLabel, const char* hashLabel,
                            const char* beforeRelay) {
    units_->add();
    std::vector<eth::Bytes> signedTxs;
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
    }
    if (beforeRelay) app::logPrint(beforeRelay);
    if (!signedTxs.empty()) {
        net::BundleOutcome outcome = net::sendBundle(*terms_.rpc, terms_.relay, signedTxs);
        app::logPrint(outcome.message);
        if (outcome.success) chain::WaitTxTimeout(*terms_.rpc, *first, static_cast<uint64_t>(terms_.blockTime));
    }
    units_->done();
}

void TradeBatch::wait() { units_->wait(); }

}  // namespace home
