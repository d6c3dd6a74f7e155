#include "features/home/trade_batch.hpp"

#include "app/logger.hpp"
#include "app/send_report.hpp"
#include "chain/endpoint.hpp"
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
            chain::Sending sent{std::nullopt, chain::Landing::NotLanded, eth::Error{"no connection to a node"}};
            if (!tx.call) sent.error = tx.call.error();
            else if (terms.rpc) sent = chain::sendCall(*terms.rpc, optsFor(terms, tx), *tx.call);
            app::reportSending(errorLabel, tx.key.address(), sent);
            if (!sent.onChain()) {
                units->done();
                return;
            }
            receipts.watch(terms.rpc, sent.tx->hash, [units](const chain::WaitOutcome&) { units->done(); });
        });
    }
}

namespace {

// Each wallet's line once the bundle's window is over: where its transaction stands on chain.
void reportBundled(const net::RpcClient& rpc, const std::vector<std::pair<eth::Address, chain::SentTx>>& built) {
    for (const auto& [wallet, tx] : built) {
        const std::string who = wallet.checksum();
        switch (chain::lookUp(rpc, tx.signedTx())) {
        case chain::Seen::Mined: app::logPrintLine("捆绑交易已上链:", who, tx.hashText()); break;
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
    for (const TradeTx& tx : txs) {
        eth::Result<chain::SentTx> one = tl::unexpected(eth::Error{"no connection to a node"});
        if (!tx.call) {
            one = tl::unexpected(tx.call.error());
        } else if (terms_.rpc) {
            chain::TransactOpts opts = optsFor(terms_, tx);
            opts.noSend = true;
            one = chain::send(*terms_.rpc, opts, *tx.call);
        }
        if (!one) {
            app::logPrintLine(errorLabel, tx.key.address().checksum(), one.error());
            continue;
        }
        app::logPrint(hashLabel, one->hashText());
        signedTxs.push_back(one->raw);
        built.emplace_back(tx.key.address(), std::move(*one));
    }
    if (beforeRelay) app::logPrint(beforeRelay);
    if (!signedTxs.empty()) {
        net::BundleOutcome outcome = net::sendBundle(*terms_.rpc, terms_.relay, signedTxs);
        app::logPrint(outcome.message);
        // A lost answer is no failure yet: the relay may hold the bundle until its window closes.
        if (outcome.success || outcome.answerLost) {
            if (outcome.answerLost) app::logPrint("未收到中继应答，等待链上结果");
            chain::WaitTxTimeout(*terms_.rpc, built.front().second.hash, static_cast<uint64_t>(terms_.blockTime));
            reportBundled(*chain::EndpointRef(*terms_.rpc), built);
        }
    }
    units_->done();
}

void TradeBatch::wait() { units_->wait(); }

}  // namespace home
