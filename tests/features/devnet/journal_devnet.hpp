#pragma once
// A trade journal of the test's own (a file in a fresh folder, the process's journal while the test
// runs) and what it says each wallet moved, to be set against the chain's balances. With
// DRAVOLK_JOURNAL_KEEP naming a file, the journal is copied there at the end (pictures of the tab).
#include <filesystem>
#include <map>

#include "app/journal.hpp"
#include "devnet_fixture.hpp"

namespace journaldevnet {

using devnet::Address;
using devnet::BigInt;

class TestJournal {
public:
    TestJournal() {
        std::string t = (std::filesystem::temp_directory_path() / "dravolk-journal-XXXXXX").string();
        dir_ = ::mkdtemp(t.data());
        auto j = app::openJournal(dir_ + "/journal.db");
        if (!j) throw std::runtime_error(j.error().message);
        journal_ = *j;
    }
    ~TestJournal() {
        app::closeJournal();
        journal_.reset();
        if (const char* keep = std::getenv("DRAVOLK_JOURNAL_KEEP"); keep && *keep) {
            std::filesystem::remove(keep);
            std::filesystem::copy_file(dir_ + "/journal.db", keep);
        }
        std::filesystem::remove_all(dir_);
    }
    app::Journal& operator*() { return *journal_; }
    app::Journal* operator->() { return journal_.get(); }
    std::vector<app::JournalRow> rows() { return journal_->store().rows({}).value(); }

private:
    std::string dir_;
    std::shared_ptr<app::Journal> journal_;
};

// The program's node on the local chain, as the journal settles through it at start-up.
inline std::shared_ptr<chain::Node> nodeOf(const devnet::Devnet& net) {
    return std::make_shared<chain::RpcNode>(std::make_shared<const net::RpcClient>(net.rpcUrl));
}

inline Address addressOf(const std::string& text) { return text.empty() ? Address{} : eth::parseAddress(text).value(); }

// (currency, wallet) → what the journal's rows moved: the native coin (devnet::kNative) in and out
// less the gas each sender paid, tokens in and out.
inline std::map<std::pair<Address, Address>, BigInt> journalDeltas(const std::vector<app::JournalRow>& rows) {
    std::map<std::pair<Address, Address>, BigInt> d;
    for (const app::JournalRow& r : rows) {
        const Address w = addressOf(r.wallet);
        d[{devnet::kNative, w}] -= r.gasCost();
        if (!r.token.empty()) d[{addressOf(r.token), w}] += r.tokenIn - r.tokenOut;
        d[{addressOf(r.coin), w}] += r.coinIn - r.coinOut;
    }
    return d;
}

}  // namespace journaldevnet
