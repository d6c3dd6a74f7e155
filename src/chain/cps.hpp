/*
 * Declares plain records for what the contract takes and returns, and a class that adds typed
 * methods to BoundContract without data members of its own. Records cross into ABI form through
 * toValue and come back through fromValue, so callers handle typed members instead of raw words. A
 * read ends in decoded records, while a transaction builder ends in a ContractTx that still has to
 * be sent. Failures travel in Result values marked [[nodiscard]], so that ignoring one draws a
 * compiler warning. Encoders and decoders may be used apart from the transport forms, but the
 * caller then has to compare list lengths.
 */
#pragma once
// Binding of the helper contract Cps: every read has an encoder (call data), a decoder (return
// data to records, noexcept) and an end-to-end form over a CallTransport; every transaction has
// a builder returning the call data and value. Unsigned 256-bit values are BigInts.
#include <cstdint>
#include <string>
#include <vector>

#include "chain/contract.hpp"

namespace chain {

// A fee fixed by the program.
struct CPSStableFeeInfo {
    // An absolute amount, in contrast to CPSActiveFeeInfo, which carries Bps together with a lower
    // and an upper bound.
    eth::BigInt Amount;
    eth::Address Receiver;
    bool operator==(const CPSStableFeeInfo&) const = default;
};

// Fee parameters from which the contract computes the fee.
struct CPSActiveFeeInfo {
    // Members of built-in type have initializers here and in the other records, because a
    // default-initialized record would otherwise hold indeterminate values, which the defaulted
    // comparison would then read.
    int64_t Bps = 0;
    // The record does not check that MinFee is at most MaxFee; whoever fills it has to keep them
    // in order.
    eth::BigInt MinFee;
    eth::BigInt MaxFee;
    eth::Address Receiver;
    // Starts as false, so code that prepares a buy has to set it explicitly.
    bool IsBuy = false;
    bool operator==(const CPSActiveFeeInfo&) const = default;
};

// One entry of the account lists taken by the batch builders, with an Amount of its own for each
// address. A whole vector of these becomes a single contract argument.
struct CPSSwapAccount {
    eth::Address Account;
    eth::BigInt Amount;
    bool operator==(const CPSSwapAccount&) const = default;
};

// Holds no address, so an entry can be tied to its wallet only by its position in the request.
// Sorting or filtering the answer on its own loses that link.
struct CPSWalletInfo {
    eth::BigInt EthAmount;
    eth::BigInt TokenAmount;
    bool TokenApproved = false;
    bool operator==(const CPSWalletInfo&) const = default;
};

// Like CPSWalletInfo, this names no wallet: entry 2 of the answer describes wallets[2]. Both forms
// of the ETH-and-token read return it.
struct CPSWalletAmount {
    eth::BigInt EthBalance;
    eth::BigInt BaseTokenBalance;
    eth::BigInt TokenBalance;
    // Two separate flags: one approval does not imply the other, so test the one for the direction
    // being traded.
    bool ApproveSell = false;
    bool ApproveBuy = false;
    bool operator==(const CPSWalletAmount&) const = default;
};

// Serves both as the element of QueryTokens and as the token part of QueryWalletTokens. It does
// not hold the token's address, so the caller has to keep that from the request.
struct CPSTokenInfo {
    std::string Name;
    std::string Symbol;
    // Holds 0 to 255. Streams treat uint8_t as a character, so convert it to int before printing:
    // 18 would otherwise come out as a control character.
    uint8_t Decimals = 0;
    eth::BigInt TotalSupply;
    bool operator==(const CPSTokenInfo&) const = default;
};

// A flat record for one token and one wallet, combining what CPSTokenInfo and CPSWalletInfo keep
// apart. The flag is called Approved here and TokenApproved there, so code cannot be shared
// between them by member name.
struct CPSWalletToken {
    eth::BigInt EthAmount;
    eth::BigInt TokenAmount;
    std::string Name;
    std::string Symbol;
    uint8_t Decimals = 0;
    eth::BigInt TotalSupply;
    bool Approved = false;
    bool operator==(const CPSWalletToken&) const = default;
};

// Returned by QueryMaxPool as well as GetPoolInfo, so a change here affects both decoders. The
// digits in the member names pair them up: Amount1 goes with Token1, Decimals1 and Token1Supply.
struct CPSPoolInfo {
    eth::Address Pool;
    eth::Address Token0;
    eth::Address Token1;
    eth::BigInt Fee;
    eth::BigInt Amount0;
    eth::BigInt Amount1;
    eth::BigInt Price;
    uint8_t Decimals0 = 0;
    uint8_t Decimals1 = 0;
    eth::BigInt Token0Supply;
    eth::BigInt Token1Supply;
    bool operator==(const CPSPoolInfo&) const = default;
};

// Result of getFourMemePool: the launchpad curve state of a token.
struct FourMemePoolInfo {
    // The twelve members correspond to twelve separate contract results. A member added here is
    // compared by the defaulted operator at once, but toValue, fromValue and the contract
    // interface have to be changed by hand.
    eth::BigInt Version;
    eth::Address TokenManager;
    eth::Address Quote;
    eth::BigInt LastPrice;
    eth::BigInt TradingFeeRate;
    eth::BigInt MinTradingFee;
    eth::BigInt LaunchTime;
    eth::BigInt Offers;
    eth::BigInt MaxOffers;
    eth::BigInt Funds;
    eth::BigInt MaxFunds;
    bool LiquidityAdded = false;
    bool operator==(const FourMemePoolInfo&) const = default;
};

// Result of queryPool: V2 reserves of (base token, token), the token's supply and deadAmount.
struct QueryPoolOutput {
    // All four members share one type, so the compiler cannot notice a mix-up. Set and read them
    // by name rather than with positional initializers.
    eth::BigInt BaseTokenAmount;
    eth::BigInt TokenAmount;
    eth::BigInt TokenSupply;
    eth::BigInt DeadAmount;
    bool operator==(const QueryPoolOutput&) const = default;
};

// Result of queryWalletTokens.
struct QueryWalletTokensOutput {
    // Describes the single token of the request and applies to every entry of WalletInfos.
    CPSTokenInfo TokenInfo;
    // Has one entry per requested wallet when it comes from QueryWalletTokens. The decoder alone
    // accepts a list of another length, since it does not know the request.
    std::vector<CPSWalletInfo> WalletInfos;
    bool operator==(const QueryWalletTokensOutput&) const = default;
};

// Records as ABI tuple values (components in interface order), and back. fromValue checks the
// shape and the ranges of the narrow fields.
eth::abi::Value toValue(const CPSStableFeeInfo& r);
// The overload is picked by record type, and each returns one Value, so a record fills exactly one
// place in an argument list however many members it has.
eth::abi::Value toValue(const CPSActiveFeeInfo& r);
eth::abi::Value toValue(const CPSSwapAccount& r);
eth::abi::Value toValue(const CPSWalletInfo& r);
eth::abi::Value toValue(const CPSWalletAmount& r);
eth::abi::Value toValue(const CPSTokenInfo& r);
eth::abi::Value toValue(const CPSWalletToken& r);
eth::abi::Value toValue(const CPSPoolInfo& r);
eth::abi::Value toValue(const FourMemePoolInfo& r);  // the twelve results as one tuple
// Gives one array value for the whole vector, so a batch call has the same number of arguments for
// one account as for fifty.
eth::abi::Value toValue(const std::vector<CPSSwapAccount>& accounts);

// Only declared here, and Record cannot be deduced from the argument. A call such as
// fromValue<CPSPoolInfo>(v) compiles from this header alone; a record type for which no definition
// is provided elsewhere fails at link time.
template <typename Record>
[[nodiscard]] eth::Result<Record> fromValue(const eth::abi::Value& v) noexcept;

// The inherited constructors allow a Cps to be built from an address and an interface directly;
// NewCps does the same with the built-in interface. The methods are const, and the transport is
// passed to each read instead of being stored, so one object can serve several transports.
class Cps : public BoundContract {
public:
    using BoundContract::BoundContract;

    // ---- reads ----

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryETH(const std::vector<eth::Address>& wallets) const;
    // Sees only the returned bytes, so it cannot tell how many wallets were asked about. A caller
    // that sends the encoded data by itself has to compare the length with its own list; QueryETH
    // does so.
    [[nodiscard]] eth::Result<std::vector<eth::BigInt>> decodeQueryETH(eth::ByteView out) const noexcept;
    // Native balance of each wallet, same order.
    [[nodiscard]] eth::Result<std::vector<eth::BigInt>> QueryETH(CallTransport& t,
                                                                 const std::vector<eth::Address>& wallets) const;

    // The same baseToken, token and isEth apply to all wallets in the list; asking about another
    // token takes another call.
    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryETHAndToken(const std::vector<eth::Address>& wallets,
                                                                 const eth::Address& baseToken,
                                                                 const eth::Address& token, bool isEth) const;
    [[nodiscard]] eth::Result<std::vector<CPSWalletAmount>> decodeQueryETHAndToken(eth::ByteView out) const noexcept;
    // Fails as a whole when the number of records differs from the number of wallets, so a
    // successful answer can be indexed alongside the request.
    [[nodiscard]] eth::Result<std::vector<CPSWalletAmount>> QueryETHAndToken(CallTransport& t,
                                                                             const std::vector<eth::Address>& wallets,
                                                                             const eth::Address& baseToken,
                                                                             const eth::Address& token,
                                                                             bool isEth) const;

    // The second queryETHAndToken form: the selling approval is checked against sellApprove.
    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryETHAndToken0(const std::vector<eth::Address>& wallets,
                                                                  const eth::Address& baseToken,
                                                                  const eth::Address& token,
                                                                  const eth::Address& sellApprove, bool isEth) const;
    // Decode only what was requested with encodeQueryETHAndToken0: the decoder looks up the
    // outputs under its own function name and cannot see which call produced the bytes.
    [[nodiscard]] eth::Result<std::vector<CPSWalletAmount>> decodeQueryETHAndToken0(eth::ByteView out) const noexcept;
    [[nodiscard]] eth::Result<std::vector<CPSWalletAmount>> QueryETHAndToken0(
        CallTransport& t, const std::vector<eth::Address>& wallets, const eth::Address& baseToken,
        const eth::Address& token, const eth::Address& sellApprove, bool isEth) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryTokens(const std::vector<eth::Address>& tokens) const;
    // Noexcept, with failures in the Result, so it may be called where an exception must not
    // escape. One record that does not fit fails the whole list.
    [[nodiscard]] eth::Result<std::vector<CPSTokenInfo>> decodeQueryTokens(eth::ByteView out) const noexcept;
    [[nodiscard]] eth::Result<std::vector<CPSTokenInfo>> QueryTokens(CallTransport& t,
                                                                     const std::vector<eth::Address>& tokens) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryPool(const eth::Address& router, const eth::Address& baseToken,
                                                          const eth::Address& token) const;
    [[nodiscard]] eth::Result<QueryPoolOutput> decodeQueryPool(eth::ByteView out) const noexcept;
    // The answer has two amounts that follow the arguments: BaseTokenAmount belongs to baseToken
    // and TokenAmount to token. Swapped arguments therefore give a plausible answer with the roles
    // reversed.
    [[nodiscard]] eth::Result<QueryPoolOutput> QueryPool(CallTransport& t, const eth::Address& router,
                                                         const eth::Address& baseToken,
                                                         const eth::Address& token) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryMaxPool(const eth::Address& factory, const eth::Address& token0,
                                                             const eth::Address& token1) const;
    [[nodiscard]] eth::Result<CPSPoolInfo> decodeQueryMaxPool(eth::ByteView out) const noexcept;
    // Returns one record, not a list. Its Pool member tells the caller which pool was chosen,
    // since the request names only the factory and the two tokens.
    [[nodiscard]] eth::Result<CPSPoolInfo> QueryMaxPool(CallTransport& t, const eth::Address& factory,
                                                        const eth::Address& token0, const eth::Address& token1) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeGetPoolInfo(const eth::Address& poolAddress) const;
    [[nodiscard]] eth::Result<CPSPoolInfo> decodeGetPoolInfo(eth::ByteView out) const noexcept;
    // Describes a pool whose address is already known, such as the Pool member of a QueryMaxPool
    // answer.
    [[nodiscard]] eth::Result<CPSPoolInfo> GetPoolInfo(CallTransport& t, const eth::Address& poolAddress) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeGetFourMemePool(const eth::Address& helperV3,
                                                                const eth::Address& token) const;
    [[nodiscard]] eth::Result<FourMemePoolInfo> decodeGetFourMemePool(eth::ByteView out) const noexcept;
    // Takes the helper's address from the caller on each call; the binding does not remember it.
    [[nodiscard]] eth::Result<FourMemePoolInfo> GetFourMemePool(CallTransport& t, const eth::Address& helperV3,
                                                                const eth::Address& token) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryWalletToken(const eth::Address& token, const eth::Address& wallet,
                                                                 bool isEth) const;
    [[nodiscard]] eth::Result<CPSWalletToken> decodeQueryWalletToken(eth::ByteView out) const noexcept;
    // For one wallet the token's details and the wallet's amounts arrive in one flat record. For
    // several wallets, QueryWalletTokens carries the token's details once instead of repeating
    // them.
    [[nodiscard]] eth::Result<CPSWalletToken> QueryWalletToken(CallTransport& t, const eth::Address& token,
                                                               const eth::Address& wallet, bool isEth) const;

    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryWalletTokens(const std::vector<eth::Address>& wallets,
                                                                  const eth::Address& token) const;
    [[nodiscard]] eth::Result<QueryWalletTokensOutput> decodeQueryWalletTokens(eth::ByteView out) const noexcept;
    // The order of TokenInfo and WalletInfos is fixed, and the wallet count is checked before the
    // answer is returned. An empty wallet list is valid as far as that check goes and needs an
    // empty WalletInfos.
    [[nodiscard]] eth::Result<QueryWalletTokensOutput> QueryWalletTokens(CallTransport& t,
                                                                         const std::vector<eth::Address>& wallets,
                                                                         const eth::Address& token) const;

    // Batch group of each wallet, same order (the zero address: none).
    [[nodiscard]] eth::Result<eth::Bytes> encodeQueryBatchGroups(const std::vector<eth::Address>& wallets) const;
    [[nodiscard]] eth::Result<std::vector<eth::Address>> decodeQueryBatchGroups(eth::ByteView out) const noexcept;
    // A wallet without a group still occupies its place in the answer, so test each element
    // against the zero address before using it as a group.
    [[nodiscard]] eth::Result<std::vector<eth::Address>> QueryBatchGroups(
        CallTransport& t, const std::vector<eth::Address>& wallets) const;

    // The group key's epoch and the member's join count, which a join signature names (see
    // batch_group.hpp).
    [[nodiscard]] eth::Result<eth::BigInt> BatchGroupEpoch(CallTransport& t, const eth::Address& group) const;
    // Like BatchGroupEpoch, this exists only as a transport form; to send it some other way, pack
    // the call through the base class.
    [[nodiscard]] eth::Result<eth::BigInt> BatchJoinNonce(CallTransport& t, const eth::Address& member) const;

    // ---- transactions: call data and value ----
    // Payable functions take the value (wei) first; the others send none.

    [[nodiscard]] eth::Result<ContractTx> SwapEthForToken(const eth::BigInt& value, const eth::Address& router,
                                                          const eth::Address& baseToken, const eth::Address& token,
                                                          const eth::BigInt& minOutAmount,
                                                          const CPSStableFeeInfo& feeInfo) const;
    // There is no value parameter: the input amount is a contract argument, inAmount. The least
    // output follows it with the same type, so check the order at each call.
    [[nodiscard]] eth::Result<ContractTx> SwapTokenForToken(const eth::Address& router, const eth::Address& inToken,
                                                            const eth::Address& outToken, const eth::BigInt& inAmount,
                                                            const eth::BigInt& minOutAmount,
                                                            const CPSActiveFeeInfo& feeInfo) const;
    [[nodiscard]] eth::Result<ContractTx> SwapTokenForEth(const eth::Address& router, const eth::Address& inToken,
                                                          const eth::Address& outToken, const eth::BigInt& inAmount,
                                                          const eth::BigInt& minOutAmount,
                                                          const CPSActiveFeeInfo& feeInfo) const;
    // The slippage parameter is 16 bits wide, and a larger integer variable is narrowed before the
    // builder sees it: 70000 would arrive as 4464 (70000 - 65536). Check the range in the caller.
    [[nodiscard]] eth::Result<ContractTx> SwapTokenForEths(const eth::BigInt& value, const eth::Address& router,
                                                           const std::vector<CPSSwapAccount>& accounts,
                                                           const eth::Address& inToken, const eth::Address& outToken,
                                                           const eth::BigInt& poolOutTokenAmount, uint16_t slippage,
                                                           const CPSActiveFeeInfo& feeInfo) const;
    // slippageBips is an int24.
    [[nodiscard]] eth::Result<ContractTx> BuyV3(const eth::BigInt& value, const eth::Address& factory,
                                                const eth::Bytes& path, const eth::BigInt& amountIn,
                                                int32_t slippageBips, const CPSActiveFeeInfo& feeInfo) const;
    // An int24 spans -8388608 to 8388607, while int32_t reaches further. The builder adds no check
    // of its own, so keep slippageBips within the smaller range.
    [[nodiscard]] eth::Result<ContractTx> SellV3(const eth::BigInt& value, const eth::Address& factory,
                                                 const eth::Bytes& path, const eth::BigInt& amountIn,
                                                 int32_t slippageBips, const CPSActiveFeeInfo& feeInfo) const;
    // Each account brings its own Amount, which is why there is no amountIn parameter; one
    // slippageBips is sent for the whole list.
    [[nodiscard]] eth::Result<ContractTx> SellBatchV3(const eth::Address& factory, const eth::Bytes& path,
                                                      const std::vector<CPSSwapAccount>& accounts,
                                                      int32_t slippageBips) const;
    // Here slippageBps is a BigInt, unlike the int32_t slippageBips of the V3 builders, and it
    // comes with a pool amount supplied by the caller. The builder does not look that amount up;
    // it has to be read beforehand.
    [[nodiscard]] eth::Result<ContractTx> FourMemeBuy(const eth::BigInt& value, const eth::Address& helperV3,
                                                      const eth::Address& baseToken, const eth::Address& token,
                                                      const eth::BigInt& amountIn, const eth::BigInt& poolTokenAmount,
                                                      const eth::BigInt& slippageBps,
                                                      const CPSStableFeeInfo& feeInfo) const;
    // Takes CPSActiveFeeInfo where the buy takes CPSStableFeeInfo, and no value.
    [[nodiscard]] eth::Result<ContractTx> FourMemeSell(const eth::Address& helperV3, const eth::Address& token,
                                                       const eth::BigInt& amountIn, const eth::BigInt& poolBaseAmount,
                                                       const eth::BigInt& slippageBps,
                                                       const CPSActiveFeeInfo& feeInfo) const;
    // The trades bounded by their least output (what the pool delivers, before a fee from the
    // output): the forms the program sends.
    [[nodiscard]] eth::Result<ContractTx> BuyV3Min(const eth::BigInt& value, const eth::Address& factory,
                                                   const eth::Bytes& path, const eth::BigInt& amountIn,
                                                   const eth::BigInt& amountOutMin,
                                                   const CPSActiveFeeInfo& feeInfo) const;
    // Carries a value even though it sells, so the caller has to state one, zero included.
    [[nodiscard]] eth::Result<ContractTx> SellV3Min(const eth::BigInt& value, const eth::Address& factory,
                                                    const eth::Bytes& path, const eth::BigInt& amountIn,
                                                    const eth::BigInt& amountOutMin,
                                                    const CPSActiveFeeInfo& feeInfo) const;
    // The bound is a single number next to a list of accounts; the builder neither splits it nor
    // derives it from their Amounts.
    [[nodiscard]] eth::Result<ContractTx> SellBatchV3Min(const eth::Address& factory, const eth::Bytes& path,
                                                         const std::vector<CPSSwapAccount>& accounts,
                                                         const eth::BigInt& amountOutMin) const;
    // Unlike SwapTokenForEths, it has no value parameter and takes an absolute minOutAmount in
    // place of the pool amount and slippage.
    [[nodiscard]] eth::Result<ContractTx> SwapTokenForEthsMin(const eth::Address& router,
                                                              const std::vector<CPSSwapAccount>& accounts,
                                                              const eth::Address& inToken, const eth::Address& outToken,
                                                              const eth::BigInt& minOutAmount,
                                                              const CPSActiveFeeInfo& feeInfo) const;
    // The group key (the sender) removes one member, or voids its whole group and every join
    // signature it made before.
    [[nodiscard]] eth::Result<ContractTx> RemoveBatchMember(const eth::Address& member) const;
    // Takes no group argument, so the transaction has to be sent from the group key itself; sent
    // from another account, it would not concern the intended group.
    [[nodiscard]] eth::Result<ContractTx> VoidBatchGroup() const;
    // The sender joins the batch group of `group` with the group key's signature naming it (see
    // batch_group.hpp); the zero group with an empty signature leaves the group.
    [[nodiscard]] eth::Result<ContractTx> AuthorizeBatch(const eth::Address& group, const eth::Bytes& signature) const;
    // transferETH and transferToken are sent by name through BoundContract::transact, e.g.
    //   cps.transact("transferETH", {toValue(accounts)}, total)
};

// A Cps binding at `address`; fails only when the built-in interface text does not parse.
[[nodiscard]] eth::Result<Cps> NewCps(const eth::Address& address);

}  // namespace chain
