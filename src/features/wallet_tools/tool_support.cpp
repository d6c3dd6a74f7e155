/*
 * Settles the fees of a run, signs and delivers single transfers, and collects the keys of the
 * checked rows. A transfer is signed first and delivered second, so a signing failure is told
 * apart from a sending failure, and outcomeOf reduces the delivery to the value on which a retry
 * is decided.
 */
#include "features/wallet_tools/tool_support.hpp"

#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/send_report.hpp"
#include "chain/sender.hpp"
#include "features/common/number_text.hpp"

namespace tools {

std::optional<chain::Gas> runFees(const app::Session& ctx, const common::GasChoice& gas) {
    // The chain check needs a node; without one, manual fees are still returned.
    if (ctx.node && !app::signsForChosenChain(ctx.chainId, ctx.chain)) return std::nullopt;
    if (!gas.automatic) return chain::Gas{gas.price, gas.price};
    // This error stays in place when there is no node, so both cases end in the same log line.
    eth::Result<chain::Gas> params = eth::fail("no node");
    if (ctx.node) params = ctx.node->gas();
    if (!params) {
        app::logPrint("获取gas失败");
        return std::nullopt;
    }
    return *params;
}

chain::TransactOpts senderOpts(const app::Session& ctx, const eth::PrivateKey& key, const chain::Gas& fees) {
    return chain::walletOpts(key, ctx.chainId, fees);
}

SendOutcome outcomeOf(const chain::Sending& sending) {
    switch (sending.landing) {
        case chain::Landing::OnChain: return SendOutcome::Sent;
        case chain::Landing::Unknown: return SendOutcome::Unknown;
        case chain::Landing::NotLanded: break;
    }
    // Not landed covers two cases: with a transaction it was signed but did not land, without one
    // signing already failed.
    return sending.tx ? SendOutcome::NotLanded : SendOutcome::SignFailed;
}

SendOutcome signAndSendTransfer(chain::Node& node, const eth::DynamicFeeTx& tx, const eth::PrivateKey& key,
                                const eth::Address& wallet, const char* beforeSend, const char* action) {
    chain::TransactOpts opts = chain::newTransactOpts(key, tx.chainId.get_ui());
    opts.action = action;
    chain::Sending signedOnly = chain::signOnly(opts, tx);
    // Returning here keeps beforeSend out of the log when nothing is going to be sent.
    if (!signedOnly.tx) {
        app::logPrintf("交易签名失败: %v", signedOnly.error);
        return SendOutcome::SignFailed;
    }
    if (beforeSend) app::logPrint(beforeSend);
    chain::Sending sending = chain::deliverSigned(node, std::move(signedOnly));
    app::reportSending("发送交易失败:", wallet, sending);
    return outcomeOf(sending);
}

std::optional<std::vector<eth::PrivateKey>> checkedRowKeys(const HomeRowsSource& rows) {
    std::vector<eth::PrivateKey> keys;
    // Rows without a key are skipped silently; a missing source and a list without keys both lead
    // to the same message.
    if (rows)
        for (const HomeRow& row : rows())
            if (row.key) keys.push_back(*row.key);
    if (keys.empty()) {
        app::ShowMessage("没有选择账号");
        return std::nullopt;
    }
    return keys;
}

}  // namespace tools
