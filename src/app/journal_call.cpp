/*
 * Works out from a transaction's call data what it does, for the fields of a journal row. The
 * four-byte selector is looked up in three contract interfaces in turn, and the first that knows
 * it decides; the decoded arguments then supply token, coin and venue. batchFeeTerms decodes the
 * same kind of data again at settlement to get the fee terms. Data that is not recognised gives a
 * neutral result, not an error.
 */
#include "app/journal_call.hpp"

#include <optional>

#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "chain/four_meme_manager.hpp"

namespace app {

namespace {

// The contract object is built once, with a zero address, just for its interface. Being static it
// lives to the end of the program, so the pointer stays valid. It is null if the object could not
// be made, and the callers test for that.
const eth::abi::Interface* cpsAbi() {
    static const auto c = chain::NewCps(eth::Address{});
    return c ? &c->abi() : nullptr;
}
const eth::abi::Interface* ercAbi() {
    static const auto c = chain::NewERC(eth::Address{});
    return c ? &c->abi() : nullptr;
}
const eth::abi::Interface* padAbi() {
    static const auto c = chain::NewFourMemeManager(eth::Address{});
    return c ? &c->abi() : nullptr;
}

// A zero address and a value that is not an address both give an empty text, the same as a missing
// argument in senseCps.
std::string addressText(const eth::abi::Value& v) {
    const eth::Address* a = v.address();
    return a && !a->isZero() ? a->checksum() : std::string();
}

// A V3 path: token in (20 bytes), fee tier (3), token out (20).
std::pair<std::string, std::string> pathEnds(const eth::abi::Value& v) {
    const eth::Bytes* p = v.bytes();
    // 20 + 3 + 20 = 43 bytes is a path with a single pool. A longer path through several pools
    // gives two empty texts.
    if (!p || p->size() != 43) return {};
    eth::Address in, out;
    std::copy(p->begin(), p->begin() + 20, in.bytes.begin());
    // Offset 23 skips the first token (20) and the fee tier (3).
    std::copy(p->begin() + 23, p->end(), out.bytes.begin());
    return {in.isZero() ? std::string() : in.checksum(), out.isZero() ? std::string() : out.checksum()};
}

// The argument named `name` of a decoded call.
const eth::abi::Value* arg(const eth::abi::Function& f, const eth::abi::Values& v, std::string_view name) {
    // Inputs and values run in parallel; both lengths are checked, so a shorter list of values
    // cannot be overrun.
    for (size_t i = 0; i < f.inputs.size() && i < v.size(); ++i)
        if (f.inputs[i].name == name) return &v[i];
    return nullptr;
}

std::optional<eth::abi::Selector> selectorOf(const eth::Bytes& data) {
    if (data.size() < 4) return std::nullopt;
    eth::abi::Selector s{};
    std::copy(data.begin(), data.begin() + 4, s.begin());
    return s;
}

// The first boolean in the tuple decides. Without a tuple or a boolean the answer is false, and
// senseCps then records a token-for-token swap as a sale.
bool feeIsBuy(const eth::abi::Value* fee) {
    const eth::abi::Value::List* l = fee ? fee->list() : nullptr;
    if (!l) return false;
    for (const eth::abi::Value& x : *l)
        if (const bool* b = x.boolean()) return *b;
    return false;
}

// Each branch fills action, token, coin, venue and the batch-sale flag, in that order. Token is
// the one being bought or sold and coin the other side, so a purchase takes its token from the
// output and a sale from the input. An argument that is absent leaves its field empty.
void senseCps(const eth::abi::Function& f, const eth::abi::Values& v, CallSense& s) {
    const std::string& n = f.rawName;
    auto a = [&](std::string_view name) { return arg(f, v, name) ? addressText(*arg(f, v, name)) : std::string(); };
    if (n == "swapEthForToken") {
        s = {"买入", a("token"), "", a("router"), false};
    } else if (n == "swapTokenForToken") {
        if (feeIsBuy(arg(f, v, "feeInfo"))) s = {"买入", a("outToken"), a("inToken"), a("router"), false};
        else s = {"卖出", a("inToken"), a("outToken"), a("router"), false};
    } else if (n == "swapTokenForEth") {
        s = {"卖出", a("inToken"), "", a("router"), false};
    } else if (n == "swapTokenForEths" || n == "swapTokenForEthsMin") {
        s = {"卖出", a("inToken"), "", a("router"), true};
    } else if (n == "buyV3" || n == "buyV3Min") {
        // A purchase ends in the token, so the path's last address is the token and its first the
        // coin; for the sales below it is the other way round.
        auto [in, out] = arg(f, v, "path") ? pathEnds(*arg(f, v, "path")) : std::pair<std::string, std::string>{};
        s = {"买入", out, in, a("factory"), false};
    } else if (n == "sellV3" || n == "sellV3Min" || n == "sellBatchV3" || n == "sellBatchV3Min") {
        auto [in, out] = arg(f, v, "path") ? pathEnds(*arg(f, v, "path")) : std::pair<std::string, std::string>{};
        // The prefix covers both sellBatchV3 and sellBatchV3Min.
        s = {"卖出", in, out, a("factory"), n.starts_with("sellBatch")};
    } else if (n == "fourMemeBuy") {
        s = {"买入", a("token"), a("baseToken"), a("helperV3"), false};
    } else if (n == "fourMemeSell" || n == "fourMemeBatchSell") {
        s = {"卖出", a("token"), "", a("helperV3"), n == "fourMemeBatchSell"};
    } else if (n == "transferETH") {
        s = {"转账", "", "", "", false};
    } else if (n == "transferToken") {
        s = {"转账", a("token"), "", "", false};
    } else if (n == "authorizeBatch") {
        s = {"加入批量组", "", "", "", false};
    } else if (n == "removeBatchMember" || n == "voidBatchGroup") {
        s = {"退出批量组", "", "", "", false};
    } else {
        s = {"其他", "", "", "", false};
    }
}

}  // namespace

CallSense senseCall(const eth::DynamicFeeTx& tx, const std::string& label) {
    // This result stands when nothing below matches, for instance with 1 to 3 bytes of data, which
    // are too short for a selector.
    CallSense s{"其他", "", "", "", false};
    const auto sel = selectorOf(tx.data);
    const std::string to = tx.to ? tx.to->checksum() : std::string();
    if (tx.data.empty()) {
        s.action = "转账";
    } else if (!sel) {
    } else if (const eth::abi::Function* f = cpsAbi() ? cpsAbi()->functionBySelector(*sel) : nullptr) {
        // If the selector is known but the arguments do not decode, the row keeps the default
        // action and empty fields.
        if (auto v = f->decodeCall(tx.data)) senseCps(*f, *v, s);
    } else if (const eth::abi::Function* e = ercAbi() ? ercAbi()->functionBySelector(*sel) : nullptr) {
        // The contract called is the token itself, so its address comes from the transaction's to
        // and not from the arguments.
        if (e->rawName == "approve") s = {"授权", to, "", "", false};
        else if (e->rawName == "transfer" || e->rawName == "transferFrom") s = {"转账", to, "", "", false};
    } else if (const eth::abi::Function* m = padAbi() ? padAbi()->functionBySelector(*sel) : nullptr) {
        if (m->rawName == "createToken") s = {"发币", "", "", to, false};
    }
    // A label from the caller replaces only the action; token, coin and venue stay as read from
    // the data.
    if (!label.empty()) s.action = label;
    return s;
}

// Any call data at all marks a batch, since signedTx stores it only for batch sales. charged
// becomes true only once all the terms have been read, so each early return means a batch without
// known fee terms, or no batch.
BatchFeeTerms batchFeeTerms(const eth::Bytes& callData) {
    BatchFeeTerms t;
    t.batch = !callData.empty();
    const auto sel = selectorOf(callData);
    const eth::abi::Function* f = sel && cpsAbi() ? cpsAbi()->functionBySelector(*sel) : nullptr;
    if (!f) return t;
    auto v = f->decodeCall(callData);
    if (!v) return t;
    const eth::abi::Value* fee = arg(*f, *v, "feeInfo");
    const eth::abi::Value::List* l = fee ? fee->list() : nullptr;
    // CPSActiveFeeInfo: (bps, minFee, maxFee, receiver, isBuy).
    if (!l || l->size() != 5 || !(*l)[0].integer() || !(*l)[1].integer() || !(*l)[2].integer()) return t;
    // The members are read by position, and the check above has made sure that the first three are
    // integers before they are dereferenced.
    t.bps = (*l)[0].integer()->get_si();
    t.minFee = *(*l)[1].integer();
    t.maxFee = *(*l)[2].integer();
    t.charged = true;
    return t;
}

}  // namespace app
