/*
 * Converts the helper contract's records to ABI tuple values and back. Each record's toValue lists
 * the members in tuple order, and the matching fromValue reads them in that same order through a
 * Fields cursor, so the two must change together with the component count. A wrong count or kind
 * throws ShapeError inside the lambda, which guarded turns into an error Result; that is what lets
 * the decoders be noexcept.
 */
#include "chain/cps.hpp"
#include "chain/cps_fields.hpp"

namespace chain {

using detail::Fields;
using detail::guarded;
using eth::Address;
using eth::BigInt;
using eth::Bytes;
using eth::ByteView;
using eth::fail;
using eth::Result;
using eth::abi::Value;
using eth::abi::Values;

// ---------------------------------------------------------------------------------------------
// Records

Value toValue(const CPSStableFeeInfo& r) { return Value::List{r.Amount, r.Receiver}; }
// MinFee and MaxFee are both integers, so swapping them here would pass the kind checks in
// fromValue and go unnoticed.
Value toValue(const CPSActiveFeeInfo& r) { return Value::List{r.Bps, r.MinFee, r.MaxFee, r.Receiver, r.IsBuy}; }
Value toValue(const CPSSwapAccount& r) { return Value::List{r.Account, r.Amount}; }
Value toValue(const CPSWalletInfo& r) { return Value::List{r.EthAmount, r.TokenAmount, r.TokenApproved}; }
Value toValue(const CPSWalletAmount& r) {
    return Value::List{r.EthBalance, r.BaseTokenBalance, r.TokenBalance, r.ApproveSell, r.ApproveBuy};
}
Value toValue(const CPSTokenInfo& r) { return Value::List{r.Name, r.Symbol, r.Decimals, r.TotalSupply}; }
Value toValue(const CPSWalletToken& r) {
    return Value::List{r.EthAmount, r.TokenAmount, r.Name, r.Symbol, r.Decimals, r.TotalSupply, r.Approved};
}
Value toValue(const CPSPoolInfo& r) {
    return Value::List{r.Pool,  r.Token0,    r.Token1,    r.Fee,          r.Amount0,     r.Amount1,
                       r.Price, r.Decimals0, r.Decimals1, r.Token0Supply, r.Token1Supply};
}
Value toValue(const FourMemePoolInfo& r) {
    return Value::List{r.Version,    r.TokenManager, r.Quote,     r.LastPrice, r.TradingFeeRate, r.MinTradingFee,
                       r.LaunchTime, r.Offers,       r.MaxOffers, r.Funds,     r.MaxFunds,       r.LiquidityAdded};
}
// Gives an array of tuples in the caller's order; an empty vector gives an empty list.
Value toValue(const std::vector<CPSSwapAccount>& accounts) {
    Value::List l;
    l.reserve(accounts.size());
    for (const CPSSwapAccount& a : accounts) l.push_back(toValue(a));
    return Value(std::move(l));
}

template <>
Result<CPSStableFeeInfo> fromValue<CPSStableFeeInfo>(const Value& v) noexcept {
    // guarded runs the lambda before it returns, so the reference to v and the pointer Fields
    // keeps into it do not outlive the argument.
    return guarded([&]() -> Result<CPSStableFeeInfo> {
        // The count is checked before any component is read: a tuple of 3 fails here with
        // "CPSStableFeeInfo: expected 2 components".
        Fields f(v, 2, "CPSStableFeeInfo");
        CPSStableFeeInfo r;
        r.Amount = f.integer();
        r.Receiver = f.address();
        return r;
    });
}

template <>
Result<CPSActiveFeeInfo> fromValue<CPSActiveFeeInfo>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSActiveFeeInfo> {
        Fields f(v, 5, "CPSActiveFeeInfo");
        CPSActiveFeeInfo r;
        // The integer must fit a signed long, otherwise the whole record is rejected.
        r.Bps = f.i64();
        r.MinFee = f.integer();
        r.MaxFee = f.integer();
        r.Receiver = f.address();
        r.IsBuy = f.boolean();
        return r;
    });
}

template <>
Result<CPSSwapAccount> fromValue<CPSSwapAccount>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSSwapAccount> {
        Fields f(v, 2, "CPSSwapAccount");
        CPSSwapAccount r;
        r.Account = f.address();
        r.Amount = f.integer();
        return r;
    });
}

template <>
Result<CPSWalletInfo> fromValue<CPSWalletInfo>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSWalletInfo> {
        Fields f(v, 3, "CPSWalletInfo");
        CPSWalletInfo r;
        r.EthAmount = f.integer();
        r.TokenAmount = f.integer();
        r.TokenApproved = f.boolean();
        return r;
    });
}

template <>
Result<CPSWalletAmount> fromValue<CPSWalletAmount>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSWalletAmount> {
        Fields f(v, 5, "CPSWalletAmount");
        CPSWalletAmount r;
        r.EthBalance = f.integer();
        r.BaseTokenBalance = f.integer();
        r.TokenBalance = f.integer();
        // Both approvals are bools, so only their order tells sell from buy.
        r.ApproveSell = f.boolean();
        r.ApproveBuy = f.boolean();
        return r;
    });
}

template <>
Result<CPSTokenInfo> fromValue<CPSTokenInfo>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSTokenInfo> {
        Fields f(v, 4, "CPSTokenInfo");
        CPSTokenInfo r;
        r.Name = f.string();
        r.Symbol = f.string();
        // Accepts 0 to 255. A 256 gives "CPSTokenInfo: component 3 is not a uint8": the cursor has
        // already moved on, so components count from 1.
        r.Decimals = f.u8();
        r.TotalSupply = f.integer();
        return r;
    });
}

template <>
Result<CPSWalletToken> fromValue<CPSWalletToken>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSWalletToken> {
        // The amounts and the token's description sit in one flat tuple of 7, so they are read
        // here directly and not through the CPSWalletInfo and CPSTokenInfo decoders.
        Fields f(v, 7, "CPSWalletToken");
        CPSWalletToken r;
        r.EthAmount = f.integer();
        r.TokenAmount = f.integer();
        r.Name = f.string();
        r.Symbol = f.string();
        r.Decimals = f.u8();
        r.TotalSupply = f.integer();
        r.Approved = f.boolean();
        return r;
    });
}

template <>
Result<CPSPoolInfo> fromValue<CPSPoolInfo>(const Value& v) noexcept {
    return guarded([&]() -> Result<CPSPoolInfo> {
        Fields f(v, 11, "CPSPoolInfo");
        CPSPoolInfo r;
        // Three addresses in a row: a changed order would still decode, with pool and tokens mixed
        // up.
        r.Pool = f.address();
        r.Token0 = f.address();
        r.Token1 = f.address();
        r.Fee = f.integer();
        r.Amount0 = f.integer();
        r.Amount1 = f.integer();
        r.Price = f.integer();
        r.Decimals0 = f.u8();
        r.Decimals1 = f.u8();
        r.Token0Supply = f.integer();
        r.Token1Supply = f.integer();
        return r;
    });
}

template <>
Result<FourMemePoolInfo> fromValue<FourMemePoolInfo>(const Value& v) noexcept {
    return guarded([&]() -> Result<FourMemePoolInfo> {
        // A new member means changing this count, the reads below and toValue together, since a
        // count mismatch rejects the whole value.
        Fields f(v, 12, "FourMemePoolInfo");
        FourMemePoolInfo r;
        r.Version = f.integer();
        r.TokenManager = f.address();
        r.Quote = f.address();
        // From here through MaxFunds the integers have no range check, so a very large or even
        // negative value is accepted.
        r.LastPrice = f.integer();
        r.TradingFeeRate = f.integer();
        r.MinTradingFee = f.integer();
        r.LaunchTime = f.integer();
        r.Offers = f.integer();
        r.MaxOffers = f.integer();
        r.Funds = f.integer();
        r.MaxFunds = f.integer();
        r.LiquidityAdded = f.boolean();
        return r;
    });
}

}  // namespace chain
