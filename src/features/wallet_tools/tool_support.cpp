#include "features/wallet_tools/tool_support.hpp"


#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/send_report.hpp"
#include "features/common/number_text.hpp"

namespace tools {

ToolContext programToolContext() {
    ToolContext ctx;
    ctx.chain = app::currentChain();
    app::Connection c = app::connection();
    ctx.rpc = c.rpc;
    ctx.chainId = c.chainId;
    ctx.cps = c.cps;
    ctx.mainKey = c.mainKey;
    return ctx;
}

std::optional<Fees> runFees(const ToolContext& ctx, const common::GasChoice& gas) {
    if (ctx.rpc && !app::signsForChosenChain(ctx.chainId, ctx.chain)) return std::nullopt;
    if (!gas.automatic) return Fees{gas.price, gas.price};
    eth::Result<chain::GasParams> params = eth::fail("no node");
    if (ctx.rpc) params = chain::getDynamicGasParams(*ctx.rpc);
    if (!params) {
        app::logPrint("获取gas失败");
        return std::nullopt;
    }
    return Fees{params->tipCap, params->feeCap};
}

chain::TransactOpts senderOpts(const ToolContext& ctx, const eth::PrivateKey& key, const Fees& fees) {
    chain::TransactOpts opts = chain::newTransactOpts(key, ctx.chainId);
    opts.tipCap = fees.tipCap;
    opts.feeCap = fees.feeCap;
    return opts;
}

SendOutcome outcomeOf(const chain::Sending& sending) {
    switch (sending.landing) {
    case chain::Landing::OnChain: return SendOutcome::Sent;
    case chain::Landing::Unknown: return SendOutcome::Unknown;
    case chain::Landing::NotLanded: break;
    }
    return sending.tx ? SendOutcome::NotLanded : SendOutcome::SignFailed;
}

SendOutcome signAndSendTransfer(const net::RpcClient& rpc, const eth::DynamicFeeTx& tx, const eth::PrivateKey& key,
                                const eth::Address& wallet, const char* beforeSend, const char* action) {
    chain::TransactOpts opts = chain::newTransactOpts(key, tx.chainId.get_ui());
    opts.noSend = true;
    opts.action = action;
    chain::Sending signedOnly = chain::signAndDeliver(rpc, opts, tx);
    if (!signedOnly.tx) {
        app::logPrintf("交易签名失败: %v", signedOnly.error);
        return SendOutcome::SignFailed;
    }
    if (beforeSend) app::logPrint(beforeSend);
    chain::Delivery d = chain::deliver(rpc, signedOnly.tx->signedTx());
    chain::Sending sending{std::move(signedOnly.tx), d.landing, std::move(d.error)};
    app::reportSending("发送交易失败:", wallet, sending);
    return outcomeOf(sending);
}

std::optional<std::vector<eth::PrivateKey>> checkedRowKeys(const HomeRowsSource& rows) {
    std::vector<eth::PrivateKey> keys;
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
