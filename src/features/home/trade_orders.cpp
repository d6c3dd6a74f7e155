// The orders of the home page's trades: the buy and sell clicks with their checks, and the choice of
// the wallets that trade and their amounts.
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "features/home/home_batch.hpp"

namespace home {

using eth::BigInt;
using eth::Decimal;

namespace {

// What differs between the two panels.
struct Panel {
    Input percent, amount, slippage, gas;
    const char* amountError;
    const char* percentError;
    const char* logLabel;
};

const Panel& panel(Side side) {
    static const Panel buy{Input::BuyPercent,  Input::BuyAmount,   Input::BuySlippage, Input::BuyGasPrice,
                           "买入金额设置错误", "买入比例设置错误", "一键买入"};
    static const Panel sell{Input::SellPercent, Input::SellAmount,  Input::SellSlippage, Input::SellGasPrice,
                            "卖出数量设置错误", "卖出比例设置错误", "一键卖出"};
    return side == Side::Buy ? buy : sell;
}

}  // namespace

std::optional<HomeBatch::TradeRequest> HomeBatch::readTradeRequest(Side side) {
    if (!view_) return std::nullopt;
    // Until a 查询池子 has found its pool there is nothing to trade on; a failed query leaves none.
    if (!poolRecord()->venue) {
        app::logPrint("还未查询token信息");
        return std::nullopt;
    }
    const Panel& p = panel(side);
    TradeRequest r;
    r.percentMode = view_->tradeMode(side) == 0;
    // The texts stand as typed: blanks around a number make it invalid.
    if (!r.percentMode) {
        auto amount = Decimal::parse(view_->text(p.amount));
        if (!amount || amount->sign() <= 0) {
            app::ShowMessage(p.amountError);
            return std::nullopt;
        }
        int decimals;
        {
            HomeLock lock(homeDataLock());
            decimals = side == Side::Buy ? pool_->baseToken.Decimals : pool_->token.Decimals;
        }
        r.amount = amount->shift(decimals);
    } else {
        auto percent = Decimal::parse(view_->text(p.percent));
        if (!percent || percent->sign() <= 0 || *percent > Decimal::fromInt(100)) {
            app::ShowMessage(p.percentError);
            return std::nullopt;
        }
        r.amount = *percent;
    }
    r.bundle = view_->bundleTicked(side);
    // 100 % already accepts any output; more would ask for a negative minimum.
    auto slippage = Decimal::parse(view_->text(p.slippage));
    if (!slippage || slippage->sign() < 0 || *slippage > Decimal::fromInt(100)) {
        app::ShowMessage("滑点设置错误");
        return std::nullopt;
    }
    r.slippage = *slippage;
    r.gas = readGasCombo(p.gas);
    if (!r.gas.valid) return std::nullopt;
    app::logPrint(p.logLabel, r.amount.str());
    return r;
}

void HomeBatch::BuyClick() {
    if (auto r = readTradeRequest(Side::Buy)) runTask([this, r = *r] { Buy(r); });
}

void HomeBatch::SellClick() {
    if (auto r = readTradeRequest(Side::Sell)) runTask([this, r = *r] { Sell(r); });
}

void HomeBatch::Buy(const TradeRequest& r) { trade(Side::Buy, r); }

void HomeBatch::Sell(const TradeRequest& r) { trade(Side::Sell, r); }

void HomeBatch::trade(Side side, const TradeRequest& r) {
    if (!poolRecord()->venue) {
        app::logPrint("还未查询token信息");
        return;
    }
    std::vector<SwapAccountInfo> list = tradeAccounts(side, r.percentMode, r.amount);
    if (list.empty()) {
        app::ShowMessage("没有可用账号");
        return;
    }
    const int64_t bps = (r.slippage * Decimal::fromInt(100)).truncate().get_si();
    auto common = side == Side::Buy ? &HomeBatch::CommonBuy : &HomeBatch::CommonSell;
    (this->*common)(r.gas.automatic, r.gas.automatic, r.bundle, r.gas.price, 0, list, bps);
}

std::vector<SwapAccountInfo> HomeBatch::getSwapBuyAccounts(bool percentMode, const Decimal& amount) {
    return tradeAccounts(Side::Buy, percentMode, amount);
}

std::vector<SwapAccountInfo> HomeBatch::getSwapSellAccounts(bool percentMode, const Decimal& amount) {
    return tradeAccounts(Side::Sell, percentMode, amount);
}

std::vector<SwapAccountInfo> HomeBatch::tradeAccounts(Side side, bool percentMode, const Decimal& amount) {
    const std::vector<eth::Address> rows = list_.checked();
    // A percentage counts in whole per cent (12.5 is 12).
    const BigInt whole = amount.truncate();
    std::vector<SwapAccountInfo> out;
    std::vector<std::string> lines;  // logged once the lock is released
    {
        HomeLock lock(homeDataLock());
        std::shared_ptr<const Venue> venue = pool_->venue;
        for (const eth::Address& address : rows) {
            auto it = accounts_.find(address);
            if (it == accounts_.end()) continue;
            const Account& a = it->second;
            if (!(side == Side::Buy ? a.BaseTokenApprove : a.TokenApprove)) {
                lines.push_back("排除未授权");
                continue;
            }
            const BigInt& balance = side == Side::Buy ? a.BaseTokenBalance : a.TokenBalance;
            BigInt units = percentMode ? BigInt(balance * whole / 100) : whole;
            // A sell on the curve goes in whole steps: what is left below one step cannot be sold.
            if (side == Side::Sell && venue && sgn(units) > 0) units = venue->sellable(units);
            if (sgn(units) <= 0) {
                lines.push_back(a.AddressText + "余额不足");
                continue;
            }
            out.push_back(SwapAccountInfo{a.Key, a.Address, units});
        }
    }
    for (const std::string& line : lines) app::logPrint(line);
    return out;
}

}  // namespace home
