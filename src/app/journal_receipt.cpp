/*
 * Reads a mined transaction's receipt back into journal amounts. settledRows sorts the logs into
 * transfers, a swap, fees and curve purchases, settles the row's token and coin, and only then
 * counts movements, since those two decide which transfers matter. A batch sale is split over the
 * wallets whose tokens the contract pulled, with activeFee working out the fee on each share.
 * Other transactions give a single row.
 */
#include "app/journal_receipt.hpp"

#include <map>

#include "eth/keccak.hpp"

namespace app {

namespace {

// Hashed on the first call and kept; the other topic helpers work the same way.
const eth::Hash32& transferTopic() {
    static const eth::Hash32 t = eth::keccak256(std::string_view("Transfer(address,address,uint256)"));
    return t;
}
const eth::Hash32& swapTopic() {
    static const eth::Hash32 t = eth::keccak256(std::string_view("Swap(address,address,address,uint256,uint256)"));
    return t;
}
// The launchpad's purchase: (token, account) indexed; price, amount, cost, fee, offers, funds.
const eth::Hash32& purchaseTopic() {
    static const eth::Hash32 t = eth::keccak256(
        std::string_view("TokenPurchase(address,address,uint256,uint256,uint256,uint256,uint256,uint256)"));
    return t;
}
const eth::Hash32& feePaidTopic() {
    static const eth::Hash32 t = eth::keccak256(std::string_view("FeePaid(address,address,uint256)"));
    return t;
}

// An indexed address sits at the right end of its 32-byte topic: the first 12 bytes are padding,
// the last 20 the address.
eth::Address topicAddress(const eth::Hash32& topic) {
    eth::Address a;
    std::copy(topic.begin() + 12, topic.end(), a.bytes.begin());
    return a;
}

// Word i of ABI-encoded data, counted from 0 and big-endian; data too short to hold it reads as 0.
eth::BigInt word(const eth::Bytes& data, size_t i) {
    if (data.size() < 32 * (i + 1)) return 0;
    return eth::fromBytesBE(eth::ByteView(data.data() + 32 * i, 32));
}

struct Transfer {
    eth::Address token, from, to;
    eth::BigInt amount;
};

struct Swap {
    eth::Address contract, account, tokenIn, tokenOut;
    eth::BigInt amountIn, amountOut;
};

// Events write the native coin as the zero address, the journal as an empty string.
std::string text(const eth::Address& a) { return a.isZero() ? std::string() : a.checksum(); }

// FullMath.mulDiv: floor(a × b / d).
eth::BigInt mulDiv(const eth::BigInt& a, const eth::BigInt& b, const eth::BigInt& d) {
    // GMP cannot divide by zero; a batch whose pulls add up to 0 would get there.
    if (d == 0) return 0;
    eth::BigInt p = a * b;
    eth::BigInt q;
    mpz_fdiv_q(q.get_mpz_t(), p.get_mpz_t(), d.get_mpz_t());
    return q;
}

}  // namespace

// The upper bound is tested first, so it wins if the bounds cross. With bps 30, an amount of
// 1000000 gives 3000, and a lower bound of 5000 raises that to 5000. A negative rate means no fee
// at all, not the lower bound.
eth::BigInt activeFee(const eth::BigInt& amount, int64_t bps, const eth::BigInt& minFee, const eth::BigInt& maxFee) {
    if (bps < 0) return 0;
    eth::BigInt fee = mulDiv(amount, eth::BigInt(static_cast<unsigned long>(bps)), 10000);
    if (fee > maxFee) fee = maxFee;
    else if (fee < minFee) fee = minFee;
    return fee;
}

std::vector<JournalRow> settledRows(const JournalRow& sender, const net::Receipt& receipt, const BatchFeeTerms& terms) {
    JournalRow me = sender;
    me.gasUsed = receipt.gasUsed;
    me.gasPrice = receipt.effectiveGasPrice.value_or(0);
    me.block = receipt.blockNumber;
    // The steps below add to these, so they start from 0; a row that was settled before would
    // otherwise be counted twice.
    me.tokenIn = me.tokenOut = me.coinIn = me.coinOut = me.serviceFee = 0;
    if (receipt.status != 1) {
        me.status = JournalStatus::Reverted;
        if (me.reason.empty()) me.reason = "交易执行失败";
        return {me};
    }
    me.status = JournalStatus::Succeeded;
    me.reason.clear();

    std::vector<Transfer> transfers;
    std::optional<Swap> swap;
    std::map<eth::Address, eth::BigInt> feesByCurrency;
    std::map<eth::Address, eth::BigInt> curveSpent;  // by account: the launchpad's cost and fee
    for (const net::LogEntry& log : receipt.logs) {
        if (log.topics.empty()) continue;
        // ERC-721 has the same event signature but indexes its third value, which makes four
        // topics and no data; the shape test leaves only transfers that carry an amount.
        if (log.topics[0] == transferTopic() && log.topics.size() == 3 && log.data.size() == 32) {
            transfers.push_back(
                {log.address, topicAddress(log.topics[1]), topicAddress(log.topics[2]), word(log.data, 0)});
        } else if (log.topics[0] == swapTopic() && log.topics.size() == 4 && log.data.size() == 64) {
            // When several events match, the last one stands.
            swap = Swap{log.address,
                        topicAddress(log.topics[1]),
                        topicAddress(log.topics[2]),
                        topicAddress(log.topics[3]),
                        word(log.data, 0),
                        word(log.data, 1)};
        } else if (log.topics[0] == feePaidTopic() && log.topics.size() == 3 && log.data.size() == 32) {
            feesByCurrency[topicAddress(log.topics[2])] += word(log.data, 0);
        } else if (log.topics[0] == purchaseTopic() && log.topics.size() == 3 && log.data.size() == 192) {
            // Words 2 and 3 are cost and fee, after price and amount; the event's six unindexed
            // words make the 192 bytes tested above.
            curveSpent[topicAddress(log.topics[2])] += word(log.data, 2) + word(log.data, 3);
        }
    }
    // The Swap event names the coin for certain: the zero address for the native coin.
    if (swap && me.action == "买入") me.coin = text(swap->tokenIn), me.token = text(swap->tokenOut);
    if (swap && me.action == "卖出") me.token = text(swap->tokenIn), me.coin = text(swap->tokenOut);
    // A launch's token is the one whose first Transfer it made.
    if (me.token.empty() && me.action == "发币" && !transfers.empty()) me.token = text(transfers.front().token);

    // Empty text and text that does not parse both become the zero address, which moved then takes
    // as no token.
    const auto parse = [](const std::string& t) {
        auto a = t.empty() ? eth::Result<eth::Address>(eth::Address{}) : eth::parseAddress(t);
        return a ? *a : eth::Address{};
    };
    const eth::Address token = parse(me.token), coin = parse(me.coin), wallet = parse(me.wallet);
    const bool nativeCoin = me.coin.empty();
    if (swap) {
        // Looked up in the trade's coin alone, so a fee paid in another currency is not mixed in.
        auto f = feesByCurrency.find(nativeCoin ? eth::Address{} : coin);
        if (f != feesByCurrency.end()) me.serviceFee = f->second;
    }

    // Token and coin movements of one wallet, from the Transfer logs.
    auto moved = [&](JournalRow& r, const eth::Address& w) {
        // A transfer from the wallet to itself counts as both in and out. With the native coin no
        // log is a coin movement; those amounts are added separately below.
        for (const Transfer& t : transfers) {
            const bool isToken = !token.isZero() && t.token == token;
            const bool isCoin = !nativeCoin && t.token == coin;
            if (!isToken && !isCoin) continue;
            if (t.to == w) (isToken ? r.tokenIn : r.coinIn) += t.amount;
            if (t.from == w) (isToken ? r.tokenOut : r.coinOut) += t.amount;
        }
    };
    moved(me, wallet);
    // A curve buy with the native coin hands back what the launchpad did not use; no log shows the
    // refund, but its purchase shows what it used.
    if (nativeCoin && me.action == "买入" && curveSpent.count(wallet)) me.coinOut += me.serviceFee + curveSpent[wallet];
    else if (nativeCoin) me.coinOut += me.value;
    else if (me.action == "转账" || me.action == "空投" || me.action == "归集") me.coinOut += me.value;

    std::vector<JournalRow> out;
    // Without a Swap by this wallet that sells the row's token there is no output to share out,
    // and even a batch call gives one plain row.
    const bool batch = terms.batch && swap && swap->account == wallet && swap->tokenIn == token;
    if (!batch) {
        if (swap && swap->account == wallet && nativeCoin && swap->tokenOut.isZero())
            me.coinIn += swap->amountOut - me.serviceFee;
        out.push_back(me);
        return out;
    }

    // A batch sale: the wallets' pulls to the contract, in order; their shares of the output.
    std::vector<std::pair<eth::Address, eth::BigInt>> pulls;
    for (const Transfer& t : transfers)
        if (t.token == token && t.to == swap->contract) pulls.emplace_back(t.from, t.amount);
    eth::BigInt total = 0;
    for (const auto& p : pulls) total += p.second;
    std::map<eth::Address, JournalRow> others;
    eth::BigInt paid = 0;
    // The fees worked out per share below take the place of the FeePaid sum.
    me.serviceFee = 0;
    for (size_t i = 0; i < pulls.size(); ++i) {
        // An output of 100 over three equal pulls gives 33, 33 and 34: the remainder keeps the sum
        // of the shares equal to the output.
        const eth::BigInt share =
            i + 1 == pulls.size() ? swap->amountOut - paid : mulDiv(swap->amountOut, pulls[i].second, total);
        paid += share;
        const eth::BigInt fee =
            terms.charged ? activeFee(share, terms.bps, terms.minFee, terms.maxFee) : eth::BigInt(0);
        JournalRow* r = &me;
        if (pulls[i].first != wallet) {
            // The copy carries over the sender row's hash, time and action. A wallet pulled from
            // twice still gets one row: moved sums all its transfers at once and so runs only on a
            // fresh row, while shares and fees add up pull by pull.
            auto [it, fresh] = others.try_emplace(pulls[i].first, sender);
            r = &it->second;
            if (fresh) {
                r->wallet = pulls[i].first.checksum();
                r->sender = false;
                r->gasUsed = 0;
                r->value = 0;
                r->gasPrice = me.gasPrice;
                r->block = me.block;
                r->status = me.status;
                r->reason.clear();
                r->token = me.token;
                r->coin = me.coin;
                r->tokenIn = r->tokenOut = r->coinIn = r->coinOut = r->serviceFee = 0;
                moved(*r, pulls[i].first);
            }
        }
        // When the coin is a token, its payouts were already counted from the Transfer logs.
        if (nativeCoin || swap->tokenOut.isZero()) r->coinIn += share - fee;
        r->serviceFee += fee;
    }
    // The sender's row comes first and is returned even when none of its own tokens were pulled;
    // it still carries the gas.
    out.push_back(me);
    for (auto& [w, r] : others) out.push_back(std::move(r));
    return out;
}

}  // namespace app
