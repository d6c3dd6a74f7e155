// The trade journal on the local chain: airdrops (one transfer per receiver, and the helper
// contract's batch with its approval) and collections (the native coin and a token) are journaled
// as 空投 and 归集, every row settled, and what the rows say each sender moved equals the change of
// its balances on chain to the last unit.
#include "journal_devnet.hpp"
#include "tool_devnet.hpp"

using namespace tooldevnet;
using namespace journaldevnet;

namespace {

const BigInt kE17("100000000000000000");

class JournalToolDevnet : public ToolDevnet {
protected:
    tooltest::FakeAirdropView airdropView_;
    tooltest::FakeCentralizeView collectView_;
};

TEST_F(JournalToolDevnet, AirdropsAndCollectionsAreJournaledAsTheChainHasThem) {
    const Address alpha = net().token("ALPHA");
    // A main wallet and three wallets to collect from, funded before the journal opens.
    const Wallet main = fresh(900);
    fund(main, 10 * kE17);
    fundToken(main, alpha, 100 * kE17, wallet(1));
    ctx_.mainKey = std::make_shared<const eth::PrivateKey>(main.key);
    std::vector<Wallet> ws;
    for (unsigned long i = 0; i < 3; ++i) {
        ws.push_back(fresh(901 + i));
        fund(ws.back(), 3 * kE17);
        fundToken(ws.back(), alpha, 7 * kE17, wallet(1));
    }
    const Address target = fresh(910).address;

    TestJournal journal;
    std::vector<std::pair<Address, Address>> watched{{kNative, main.address}, {alpha, main.address}};
    for (const Wallet& x : ws) {
        watched.push_back({kNative, x.address});
        watched.push_back({alpha, x.address});
    }
    auto w = watch(watched);

    airdrop::Airdrop drop(context(), inline_());
    drop.setView(&airdropView_);
    struct Drop {
        Address token;
        int mode;
    } drops[] = {{net().weth, 0}, {net().weth, 1}, {alpha, 0}, {alpha, 1}};
    unsigned long receiver = 920;
    for (const Drop& d : drops) {
        airdropView_.inputs[airdrop::Input::Token] = d.token.checksum();
        drop.Query();
        ASSERT_TRUE(drop.inited()) << log_->all().back();
        airdropView_.lines.clear();
        for (int i = 0; i < 3; ++i) airdropView_.lines.push_back(fresh(receiver++).address.checksum());
        airdropView_.inputs[airdrop::Input::MinAmount] = "0.001";
        airdropView_.inputs[airdrop::Input::MaxAmount] = "0.01";
        drop.Random();
        airdropView_.mode = d.mode;
        drop.Start();
        settle();
    }

    centralize::Centralize collect(context(), inline_(), inline_());
    collect.setView(&collectView_);
    collectView_.inputs[centralize::Input::ToAddr] = target.checksum();
    collectView_.lines.clear();
    for (const Wallet& x : ws) collectView_.lines.push_back(eth::PrivateKeyHex(x.key));
    for (const Address& token : {alpha, net().weth}) {
        collectView_.inputs[centralize::Input::Token] = token.checksum();
        collect.QueryToken(collect.getAccountFromMemo());
        ASSERT_TRUE(collect.inited()) << log_->all().back();
        collectView_.mode = centralize::kAll;
        collectView_.shortfall = centralize::kTakeAll;
        collect.RandomAmount();
        dialogs_.answers.push_back([] { return true; });  // to a wallet that is not the main one
        collect.Start();
        settle();
    }
    // The collection does not wait for its receipts: the journal reads them.
    journal->settleOpen(*nodeOf(net()), net().chainId);

    const std::vector<app::JournalRow> rows = journal.rows();
    std::map<std::string, size_t> actions;
    for (const app::JournalRow& r : rows) {
        EXPECT_EQ(r.status, app::JournalStatus::Succeeded) << r.hash << " " << r.action << " " << r.reason;
        ++actions[r.action];
    }
    EXPECT_EQ(actions["空投"], 3u + 1u + 3u + 1u);
    EXPECT_EQ(actions["归集"], 6u);
    EXPECT_EQ(actions["授权"], 1u);  // the token to the helper contract, for its batch

    const auto journaled = journalDeltas(rows);
    for (const auto& [currency, holder] : watched) {
        auto it = journaled.find({currency, holder});
        const BigInt said = it == journaled.end() ? BigInt(0) : it->second;
        EXPECT_EQ(said, w.delta(currency, holder)) << currency.checksum() << " of " << holder.checksum();
    }
}

// A program that ended before it read its receipts: the next start settles the rows it left open
// from the chain — mined ones from their receipts, one whose nonce another transaction took as
// 未上链.
TEST_F(JournalToolDevnet, OpenRowsSettleFromTheChainAtTheNextStart) {
    const Wallet sender = fresh(930);
    fund(sender, 10 * kE17);
    std::string path;
    const std::string kept =
        (std::filesystem::temp_directory_path() / ("dravolk-journal-kept-" + std::to_string(::getpid()) + ".db"))
            .string();
    std::vector<eth::Hash32> sent;
    {
        TestJournal first;
        path = first->store().path();
        chain::TransactOpts opts = chain::newTransactOpts(sender.key, net().chainId);
        for (unsigned long i = 0; i < 3; ++i) {
            opts.nonce = i;
            opts.value = kE17 * (i + 1);
            auto tx = chain::createDynamicTx(rpc(), opts, {}, std::nullopt, fresh(940 + i).address);
            ASSERT_TRUE(tx);
            auto s = chain::signAndDeliver(rpc(), opts, *tx);
            ASSERT_TRUE(s.onChain());
            sent.push_back(s.tx->hash);
        }
        // Signed for nonce 0 again but never sent: the nonce is taken by the first.
        opts.nonce = 0;
        opts.value = 1;
        opts.noSend = true;
        auto orphan = chain::createDynamicTx(rpc(), opts, {}, std::nullopt, fresh(950).address);
        ASSERT_TRUE(orphan && chain::signAndDeliver(rpc(), opts, *orphan).tx);
        auto open = first->store().rows({.openOnly = true});
        ASSERT_EQ(open->size(), 4u);
        settle();
        // Copied aside before the journal is closed: as a killed program leaves it.
        std::filesystem::copy_file(path, kept);
        if (std::filesystem::exists(path + "-wal")) std::filesystem::copy_file(path + "-wal", kept + "-wal");
    }
    struct Remove {
        std::string p;
        ~Remove() {
            for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(p + tail);
        }
    } remove{kept};
    auto again = app::Journal::open(kept);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ((*again)->settleOpen(*nodeOf(net()), net().chainId), 4u);
    auto rows = (*again)->store().rows({}).value();
    ASSERT_EQ(rows.size(), 4u);
    for (const app::JournalRow& r : rows) {
        if (r.value == 1) {
            EXPECT_EQ(r.status, app::JournalStatus::NotLanded);
            EXPECT_EQ(r.reason, chain::kNonceTakenText);
        } else {
            EXPECT_EQ(r.status, app::JournalStatus::Succeeded) << r.hash;
            EXPECT_EQ(r.coinOut, r.value);
            EXPECT_GT(r.gasUsed, 0u);
        }
    }
    EXPECT_TRUE((*again)->store().rows({.openOnly = true})->empty());
}

}  // namespace
