// The launch: the token's address predicted from the creation arguments, the creation and the
// launch wallets' buys signed and posted as one bundle, the wait for the creation and the switch
// of the home page to the new token.
#include "app/connection.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/reason_text.hpp"
#include "app/ui_thread.hpp"
#include "chain/bundle.hpp"
#include "chain/four_meme_manager.hpp"
#include "chain/sender.hpp"
#include "features/common/key_line.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"
#include "features/home/venue.hpp"
#include "features/launch/four_meme.hpp"
#include "features/wallet_tools/tool_amounts.hpp"

namespace fourmeme {

using eth::Address;
using eth::BigInt;

namespace {

// Serves twice: it scales the supply reported by the launchpad into base units and is passed on as
// the token's decimals for the buys, so the two must agree.
constexpr int kTokenDecimals = 18;
// The launch wallets' buys take whatever the curve gives: the helper contract's slippage check off.
constexpr int64_t kNoSlippageCheck = 10000;

// Copies the fields raw; checkForm does the trimming and the checks. It reads the view directly,
// so Start calls it inside UiThread::sync and works on the copy afterwards.
FormInputs readForm(const FourMemeView& v) {
    FormInputs f;
    f.name = v.text(Input::Name);
    f.symbol = v.text(Input::Symbol);
    f.description = v.text(Input::Description);
    f.twitter = v.text(Input::Twitter);
    f.website = v.text(Input::Website);
    f.telegram = v.text(Input::Telegram);
    f.amount = v.text(Input::Amount);
    f.raisedToken = v.raisedTokenIndex();
    f.tag = v.tagText();
    f.launchTimeChosen = v.launchTimeChosen();
    f.startTimeMs = v.startTimeMs();
    f.imagePath = v.imagePath();
    return f;
}

}  // namespace

eth::Result<eth::Hash32> FourMeme::getSalt(const std::string& createArg) { return net::createArgSalt(createArg); }

// Works from the settings current at the time of the call. BundleTxs uses the overload with a
// session, so that its prediction rests on the same snapshot as its transactions.
eth::Result<Address> FourMeme::getFourAddr(const std::string& createArg) const {
    return getFourAddr(context(), createArg);
}

// A CREATE2 address follows from the deployer, the salt and the code hash alone, so it is known
// before the creation is mined. The salt comes from createArg, so the prediction holds only for a
// creation sent with that same argument.
eth::Result<Address> FourMeme::getFourAddr(const app::Session& ctx, const std::string& createArg) {
    auto salt = getSalt(createArg);
    if (!salt) return tl::unexpected(salt.error());
    return eth::create2Address(ctx.pad.tokenDeployer, *salt, ctx.pad.tokenCodeHash);
}

eth::Decimal FourMeme::getFeeAmount(const BigInt& amount) const { return getFeeAmount(context(), amount); }

// The result is a decimal and may carry a fraction of a base unit; BundleTxs truncates it before
// using it as an integer fee.
eth::Decimal FourMeme::getFeeAmount(const app::Session& ctx, const BigInt& amount) {
    const app::FeeSchedule& f = ctx.fees;
    return common::serviceFee(amount, f.PoolBaseFee, f.PoolMin, f.PoolMax);
}

// Returns whether the whole launch went through and the text Start logs. Everything up to
// postBundle only prepares and signs, so an early return there leaves nothing on the chain. The
// creation alone decides the result: its receipt is checked, the buys' are not.
std::pair<bool, std::string> FourMeme::BundleTxs(const BigInt& firstBuy, const net::RaisedToken& raised,
                                                 const net::FourMemeResp& resp) {
    // One copy of the settings for the whole launch: a change of node, wallet or chain in the
    // interface meanwhile cannot mix two configurations in one bundle.
    const app::Session ctx = context();
    if (!ctx.node || !ctx.mainKey || !ctx.cps) return {false, "创建token失败，未连接节点"};
    // Checked before any signing, since each signature below is made for ctx.chainId.
    if (auto same = app::checkNodeChain(ctx.chainId, ctx.chain); !same)
        return {false, "创建token失败，" + same.error().message};
    auto supply = eth::Decimal::parse(resp.totalAmount);
    if (!supply) return {false, std::string("创建token失败，总量格式错误")};
    // The reply gives whole tokens. A total of "1000000000" becomes 10^9 * 10^18 = 10^27 base
    // units.
    const BigInt totalSupply = tools::toUnits(*supply, kTokenDecimals);
    auto token = getFourAddr(ctx, resp.createArg);
    if (!token) return {false, "创建token失败，" + app::reasonText(token.error())};
    auto code = eth::fromHex(resp.createArg);
    auto signature = eth::fromHex(resp.signature);
    if (!signature) return {false, std::string("创建token失败，签名格式错误")};
    chain::Node& node = *ctx.node;
    // One fee for every transaction of the bundle.
    auto gas = node.gas();
    if (!gas) return {false, "创建token失败，" + app::reasonText(gas.error())};

    // The creation, from the main wallet; its first buy is its value.
    auto manager = chain::NewFourMemeManager(ctx.pad.manager);
    if (!manager) return {false, "创建token失败，" + app::reasonText(manager.error())};
    // Without a first buy the value is zero and the creation still goes ahead.
    auto call = manager->CreateToken(firstBuy > 0 ? firstBuy : BigInt(0), *code, *signature);
    if (!call) return {false, "创建token失败，" + app::reasonText(call.error())};
    chain::TransactOpts opts = chain::walletOpts(*ctx.mainKey, ctx.chainId, *gas);
    // Sign only: the creation must not reach the chain by itself, ahead of the buys that
    // postBundle sends with it.
    opts.noSend = true;
    opts.action = "发币";
    auto creation = chain::send(node, opts, *call);
    if (!creation) return {false, "创建token失败，" + app::reasonText(creation.error())};
    // The creation has to stay first, because the buys that follow trade a token that exists only
    // once it has run. The result of the post is also read from this first entry.
    std::vector<chain::SentTx> bundle{*creation};

    // One buy per launch wallet on the curve the token will have, aimed at its predicted address:
    // the whole supply on offer, any move of the curve taken.
    std::vector<std::string> lines;
    // The list belongs to the interface, so it is copied on the UI thread. If the view has gone,
    // the list stays empty and the bundle holds the creation alone.
    app::UiThread::sync([&] {
        if (view_) lines = view_->keyLines();
    });
    const std::shared_ptr<const home::Venue> curve = home::makeVenue(app::kRouterFourMeme);
    home::PoolKey key;
    // The router field carries the helper contract's address here, as the buys go through it.
    key.router = ctx.pad.helper;
    key.base = ctx.chain.WETH.Addr;
    key.token = *token;
    key.baseIsNative = true;
    key.tokenDecimals = kTokenDecimals;
    home::PoolSnapshot pool;
    // The token is not on the chain yet, so there is no pool to read. The snapshot is filled by
    // hand with the supply as the token reserve, and its other fields keep their defaults.
    pool.tokenReserve = totalSupply;
    const home::FeeTerms feeTerms{ctx.fees, ctx.feeReceiver};
    for (const PoolAccount& a : parseAccount(lines)) {
        const BigInt fee = getFeeAmount(ctx, a.buyAmount).truncate();
        auto buy = curve->buy(*ctx.cps, key, pool, home::TradeOrder{a.buyAmount, kNoSlippageCheck, fee}, feeTerms);
        chain::TransactOpts walletOpts = chain::walletOpts(a.key, ctx.chainId, *gas);
        // A fixed limit, since a buy of a token that does not exist yet cannot be estimated
        // against the current chain state.
        walletOpts.gasLimit = kBuyGasLimit;
        walletOpts.noSend = true;
        // Folds a failure to build the buy and a failure to sign it into one result, so both are
        // handled by the single check below.
        eth::Result<chain::SentTx> signedBuy =
            buy ? chain::send(node, walletOpts, *buy) : eth::Result<chain::SentTx>(tl::unexpected(buy.error()));
        // One failed buy is logged and left out; the creation and the other wallets' buys still
        // go.
        if (!signedBuy) {
            app::logPrint(signedBuy.error());
            continue;
        }
        bundle.push_back(std::move(*signedBuy));
    }
    app::logPrintf("合约地址:%s", token->checksum());

    chain::BundlePost sent = chain::postBundle(node, ctx.relay, bundle, static_cast<uint64_t>(ctx.chain.BlockTime),
                                               [](const net::BundleOutcome& outcome) {
                                                   if (!outcome.answerLost) return;
                                                   // The relay may hold the bundle: only the chain
                                                   // tells whether the token was created.
                                                   app::logPrint(outcome.message);
                                                   app::logPrint("未收到中继应答，等待链上结果");
                                               });
    if (!sent.first) return {false, sent.outcome.message};
    // There is a result for the creation but not a success, so the node is asked what became of
    // that transaction. The answer decides whether the user hears of a definite failure or an open
    // one.
    if (!sent.first->success) {
        switch (node.lookUp(creation->signedTx())) {
            case chain::Seen::Mined: return {false, "创建token失败，交易执行失败 " + creation->hashText()};
            case chain::Seen::Absent:
            // The creation is not on the chain, either because the node does not know it or
            // because its nonce went to another transaction.
            case chain::Seen::NonceTaken: return {false, "创建token失败，交易未上链 " + creation->hashText()};
            case chain::Seen::Pending:
            case chain::Seen::NoAnswer: break;
        }
        // The creation may still be mined, so the message asks the user to look it up before
        // creating again; a hasty second try could leave two tokens.
        return {false, "创建结果未知，请查询后再创建 " + creation->hashText()};
    }

    // The home page follows the new token on the launchpad's route.
    int router = -1, base = -1;
    // The page switch needs positions in the chain's router and token lists, not addresses. Each
    // loop ends at its first match, and -1 means none was found.
    for (size_t i = 0; i < ctx.chain.Routers.size() && router < 0; ++i)
        if (ctx.chain.Routers[i].Type == app::kRouterFourMeme) router = static_cast<int>(i);
    if (router < 0) return {false, "未找到FourMeme路由，请确认是否选择了BSC链"};
    auto raisedAddress = eth::parseAddress(raised.symbolAddress);
    for (size_t i = 0; raisedAddress && i < ctx.chain.Tokens.size() && base < 0; ++i)
        if (ctx.chain.Tokens[i].Addr == *raisedAddress) base = static_cast<int>(i);
    if (base < 0) return {false, "未找到主币地址，请确认是否选择了BSC链"};
    const std::string tokenText = token->checksum();
    app::UiThread::sync([&] {
        if (homeSwitch_) homeSwitch_(tokenText, router, base);
    });
    return {true, "成功"};
}

// The order of the steps matters: Login stores the session that the upload and the creation
// request send, UploadImage stores the picture's address that createToken puts in the request, and
// createToken's reply holds the argument and signature BundleTxs needs. Each step logs its own
// failure, and the launch ends there.
void FourMeme::Start() {
    FormInputs form;
    bool haveView = false;
    app::UiThread::sync([&] {
        if (!view_) return;
        form = readForm(*view_);
        haveView = true;
    });
    if (!haveView) return;
    std::optional<CheckedForm> checked = checkForm(form);
    if (!checked) return;
    // A first buy of more than half a wallet's coins is asked about before anything is sent.
    std::vector<std::string> lines;
    app::UiThread::sync([&] {
        if (view_) lines = view_->keyLines();
    });
    bool heavy = false;
    // These are the balances of the last query. A wallet without one never counts as heavy here;
    // parseAccount is what insists on a known balance.
    const std::map<std::string, BigInt> balances = accountBalances();
    for (const std::string& line : lines) {
        const std::optional<common::AmountKeyLine> fields = common::amountKeyLine(line);
        // Unreadable lines are only skipped for this question; parseAccount reports them later.
        if (!fields) continue;
        auto amount = eth::Decimal::parse(fields->amount);
        auto key = eth::PrivateKey::parse(fields->key);
        if (!amount || !key) continue;
        auto balance = balances.find(eth::PrivateKeyHex(*key));
        // Compares twice the amount with the balance to stay in integers. With a balance of 1
        // coin, 0.5 does not ask (1 > 1 is false) and 0.51 does.
        if (balance != balances.end() && tools::toUnits(*amount, 18) * 2 > balance->second) heavy = true;
    }
    if (heavy && !app::AskYesNo("有账号的买入金额超过其余额的一半，是否继续开盘？")) {
        app::logPrint("已取消开盘");
        return;
    }
    if (!Login()) return;
    if (!UploadImage(checked->imagePath)) return;
    std::optional<net::FourMemeResp> created = createToken(checked->request);
    if (!created) return;
    auto [ok, message] = BundleTxs(checked->firstBuy, checked->request.raisedToken, *created);
    app::logPrint(message);
    // Runs after a failed bundle too, since the creation may have cost the main wallet coins even
    // then.
    app::RefreshMainSol();  // the main wallet signed the creation
}

}  // namespace fourmeme
