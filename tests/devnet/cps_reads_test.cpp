// Every Cps read against the chain, compared with reads that do not go through Cps: eth_getBalance
// and the tokens', pairs', pools' and launchpad helper's own views.
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSPoolInfo;
using chain::CPSTokenInfo;
using chain::CPSWalletAmount;
using chain::CPSWalletInfo;
using chain::CPSWalletToken;

namespace {

// Checks the answers of the Cps read calls by building the expected struct from direct calls to
// the contracts concerned and comparing whole values. The fixture class supplies tokenInfo and
// poolInfo for that, and poolInfo builds on tokenInfo. Tests that depend on allowances first send
// approvals and then read the expected balances, because an approval costs gas and changes the
// wallet's native balance. Unknown pairs, pools and launchpad tokens must come back as errors with
// a recognisable message.
const Address kDead = addressOf("0x000000000000000000000000000000000000dEaD");

class CpsReads : public DevnetTest {
protected:
    // Each field is a separate view call on the token, so the address must be a contract that
    // answers all four; the code-less address in the QueryTokens test gets a handwritten
    // expectation instead.
    CPSTokenInfo tokenInfo(const Address& t) const {
        return {*view(t, "name()", {}, "string")[0].string(), *view(t, "symbol()", {}, "string")[0].string(),
                static_cast<uint8_t>(view(t, "decimals()", {}, "uint8")[0].integer()->get_ui()), totalSupply(t)};
    }

    // The pool's state as the pool and its tokens report it.
    CPSPoolInfo poolInfo(const Address& pool) const {
        // The token order is taken from the pool, so callers can pass a pool without knowing which
        // of its tokens is token0. The amounts are the token balances the pool holds, not its
        // liquidity figure.
        const Address t0 = *view(pool, "token0()", {}, "address")[0].address();
        const Address t1 = *view(pool, "token1()", {}, "address")[0].address();
        const BigInt fee = *view(pool, "fee()", {}, "uint24")[0].integer();
        const CPSTokenInfo i0 = tokenInfo(t0), i1 = tokenInfo(t1);
        return {pool,
                t0,
                t1,
                fee,
                balanceOf(t0, pool),
                balanceOf(t1, pool),
                v3State(pool).sqrtPriceX96,
                i0.Decimals,
                i1.Decimals,
                i0.TotalSupply,
                i1.TotalSupply};
    }
};

}  // namespace

TEST_F(CpsReads, QueryETHGivesEachWalletsNativeBalanceInOrder) {
    const std::vector<Address> wallets{wallet(17).address, net().feeReceiver, net().main().address, net().cps,
                                       wallet(3).address};
    auto r = cps().QueryETH(reads(), wallets);
    ASSERT_TRUE(r) << r.error().message;
    // Built by walking the same list, so the vector comparison also fails when the right balances
    // come back in the wrong order.
    std::vector<BigInt> want;
    for (const Address& a : wallets) want.push_back(native(a));
    EXPECT_EQ(*r, want);

    // An empty wallet list is valid input and must give an empty result, not an error.
    auto none = cps().QueryETH(reads(), {});
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->empty());
}

TEST_F(CpsReads, QueryTokensReadsEachTokensMetadataInOrder) {
    const std::vector<Address> tokens{net().token("USDT"), net().token("ECHO"), net().weth, net().token("FOXT")};
    std::vector<Address> asked = tokens;
    asked.push_back(wallet(0).address);  // no code: empty metadata
    auto r = cps().QueryTokens(reads(), asked);
    ASSERT_TRUE(r) << r.error().message;
    std::vector<CPSTokenInfo> want;
    for (const Address& t : tokens) want.push_back(tokenInfo(t));
    want.push_back(CPSTokenInfo{"", "", 0, 0});
    EXPECT_EQ(*r, want);
    // Index 1 is ECHO. Its 9 decimals show that the value is read from the token and not assumed
    // to be 18.
    EXPECT_EQ((*r)[1].Decimals, 9);
}

TEST_F(CpsReads, QueryETHAndTokenFlagsFollowTheAllowancesToCps) {
    const Wallet& w = wallet(13);
    const Wallet& other = wallet(12);
    const Address usdt = net().token("USDT"), bravo = net().token("BRAVO");
    // Read once, because approvals do not move tokens; the allowances in the steps below are
    // derived from it.
    const BigInt bravoBalance = balanceOf(bravo, w.address);
    struct Step {
        const char* label;
        Address token;  // approved to Cps in this step (zero: nothing)
        BigInt allowance;
        bool approveBuy, approveSell;
    };
    // The steps build on each other, so their order matters. The USDT approval of the second step
    // still holds in the third and fourth, and the last step withdraws it while BRAVO stays
    // approved, leaving only the sell flag. With a balance of 1000, an allowance of 999 gives no
    // sell approval and 1000 does.
    const Step steps[] = {
        {"nothing approved", {}, 0, false, false},
        {"base token approved without limit", usdt, kMaxUint256, true, false},
        {"token approved below its balance", bravo, bravoBalance - 1, true, false},
        {"token approved to its balance", bravo, bravoBalance, true, true},
        {"base token approval withdrawn", usdt, 0, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        if (!s.token.isZero()) {
            approve(w, s.token, net().cps, s.allowance);
            // Confirms the allowance on the token itself first, so a wrong flag below cannot be
            // blamed on an approval that did not take effect.
            EXPECT_EQ(allowance(s.token, w.address, net().cps), s.allowance);
        }
        auto r = cps().QueryETHAndToken(reads(), {w.address, other.address}, usdt, bravo, false);
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_EQ(r->size(), 2u);
        // The result holds the sell flag before the buy flag, the reverse of Step. The native
        // balance is read again in each step because the approval has spent gas.
        EXPECT_EQ((*r)[0], (CPSWalletAmount{native(w.address), balanceOf(usdt, w.address), bravoBalance, s.approveSell,
                                            s.approveBuy}));
        // This wallet approves nothing here, so its flags must stay false whatever the first
        // wallet approves.
        EXPECT_EQ((*r)[1], (CPSWalletAmount{native(other.address), balanceOf(usdt, other.address),
                                            balanceOf(bravo, other.address), false, false}));
    }

    // Native base: the base balance is the native balance, and a native buy needs no approval.
    const Address alpha = net().token("ALPHA");
    auto r = cps().QueryETHAndToken(reads(), {w.address}, net().weth, alpha, true);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->size(), 1u);
    // ALPHA is not approved in this test, so the sell flag is false while the buy flag is true
    // without any approval.
    EXPECT_EQ((*r)[0],
              (CPSWalletAmount{native(w.address), native(w.address), balanceOf(alpha, w.address), false, true}));
}

TEST_F(CpsReads, SecondQueryETHAndTokenFormTestsTheSellApprovalAgainstTheGivenSpender) {
    struct Case {
        const char* curve;
        Address base;
        bool isEth;
    };
    const Case cases[] = {{"curveNative", kNative, true}, {"curveToken", net().token("USDT"), false}};
    const Wallet& w = wallet(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        const Address token = net().pool(c.curve, "token");
        // Only the manager is approved for the curve token here, which is what makes the two query
        // forms differ below.
        approve(w, token, net().tokenManager);  // a curve sell is pulled by the manager
        if (!c.isEth) approve(w, c.base, net().cps);
        // Read after the approvals: for a native base, a balance taken earlier would be too high
        // by their gas.
        const BigInt baseBalance = c.isEth ? native(w.address) : balanceOf(c.base, w.address);

        // The form with the extra spender argument. Both flags are expected true: the manager may
        // pull the token, and the base is either native or approved to Cps.
        auto viaManager = cps().QueryETHAndToken0(reads(), {w.address}, c.base, token, net().tokenManager, c.isEth);
        ASSERT_TRUE(viaManager) << viaManager.error().message;
        ASSERT_EQ(viaManager->size(), 1u);
        EXPECT_EQ((*viaManager)[0],
                  (CPSWalletAmount{native(w.address), baseBalance, balanceOf(token, w.address), true, true}));

        auto viaCps = cps().QueryETHAndToken(reads(), {w.address}, c.base, token, c.isEth);
        ASSERT_TRUE(viaCps) << viaCps.error().message;
        ASSERT_EQ(viaCps->size(), 1u);
        // The same wallet and token, asked without a spender, are tested against Cps, so the
        // manager's approval must not count.
        EXPECT_FALSE((*viaCps)[0].ApproveSell) << "the token is approved to the manager, not to Cps";
    }
}

TEST_F(CpsReads, QueryPoolGivesThePairsReservesInBaseTokenOrder) {
    for (const char* name : {"v2Native", "v2Token", "v2Native9"}) {
        SCOPED_TRACE(name);
        const Address base = net().pool(name, "base"), token = net().pool(name, "token");
        auto r = cps().QueryPool(reads(), net().v2Router, base, token);
        ASSERT_TRUE(r) << r.error().message;
        // The helper is given the base token so that its reserves come back as base and token,
        // whichever of them the pair stores first.
        const V2Reserves reserves = v2Reserves(net().pool(name, "pair"), base);
        // The last field is the sum of the token balances of the burn address and the zero
        // address.
        EXPECT_EQ(*r, (chain::QueryPoolOutput{reserves.base, reserves.token, totalSupply(token),
                                              BigInt(balanceOf(token, kDead) + balanceOf(token, Address{}))}));
    }

    // Tokens sent to the burn address count as dead; a zero base token stands for WETH.
    const Address alpha = net().token("ALPHA");
    auto before = cps().QueryPool(reads(), net().v2Router, net().weth, alpha);
    ASSERT_TRUE(before) << before.error().message;
    auto burn = send(wallet(16), must(chain::NewERC(alpha), "ERC").Transfer(kDead, 1234));
    expectMined(burn);
    auto after = cps().QueryPool(reads(), net().v2Router, Address{}, alpha);
    ASSERT_TRUE(after) << after.error().message;
    // Compares the change, not the total, so tokens already at the dead addresses do not matter.
    // The second read passes the zero address as base, and the unchanged base reserve shows that
    // it reached the same pair.
    EXPECT_EQ(BigInt(after->DeadAmount - before->DeadAmount), 1234);
    EXPECT_EQ(after->BaseTokenAmount, before->BaseTokenAmount);

    auto none = cps().QueryPool(reads(), net().v2Router, net().token("USDT"), net().token("ECHO"));
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().message.find("no V2 pair"), std::string::npos) << none.error().message;
}

TEST_F(CpsReads, QueryMaxPoolPicksTheTierWithMostLiquidityAndGetPoolInfoReadsItsState) {
    for (const char* name : {"v3Native", "v3Token"}) {
        SCOPED_TRACE(name);
        const Address base = net().pool(name, "base"), token = net().pool(name, "token");
        // Every pool of the pair in the factory, and the one with the most liquidity.
        std::vector<Address> pools;
        Address best;
        // Starts below zero so that a pool with no liquidity can still be chosen when it is the
        // only one.
        BigInt bestLiquidity = -1;
        for (unsigned tier : {100u, 500u, 2500u, 3000u, 10000u}) {
            // The factory answers with the zero address for a fee tier that has no pool, and such
            // tiers are skipped.
            const Address p =
                *view(net().v3Factory, "getPool(address,address,uint24)", {base, token, tier}, "address")[0].address();
            if (p.isZero()) continue;
            pools.push_back(p);
            const BigInt l = v3State(p).liquidity;
            // The strict comparison keeps the lower fee tier when two pools have equal liquidity.
            if (l > bestLiquidity) best = p, bestLiquidity = l;
        }
        ASSERT_FALSE(pools.empty());
        // Checks the search above against the pool the fixture recorded, before its state serves
        // as the expected value.
        EXPECT_EQ(best, net().pool(name, "pool"));
        const CPSPoolInfo want = poolInfo(best);

        // The chosen pool and its state must not depend on which token is passed first.
        std::vector<std::pair<Address, Address>> orders{{base, token}, {token, base}};
        if (base == net().weth) orders.push_back({Address{}, token});  // zero stands for WETH
        for (const auto& [a, b] : orders) {
            auto r = cps().QueryMaxPool(reads(), net().v3Factory, a, b);
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, want);
        }
        // GetPoolInfo is tried on the smaller pools too, not just on the one QueryMaxPool picks.
        for (const Address& p : pools) {
            auto r = cps().GetPoolInfo(reads(), p);
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, poolInfo(p));
        }
    }
    // A missing entry reads as 0 and fails here; with a single pool, choosing the one with most
    // liquidity would prove nothing.
    EXPECT_GT(net().pools["v3Native"].value("smallFee", 0), 0) << "the native pair has a second, smaller pool";

    auto none = cps().QueryMaxPool(reads(), net().v3Factory, net().token("USDT"), net().token("ECHO"));
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().message.find("no V3 pool"), std::string::npos) << none.error().message;
}

TEST_F(CpsReads, GetFourMemePoolIsTheLaunchpadHelpersCurveState) {
    for (const char* name : {"curveNative", "curveToken"}) {
        SCOPED_TRACE(name);
        const Address token = net().pool(name, "token");
        auto r = cps().GetFourMemePool(reads(), net().helper, token);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, curve(token));
        EXPECT_EQ(r->TokenManager, net().tokenManager);
        EXPECT_EQ(r->Quote, net().pool(name, "quote"));
        // These three bounds pin the curve to a state in the middle of its sale: it has taken
        // funds, offers less than its maximum and has no liquidity added yet. Equality with the
        // helper alone would also hold for an untouched curve.
        EXPECT_GT(r->Funds, 0);
        EXPECT_LT(r->Offers, r->MaxOffers);
        EXPECT_FALSE(r->LiquidityAdded);
    }
    auto unknown = cps().GetFourMemePool(reads(), net().helper, net().token("USDT"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("not a launchpad token"), std::string::npos) << unknown.error().message;
}

TEST_F(CpsReads, QueryWalletTokenReadsOneWalletAndItsApprovalToCps) {
    const Wallet& w = wallet(14);
    const Address echo = net().token("ECHO");
    const CPSTokenInfo meta = tokenInfo(echo);
    const BigInt balance = balanceOf(echo, w.address);
    struct Step {
        const char* label;
        // No value means that no approval is sent at all, which is different from approving zero.
        std::optional<BigInt> allowance;
        bool approved;
    };
    const Step steps[] = {
        {"not approved", std::nullopt, false},
        {"approved below the balance", BigInt(balance - 1), false},
        {"approved to the balance", balance, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Sent before the query, and the expected native balance is read after it, so the gas is
        // already accounted for.
        if (s.allowance) approve(w, echo, net().cps, *s.allowance);
        auto r = cps().QueryWalletToken(reads(), echo, w.address, false);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, (CPSWalletToken{native(w.address), balance, meta.Name, meta.Symbol, meta.Decimals,
                                      meta.TotalSupply, s.approved}));
    }

    // The native coin: the token amount is the native balance and needs no approval.
    const CPSTokenInfo wbnb = tokenInfo(net().weth);
    // The name, symbol and supply still come from the wrapped coin's contract, although both
    // amounts are the wallet's native balance.
    auto r = cps().QueryWalletToken(reads(), net().weth, w.address, true);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(
        *r, (CPSWalletToken{native(w.address), native(w.address), wbnb.Name, wbnb.Symbol, 18, wbnb.TotalSupply, true}));
}

TEST_F(CpsReads, QueryWalletTokensReadsTheTokenThenEachWallet) {
    const Address echo = net().token("ECHO");
    const Wallet &full = wallet(14), &partial = wallet(15), &none = wallet(16);
    approve(full, echo, net().cps);
    // One unit short of the balance, the largest allowance that must still count as not approved.
    approve(partial, echo, net().cps, BigInt(balanceOf(echo, partial.address) - 1));
    auto r = cps().QueryWalletTokens(reads(), {full.address, partial.address, none.address}, echo);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->TokenInfo, tokenInfo(echo));
    // Reads the balances when the expectation is built, after both approvals have spent their gas.
    auto row = [&](const Wallet& w, bool approved) {
        return CPSWalletInfo{native(w.address), balanceOf(echo, w.address), approved};
    };
    EXPECT_EQ(r->WalletInfos, (std::vector<CPSWalletInfo>{row(full, true), row(partial, false), row(none, false)}));
}
