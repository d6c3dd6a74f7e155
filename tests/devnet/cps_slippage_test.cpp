// A slippage limit that is not met: for every trade with a limit the transaction is mined with status 0,
// the timed wait reports it as a failure, and nothing moves but the sender's gas. Each limit is set
// just past what the venue gives, or against a pool read that has gone stale, and the node must name
// the slippage as the revert reason (so no case passes by failing for another cause).
#include <functional>

#include "chain/v3_quote.hpp"
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSActiveFeeInfo;
using chain::CPSStableFeeInfo;
using chain::CPSSwapAccount;

namespace {

// Runs a table of trades whose limit is just missed and checks that each one reverts for slippage
// and leaves the watched balances alone. A case's trade function sends the approvals it needs,
// reads the venue and returns the transaction; the loop then asks for the revert reason, records
// balances, sends the transaction and compares. The cases share one chain and must run in table
// order, since several later ones use approvals that earlier ones gave.
class CpsSlippage : public DevnetTest {};

}  // namespace

TEST_F(CpsSlippage, UnmetLimitRevertsAndMovesNothingButGas) {
    const Address fr = net().feeReceiver;
    // The two fees differ only in the last flag. In the buy cases the fee is taken off the input
    // before quoting, while the sell cases quote the full input.
    const CPSActiveFeeInfo sellFee{30, 0, kMaxUint256, fr, false};
    const CPSActiveFeeInfo buyFee{30, 0, kMaxUint256, fr, true};
    // Sent on top of the traded native amount, so the quote for a buy uses the amount without it.
    const BigInt stableFee("1000000000000000");
    const Address usdt = net().token("USDT");
    auto reserves = [&](const char* pool) { return v2Reserves(net().pool(pool, "pair"), net().pool(pool, "base")); };
    auto p = [&](const char* pool, const char* field) { return net().pool(pool, field); };

    // The trade is a function so that approvals and venue reads happen when its case runs. Values
    // computed while the table is built would miss the state left by the cases before it.
    struct Case {
        const char* label;
        size_t sender;
        size_t otherSeller;               // a second account of a batch sell; same as sender otherwise
        std::vector<Address> currencies;  // watched for the sellers, the fee receiver and Cps
        // Approvals and reads; returns the trade with its limit just missed.
        std::function<eth::Result<chain::ContractTx>(const Wallet&)> trade;
    };
    const std::vector<Case> cases{
        {"swapEthForToken: one unit more than the pair gives",
         0,
         0,
         {kNative, p("v2Native", "token")},
         [&](const Wallet&) {
             const V2Reserves r = reserves("v2Native");
             // Quotes only the part that is swapped; the transaction value below also carries the
             // stable fee. If the pair gives 1000, the limit becomes 1001 and the trade fails by a
             // single unit.
             const BigInt out = v2AmountOut(kE18, r.base, r.token);
             return cps().SwapEthForToken(kE18 + stableFee, net().v2Router, p("v2Native", "base"),
                                          p("v2Native", "token"), out + 1, CPSStableFeeInfo{stableFee, fr});
         }},
        {"swapTokenForToken: one unit more than the pair gives",
         1,
         1,
         {usdt, p("v2Token", "token")},
         [&](const Wallet& w) {
             approve(w, usdt, net().cps);
             const V2Reserves r = reserves("v2Token");
             const BigInt amount = 1000 * kE18;
             // The fee leaves the input first, so the pair sees only the remainder. Quoting the
             // full amount would set the limit too high by far more than one unit, and the case
             // would no longer test the exact boundary.
             const BigInt out = v2AmountOut(amount - activeFee(buyFee, amount), r.base, r.token);
             return cps().SwapTokenForToken(net().v2Router, usdt, p("v2Token", "token"), amount, out + 1, buyFee);
         }},
        {"swapTokenForEth: one unit more than the pair gives",
         2,
         2,
         {kNative, p("v2Native9", "token")},
         [&](const Wallet& w) {
             const Address token = p("v2Native9", "token");
             approve(w, token, net().cps);
             const V2Reserves r = reserves("v2Native9");
             // BigInt comes first because the product, 500000000000, does not fit in a 32-bit int.
             const BigInt amount = BigInt(500) * 1000000000;
             // The reserves are passed in the opposite order to a buy, since the token is now the
             // input and the base coin the output.
             return cps().SwapTokenForEth(net().v2Router, token, net().weth, amount,
                                          v2AmountOut(amount, r.token, r.base) + 1, sellFee);
         }},
        {"swapTokenForEths: the pair held 5 % more of the native coin when read, 1 % allowed",
         3,
         4,
         {kNative, p("v2Native", "token")},
         [&](const Wallet& w) {
             const Address token = p("v2Native", "token");
             approve(w, token, net().cps);
             approve(wallet(4), token, net().cps);
             // Done for both sellers of the batch, in addition to each one's own token approval.
             joinMainGroup(w);
             joinMainGroup(wallet(4));
             const std::vector<CPSSwapAccount> accounts{{w.address, 1000 * kE18}, {wallet(4).address, 500 * kE18}};
             // A constant-product pair's output is proportional to its output reserve, so a
             // reserve overstated by 5 percent overstates the expected output equally. If the pair
             // really gives 1000, the expectation is 1050, and 1 percent below that is 1039.5,
             // still out of reach.
             const BigInt staleReserve = reserves("v2Native").base * 105 / 100;
             return cps().SwapTokenForEths(0, net().v2Router, accounts, token, net().weth, staleReserve, 100, sellFee);
         }},
        {"buyV3: 20 000 USDT move the pool's price by more than 1 %",
         5,
         5,
         {usdt, p("v3Token", "token")},
         [&](const Wallet& w) {
             approve(w, usdt, net().cps);
             const Address token = p("v3Token", "token");
             // A V3 pool's price is token1 per token0, and the lower address is token0. Paying in
             // token0 pushes the price down, so the limit is negative when USDT sorts first and
             // positive otherwise. A move of 100 ticks is about 1 percent, as 1.0001 to the power
             // 100 is about 1.01.
             return cps().BuyV3(0, net().v3Factory, v3Path(usdt, 2500, token), 20000 * kE18, usdt < token ? -100 : 100,
                                buyFee);
         }},
        {"sellV3: no price move allowed",
         6,
         6,
         {kNative, p("v3Native", "token")},
         [&](const Wallet& w) {
             const Address token = p("v3Native", "token");
             approve(w, token, net().cps);
             // Zero leaves no room for the price to move.
             return cps().SellV3(0, net().v3Factory, v3Path(token, 2500, net().weth), 1000 * kE18, 0, sellFee);
         }},
        {"sellBatchV3: 10 000 DELTA move the pool's price by more than 1 %",
         7,
         8,
         {usdt, p("v3Token", "token")},
         [&](const Wallet& w) {
             const Address token = p("v3Token", "token");
             approve(w, token, net().cps);
             approve(wallet(8), token, net().cps);
             joinMainGroup(w);
             joinMainGroup(wallet(8));
             const std::vector<CPSSwapAccount> accounts{{w.address, 5000 * kE18}, {wallet(8).address, 5000 * kE18}};
             // The same sign rule as for the buy, but with the sold token as input, so the
             // comparison is turned round.
             return cps().SellBatchV3(net().v3Factory, v3Path(token, 2500, usdt), accounts, token < usdt ? -100 : 100);
         }},
        // The bounded forms the program sends: the least output one unit above the program's quote.
        {"buyV3Min: one unit more than the pool gives",
         5,
         5,
         {usdt, p("v3Token", "token")},
         [&](const Wallet&) {
             // Sends no approval of its own: it relies on the one wallet 5 gave in the buyV3 case
             // above, so that case must run first.
             const Address token = p("v3Token", "token");
             const V3State st = v3State(p("v3Token", "pool"));
             const BigInt amount = 1000 * kE18;
             // The last argument gives the direction, true when the input is token0. The quote
             // uses just the current price and liquidity, so it matches the pool only while the
             // swap stays within the current liquidity range.
             const BigInt quote = chain::V3AmountOut(st.sqrtPriceX96, st.liquidity, 2500,
                                                     amount - activeFee(buyFee, amount), usdt < token);
             return cps().BuyV3Min(0, net().v3Factory, v3Path(usdt, 2500, token), amount, quote + 1, buyFee);
         }},
        {"sellV3Min: one unit more than the pool gives",
         6,
         6,
         {kNative, p("v3Native", "token")},
         [&](const Wallet&) {
             // Relies on the approval wallet 6 gave in the sellV3 case.
             const Address token = p("v3Native", "token");
             const V3State st = v3State(p("v3Native", "pool"));
             const BigInt quote =
                 chain::V3AmountOut(st.sqrtPriceX96, st.liquidity, 2500, 1000 * kE18, token < net().weth);
             return cps().SellV3Min(0, net().v3Factory, v3Path(token, 2500, net().weth), 1000 * kE18, quote + 1,
                                    sellFee);
         }},
        {"sellBatchV3Min: one unit more than the pool gives for the batch",
         7,
         8,
         {usdt, p("v3Token", "token")},
         [&](const Wallet& w) {
             const Address token = p("v3Token", "token");
             // Only the group membership is requested again; the token approvals of wallets 7 and
             // 8 come from the sellBatchV3 case.
             joinMainGroup(w);
             joinMainGroup(wallet(8));
             const std::vector<CPSSwapAccount> accounts{{w.address, 500 * kE18}, {wallet(8).address, 700 * kE18}};
             const V3State st = v3State(p("v3Token", "pool"));
             // Quotes 500 + 700 = 1200 tokens as one swap, because the limit covers the whole
             // batch. Adding up two separate quotes from the same starting price would ignore the
             // price impact of the first.
             const BigInt quote = chain::V3AmountOut(st.sqrtPriceX96, st.liquidity, 2500, 1200 * kE18, token < usdt);
             return cps().SellBatchV3Min(net().v3Factory, v3Path(token, 2500, usdt), accounts, quote + 1);
         }},
        {"swapTokenForEthsMin: one unit more than the pair gives for the batch",
         3,
         4,
         {kNative, p("v2Native", "token")},
         [&](const Wallet& w) {
             const Address token = p("v2Native", "token");
             // The approvals of wallets 3 and 4 were given in the swapTokenForEths case.
             joinMainGroup(w);
             joinMainGroup(wallet(4));
             const std::vector<CPSSwapAccount> accounts{{w.address, 1000 * kE18}, {wallet(4).address, 500 * kE18}};
             const V2Reserves r = reserves("v2Native");
             // 1000 + 500 = 1500 tokens are quoted together, for the same reason as in the V3
             // batch.
             return cps().SwapTokenForEthsMin(net().v2Router, accounts, token, net().weth,
                                              v2AmountOut(1500 * kE18, r.token, r.base) + 1, sellFee);
         }},
        {"fourMemeBuy: the curve offered 2 % more when read, 1 % allowed",
         9,
         9,
         {kNative, p("curveNative", "token")},
         [&](const Wallet&) {
             const Address token = p("curveNative", "token");
             // Overstates the tokens still on offer by twice the tolerance passed below.
             const BigInt staleOffers = curve(token).Offers * 102 / 100;
             return cps().FourMemeBuy(kE18 / 2 + stableFee, net().helper, Address{}, token, kE18 / 2, staleOffers, 100,
                                      CPSStableFeeInfo{stableFee, fr});
         }},
        {"fourMemeSell: the curve held 5 % more when read, 1 % allowed",
         10,
         10,
         {usdt, p("curveToken", "token")},
         [&](const Wallet& w) {
             const Address token = p("curveToken", "token");
             // The manager pulls the token in a curve sell, so an approval to Cps would not do and
             // the trade would fail for a cause other than slippage.
             approve(w, token, net().tokenManager);
             const BigInt staleFunds = curve(token).Funds * 105 / 100;
             return cps().FourMemeSell(net().helper, token, 100000 * kE18, staleFunds, 100, sellFee);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Wallet& w = wallet(c.sender);
        // Must come before the balances are recorded: it may send approvals and group
        // transactions, whose gas would otherwise show up in the sender's delta.
        const auto tx = c.trade(w);
        // Asked for separately because a transaction receipt carries the failed status but not the
        // reason.
        const std::string reason = callError(w, tx);
        EXPECT_NE(reason.find("Cps: slippage"), std::string::npos) << "reverts for another reason: " << reason;

        const std::vector<Address> holders{w.address, wallet(c.otherSeller).address, fr, net().cps};
        // The sender's native balance is watched even where the trade involves no native coin,
        // since the gas check below needs it.
        std::vector<std::pair<Address, Address>> watched{{kNative, w.address}};
        for (const Address& currency : c.currencies)
            for (const Address& h : holders) watched.push_back({currency, h});
        auto b = watch(watched);

        // Estimating gas fails for a call that reverts, so the transaction has to go out without
        // an estimate to be mined at all.
        const Sent s = sendUnestimated(w, tx);
        expectReverted(s);
        // Exactly the gas and nothing more, so any native value sent with a buy, stable fee
        // included, must have come back with the revert.
        EXPECT_EQ(b.delta(kNative, w.address), -s.gasCost);
        // The sender's native balance is left out here because it did change, by the gas checked
        // above.
        for (const Address& currency : c.currencies)
            for (const Address& h : holders)
                if (!(currency == kNative && h == w.address)) {
                    EXPECT_EQ(b.delta(currency, h), 0) << h.checksum();
                }
    }
}
