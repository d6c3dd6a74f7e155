// The tools' sends and the launch on the node in memory: what each transaction carries (sender,
// destination, value, call, nonce in order, fees, gas), how its gas was estimated, and the launch's
// one bundle: the creation first, then each launch wallet's curve buy built by the curve venue.
#include <gtest/gtest.h>

#include "features/airdrop/airdrop.hpp"
#include "features/centralize/centralize.hpp"
#include "features/home/venue.hpp"
#include "features/launch/four_meme.hpp"
#include "four_meme_fakes.hpp"
#include "home_scripts.hpp"

using namespace hometest;

namespace {

const BigInt kTip(2000000000), kFeeCap(12000000000);

// The program's state as a tool sees it, on the node in memory.
struct NodeRig {
    SerialUiThread uiThread;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    std::shared_ptr<FakeNode> node = std::make_shared<FakeNode>(kCps);
    app::Session ctx;

    NodeRig() {
        ctx.chain = testChain();
        ctx.node = node;
        ctx.chainId = 56;
        ctx.cps = std::make_shared<const chain::Cps>(chain::NewCps(kCps).value());
        ctx.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(999));
        ctx.feeReceiver = kReceiver;
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
    }
    ~NodeRig() {
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
    }
    static tools::TaskRunner inlineTasks() {
        return [](std::function<void()> t) { t(); };
    }
};

const common::GasChoice kAutoGas{true, true, 0};

void expectFees(const SentTx& t) {
    EXPECT_EQ(t.tx.maxPriorityFeePerGas, kTip);
    EXPECT_EQ(t.tx.maxFeePerGas, kFeeCap);
    EXPECT_EQ(t.tx.chainId, 56);
}

}  // namespace

// The airdrop from the main wallet in its four forms: per receiver (the coin as plain transfers whose
// gas is estimated as the transfer of the same data and value, the token as ERC-20 transfers) with
// consecutive nonces, and per batch one helper-contract call (the token's after its approval).
TEST(ToolSendsOnNode, TheAirdropInEachForm) {
    const Address kMain = keyOf(999).address();
    const std::vector<Address> receivers{keyOf(1).address(), keyOf(2).address(), keyOf(3).address()};
    struct Case {
        const char* what;
        bool isSol, bundle;
    } cases[] = {{"coin per receiver", true, false},
                 {"token per receiver", false, false},
                 {"coin per batch", true, true},
                 {"token per batch", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodeRig rig;
        rig.node->nonces[kMain] = 12;
        airdrop::Airdrop tool([&] { return rig.ctx; }, NodeRig::inlineTasks());
        airdrop::Airdrop::Run run{rig.ctx, kToken, c.isSol, c.bundle, kAutoGas, {}};
        BigInt total = 0;
        for (size_t i = 0; i < receivers.size(); ++i) {
            run.amounts[receivers[i]] = coins("0.01") * BigInt(static_cast<unsigned long>(i + 1));
            total += run.amounts[receivers[i]];
        }
        EXPECT_TRUE(tool.executeAirdrop(run, receivers).empty());

        const std::vector<SentTx> sent = rig.node->sentTxs();
        for (const SentTx& t : sent) {
            EXPECT_EQ(t.from, kMain);
            expectFees(t);
        }
        if (!c.bundle) {
            ASSERT_EQ(sent.size(), receivers.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                const SentTx& t = sent[i];
                EXPECT_EQ(t.tx.nonce, BigInt(static_cast<unsigned long>(12 + i)));
                if (c.isSol) {
                    EXPECT_EQ(*t.tx.to, receivers[i]);
                    EXPECT_EQ(t.tx.value, run.amounts[receivers[i]]);
                    EXPECT_TRUE(t.tx.data.empty());
                } else {
                    EXPECT_EQ(*t.tx.to, kToken);
                    EXPECT_EQ(t.function, "transfer");
                    EXPECT_EQ(*t.args[0].address(), receivers[i]);
                    EXPECT_EQ(*t.args[1].integer(), run.amounts[receivers[i]]);
                }
            }
            if (c.isSol) {
                ASSERT_FALSE(rig.node->estimates.empty());
                EXPECT_FALSE(rig.node->estimates[0].to) << "a transfer's gas is estimated without a destination";
            }
        } else {
            ASSERT_EQ(sent.size(), c.isSol ? 1u : 2u);
            if (!c.isSol) {
                EXPECT_EQ(sent[0].function, "approve");
                EXPECT_EQ(*sent[0].args[0].address(), kCps);
                EXPECT_EQ(sent[0].tx.gasLimit, BigInt(static_cast<unsigned long>(airdrop::Airdrop::kApproveGasLimit)));
            }
            const SentTx& batch = sent.back();
            EXPECT_EQ(*batch.tx.to, kCps);
            EXPECT_EQ(batch.function, c.isSol ? "transferETH" : "transferToken");
            EXPECT_EQ(batch.tx.value, c.isSol ? total : BigInt(0));
            EXPECT_EQ(batch.tx.nonce, BigInt(static_cast<unsigned long>(sent.size() == 1 ? 12 : 13)));
            EXPECT_TRUE(rig.log->has("交易已发送: " + chain::txHashText(batch.hash)));
        }
    }
}

// A refused transfer stops the batch: it and the receivers after it, never signed for, go on the
// retry list; the ones before went out.
TEST(ToolSendsOnNode, ARefusedAirdropTransferStopsItsBatch) {
    NodeRig rig;
    airdrop::Airdrop tool([&] { return rig.ctx; }, NodeRig::inlineTasks());
    const std::vector<Address> receivers{keyOf(1).address(), keyOf(2).address(), keyOf(3).address()};
    airdrop::Airdrop::Run run{rig.ctx, kToken, true, false, kAutoGas, {}};
    for (const Address& r : receivers) run.amounts[r] = coins("0.01");
    rig.node->accept = [&](const SentTx& t) -> eth::Result<void> {
        if (t.tx.to && *t.tx.to == receivers[1]) return eth::fail("insufficient funds for gas * price + value");
        return {};
    };
    EXPECT_EQ(tool.executeAirdrop(run, receivers), (std::vector<Address>{receivers[1], receivers[2]}));
    ASSERT_EQ(rig.node->sentTxs().size(), 1u);
    EXPECT_EQ(rig.log->count("发送交易失败: " + receivers[1].checksum()), 1u);
}

// The collection to one address: each wallet sends its coins less what its transfer may cost (gas
// limit of the data × fee cap), or its tokens, at its own next nonce.
TEST(ToolSendsOnNode, TheCollectionFromEachWallet) {
    const Address target = keyOf(500).address();
    for (bool isSol : {true, false}) {
        SCOPED_TRACE(isSol ? "coin" : "token");
        NodeRig rig;
        rig.node->nonces[keyOf(2).address()] = 3;
        centralize::Centralize tool([&] { return rig.ctx; }, NodeRig::inlineTasks(), NodeRig::inlineTasks());
        const eth::Bytes remark{0x01, 0x00, 0x02};
        centralize::Centralize::Run run{rig.ctx, kToken, isSol, kAutoGas, target, remark};
        std::vector<centralize::TokenAccount> wallets;
        for (unsigned long n : {1, 2})
            wallets.push_back(centralize::TokenAccount{keyOf(n), 0, 0, coins("1") * BigInt(n), false});
        EXPECT_TRUE(tool.executeCentralize(run, wallets).empty());

        const std::vector<SentTx> sent = rig.node->sentTxs();
        ASSERT_EQ(sent.size(), 2u);
        const uint64_t gasLimit = centralize::transferGasLimit(remark);
        for (size_t i = 0; i < 2; ++i) {
            const SentTx& t = sent[i];
            EXPECT_EQ(t.from, wallets[i].account.address());
            EXPECT_EQ(t.tx.nonce, BigInt(i == 1 ? 3 : 0));
            expectFees(t);
            if (isSol) {
                EXPECT_EQ(*t.tx.to, target);
                EXPECT_EQ(t.tx.data, remark);
                EXPECT_EQ(t.tx.gasLimit, BigInt(static_cast<unsigned long>(gasLimit)));
                EXPECT_EQ(t.tx.value,
                          wallets[i].transferAmount - BigInt(static_cast<unsigned long>(gasLimit)) * kFeeCap);
            } else {
                EXPECT_EQ(*t.tx.to, kToken);
                EXPECT_EQ(t.function, "transfer");
                EXPECT_EQ(*t.args[0].address(), target);
                EXPECT_EQ(*t.args[1].integer(), wallets[i].transferAmount);
            }
        }
        if (isSol) {
            EXPECT_EQ(rig.log->count("开始发送交易"), 2u);
        }
    }
}

// The launch: the creation from the main wallet first, then one curve buy per launch wallet aimed at
// the token's predicted address (the whole supply on offer, any move taken, the fee of the pool
// schedule), all signed without sending and posted as one bundle to the chain's relay; the creation
// is awaited and the home page follows the new token.
TEST(ToolSendsOnNode, TheLaunchBundlesTheCreationAndTheCurveBuys) {
    NodeRig rig;
    rig.ctx.fees = app::FeeSchedule{30, 0, 0, 100, 0, 1000000000000000000, 20, 0, 0};  // Pool: 1 %
    rig.ctx.relay = net::RelaySettings{"BSC", "http://relay.invalid/", "token"};
    rig.ctx.pad.manager = kManager;
    rig.ctx.pad.helper = kHelper;
    rig.ctx.pad.tokenDeployer = addr("0xdeadbeef00000000000000000000000000000000");
    rig.ctx.pad.tokenCodeHash = eth::keccak256(eth::Bytes{0x00});
    rig.node->nonces[keyOf(999).address()] = 5;
    fourtest::FakeFourMemeView view;
    fourmeme::FourMeme tool([&] { return rig.ctx; }, NodeRig::inlineTasks());
    tool.setView(&view);
    std::optional<std::string> switched;
    tool.setHomeSwitch([&](const std::string& token, int, int) { switched = token; });
    scriptEth(*rig.node, {{keyOf(11).address(), coins("5")}, {keyOf(12).address(), coins("5")}});
    tool.QueryETH({keyOf(11), keyOf(12)});
    view.lines = {"0.1----" + hexKey(11), "0.2----" + hexKey(12)};

    net::FourMemeResp resp;
    resp.totalAmount = "1000000000";
    eth::Bytes arg(32, 0);
    arg[31] = 0x20;
    arg.resize(96, 0);
    resp.createArg = eth::toHex0x(arg);
    resp.signature = "0x01";
    const Address token = tool.getFourAddr(resp.createArg).value();
    net::RaisedToken raised = fourmeme::builtinRaisedTokens()[0];
    auto [ok, message] = tool.BundleTxs(coins("0.3"), raised, resp);
    EXPECT_TRUE(ok) << message;
    EXPECT_EQ(switched, token.checksum());
    EXPECT_TRUE(rig.log->has("合约地址:" + token.checksum()));

    const auto bundles = rig.node->bundlesPosted();
    ASSERT_EQ(bundles.size(), 1u);
    ASSERT_EQ(rig.node->relays.size(), 1u);
    EXPECT_EQ(rig.node->relays[0].endpoint, "http://relay.invalid/");
    const std::vector<SentTx>& b = bundles[0];
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].from, keyOf(999).address());
    EXPECT_EQ(*b[0].tx.to, kManager);
    EXPECT_EQ(b[0].tx.value, coins("0.3"));
    EXPECT_EQ(b[0].tx.nonce, 5);
    expectFees(b[0]);

    const BigInt supply = coins("1000000000");
    const std::shared_ptr<const home::Venue> curve = home::makeVenue(app::kRouterFourMeme);
    const home::PoolKey key{kHelper, kWeth, token, true, 18, 18};
    home::PoolSnapshot pool;
    pool.tokenReserve = supply;
    for (size_t i = 1; i < 3; ++i) {
        const SentTx& buy = b[i];
        const BigInt amount = coins(i == 1 ? "0.1" : "0.2");
        const BigInt fee = amount / 100;
        EXPECT_EQ(buy.from, keyOf(10 + i).address());
        EXPECT_EQ(buy.function, "fourMemeBuy");
        EXPECT_EQ(*buy.tx.to, kCps);
        EXPECT_EQ(buy.tx.value, amount + fee);
        EXPECT_EQ(buy.tx.nonce, 0);
        EXPECT_EQ(buy.tx.gasLimit, BigInt(static_cast<unsigned long>(fourmeme::FourMeme::kBuyGasLimit)));
        expectFees(buy);
        EXPECT_EQ(buy.args, (Values{kHelper, Address{}, token, amount, supply, BigInt(10000),
                                    chain::toValue(chain::CPSStableFeeInfo{fee, kReceiver})}));
        const chain::ContractTx built = curve
                                            ->buy(*rig.ctx.cps, key, pool, home::TradeOrder{amount, 10000, fee},
                                                  home::FeeTerms{rig.ctx.fees, kReceiver})
                                            .value();
        EXPECT_EQ(buy.tx.data, built.data);
    }
}
