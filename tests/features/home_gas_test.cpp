// The home controller's gas and service fee against a fake node: the estimate, the probes, the
// gas combos and the fee triples.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "home_scripts.hpp"

using namespace hometest;
using home::HomeBatch;
using home::Input;
using home::Output;
using home::SortOrder;

// =============================================================================================
// Gas and service fee

TEST(HomeGas, EstimateNeedsAMainWalletAboveTheThreshold) {
    // The balance must be strictly more than 1,000,000: exactly that amount fetches nothing, and
    // one unit more triggers the fetch.
    struct Case {
        const char* balance;
        int fetches;
    } cases[] = {{"1000000", 0}, {"1000001", 1}, {"0", 0}};
    for (const auto& c : cases) {
        CheckedRig rig;
        scriptTokens(*rig.node);
        scriptV2(*rig.node, 1, 1);
        queryV2(rig);
        // The balance is changed only after the pool query, so each case has a pool in place and
        // differs in the balance alone.
        rig.setCtx([&](app::Session& x) { x.mainBalance = BigInt(c.balance); });
        // The counter is cumulative, so the test compares differences. Fetches made during the
        // pool query then do not count.
        int before = rig.node->gasFetches;
        rig.home->getAutoGas();
        EXPECT_EQ(rig.node->gasFetches - before, c.fetches) << c.balance;
    }
}

TEST(HomeGas, ProbesSimulateABuyOfTheProbeAmount) {
    // The probe amount is 100000 and the 30 bps fee on it is 100000 * 30 / 10000 = 300, so a value
    // of 100300 is amount plus fee. The V2 token buy sends no value, and the curve token buy sends
    // the bare amount.
    struct Case {
        const char* what;
        int router, base;
        const char* function;
        const char* value;
    } cases[] = {
        {"V2 native", 0, 0, "swapEthForToken", "100300"}, {"V2 token", 0, 1, "swapTokenForToken", "0"},
        {"V3 native", 1, 0, "buyV3Min", "100300"},        {"V3 token", 1, 1, "buyV3Min", "100300"},
        {"curve native", 2, 0, "fourMemeBuy", "100300"},  {"curve token", 2, 1, "fourMemeBuy", "100000"},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        scriptTokens(*rig.node);
        scriptV2(*rig.node, coins("1"), coins("1"));
        chain::CPSPoolInfo info;
        info.Pool = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
        info.Token0 = kToken;  // the base is token1 whatever it is
        info.Token1 = c.base == 0 ? kWeth : kUsdt;
        info.Fee = 2500;
        info.Price = BigInt("79228162514264337593543950336");
        rig.node->on("queryMaxPool",
                     [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
        // The 777 set here has to come back as the fifth argument of the curve buy below. A zero
        // address as the base marks a curve priced in the native coin.
        chain::FourMemePoolInfo curve{2, kManager, c.base == 0 ? Address{} : kUsdt, 1, 0, 0, 0, BigInt(777), 0, 0,
                                      0, false};
        rig.node->on("getFourMemePool",
                     [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
        // Both indexes follow the lists in testChain: routers 0, 1 and 2 are V2, V3 and the
        // helper; main tokens 0 and 1 are kWeth and kUsdt.
        rig.view.router = c.router;
        rig.view.mainToken = c.base;
        rig.view.inputs[Input::Token] = kToken.checksum();
        rig.home->QueryPool();
        stopRefresh(rig);
        // Drops whatever was recorded so far, so that the single entry checked below can only come
        // from getAutoGas.
        rig.node->estimates.clear();
        rig.home->getAutoGas();

        ASSERT_EQ(rig.node->estimates.size(), 1u) << c.what;
        const net::CallMessage& m = rig.node->estimates[0];
        EXPECT_EQ(*m.from, keyOf(999).address()) << c.what;
        EXPECT_EQ(*m.to, kCps) << c.what;
        EXPECT_EQ(*m.value, BigInt(c.value)) << c.what;
        // The probe carries the node's own automatic prices, the same pair that batchGas returns
        // for the automatic combo text in GasComboAndFeeTriples.
        EXPECT_EQ(*m.maxPriorityFeePerGas, BigInt(2000000000)) << c.what;
        EXPECT_EQ(*m.maxFeePerGas, BigInt(12000000000)) << c.what;
        // The message leaves its gas unset, because the limit is what the estimate is meant to
        // find.
        EXPECT_FALSE(m.gas) << c.what;
        const eth::abi::Function* f = rig.node->cps.method(c.function).value();
        auto args = f->decodeCall(m.data);
        ASSERT_TRUE(args) << c.what;
        const Address base = c.base == 0 ? kWeth : kUsdt;
        // Two fee forms exist. This one passes the schedule from the rig (30 bps, cap 10^15),
        // while the stable one below passes an amount already worked out, 300.
        const Value active =
            chain::toValue(chain::CPSActiveFeeInfo{30, 0, BigInt("1000000000000000"), kReceiver, true});
        const Value stable = chain::toValue(chain::CPSStableFeeInfo{300, kReceiver});
        // The native V2 buy has no amount argument. The sum travels as the call's value, so only
        // the zero least output and the fee follow the two tokens.
        if (c.router == 0 && c.base == 0) {
            EXPECT_EQ(*args, (Values{kRouterV2, base, kToken, BigInt(0), stable})) << c.what;
        }
        if (c.router == 0 && c.base == 1) {
            EXPECT_EQ(*args, (Values{kRouterV2, base, kToken, BigInt(100000), BigInt(0), active})) << c.what;
        }
        if (c.router == 1) {
            // A V3 path packs 20 bytes of input token, 3 bytes of pool fee and 20 bytes of output
            // token. The fee 2500 is 0x0009c4 in big-endian order, and the base comes first
            // because this is a buy.
            eth::Bytes path(base.bytes.begin(), base.bytes.end());
            path.insert(path.end(), {0x00, 0x09, 0xc4});
            path.insert(path.end(), kToken.bytes.begin(), kToken.bytes.end());
            EXPECT_EQ(*args, (Values{kFactoryV3, path, BigInt(100000), BigInt(0), active})) << c.what;
        }
        if (c.router == 2) {
            // The native base appears here as the zero address, not as kWeth, which is how the
            // scripted curve names it too.
            EXPECT_EQ(*args, (Values{kHelper, c.base == 0 ? Address{} : kUsdt, kToken, BigInt(100000), BigInt(777),
                                     BigInt(10000), stable}))
                << c.what;
        }
        home::GasState g = rig.home->gas();
        // One estimate fills both limits. The sell is never simulated on its own, as the single
        // recorded call above shows.
        EXPECT_EQ(g.buyGasLimit, 150000u) << c.what;
        EXPECT_EQ(g.sellGasLimit, 150000u) << c.what;
    }
}

// The probe is a buy without a bound: its gas does not depend on the price.
TEST(HomeGas, V3ProbeBuysWithoutALeastOutput) {
    CheckedRig rig;
    scriptTokens(*rig.node);
    // Price is left at its default here, so the probe has to work without a scripted price.
    chain::CPSPoolInfo info;
    info.Token0 = kWeth;  // the base is token0
    info.Token1 = kToken;
    info.Fee = 500;
    rig.node->on("queryMaxPool", [info](const Values&) -> eth::Result<Values> { return Values{chain::toValue(info)}; });
    rig.view.router = 1;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
    rig.node->estimates.clear();
    rig.home->getAutoGas();
    ASSERT_EQ(rig.node->estimates.size(), 1u);
    auto args = rig.node->cps.method("buyV3Min").value()->decodeCall(rig.node->estimates[0].data);
    ASSERT_TRUE(args);
    // Argument 3 follows the factory, the path and the amount in, and holds the least output. Zero
    // accepts any result.
    EXPECT_EQ((*args)[3], Value(BigInt(0)));
}

TEST(HomeGas, FailuresAndTheCostEstimate) {
    CheckedRig rig;
    // Nothing estimated yet.
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0", "0"}));
    scriptTokens(*rig.node);
    scriptV2(*rig.node, 1, 1);
    queryV2(rig);

    rig.home->getAutoGas();
    // The cost uses the tip, not the fee cap: 150000 gas * 2000000000 wei = 3 * 10^14 wei, or
    // 0.0003 of the native coin. Limits are equal, so both sides show the same text.
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0.0003", "0.0003"}));

    // A failed dynamic-gas fetch keeps everything and logs nothing.
    rig.log->clear();
    // The limits checked next were set by the successful run above. The failure must not reset
    // them.
    rig.node->gasParams = eth::fail("node down");
    rig.home->getAutoGas();
    EXPECT_EQ(rig.home->gas().buyGasLimit, 150000u);
    EXPECT_TRUE(rig.log->all().empty());

    // A failed estimate logs and zeroes both limits; the prices are those just fetched.
    rig.node->gasParams = chain::Gas{BigInt(3), BigInt(9)};
    // The log line expected below holds a translated reason, so the revert text here has to be one
    // that the translation knows.
    rig.node->estimate = [](const net::CallMessage&) {
        return eth::Result<uint64_t>(eth::fail("execution reverted: Cps: no V2 pair"));
    };
    rig.home->getAutoGas();
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"查询gas limit失败2：没有V2池子"});
    home::GasState g = rig.home->gas();
    EXPECT_EQ(g.buyGasLimit, 0u);
    EXPECT_EQ(g.sellGasLimit, 0u);
    ASSERT_TRUE(g.prices);
    // Tip 3 and cap 9 prove that the prices are stored even though the estimate after them failed.
    EXPECT_EQ(g.prices->tipCap, 3);
    EXPECT_EQ(g.prices->feeCap, 9);
    // With usable prices but zero limits the product is zero, so the text falls back to that of
    // the untouched state.
    EXPECT_EQ(rig.home->computeGasFee(), (std::pair<std::string, std::string>{"0", "0"}));
}

TEST(HomeGas, GasComboAndFeeTriples) {
    CheckedRig rig;
    // Surrounding blanks are accepted, while zero, negative and non-numeric texts are refused with
    // exactly one dialog each.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"自动", true}, {" 3 ", true}, {"0", false}, {"-2", false}, {"gwei", false}};
    for (const auto& c : cases) {
        // Messages pile up across cases, so they are cleared before each count.
        rig.dialogs.clear();
        rig.view.inputs[Input::BuyGasPrice] = c.text;
        rig.view.inputs[Input::SellGasPrice] = "junk";  // never read by getGas
        EXPECT_EQ(rig.home->getGas().valid, c.valid) << c.text;
        EXPECT_EQ(rig.dialogs.messages().size(), c.valid ? 0u : 1u) << c.text;
        if (!c.valid) {
            EXPECT_EQ(rig.dialogs.messages()[0], "gas设置错误");
        }
    }
    // A sell reads its own combo.
    rig.dialogs.clear();
    rig.view.inputs[Input::SellGasPrice] = "0.5";
    // The combo is read in gwei: 0.5 * 10^9 = 500000000 wei.
    EXPECT_EQ(rig.home->readGasCombo(Input::SellGasPrice).price, BigInt(500000000));

    // The batch's prices: manual as both, automatic from the node, a failed fetch logged.
    auto manual = rig.home->batchGas(common::parseGasText("3"));
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->tipCap, BigInt(3000000000));
    EXPECT_EQ(manual->feeCap, BigInt(3000000000));
    auto automatic = rig.home->batchGas(common::parseGasText("自动"));
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->tipCap, BigInt(2000000000));
    EXPECT_EQ(automatic->feeCap, BigInt(12000000000));
    // The error kind matters as well as the text: the expected log line gives a general reason for
    // a failed node request and does not repeat the HTTP status.
    rig.node->gasParams = eth::fail("eth_maxPriorityFeePerGas: HTTP status 502", eth::ErrorKind::HttpStatus);
    rig.log->clear();
    EXPECT_FALSE(rig.home->batchGas(common::parseGasText("自动")));
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"获取gas失败：节点请求失败"});
    // An invalid text yields no prices, just like a failed fetch, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(rig.home->batchGas(common::parseGasText("0")));

    // Base triple 30 bps capped at 10^15; bundle triple 20 bps capped at 5·10^14.
    EXPECT_EQ(rig.home->getFeeAmount(BigInt("1000000000000000000")), eth::Decimal::fromU64(1000000000000000));
    // 20 bps of 10^18 is 2 * 10^15, which is above the bundle cap, so the cap is returned.
    EXPECT_EQ(rig.home->getBundleFeeAmount(BigInt("1000000000000000000")), eth::Decimal::fromU64(500000000000000));
    // Small amounts stay below the caps and show the plain rates: 30 bps of 100000 is 300, and 20
    // bps is 200.
    EXPECT_EQ(rig.home->getFeeAmount(BigInt(100000)), eth::Decimal::fromU64(300));
    EXPECT_EQ(rig.home->getBundleFeeAmount(BigInt(100000)), eth::Decimal::fromU64(200));
    rig.setCtx([](app::Session& c) { c.fees = {}; });  // a missing schedule acts as zeros
    EXPECT_EQ(rig.home->getFeeAmount(BigInt(100000)), eth::Decimal());
}
