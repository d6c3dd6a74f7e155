#pragma once
// A node in memory (chain::Node) for unit tests: helper-contract reads answered by handlers, by
// function name; every signed transaction it is given decoded and kept (its sender recovered, its
// call named by the helper contract's or the ERC-20 interface); each account's nonce counts the
// transactions it sent; bundles posted recorded whole; receipts answered at once.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "chain/node.hpp"
#include "chain/transactor.hpp"
#include "eth/keccak.hpp"
#include "eth/rlp.hpp"
#include "eth/transaction.hpp"

namespace chaintest {

using eth::Address;
using eth::BigInt;
using eth::abi::Values;

// A transaction a FakeNode received, decoded: its sender recovered from the signature, its call
// named by the helper contract's or the ERC-20 interface.
struct SentTx {
    eth::DynamicFeeTx tx;
    Address from;
    std::string function;  // "approve", "authorizeBatch", ...; empty when neither interface knows it
    Values args;
    eth::Hash32 hash{};  // of the signed transaction
};

inline eth::Result<SentTx> decodeSentTx(const eth::Bytes& raw, const chain::BoundContract& cps) {
    if (raw.empty() || raw[0] != 0x02) return eth::fail("not a dynamic-fee transaction");
    auto item = eth::rlp::decode(eth::ByteView(raw).subspan(1));
    if (!item || !item->isList || item->list.size() != 12) return eth::fail("bad transaction encoding");
    const auto& f = item->list;
    auto num = [&](size_t i) { return eth::fromBytesBE(f[i].bytes); };
    SentTx out;
    out.tx.chainId = num(0);
    out.tx.nonce = num(1);
    out.tx.maxPriorityFeePerGas = num(2);
    out.tx.maxFeePerGas = num(3);
    out.tx.gasLimit = num(4);
    if (f[5].bytes.size() == 20) {
        Address to;
        std::copy(f[5].bytes.begin(), f[5].bytes.end(), to.bytes.begin());
        out.tx.to = to;
    }
    out.tx.value = num(6);
    out.tx.data = f[7].bytes;
    eth::Signature sig;
    sig.recid = static_cast<uint8_t>(num(9).get_ui());
    auto r = eth::toFixedBE(num(10), 32), s = eth::toFixedBE(num(11), 32);
    if (!r || !s) return eth::fail("bad signature");
    std::copy(r->begin(), r->end(), sig.r.begin());
    std::copy(s->begin(), s->end(), sig.s.begin());
    auto hash = eth::signingHash(out.tx);
    if (!hash) return tl::unexpected(hash.error());
    auto from = eth::recoverAddress(*hash, sig);
    if (!from) return tl::unexpected(from.error());
    out.from = *from;
    if (out.tx.data.size() >= 4) {
        eth::abi::Selector sel{out.tx.data[0], out.tx.data[1], out.tx.data[2], out.tx.data[3]};
        const chain::ERC erc = chain::NewERC(Address{}).value();
        for (const eth::abi::Interface* abi : {&cps.abi(), &erc.abi()}) {
            const eth::abi::Function* fn = abi->functionBySelector(sel);
            if (!fn) continue;
            auto args = fn->decodeCall(out.tx.data);
            if (!args) return tl::unexpected(args.error());
            out.function = fn->name;
            out.args = *args;
            break;
        }
    }
    return out;
}

// The helper contract at kCps on a node whose reads are answered by handlers, by function name.
// Transactions are decoded and kept; each account's nonce counts the transactions it sent.
struct FakeNode : chain::Node {
    using Handler = std::function<eth::Result<Values>(const Values& args)>;
    chain::Cps cps;
    std::mutex mu;
    std::map<std::string, Handler> handlers;
    std::vector<std::pair<std::string, Values>> calls;  // function name and arguments
    eth::Result<chain::Gas> gasParams = chain::Gas{BigInt(2000000000), BigInt(12000000000)};
    int gasFetches = 0;
    std::function<eth::Result<uint64_t>(const net::CallMessage&)> estimate = [](const net::CallMessage&) {
        return eth::Result<uint64_t>(150000);
    };
    std::vector<net::CallMessage> estimates;

    // A fresh contract's batch-group terms, and V3 pools with a deep range of liquidity at the price
    // their getPoolInfo reports, unless a test scripts them.
    explicit FakeNode(const Address& cpsAddress) : cps(chain::NewCps(cpsAddress).value()) {
        for (const char* getter : {"batchGroupEpoch", "batchJoinNonce"})
            handlers[getter] = [](const Values&) -> eth::Result<Values> { return Values{BigInt(0)}; };
        handlers["getPoolState"] = [](const Values&) -> eth::Result<Values> {
            return Values{BigInt(BigInt(1) << 96), BigInt(0), eth::pow10(30), Address{}, Address{}, BigInt(2500)};
        };
    }

    void on(const std::string& name, Handler h) {
        std::lock_guard lock(mu);
        handlers[name] = std::move(h);
    }
    std::vector<Values> callsOf(const std::string& name) {
        std::lock_guard lock(mu);
        std::vector<Values> out;
        for (auto& [n, a] : calls)
            if (n == name) out.push_back(a);
        return out;
    }

    eth::Result<eth::Bytes> call(const Address& to, const eth::Bytes& data) override {
        if (to != cps.address() || data.size() < 4) return eth::fail("call to an unknown contract");
        eth::abi::Selector sel{data[0], data[1], data[2], data[3]};
        const eth::abi::Function* f = cps.abi().functionBySelector(sel);
        if (!f) return eth::fail("unknown function");
        auto args = f->decodeCall(data);
        if (!args) return tl::unexpected(args.error());
        Handler h;
        {
            std::lock_guard lock(mu);
            calls.emplace_back(f->name, *args);
            auto it = handlers.find(f->name);
            if (it == handlers.end()) return eth::fail("execution reverted: " + f->name + " not scripted");
            h = it->second;
        }
        auto out = h(*args);
        if (!out) return tl::unexpected(out.error());
        return eth::abi::encode(f->outputTypes(), *out);
    }
    uint64_t servedChainId = 31337;
    std::map<Address, BigInt> balances;  // native balances; an account not here has none
    eth::Result<uint64_t> chainId() override { return servedChainId; }
    eth::Result<BigInt> balance(const Address& account) override {
        std::lock_guard lock(mu);
        auto it = balances.find(account);
        return it == balances.end() ? BigInt(0) : it->second;
    }
    eth::Result<chain::Gas> gas() override {
        std::lock_guard lock(mu);
        ++gasFetches;
        return gasParams;
    }
    eth::Result<uint64_t> estimateGas(const net::CallMessage& m) override {
        std::lock_guard lock(mu);
        estimates.push_back(m);
        return estimate(m);
    }

    std::map<Address, uint64_t> nonces;
    std::vector<SentTx> sent;  // accepted, in the order received
    // Decides whether to accept a transaction (an error is the node's refusal).
    std::function<eth::Result<void>(const SentTx&)> accept = [](const SentTx&) { return eth::Result<void>(); };
    std::set<Address> nonceRefused;  // accounts whose nonce the node does not give

    eth::Result<uint64_t> pendingNonce(const Address& account) override {
        std::lock_guard lock(mu);
        if (nonceRefused.count(account)) return eth::fail("header not found");
        return nonces[account];
    }
    // A refusal stands for a transaction known not to have landed.
    chain::Delivery deliver(const chain::SignedTx& signedTx) override {
        auto sent = sendRawTransaction(signedTx.raw);
        if (sent) return chain::Delivery{chain::Landing::OnChain, {}};
        return chain::Delivery{chain::Landing::NotLanded, sent.error()};
    }
    eth::Result<eth::Hash32> sendRawTransaction(const eth::Bytes& raw) {
        auto tx = decodeSentTx(raw, cps);
        if (!tx) return tl::unexpected(tx.error());
        std::lock_guard lock(mu);
        if (tx->tx.nonce != BigInt(static_cast<unsigned long>(nonces[tx->from])))
            return eth::fail("nonce too low or too high");
        if (auto ok = accept(*tx); !ok) return tl::unexpected(ok.error());
        ++nonces[tx->from];
        tx->hash = eth::keccak256(raw);
        sent.push_back(*tx);
        return tx->hash;
    }

    // Receipts: every transaction taken is mined at once; `status` says how (1: success).
    std::function<uint64_t(const SentTx&)> status = [](const SentTx&) { return uint64_t(1); };
    // Answers of a replayed call (callAt): none by default, i.e. the replay goes through.
    std::function<eth::Result<eth::Bytes>(const net::CallMessage&, std::optional<uint64_t>)> replay =
        [](const net::CallMessage&, std::optional<uint64_t>) { return eth::Result<eth::Bytes>(eth::Bytes{}); };
    // The relay's answer to a bundle; a bundle it takes is mined whole, in order.
    net::BundleOutcome bundleAnswer{true, "捆绑交易已提交", false};
    std::vector<std::vector<SentTx>> bundles;  // every bundle posted, decoded, in order
    int watched = 0;                           // receipts awaited through watch()

    eth::Result<eth::Bytes> callAt(const net::CallMessage& m, std::optional<uint64_t> block) override {
        return replay(m, block);
    }
    std::optional<SentTx> minedTx(const eth::Hash32& hash) {
        std::lock_guard lock(mu);
        for (const SentTx& t : sent)
            if (t.hash == hash) return t;
        return std::nullopt;
    }
    std::optional<net::Receipt> receiptOf(const eth::Hash32& hash) {
        auto t = minedTx(hash);
        if (!t) return std::nullopt;
        net::Receipt r;
        r.transactionHash = hash;
        r.status = status(*t);
        r.blockNumber = 1;
        r.gasUsed = 21000;
        return r;
    }
    chain::Seen lookUp(const chain::SignedTx& tx) override {
        return minedTx(tx.hash) ? chain::Seen::Mined : chain::Seen::Absent;
    }
    eth::Result<std::optional<net::Receipt>> receipt(const eth::Hash32& hash) override { return receiptOf(hash); }
    chain::WaitOutcome outcomeOf(const eth::Hash32& hash) {
        chain::WaitOutcome out;
        auto r = receiptOf(hash);
        if (!r) {
            out.timedOut = true;
            return out;
        }
        out.success = r->status == 1;
        if (out.success) out.receipt = r;
        return out;
    }
    void watch(const chain::SignedTx& tx, chain::ReceiptWatcher::Done done) override {
        {
            std::lock_guard lock(mu);
            ++watched;
        }
        done(outcomeOf(tx.hash));
    }
    chain::WaitOutcome waitTimed(const eth::Hash32& hash, uint64_t) override { return outcomeOf(hash); }
    chain::WaitOutcome wait(const chain::SignedTx& tx) override { return outcomeOf(tx.hash); }
    std::vector<net::RelaySettings> relays;  // where each bundle was posted
    net::BundleOutcome postBundle(const net::RelaySettings& relay, const std::vector<eth::Bytes>& signedTxs) override {
        std::vector<SentTx> decoded;
        for (const eth::Bytes& raw : signedTxs) {
            auto tx = decodeSentTx(raw, cps);
            if (!tx) return net::BundleOutcome{false, "捆绑交易格式错误", false};
            tx->hash = eth::keccak256(raw);
            decoded.push_back(*tx);
        }
        std::lock_guard lock(mu);
        relays.push_back(relay);
        bundles.push_back(decoded);
        if (bundleAnswer.success)
            for (const SentTx& t : decoded) {
                ++nonces[t.from];
                sent.push_back(t);
            }
        return bundleAnswer;
    }
    std::vector<std::vector<SentTx>> bundlesPosted() {
        std::lock_guard lock(mu);
        return bundles;
    }
    std::vector<SentTx> sentTxs() {
        std::lock_guard lock(mu);
        return sent;
    }
};

}  // namespace chaintest
