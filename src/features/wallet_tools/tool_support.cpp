#include "features/wallet_tools/tool_support.hpp"

#include <chrono>
#include <set>

#include "app/background.hpp"
#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/send_report.hpp"
#include "features/home/key_file.hpp"
#include "features/home/key_source.hpp"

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

std::optional<Fees> runFees(const ToolContext& ctx, const home::GasChoice& gas) {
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

std::vector<std::string> memoLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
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

std::vector<std::string> walletKeyLines(const std::vector<eth::PrivateKey>& keys,
                                        const std::optional<eth::Address>& main) {
    std::vector<eth::Address> addresses;
    for (const eth::PrivateKey& key : keys) addresses.push_back(key.address());
    std::vector<std::string> lines;
    for (size_t i : takenOnce(addresses, main)) lines.push_back(eth::PrivateKeyHex(keys[i]));
    app::logPrint("账号数量", static_cast<uint64_t>(lines.size()));
    return lines;
}

std::optional<eth::SecretLines> readListFile(const std::string& path) {
    home::ReadLinesResult read = home::ReadLines(path);
    if (read.error) {
        app::logPrint("文件读取错误", eth::Error{*read.error});
        return std::nullopt;
    }
    app::logPrint("文件读取成功");
    return eth::SecretLines(std::move(read.lines));
}

std::optional<eth::SecretLines> readKeyListFile(const std::string& path) {
    home::ReadLinesResult read = home::ReadKeySource(path);
    if (read.error) {
        app::logPrint("文件读取错误", eth::Error{*read.error});
        return std::nullopt;
    }
    app::logPrint("文件读取成功");
    return eth::SecretLines(std::move(read.lines));
}

std::vector<eth::PrivateKey> keysOfLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.empty()) return {};
    std::vector<eth::PrivateKey> keys;
    for (const std::string& line : lines) {
        std::vector<std::string_view> fields = home::splitFields(home::trimSpace(line));
        std::string_view field = home::trimSpace(fields.size() == 1 ? fields[0] : fields[1]);
        if (field.size() >= 2 && field[0] == '0' && field[1] == 'x') field.remove_prefix(2);
        auto key = eth::PrivateKey::parse(field);
        if (!key) {
            app::logPrint("账号解析错误", key.error());
            return {};
        }
        keys.push_back(*key);
    }
    return keys;
}

eth::BigInt toUnits(const eth::Decimal& value, int decimals) { return value.shift(decimals).truncate(); }

std::string unitsText(const eth::BigInt& amount, int decimals) { return eth::Decimal(amount, -decimals).str(); }

eth::BigInt randomBelow(std::mt19937_64& gen, const eth::BigInt& bound) {
    if (sgn(bound) <= 0) return 0;
    const size_t bits = mpz_sizeinbase(bound.get_mpz_t(), 2);
    const size_t words = (bits + 63) / 64;
    const size_t spare = words * 64 - bits;  // top bits of the first word dropped
    for (;;) {
        eth::BigInt x = 0;
        for (size_t w = 0; w < words; ++w) {
            uint64_t word = gen();
            if (w == 0 && spare) word >>= spare;
            x <<= 64;
            x += eth::BigInt(std::to_string(word));
        }
        if (x < bound) return x;
    }
}

std::mt19937_64 clockSeededGenerator() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::mt19937_64(static_cast<uint64_t>(seconds.count()));
}

std::optional<eth::Address> tokenFromText(std::string_view text) {
    if (home::trimSpace(text).empty()) {
        app::logPrint("未设置Token地址");
        return std::nullopt;
    }
    auto token = home::parseTokenAddress(text);
    if (!token) {
        app::logPrint("Token地址错误");
        return std::nullopt;
    }
    return *token;
}

std::vector<size_t> takenOnce(const std::vector<eth::Address>& wallets, const std::optional<eth::Address>& main) {
    std::set<eth::Address> seen;
    std::vector<size_t> taken;
    bool mainLeftOut = false;
    for (size_t i = 0; i < wallets.size(); ++i) {
        if (main && wallets[i] == *main) mainLeftOut = true;
        else if (seen.insert(wallets[i]).second) taken.push_back(i);
    }
    if (mainLeftOut) app::logPrint("文件中包含主账号，已排除");
    return taken;
}

void startTask(const TaskRunner& runner, std::function<void()> task) {
    if (runner) runner(std::move(task));
    else app::runInBackground(std::move(task));
}

bool askRetry(std::string_view format, size_t count) {
    const app::LogArg args[] = {app::LogArg(static_cast<uint64_t>(count))};
    return app::AskYesNo(app::composePrintf(format, args));
}

}  // namespace tools
