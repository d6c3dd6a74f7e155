#pragma once
// The door through which every transaction the program signs reaches the trade journal. The
// journal itself lives above (app/journal_*); this layer only tells it, at the few places every
// transaction passes: signing (signAndDeliver and the approvals' own signer), delivery (deliver),
// a bundle's posting, and a receipt's report (reportReceipt). With no journal set every call is a
// cheap no-op. A journal's methods are called on the sending threads, so they must be quick and
// thread-safe; they never throw.
#include <memory>
#include <string>
#include <vector>

#include "chain/delivery.hpp"
#include "eth/transaction.hpp"
#include "net/rpc_client.hpp"

namespace chain {

// One transaction as it was signed.
struct SignedNote {
    eth::Hash32 hash{};
    eth::Address from;
    const eth::DynamicFeeTx* tx = nullptr;  // valid during the call only
    std::string action;                     // the caller's label, empty: told by the call itself
    bool held = false;                      // signed for a bundle, not sent on its own
};

class TxJournal {
public:
    virtual ~TxJournal() = default;
    virtual void signedTx(const SignedNote& note) noexcept = 0;
    virtual void delivered(const eth::Hash32& hash, Landing landing, const eth::Error& why) noexcept = 0;
    // A bundle was posted: its transactions, in order, and whether the relay took it (lost: no answer).
    virtual void bundled(const std::vector<eth::Hash32>& hashes, bool taken, bool answerLost,
                         const std::string& reason) noexcept = 0;
    virtual void settled(const eth::Hash32& hash, const net::Receipt& receipt) noexcept = 0;
};

// The process's journal (none by default). Tests set their own and put back none.
void setTxJournal(std::shared_ptr<TxJournal> journal);
std::shared_ptr<TxJournal> txJournal();

// The calls of the places named above.
void noteSigned(const SignedNote& note);
void noteDelivered(const eth::Hash32& hash, Landing landing, const eth::Error& why);
void noteBundled(const std::vector<eth::Hash32>& hashes, bool taken, bool answerLost, const std::string& reason);
void noteSettled(const eth::Hash32& hash, const net::Receipt& receipt);

}  // namespace chain
