// 买入授权 and 卖出授权 against a fake page and a fake node that decodes what it is sent: the order of
// the checks with their messages, the transactions of each wallet (spender, amount, gas, nonces and
// the batch-group join), a wallet that fails among others, the refresh after the pause, and the
// sell mark that needs both the allowance and the main wallet's batch group.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "chain/batch_group.hpp"
#include "eth/transaction.hpp"
#include "home_scripts.hpp"

using namespace hometest;
using home::Button;
using home::HomeBatch;
using home::Input;

namespace {

// The largest 256-bit value, 2^256 - 1. expectApprove demands it as the approved amount, so an
// approval in these tests is a standing one that later trades do not use up.
const BigInt kMaxUint256 = (BigInt(1) << 256) - 1;
// The address behind key 999. The sell test expects a join to name it as the group's main wallet,
// and expects the join signature to recover to it.
const Address kMain = keyOf(999).address();

// The checked-wallet rig with the approval pause set to zero, so the refresh follows the sends
// without a wait. The test of the pause itself sets a longer one again.
struct ApprovalRig : CheckedRig {
    ApprovalRig() { home->setApprovalPause(std::chrono::milliseconds(0)); }
    void start(HomeBatch::Approval kind) { home->startApproval(kind); }
    // The states recorded for the button of this approval kind, oldest first. {false, true}
    // therefore means disabled once, enabled once and nothing after that.
    std::vector<bool> button(HomeBatch::Approval kind) {
        return view.buttonStates[kind == HomeBatch::Approval::Buy ? Button::ApproveBuy : Button::ApproveSell];
    }
};

// Keys 1..n imported and checked, USDT as base, the token queried on the V2 router.
void seedUsdtPool(ApprovalRig& rig, TempDir& dir, unsigned long n) {
    importKeys(rig, dir, 1, n);
    scriptTokens(*rig.node);
    scriptV2(*rig.node, coins("1000"), coins("1000000"));
    // Index 1 picks USDT as the base token; the "native coin as base" case below queries again
    // with index 0. The token and V2 answers have to be scripted before this call, as the query
    // reads them from the fake node.
    queryV2(rig, 1);
    scriptAmounts(*rig.node, {});
    checkAll(rig);
    // Importing, querying and checking may write log lines of their own. Clearing here lets the
    // tests compare the whole log with just the lines of the approval run.
    rig.log->clear();
}

// The launchpad curve of the token, quoted in the native coin, queried.
void queryCurve(ApprovalRig& rig) {
    chain::FourMemePoolInfo curve{2, kManager,           Address{},          BigInt(28000000000), 100,         0,
                                  0, coins("500000000"), coins("800000000"), coins("8"),          coins("24"), false};
    // The handler keeps its own copy of the curve, because it is called after this function's
    // locals are gone.
    rig.node->on("getFourMemePool",
                 [curve](const Values&) -> eth::Result<Values> { return *chain::toValue(curve).list(); });
    // Router 2 with main token 0 makes QueryPool take the curve path with the native coin as
    // quote. The view's inputs must be set before QueryPool runs, since that call reads them.
    rig.view.router = 2;
    rig.view.mainToken = 0;
    rig.view.inputs[Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
    rig.log->clear();
}

// Filters by sender and keeps the order in which the node recorded the transactions. Callers rely
// on that order: with an approve and a join, index 0 is the approve and index 1 the join.
std::vector<SentTx> sentBy(FakeNode& node, const Address& wallet) {
    std::vector<SentTx> out;
    for (const SentTx& t : node.sentTxs())
        if (t.from == wallet) out.push_back(t);
    return out;
}

// Each wallet's line of a run that went through, sorted: "授权成功 <wallet> <its hashes in nonce order>".
std::vector<std::string> approvedLines(FakeNode& node, std::vector<unsigned long> keys) {
    std::vector<std::string> out;
    for (unsigned long n : keys) {
        std::string line = "授权成功 " + keyOf(n).address().checksum();
        // The hashes come from what the node recorded, so the expected line follows the real
        // number of transactions: one hash for a lone approve, two when a join came after it.
        for (const SentTx& t : sentBy(node, keyOf(n).address())) line += " " + chain::txHashText(t.hash);
        out.push_back(line);
    }
    // Lines of different wallets may be logged in an order that differs from the order of the
    // keys. Sorting here and in sortedLog turns the comparison into one of contents, duplicates
    // included.
    std::sort(out.begin(), out.end());
    return out;
}

// The counterpart of approvedLines. It takes the whole log, so an unexpected extra line makes the
// comparison fail too.
std::vector<std::string> sortedLog(LogCapture& log) {
    std::vector<std::string> out = log.all();
    std::sort(out.begin(), out.end());
    return out;
}

// Checks one approve in full: target token, spender, unlimited amount, nonce, gas limit, no value
// sent, and the chain. An ASSERT in here leaves only this helper, so the calling test goes on
// after a failure.
void expectApprove(const SentTx& t, const Address& token, const Address& spender, uint64_t nonce) {
    EXPECT_EQ(t.function, "approve");
    // The destination is optional and is dereferenced on the next line, hence ASSERT and not
    // EXPECT.
    ASSERT_TRUE(t.tx.to);
    EXPECT_EQ(*t.tx.to, token);
    EXPECT_EQ(*t.args[0].address(), spender);
    EXPECT_EQ(*t.args[1].integer(), kMaxUint256);
    EXPECT_EQ(t.tx.nonce, BigInt(static_cast<unsigned long>(nonce)));
    EXPECT_EQ(t.tx.gasLimit, 100000);
    EXPECT_EQ(t.tx.value, 0);
    EXPECT_EQ(t.tx.chainId, 56);
}

}  // namespace

// Each row meets the conditions of the rows above it and breaks one of its own, then names the
// single line or dialog expected. Whatever the reason, a refused run must send nothing, refresh
// nothing and give the button back.
TEST(HomeApprovals, ChecksInOrderAndTheButtonComesBack) {
    struct Case {
        const char* what;
        HomeBatch::Approval kind;
        std::function<void(ApprovalRig&, TempDir&)> setUp;
        // A refusal shows up in one of two places: bad input and an empty selection open a dialog,
        // while the other refusals write a log line. Both lists are compared in full, so a message
        // in the wrong place fails.
        std::vector<std::string> log;
        std::vector<std::string> messages;
    } cases[] = {
        {"no token queried",
         HomeBatch::Approval::Sell,
         [](ApprovalRig& r, TempDir& d) {
             // Wallets are imported and checked but no pool is queried, so the missing token
             // information is the only thing wrong.
             importKeys(r, d, 1, 2);
             checkAll(r);
             r.log->clear();
         },
         {"还未查询token信息"},
         {}},
        {"buy with the native coin as base",
         HomeBatch::Approval::Buy,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 2);
             // Replaces the USDT pool by one whose base is the native coin. A native coin is paid
             // along with the transaction and has no allowance to grant, so a buy approval has
             // nothing to do.
             queryV2(r, 0);
             r.log->clear();
         },
         {"无需授权"},
         {}},
        {"gas text invalid",
         HomeBatch::Approval::Buy,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 2);
             r.view.inputs[Input::BuyGasPrice] = "abc";
         },
         {},
         {"gas设置错误"}},
        {"the sell gas combo is not read",
         HomeBatch::Approval::Sell,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 1);
             r.view.inputs[Input::SellGasPrice] = "abc";
             r.view.inputs[Input::BuyGasPrice] = "0";
         },
         {},
         {"gas设置错误"}},
        {"no checked wallet",
         HomeBatch::Approval::Sell,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 2);
             // Unticks every row while the wallets stay in the list: the refusal is about the
             // selection, not about an empty list.
             r.checkRows(std::vector<bool>(r.view.rows.size(), false));
         },
         {},
         {"没有可用账号"}},
        {"automatic gas unavailable",
         HomeBatch::Approval::Buy,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 2);
             // The log is expected to carry the text for the error kind Unreachable (网络连接失败), not
             // the raw "connection refused".
             r.node->gasParams = eth::fail("connection refused", eth::ErrorKind::Unreachable);
         },
         {"获取gas失败：网络连接失败"},
         {}},
        {"no main wallet for the batch group",
         HomeBatch::Approval::Sell,
         [](ApprovalRig& r, TempDir& d) {
             seedUsdtPool(r, d, 2);
             // The main key signs the batch-group joins of a sell approval. Without it the whole
             // run is refused before the first approve goes out.
             r.setCtx([](app::Session& c) { c.mainKey = nullptr; });
         },
         {"授权失败：未设置主钱包"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApprovalRig rig;
        TempDir dir;
        c.setUp(rig, dir);
        // Set-up may have opened dialogs; only those of the run itself are to be compared. The log
        // needs no clearing here because the set-ups have done it.
        rig.dialogs.clear();
        // The results are read as soon as start returns, so these tests depend on the rig having
        // finished the run by then.
        rig.start(c.kind);
        EXPECT_EQ(rig.log->all(), c.log);
        EXPECT_EQ(rig.dialogs.messages(), c.messages);
        EXPECT_TRUE(rig.node->sentTxs().empty());
        EXPECT_TRUE(rig.node->callsOf("queryETHAndToken").empty()) << "no refresh";
        EXPECT_EQ(rig.button(c.kind), (std::vector<bool>{false, true}));
    }
}

TEST(HomeApprovals, BuyApprovesTheBaseTokenToTheHelperFromEveryCheckedWallet) {
    ApprovalRig rig;
    TempDir dir;
    seedUsdtPool(rig, dir, 3);
    // Rows count from 0 and keys from 1, so this unticks wallet 2. The run is then expected to
    // cover wallets 1 and 3.
    rig.check(1, false);
    // The blanks around the number are tolerated, and 3 is read as gwei: the transactions below
    // carry 3 * 10^9 = 3000000000 wei.
    rig.view.inputs[Input::BuyGasPrice] = " 3 ";
    rig.node->nonces[keyOf(3).address()] = 7;  // a wallet that has sent before
    rig.start(HomeBatch::Approval::Buy);

    EXPECT_EQ(sortedLog(*rig.log), approvedLines(*rig.node, {1, 3}));
    ASSERT_EQ(rig.node->sentTxs().size(), 2u);
    // Wallet 1 starts at nonce 0 and wallet 3 at the 7 set above, which shows that the nonce is
    // taken per wallet from the node and not assumed to be 0.
    for (auto [n, nonce] : {std::pair{1ul, 0ul}, std::pair{3ul, 7ul}}) {
        auto sent = sentBy(*rig.node, keyOf(n).address());
        ASSERT_EQ(sent.size(), 1u) << n;
        expectApprove(sent[0], kUsdt, kCps, nonce);
        // A price typed by the user fills both fee fields, unlike the automatic price in the next
        // test, where the two differ.
        EXPECT_EQ(sent[0].tx.maxFeePerGas, BigInt(3000000000));
        EXPECT_EQ(sent[0].tx.maxPriorityFeePerGas, BigInt(3000000000));
    }
    EXPECT_TRUE(rig.node->callsOf("queryBatchGroups").empty()) << "a buy approval, and its refresh, read no groups";
    // The refresh of the wallets that took part, after every task ended.
    auto refresh = rig.node->callsOf("queryETHAndToken");
    // One call for the whole run, not one per wallet; its first argument lists the two wallets
    // that took part, without the unticked one.
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0][0].list()->size(), 2u);
    EXPECT_EQ(rig.button(HomeBatch::Approval::Buy), (std::vector<bool>{false, true}));
}

// A wallet already in the main wallet's group sends one transaction, the approve. A wallet in
// another group or in none sends a second one that joins it, so both cases have to be covered.
TEST(HomeApprovals, SellOnAPairJoinsTheWalletsOutsideTheMainGroup) {
    ApprovalRig rig;
    TempDir dir;
    seedUsdtPool(rig, dir, 3);
    // Wallet 1 is in the main wallet's group, wallet 2 in a stranger's, wallet 3 in none.
    scriptGroups(*rig.node, {{keyOf(2).address(), keyOf(4242).address()}, {keyOf(3).address(), Address{}}});
    // Taken before the run so that only the run's own fetch is counted below: one fetch shared by
    // three wallets and five transactions.
    const int fetches = rig.node->gasFetches;  // the pool query's own
    rig.start(HomeBatch::Approval::Sell);

    EXPECT_EQ(sortedLog(*rig.log), approvedLines(*rig.node, {1, 2, 3}));
    // The automatic prices, fetched once for the run.
    EXPECT_EQ(rig.node->gasFetches, fetches + 1);
    auto first = sentBy(*rig.node, keyOf(1).address());
    ASSERT_EQ(first.size(), 1u);
    expectApprove(first[0], kToken, kCps, 0);
    EXPECT_EQ(first[0].tx.maxFeePerGas, BigInt(12000000000));
    EXPECT_EQ(first[0].tx.maxPriorityFeePerGas, BigInt(2000000000));
    for (unsigned long n : {2ul, 3ul}) {
        SCOPED_TRACE(n);
        const Address w = keyOf(n).address();
        auto sent = sentBy(*rig.node, w);
        ASSERT_EQ(sent.size(), 2u);
        expectApprove(sent[0], kToken, kCps, 0);
        // The join right after, from the wallet itself, with the main key's signature naming it.
        const SentTx& join = sent[1];
        EXPECT_EQ(join.function, "authorizeBatch");
        EXPECT_EQ(*join.tx.to, kCps);
        // The approve took nonce 0, so the join takes 1. Consecutive nonces from one sender keep
        // the two in this order on the chain.
        EXPECT_EQ(join.tx.nonce, 1);
        EXPECT_EQ(join.tx.gasLimit, 100000);
        EXPECT_EQ(*join.args[0].address(), kMain);
        const eth::Bytes& sig = *join.args[1].bytes();
        // 65 bytes are r (32), s (32) and the recovery byte. The size is asserted first because
        // the copies below index up to byte 64.
        ASSERT_EQ(sig.size(), 65u);
        eth::Signature s;
        std::copy(sig.begin(), sig.begin() + 32, s.r.begin());
        std::copy(sig.begin() + 32, sig.begin() + 64, s.s.begin());
        // The last byte carries the recovery id plus 27, so 27 and 28 stand for 0 and 1, the form
        // recoverAddress takes.
        s.recid = static_cast<uint8_t>(sig[64] - 27);
        // The digest covers the chain id, the contract, the joining wallet and the default terms.
        // A signature made for one wallet therefore does not recover to kMain when checked for
        // another.
        const eth::Hash32 digest = chain::batchGroupDigest(56, kCps, w, chain::BatchJoinTerms{});
        // The digest is hashed once more as a personal message before recovery. Signer and checker
        // must both apply that step, or a different address comes out.
        EXPECT_EQ(eth::recoverAddress(eth::personalMessageHash(eth::ByteView(digest.data(), digest.size())), s).value(),
                  kMain);
    }
}

// On the curve every sell approves exactly its own amount: 卖出授权 sends nothing and says so, and
// the sell mark is given whatever allowance the manager holds.
TEST(HomeApprovals, SellOnTheCurveGivesNoStandingAllowanceAndTheMarkIsGiven) {
    ApprovalRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 2);
    scriptTokens(*rig.node);
    queryCurve(rig);
    const Address w1 = keyOf(1).address(), w2 = keyOf(2).address();
    // The fourth field of Holding is the allowance. It is false for the first wallet and true for
    // the second, so equal marks below prove that the curve ignores it.
    scriptAmounts(*rig.node, {{w1, Holding{coins("1"), coins("1"), coins("5"), false, true}},
                              {w2, Holding{coins("1"), coins("1"), coins("5"), true, true}}});
    checkAll(rig);
    rig.home->UpdateBalance({w1, w2});
    rig.log->clear();
    rig.start(HomeBatch::Approval::Sell);
    EXPECT_EQ(rig.log->all(), (std::vector<std::string>{"无需授权：卖出时按数量授权"}));
    EXPECT_TRUE(rig.node->sentTxs().empty());
    EXPECT_EQ(rig.button(HomeBatch::Approval::Sell), (std::vector<bool>{false, true}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.view.rows[i].texts[home::kColSellApprove], "✔") << i;
        // The stored account flag must agree with the mark shown in the row, for the wallet
        // without an allowance as well.
        EXPECT_TRUE(rig.home->account(i == 0 ? w1 : w2)->TokenApprove) << i;
    }
}

TEST(HomeApprovals, AWalletThatFailsLeavesTheOthersGoing) {
    struct Case {
        const char* what;
        std::function<void(FakeNode&)> fault;  // on wallet 2
        // How many transactions of wallet 2 the node keeps. Refused ones are not among them: 0
        // when the approve is refused, which also shows that no join is tried after it, and 1 when
        // only the join is refused.
        size_t sentByTwo;
        const char* reason;
        bool signedOne;  // the line ends with the hash of the refused transaction
    } cases[] = {
        {"the node refuses its nonce", [](FakeNode& n) { n.nonceRefused.insert(keyOf(2).address()); }, 0,
         "节点无此数据", false},
        {"the node refuses its approve",
         [](FakeNode& n) {
             n.accept = [](const SentTx& t) -> eth::Result<void> {
                 if (t.from == keyOf(2).address()) return eth::fail("insufficient funds for gas * price + value");
                 return {};
             };
         },
         0, "余额不足", true},
        {"the node refuses its join",
         [](FakeNode& n) {
             n.accept = [](const SentTx& t) -> eth::Result<void> {
                 if (t.from == keyOf(2).address() && t.function == "authorizeBatch") return eth::fail("txpool is full");
                 return {};
             };
         },
         1, "交易池已满", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApprovalRig rig;
        TempDir dir;
        seedUsdtPool(rig, dir, 3);
        // All three wallets are outside the main group, so a healthy one needs an approve and a
        // join. That gives the refused join something to fail on and makes the others' count 2.
        scriptGroups(
            *rig.node,
            {{keyOf(1).address(), Address{}}, {keyOf(2).address(), Address{}}, {keyOf(3).address(), Address{}}});
        // Installed after seeding, so that the pool query and the wallet checks run against a
        // healthy node.
        c.fault(*rig.node);
        rig.start(HomeBatch::Approval::Sell);
        EXPECT_EQ(rig.log->count("授权成功"), 2u);
        // One line for wallet 2, naming it, why, and the refused transaction's hash once one was signed.
        const std::string prefix = "授权失败 " + keyOf(2).address().checksum() + " " + c.reason;
        ASSERT_EQ(rig.log->count(prefix), 1u);
        for (const std::string& line : rig.log->all())
            if (line.rfind(prefix, 0) == 0) {
                // 67 is one space, "0x" and 64 hex digits. The refused nonce happens before
                // anything is signed, so that line ends with the reason.
                EXPECT_EQ(line.size(), prefix.size() + (c.signedOne ? 67 : 0)) << line;
            }
        EXPECT_EQ(sentBy(*rig.node, keyOf(1).address()).size(), 2u);
        EXPECT_EQ(sentBy(*rig.node, keyOf(2).address()).size(), c.sentByTwo);
        EXPECT_EQ(sentBy(*rig.node, keyOf(3).address()).size(), 2u);
        // The failure of one wallet neither prevents the refresh nor adds a second one.
        EXPECT_EQ(rig.node->callsOf("queryETHAndToken").size(), 1u);
    }
}

TEST(HomeApprovals, ThePauseComesBeforeTheRefreshEvenWhenEveryApproveFailed) {
    ApprovalRig rig;
    TempDir dir;
    seedUsdtPool(rig, dir, 2);
    rig.node->accept = [](const SentTx&) -> eth::Result<void> { return eth::fail("nonce too low"); };
    const auto pause = std::chrono::milliseconds(40);
    rig.home->setApprovalPause(pause);
    // The default time point stands for "no refresh yet"; it is checked before the difference is
    // taken.
    std::chrono::steady_clock::time_point refreshed{};
    auto amounts = [&](const Values& args) -> eth::Result<Values> {
        refreshed = std::chrono::steady_clock::now();
        // One zeroed amount for each wallet asked about, so the reply has the length the request
        // calls for.
        Value::List out(args[0].list()->size(), chain::toValue(chain::CPSWalletAmount{0, 0, 0, false, false}));
        return Values{Value(out)};
    };
    // Replaces the handler only now, after seeding, so a time noted by it belongs to the approval
    // run.
    rig.node->on("queryETHAndToken", amounts);
    // Taken before the sends, so the measured span covers them as well as the pause. The check is
    // a lower bound only and does not depend on how fast the machine is.
    const auto started = std::chrono::steady_clock::now();
    rig.start(HomeBatch::Approval::Buy);
    EXPECT_EQ(rig.log->count("授权失败 "), 2u);
    ASSERT_NE(refreshed, std::chrono::steady_clock::time_point{});
    EXPECT_GE(refreshed - started, pause);
}

// The 卖出授权 mark of a pair is the allowance: all a wallet's own sell needs, whatever its batch
// group (which only the batch sell needs).
TEST(HomeApprovals, SellMarkIsTheAllowance) {
    struct Case {
        const char* what;
        bool allowance;
        Address group;
        bool mainKey;
        const char* mark;
    } cases[] = {
        {"allowance, main group", true, kMain, true, "✔"},
        {"allowance, a stranger's group", true, keyOf(4242).address(), true, "✔"},
        {"allowance, no group", true, Address{}, true, "✔"},
        {"no allowance, main group", false, kMain, true, "✘"},
        {"allowance, no group and no main wallet", true, Address{}, false, "✔"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApprovalRig rig;
        TempDir dir;
        seedUsdtPool(rig, dir, 1);
        const Address w = keyOf(1).address();
        // Only the allowance varies with the row. The last flag stays true, which is why the buy
        // mark is expected to stay ✔ in every row.
        scriptAmounts(*rig.node, {{w, Holding{coins("1"), coins("1"), coins("5"), c.allowance, true}}});
        scriptGroups(*rig.node, {{w, c.group}});
        if (!c.mainKey) rig.setCtx([](app::Session& ctx) { ctx.mainKey = nullptr; });
        rig.home->UpdateBalance({w});
        EXPECT_EQ(rig.view.rows[0].texts[home::kColSellApprove], c.mark);
        // The comparison goes through std::string so that it compares text and not pointers to
        // literals.
        EXPECT_EQ(rig.home->account(w)->TokenApprove, std::string(c.mark) == "✔");
        EXPECT_EQ(rig.view.rows[0].texts[home::kColBuyApprove], "✔");
    }
}
