/*
 * Implements the reads and transaction builders of a contract binding on top of the generic pack,
 * unpack, call and transact operations that Cps inherits. A list or record read packs its
 * arguments, sends them over a transport and unpacks the returned bytes; roundTrip joins these
 * steps and stops at the first that fails. Decoding runs in lambdas under guarded: unpack errors
 * come back as Results, while shape mismatches found by the helpers are thrown as ShapeError. List
 * reads then compare the number of results with the number of inputs, because answers are matched
 * by position. Transaction builders take no transport and send nothing.
 */
#include "chain/cps.hpp"

#include "chain/cps_fields.hpp"
#include "chain/interfaces.hpp"

namespace chain {

using eth::Address;
using eth::BigInt;
using eth::Bytes;
using eth::ByteView;
using eth::fail;
using eth::Result;
using eth::abi::Value;
using eth::abi::Values;

using detail::Fields;
using detail::guarded;
using detail::ShapeError;

namespace {

// Turns an error from fromValue into a ShapeError, so that nested decoding needs no check after
// each step. Use it only under guarded: the decoders are noexcept, and an exception leaving one
// would end the program through std::terminate. Record appears only in the return type, so the
// caller has to name it.
template <typename Record>
Record recordOf(const Value& v) {
    auto r = fromValue<Record>(v);
    if (!r) throw ShapeError{r.error().message};
    return std::move(*r);
}

// Decodes all or nothing: the first element that does not fit throws, and the records built before
// it are discarded. An empty list gives an empty vector. The label in what is used only when the
// value is not a list; an element's error keeps the message of fromValue.
template <typename Record>
std::vector<Record> recordsOf(const Value& v, const char* what) {
    const Value::List* l = v.list();
    if (!l) throw ShapeError{std::string(what) + ": expected a list"};
    std::vector<Record> out;
    out.reserve(l->size());
    for (const Value& e : *l) out.push_back(recordOf<Record>(e));
    return out;
}

// Requires an integer in every position. The BigInts are copied without a range check, so a caller
// that narrows them has to check first.
std::vector<BigInt> integersOf(const Value& v, const char* what) {
    const Value::List* l = v.list();
    if (!l) throw ShapeError{std::string(what) + ": expected a list"};
    std::vector<BigInt> out;
    out.reserve(l->size());
    for (const Value& e : *l) {
        if (!e.integer()) throw ShapeError{std::string(what) + ": expected integers"};
        out.push_back(*e.integer());
    }
    return out;
}

// Keeps order and duplicates, since results are matched to inputs by position: {A, B, A} becomes a
// list of three, not two.
Value addresses(const std::vector<Address>& as) {
    Value::List l;
    l.reserve(as.size());
    for (const Address& a : as) l.emplace_back(a);
    return Value(std::move(l));
}

// The single result of a one-result function.
Result<Value> single(Result<Values> r) {
    // The error has to be passed on before the size is read, because a failed Result holds no
    // vector to measure.
    if (!r) return tl::unexpected(r.error());
    if (r->size() != 1) return fail("expected one result");
    // The Result is a by-value parameter, so moving its element out takes nothing from the caller.
    return std::move((*r)[0]);
}

// Per-wallet results must match the wallets one to one.
template <typename T>
Result<std::vector<T>> sameCount(Result<std::vector<T>> r, size_t want, const char* fn) {
    // An error passes through untouched; only a successful answer is measured. With 3 wallets and
    // 2 results the message reads "queryETH: 2 results for 3 inputs". Without this check, a loop
    // indexing the answer by wallet would run past its end.
    if (r && r->size() != want)
        return fail(std::string(fn) + ": " + std::to_string(r->size()) + " results for " + std::to_string(want) +
                    " inputs");
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reads

namespace {

// Encodes with one binding, sends, and decodes with a member decoder.
template <typename Decoded>
Result<Decoded> roundTrip(const Cps& cps, CallTransport& t, const char* fn, Result<Bytes> data,
                          Result<Decoded> (Cps::*decoder)(ByteView) const noexcept) {
    // The encoder's Result is taken as it is, so an encoding failure is returned here and nothing
    // is sent. The name, the data and the decoder must belong to the same contract function; this
    // helper does not compare them.
    if (!data) return tl::unexpected(data.error());
    auto out = cps.callRaw(t, fn, *data);
    if (!out) return tl::unexpected(out.error());
    // Since noexcept is part of the member pointer's type, a decoder that lost its noexcept would
    // no longer convert to it and the calls to roundTrip would not compile.
    return (cps.*decoder)(*out);
}

}  // namespace

Result<Bytes> Cps::encodeQueryETH(const std::vector<Address>& wallets) const {
    // The braces build the argument list, which has one entry, the array. Two wallets therefore
    // give one argument of length 2, not two arguments.
    return pack("queryETH", {addresses(wallets)});
}
Result<std::vector<BigInt>> Cps::decodeQueryETH(ByteView out) const noexcept {
    // The lambda states its return type because its return statements yield different types, an
    // error wrapper and a vector, from which none could be deduced.
    return guarded([&]() -> Result<std::vector<BigInt>> {
        auto v = single(unpack("queryETH", out));
        if (!v) return tl::unexpected(v.error());
        return integersOf(*v, "queryETH");
    });
}
// An empty wallets vector gets no special treatment: the call is still made, and the answer has to
// be an empty list.
Result<std::vector<BigInt>> Cps::QueryETH(CallTransport& t, const std::vector<Address>& wallets) const {
    return sameCount(roundTrip(*this, t, "queryETH", encodeQueryETH(wallets), &Cps::decodeQueryETH), wallets.size(),
                     "queryETH");
}

Result<Bytes> Cps::encodeQueryBatchGroups(const std::vector<Address>& wallets) const {
    return pack("queryBatchGroups", {addresses(wallets)});
}
Result<std::vector<Address>> Cps::decodeQueryBatchGroups(ByteView out) const noexcept {
    return guarded([&]() -> Result<std::vector<Address>> {
        auto v = single(unpack("queryBatchGroups", out));
        if (!v) return tl::unexpected(v.error());
        const Value::List* l = v->list();
        if (!l) throw ShapeError{"queryBatchGroups: expected a list"};
        std::vector<Address> groups;
        groups.reserve(l->size());
        // A zero address is kept like any other element. Skipping it would move the later groups
        // onto the wrong wallets.
        for (const Value& e : *l) {
            if (!e.address()) throw ShapeError{"queryBatchGroups: expected addresses"};
            groups.push_back(*e.address());
        }
        return groups;
    });
}
Result<std::vector<Address>> Cps::QueryBatchGroups(CallTransport& t, const std::vector<Address>& wallets) const {
    return sameCount(
        roundTrip(*this, t, "queryBatchGroups", encodeQueryBatchGroups(wallets), &Cps::decodeQueryBatchGroups),
        wallets.size(), "queryBatchGroups");
}

namespace {

// The one integer result of a getter.
Result<BigInt> integerResult(Result<Values> r, const char* what) {
    // The getters do not run under guarded, so a result of the wrong kind is reported with fail
    // here and not thrown.
    auto v = single(std::move(r));
    if (!v) return tl::unexpected(v.error());
    if (!v->integer()) return fail(std::string(what) + ": expected an integer");
    return *v->integer();
}

}  // namespace

Result<BigInt> Cps::BatchGroupEpoch(CallTransport& t, const Address& group) const {
    // Uses the inherited call, which takes the arguments and returns unpacked values, so a lone
    // integer needs neither roundTrip nor a decoder of its own.
    return integerResult(call(t, "batchGroupEpoch", {group}), "batchGroupEpoch");
}

Result<BigInt> Cps::BatchJoinNonce(CallTransport& t, const Address& member) const {
    return integerResult(call(t, "batchJoinNonce", {member}), "batchJoinNonce");
}

Result<Bytes> Cps::encodeQueryETHAndToken(const std::vector<Address>& wallets, const Address& baseToken,
                                          const Address& token, bool isEth) const {
    // Both token addresses have the same type, so swapping them would compile and ask a different
    // question. The order is baseToken, then token.
    return pack("queryETHAndToken", {addresses(wallets), baseToken, token, isEth});
}
Result<std::vector<CPSWalletAmount>> Cps::decodeQueryETHAndToken(ByteView out) const noexcept {
    return guarded([&]() -> Result<std::vector<CPSWalletAmount>> {
        auto v = single(unpack("queryETHAndToken", out));
        if (!v) return tl::unexpected(v.error());
        // The one result is an array of tuples: single takes out the array, and recordsOf turns
        // each tuple into a record.
        return recordsOf<CPSWalletAmount>(*v, "queryETHAndToken");
    });
}
Result<std::vector<CPSWalletAmount>> Cps::QueryETHAndToken(CallTransport& t, const std::vector<Address>& wallets,
                                                           const Address& baseToken, const Address& token,
                                                           bool isEth) const {
    return sameCount(roundTrip(*this, t, "queryETHAndToken", encodeQueryETHAndToken(wallets, baseToken, token, isEth),
                               &Cps::decodeQueryETHAndToken),
                     wallets.size(), "queryETHAndToken");
}

Result<Bytes> Cps::encodeQueryETHAndToken0(const std::vector<Address>& wallets, const Address& baseToken,
                                           const Address& token, const Address& sellApprove, bool isEth) const {
    // The trailing 0 is part of the name by which this form is looked up. It places sellApprove
    // between token and isEth, so the call data of the two forms cannot be exchanged.
    return pack("queryETHAndToken0", {addresses(wallets), baseToken, token, sellApprove, isEth});
}
Result<std::vector<CPSWalletAmount>> Cps::decodeQueryETHAndToken0(ByteView out) const noexcept {
    return guarded([&]() -> Result<std::vector<CPSWalletAmount>> {
        auto v = single(unpack("queryETHAndToken0", out));
        if (!v) return tl::unexpected(v.error());
        return recordsOf<CPSWalletAmount>(*v, "queryETHAndToken");
    });
}
Result<std::vector<CPSWalletAmount>> Cps::QueryETHAndToken0(CallTransport& t, const std::vector<Address>& wallets,
                                                            const Address& baseToken, const Address& token,
                                                            const Address& sellApprove, bool isEth) const {
    return sameCount(
        roundTrip(*this, t, "queryETHAndToken0", encodeQueryETHAndToken0(wallets, baseToken, token, sellApprove, isEth),
                  &Cps::decodeQueryETHAndToken0),
        wallets.size(), "queryETHAndToken");
}

Result<Bytes> Cps::encodeQueryTokens(const std::vector<Address>& tokens) const {
    return pack("queryTokens", {addresses(tokens)});
}
Result<std::vector<CPSTokenInfo>> Cps::decodeQueryTokens(ByteView out) const noexcept {
    return guarded([&]() -> Result<std::vector<CPSTokenInfo>> {
        auto v = single(unpack("queryTokens", out));
        if (!v) return tl::unexpected(v.error());
        return recordsOf<CPSTokenInfo>(*v, "queryTokens");
    });
}
Result<std::vector<CPSTokenInfo>> Cps::QueryTokens(CallTransport& t, const std::vector<Address>& tokens) const {
    // The count is held against tokens here, one record for each token asked about, repeated
    // tokens included.
    return sameCount(roundTrip(*this, t, "queryTokens", encodeQueryTokens(tokens), &Cps::decodeQueryTokens),
                     tokens.size(), "queryTokens");
}

Result<Bytes> Cps::encodeQueryPool(const Address& router, const Address& baseToken, const Address& token) const {
    return pack("queryPool", {router, baseToken, token});
}
Result<QueryPoolOutput> Cps::decodeQueryPool(ByteView out) const noexcept {
    return guarded([&]() -> Result<QueryPoolOutput> {
        auto v = unpack("queryPool", out);
        if (!v) return tl::unexpected(v.error());
        // The function has four separate results, not one tuple, so single would reject them. They
        // are wrapped into one list value for Fields to read, declared before the reader so that
        // it outlives it.
        const Value all(std::move(*v));
        Fields f(all, 4, "queryPool");
        QueryPoolOutput r;
        // These four reads follow the order of the results. Exchanging two of them would still
        // compile and decode, because all are integers, but reserves and supply would end up in
        // the wrong members.
        r.BaseTokenAmount = f.integer();
        r.TokenAmount = f.integer();
        r.TokenSupply = f.integer();
        r.DeadAmount = f.integer();
        return r;
    });
}
Result<QueryPoolOutput> Cps::QueryPool(CallTransport& t, const Address& router, const Address& baseToken,
                                       const Address& token) const {
    // The answer contains no list, so there is no count to compare with the inputs.
    return roundTrip(*this, t, "queryPool", encodeQueryPool(router, baseToken, token), &Cps::decodeQueryPool);
}

Result<Bytes> Cps::encodeQueryMaxPool(const Address& factory, const Address& token0, const Address& token1) const {
    return pack("queryMaxPool", {factory, token0, token1});
}
Result<CPSPoolInfo> Cps::decodeQueryMaxPool(ByteView out) const noexcept {
    return guarded([&]() -> Result<CPSPoolInfo> {
        auto v = single(unpack("queryMaxPool", out));
        if (!v) return tl::unexpected(v.error());
        // The single result is itself a tuple. As fromValue already reports failure through a
        // Result, it is returned directly, with no need for the throwing recordOf.
        return fromValue<CPSPoolInfo>(*v);
    });
}
Result<CPSPoolInfo> Cps::QueryMaxPool(CallTransport& t, const Address& factory, const Address& token0,
                                      const Address& token1) const {
    return roundTrip(*this, t, "queryMaxPool", encodeQueryMaxPool(factory, token0, token1), &Cps::decodeQueryMaxPool);
}

Result<Bytes> Cps::encodeGetPoolInfo(const Address& poolAddress) const { return pack("getPoolInfo", {poolAddress}); }
Result<CPSPoolInfo> Cps::decodeGetPoolInfo(ByteView out) const noexcept {
    return guarded([&]() -> Result<CPSPoolInfo> {
        // Shares its record type with queryMaxPool; the name given to unpack selects whose outputs
        // are decoded.
        auto v = single(unpack("getPoolInfo", out));
        if (!v) return tl::unexpected(v.error());
        return fromValue<CPSPoolInfo>(*v);
    });
}
Result<CPSPoolInfo> Cps::GetPoolInfo(CallTransport& t, const Address& poolAddress) const {
    return roundTrip(*this, t, "getPoolInfo", encodeGetPoolInfo(poolAddress), &Cps::decodeGetPoolInfo);
}

Result<Bytes> Cps::encodeGetFourMemePool(const Address& helperV3, const Address& token) const {
    return pack("getFourMemePool", {helperV3, token});
}
Result<FourMemePoolInfo> Cps::decodeGetFourMemePool(ByteView out) const noexcept {
    return guarded([&]() -> Result<FourMemePoolInfo> {
        auto v = unpack("getFourMemePool", out);
        if (!v) return tl::unexpected(v.error());
        // The fields arrive as twelve separate results, so the whole list is wrapped into one
        // value shaped like a tuple, which is what fromValue reads. Going through single would
        // fail with "expected one result".
        return fromValue<FourMemePoolInfo>(Value(std::move(*v)));
    });
}
Result<FourMemePoolInfo> Cps::GetFourMemePool(CallTransport& t, const Address& helperV3, const Address& token) const {
    return roundTrip(*this, t, "getFourMemePool", encodeGetFourMemePool(helperV3, token), &Cps::decodeGetFourMemePool);
}

Result<Bytes> Cps::encodeQueryWalletToken(const Address& token, const Address& wallet, bool isEth) const {
    // The token comes before the wallet here, whereas queryWalletTokens takes the wallets first.
    return pack("queryWalletToken", {token, wallet, isEth});
}
Result<CPSWalletToken> Cps::decodeQueryWalletToken(ByteView out) const noexcept {
    return guarded([&]() -> Result<CPSWalletToken> {
        auto v = single(unpack("queryWalletToken", out));
        if (!v) return tl::unexpected(v.error());
        return fromValue<CPSWalletToken>(*v);
    });
}
Result<CPSWalletToken> Cps::QueryWalletToken(CallTransport& t, const Address& token, const Address& wallet,
                                             bool isEth) const {
    return roundTrip(*this, t, "queryWalletToken", encodeQueryWalletToken(token, wallet, isEth),
                     &Cps::decodeQueryWalletToken);
}

Result<Bytes> Cps::encodeQueryWalletTokens(const std::vector<Address>& wallets, const Address& token) const {
    return pack("queryWalletTokens", {addresses(wallets), token});
}
Result<QueryWalletTokensOutput> Cps::decodeQueryWalletTokens(ByteView out) const noexcept {
    return guarded([&]() -> Result<QueryWalletTokensOutput> {
        auto v = unpack("queryWalletTokens", out);
        if (!v) return tl::unexpected(v.error());
        const Value all(std::move(*v));
        // Two results are expected: one token record, then the array of wallet records.
        Fields f(all, 2, "queryWalletTokens");
        QueryWalletTokensOutput r;
        // Each read is a statement of its own, which fixes the order. As arguments of one function
        // call, the two f.value() reads would run in an unspecified order.
        r.TokenInfo = recordOf<CPSTokenInfo>(f.value());
        r.WalletInfos = recordsOf<CPSWalletInfo>(f.value(), "queryWalletTokens");
        return r;
    });
}
Result<QueryWalletTokensOutput> Cps::QueryWalletTokens(CallTransport& t, const std::vector<Address>& wallets,
                                                       const Address& token) const {
    auto r = roundTrip(*this, t, "queryWalletTokens", encodeQueryWalletTokens(wallets, token),
                       &Cps::decodeQueryWalletTokens);
    // The list sits inside a struct, so sameCount, which takes a Result of a vector, cannot be
    // used and the comparison is repeated. Five wallets answered by four entries give
    // "queryWalletTokens: 4 results for 5 inputs".
    if (r && r->WalletInfos.size() != wallets.size())
        return fail("queryWalletTokens: " + std::to_string(r->WalletInfos.size()) + " results for " +
                    std::to_string(wallets.size()) + " inputs");
    return r;
}

// ---------------------------------------------------------------------------------------------
// Transactions

Result<ContractTx> Cps::SwapEthForToken(const BigInt& value, const Address& router, const Address& baseToken,
                                        const Address& token, const BigInt& minOutAmount,
                                        const CPSStableFeeInfo& feeInfo) const {
    // The value travels beside the call data as the last argument of transact and is not a
    // contract argument. The fee record counts as one tuple, so the contract function receives
    // five arguments.
    return transact("swapEthForToken", {router, baseToken, token, minOutAmount, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::SwapTokenForToken(const Address& router, const Address& inToken, const Address& outToken,
                                          const BigInt& inAmount, const BigInt& minOutAmount,
                                          const CPSActiveFeeInfo& feeInfo) const {
    return transact("swapTokenForToken", {router, inToken, outToken, inAmount, minOutAmount, toValue(feeInfo)});
}

Result<ContractTx> Cps::SwapTokenForEth(const Address& router, const Address& inToken, const Address& outToken,
                                        const BigInt& inAmount, const BigInt& minOutAmount,
                                        const CPSActiveFeeInfo& feeInfo) const {
    // The argument list is the same as for swapTokenForToken, so the function name alone tells the
    // two calls apart.
    return transact("swapTokenForEth", {router, inToken, outToken, inAmount, minOutAmount, toValue(feeInfo)});
}

Result<ContractTx> Cps::SwapTokenForEths(const BigInt& value, const Address& router,
                                         const std::vector<CPSSwapAccount>& accounts, const Address& inToken,
                                         const Address& outToken, const BigInt& poolOutTokenAmount, uint16_t slippage,
                                         const CPSActiveFeeInfo& feeInfo) const {
    // The accounts form one argument, an array of tuples, whatever their number. A value is
    // attached here, unlike in SwapTokenForEthsMin.
    return transact("swapTokenForEths",
                    {router, toValue(accounts), inToken, outToken, poolOutTokenAmount, slippage, toValue(feeInfo)},
                    value);
}

Result<ContractTx> Cps::BuyV3(const BigInt& value, const Address& factory, const Bytes& path, const BigInt& amountIn,
                              int32_t slippageBips, const CPSActiveFeeInfo& feeInfo) const {
    // Neither value and amountIn nor the layout of path is checked here: the two amounts are
    // passed on independently and the path goes in as plain bytes.
    return transact("buyV3", {factory, path, amountIn, slippageBips, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::SellV3(const BigInt& value, const Address& factory, const Bytes& path, const BigInt& amountIn,
                               int32_t slippageBips, const CPSActiveFeeInfo& feeInfo) const {
    return transact("sellV3", {factory, path, amountIn, slippageBips, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::SellBatchV3(const Address& factory, const Bytes& path,
                                    const std::vector<CPSSwapAccount>& accounts, int32_t slippageBips) const {
    // Takes neither an attached value nor a fee record, in contrast to the single-account sellV3.
    return transact("sellBatchV3", {factory, path, toValue(accounts), slippageBips});
}

Result<ContractTx> Cps::BuyV3Min(const BigInt& value, const Address& factory, const Bytes& path, const BigInt& amountIn,
                                 const BigInt& amountOutMin, const CPSActiveFeeInfo& feeInfo) const {
    // The least output stands in the fourth position, where buyV3 has slippageBips. Both are plain
    // numbers, so the function name decides how the contract reads it.
    return transact("buyV3Min", {factory, path, amountIn, amountOutMin, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::SellV3Min(const BigInt& value, const Address& factory, const Bytes& path,
                                  const BigInt& amountIn, const BigInt& amountOutMin,
                                  const CPSActiveFeeInfo& feeInfo) const {
    return transact("sellV3Min", {factory, path, amountIn, amountOutMin, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::SellBatchV3Min(const Address& factory, const Bytes& path,
                                       const std::vector<CPSSwapAccount>& accounts, const BigInt& amountOutMin) const {
    // One amountOutMin is sent for the whole call, however many accounts the list holds.
    return transact("sellBatchV3Min", {factory, path, toValue(accounts), amountOutMin});
}

Result<ContractTx> Cps::SwapTokenForEthsMin(const Address& router, const std::vector<CPSSwapAccount>& accounts,
                                            const Address& inToken, const Address& outToken, const BigInt& minOutAmount,
                                            const CPSActiveFeeInfo& feeInfo) const {
    return transact("swapTokenForEthsMin",
                    {router, toValue(accounts), inToken, outToken, minOutAmount, toValue(feeInfo)});
}

Result<ContractTx> Cps::RemoveBatchMember(const Address& member) const {
    return transact("removeBatchMember", {member});
}

// The empty braces mean no arguments; the group concerned follows from the sender of the
// transaction.
Result<ContractTx> Cps::VoidBatchGroup() const { return transact("voidBatchGroup", {}); }

Result<ContractTx> Cps::AuthorizeBatch(const Address& group, const Bytes& signature) const {
    return transact("authorizeBatch", {group, signature});
}

Result<ContractTx> Cps::FourMemeBuy(const BigInt& value, const Address& helperV3, const Address& baseToken,
                                    const Address& token, const BigInt& amountIn, const BigInt& poolTokenAmount,
                                    const BigInt& slippageBps, const CPSStableFeeInfo& feeInfo) const {
    // The buy passes poolTokenAmount where the sell passes poolBaseAmount, and only the buy names
    // a base token. The fee record types differ too, so the two argument lists must not be copied
    // from one another.
    return transact("fourMemeBuy",
                    {helperV3, baseToken, token, amountIn, poolTokenAmount, slippageBps, toValue(feeInfo)}, value);
}

Result<ContractTx> Cps::FourMemeSell(const Address& helperV3, const Address& token, const BigInt& amountIn,
                                     const BigInt& poolBaseAmount, const BigInt& slippageBps,
                                     const CPSActiveFeeInfo& feeInfo) const {
    return transact("fourMemeSell", {helperV3, token, amountIn, poolBaseAmount, slippageBps, toValue(feeInfo)});
}

Result<Cps> NewCps(const Address& address) {
    // The interface is obtained first and its failure returned, so a Cps made here has one to pack
    // with. The address is used as given: no transport is involved, so nothing tests whether a
    // contract exists there.
    auto abi = sharedInterface(cpsInterface());
    if (!abi) return tl::unexpected(abi.error());
    return Cps(address, *abi);
}

}  // namespace chain
