/*
 * Turns journal rows into one profit line per wallet and traded token, then sums those lines per
 * token. profitAndLoss first learns the coin of each traded token, then adds up the raw amounts,
 * and finish derives cost, realised and worth from them. finish has to run on a wallet's line
 * before add takes it into the total, so that one wallet's shortfall is not offset by another's
 * holdings.
 */
#include "app/journal_pnl.hpp"

#include <algorithm>

namespace app {

namespace {

// Expects raw sums, where a negative held is the shortfall. Buying 100 for 50 and selling 150 for
// 90 leaves held at -50: unknownSold is 50, the known 100 keep 90 × 100 / 150 = 60 of received,
// their cost is 50 and realised is 10.
void finish(PnlLine& l, const QuoteOf& quote) {
    eth::BigInt knownSold = l.sold, knownReceived = l.received;
    if (l.held < 0) {
        l.unknownSold = std::min<eth::BigInt>(-l.held, l.sold);
        if (l.sold > 0) {
            knownSold = l.sold - l.unknownSold;
            knownReceived = l.received * knownSold / l.sold;
        }
        l.held = 0;
    }
    if (l.bought > 0) {
        l.costOfSold = knownSold >= l.bought ? l.spent : eth::BigInt(l.spent * knownSold / l.bought);
    } else {
        l.costOfSold = 0;
    }
    l.realised = knownReceived - l.costOfSold;
    if (auto q = quote ? quote(l.token, l.coin) : std::nullopt) {
        l.worth = worthOf(l.held > 0 ? l.held : eth::BigInt(0), *q);
        l.unrealised = *l.worth - (l.spent - l.costOfSold);
    }
}

void add(PnlLine& to, const PnlLine& l) {
    to.spent += l.spent;
    to.received += l.received;
    to.gas += l.gas;
    to.fees += l.fees;
    to.bought += l.bought;
    to.sold += l.sold;
    to.held += l.held;
    to.unknownSold += l.unknownSold;
}

}  // namespace

eth::BigInt worthOf(const eth::BigInt& held, const TokenQuote& q) {
    return (eth::Decimal::fromInt(held) * q.price).shift(q.coinDecimals - q.tokenDecimals).truncate();
}

Pnl profitAndLoss(const std::vector<JournalRow>& rows, const std::set<std::string>& wallets, const QuoteOf& quote) {
    // (wallet, token, coin) → line. A token's rows that are no trade (airdrops, collections,
    // approvals) count toward held and gas under the coin of the wallet's trades of it.
    std::map<std::tuple<std::string, std::string, std::string>, PnlLine> lines;
    // Filled in a pass of its own, so that an airdrop standing before the wallet's first trade
    // still finds its coin.
    std::map<std::pair<std::string, std::string>, std::string> coinOf;  // (wallet, token) → its trades' coin
    for (const JournalRow& r : rows)
        if (!r.token.empty() && (r.action == "买入" || r.action == "卖出"))
            coinOf.try_emplace({r.wallet, r.token}, r.coin);
    for (const JournalRow& r : rows) {
        if (r.token.empty() || (!wallets.empty() && !wallets.count(r.wallet))) continue;
        auto c = coinOf.find({r.wallet, r.token});
        if (c == coinOf.end()) continue;  // never traded by this wallet: no profit or loss
        PnlLine& l = lines[{r.wallet, r.token, c->second}];
        l.wallet = r.wallet;
        l.token = r.token;
        l.coin = c->second;
        l.gas += r.gasCost();
        if (r.status != JournalStatus::Succeeded) continue;
        l.held += r.tokenIn - r.tokenOut;
        l.fees += r.serviceFee;
        if (r.action == "买入") {
            l.spent += r.coinOut - r.coinIn;
            l.bought += r.tokenIn;
        } else if (r.action == "卖出") {
            l.received += r.coinIn - r.coinOut;
            l.sold += r.tokenOut;
        }
    }
    Pnl out;
    std::map<std::pair<std::string, std::string>, PnlLine> totals;
    for (auto& [key, l] : lines) {
        finish(l, quote);
        out.byWallet.push_back(l);
        PnlLine& t = totals[{l.token, l.coin}];
        t.token = l.token;
        t.coin = l.coin;
        add(t, l);
        // Summed rather than worked out again from the totals, which keeps each wallet's own
        // average cost.
        t.costOfSold += l.costOfSold;
        t.realised += l.realised;
        if (l.worth) {
            // Lines without a price add nothing, so the total has a worth as soon as one line has.
            // finish sets worth and unrealised together, hence the single test.
            t.worth = t.worth.value_or(0) + *l.worth;
            t.unrealised = t.unrealised.value_or(0) + *l.unrealised;
        }
    }
    for (auto& [key, t] : totals) out.byToken.push_back(t);
    return out;
}

}  // namespace app
