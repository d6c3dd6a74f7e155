#pragma once
// Profit and loss from the journal, per wallet and token and summed per token. All amounts are in
// the smallest unit; the coin is what the token was traded for (empty: the native coin).
//
//   spent      the coin paid for the token: buys' coin out (service fee included)
//   received   the coin got for it: sales' coin in (service fee taken off)
//   gas        the native coin the wallet paid as gas for the rows of this token (trades, approvals)
//   bought, sold, held   tokens in by buys, out by sales; held = every row's in less out
//   cost of the sold tokens: spent × sold / bought (average cost; all of it once sold ≥ bought)
//   realised   received − cost of the sold tokens
// Tokens that left beyond all the rows brought in (held before the journal began, or got from
// outside the program) have a cost the journal does not know: that many sold tokens and their
// share of received are left out of the cost and of realised (unknownSold), and held stays 0.
//   worth      held × the current price (none when there is no price)
//   unrealised worth − (spent − cost of the sold tokens)
// Gas is kept apart from realised and unrealised: it is always the native coin, the trade's coin
// may be a base token. Only rows that succeeded move amounts; every mined row of a sender paid gas.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/journal_row.hpp"
#include "eth/decimal.hpp"

namespace app {

// The current pool price of a token: one whole token in whole coins, and both decimals.
struct TokenQuote {
    eth::Decimal price;
    int tokenDecimals = 18;
    int coinDecimals = 18;
};
using QuoteOf = std::function<std::optional<TokenQuote>(const std::string& token, const std::string& coin)>;

struct PnlLine {
    std::string wallet;  // empty in a per-token total
    std::string token, coin;
    eth::BigInt spent, received, gas, fees, bought, sold, held;
    eth::BigInt costOfSold, realised;
    eth::BigInt unknownSold;  // sold tokens the journal never saw come in
    std::optional<eth::BigInt> worth, unrealised;
};

struct Pnl {
    std::vector<PnlLine> byWallet;  // wallet, then token order
    std::vector<PnlLine> byToken;   // the same summed over the wallets
};

// wallets: only these (EIP-55; empty: all). quote may return nothing for a token.
Pnl profitAndLoss(const std::vector<JournalRow>& rows, const std::set<std::string>& wallets, const QuoteOf& quote);

// held × price, scaled from the token's to the coin's smallest unit, truncated toward zero.
eth::BigInt worthOf(const eth::BigInt& held, const TokenQuote& q);

}  // namespace app
