/*
 * Checks the typed contract bindings from both ends: the interface they are built on, and the
 * bytes they send and accept. For reads, a test encodes a reply with the binding's own interface,
 * lets a fake transport return it, then compares the decoded record and the arguments recovered
 * from the recorded call. Transactions need no transport, since a builder only returns target,
 * value and call data, which are compared with fixed bytes or decoded again. Because encoding and
 * decoding share one interface, the fixed selectors and call data are what tie it to the outside
 * world. One read also goes through a JSON-RPC stub.
 */
#include <gtest/gtest.h>

#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "chain/fee.hpp"
#include "chain/four_meme_manager.hpp"
#include "net/rpc_client.hpp"
#include "rpc_stub.hpp"

using namespace chain;
using eth::Address;
using eth::BigInt;
using eth::Bytes;
using eth::abi::Value;
using eth::abi::Values;

namespace {

Address addr(const char* text) { return eth::parseAddress(text).value(); }

// The addresses all differ, so an argument or field that lands in the wrong place shows up as a
// mismatch.
const Address kCps = addr("0xd9145CCE52D386f254917e481eB44e9943F39138");
const Address kA = addr("0x5B38Da6a701c568545dCfcB03FcB875f56beddC4");
const Address kB = addr("0xAb8483F64d9C6d1EcF9b849Ae677dD3315835cb2");
const Address kC = addr("0x4B20993Bc481177ec7E8f571ceCaE8A9e22C02db");
const Address kR = addr("0x78731D3Ca6b7E34aC0F824c42a7cC18A495cabaB");
// 2^256 - 1, the largest uint256; it fills all 32 bytes of a word, so any narrowing on the way
// changes it.
const BigInt kMaxU256 = BigInt("115792089237316195423570985008687907853269984665640564039457584007913129639935");

// Records the call and answers with a prepared reply.
struct FakeTransport : CallTransport {
    // Starts as a successful but empty reply and stays until replaced, so one prepared reply can
    // serve several calls in a row.
    eth::Result<Bytes> reply = Bytes{};
    Address to;
    Bytes data;
    int calls = 0;
    eth::Result<Bytes> call(const Address& t, const Bytes& d) override {
        to = t;
        data = d;
        ++calls;
        return reply;
    }
};

Cps cps() { return NewCps(kCps).value(); }

// Prepares the transport to answer `name` with these results, encoded by the interface.
void answer(FakeTransport& t, const Cps& c, const char* name, const Values& results) {
    // Takes the interface name, not the Solidity name, so an overload is reached by its numbered
    // form such as queryETHAndToken0.
    const eth::abi::Function* f = c.method(name).value();
    auto out = eth::abi::encode(f->outputTypes(), results);
    // A fatal assertion leaves only this helper, not the test that called it; the test would go on
    // with the previous reply.
    ASSERT_TRUE(out) << out.error().message;
    t.reply = *out;
}

// The arguments the binding sent, decoded under the function's own signature.
Values sentArgs(const FakeTransport& t, const Cps& c, const char* name) {
    // Non-fatal checks are used here because gtest's ASSERT macros return without a value and so
    // need a void function.
    EXPECT_EQ(t.to, kCps);
    auto args = c.method(name).value()->decodeCall(t.data);
    EXPECT_TRUE(args) << name << ": " << (args ? "" : args.error().message);
    // After a failed decode the caller gets an empty list, so its comparison with the expected
    // arguments fails as well instead of reading a missing value.
    return args.value_or(Values{});
}

// Builds one nested value. The same shape stands for an ABI array and for a tuple; the type it is
// encoded or decoded under decides which.
Value list(std::initializer_list<Value> l) { return Value(Value::List(l)); }

// The name mixes Chinese and Latin characters, so its length in bytes differs from its length in
// characters; an ABI string is measured in bytes.
const CPSTokenInfo kToken{"狗狗币 Doge", "DOGE", 18, BigInt("1000000000000000000000000000")};
// Neighbouring fields of the same kind hold different values (amounts, decimals 18 and 6,
// supplies), and the price sits at the uint256 limit, so swapped or narrowed fields are noticed.
const CPSPoolInfo kPool{
    kA, kB, kC, 2500, BigInt("123456789012345678901234"), 7, kMaxU256, 18, 6, BigInt("21000000000000000000000000"), 0};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The built-in interface

TEST(CpsInterface, DeclaresEveryFunctionWithItsSignatureAndPayability) {
    // The name is the key used for lookup and the signature is what gets hashed. They part ways
    // for overloads: queryETHAndToken0 is looked up by that name but signs as queryETHAndToken
    // with five inputs.
    struct Row {
        const char* name;
        const char* signature;
        const char* selector;  // from ethers.js over the same text
        const char* mutability;
    } rows[] = {
        {"queryETH", "queryETH(address[])", "07645ca3", "view"},
        {"queryETHAndToken", "queryETHAndToken(address[],address,address,bool)", "1f9b2cac", "view"},
        {"queryETHAndToken0", "queryETHAndToken(address[],address,address,address,bool)", "f093eda4", "view"},
        {"queryTokens", "queryTokens(address[])", "93ed6ffa", "view"},
        {"queryPool", "queryPool(address,address,address)", "70d0f215", "view"},
        {"queryMaxPool", "queryMaxPool(address,address,address)", "07ce38e1", "view"},
        {"getPoolInfo", "getPoolInfo(address)", "06bfa938", "view"},
        {"getFourMemePool", "getFourMemePool(address,address)", "54613448", "view"},
        {"queryWalletToken", "queryWalletToken(address,address,bool)", "8c8649e9", "view"},
        {"queryWalletTokens", "queryWalletTokens(address[],address)", "be79e72e", "view"},
        {"swapEthForToken", "swapEthForToken(address,address,address,uint256,(uint256,address))", "47d9f6e2",
         "payable"},
        {"swapTokenForToken",
         "swapTokenForToken(address,address,address,uint256,uint256,(int64,uint256,uint256,address,bool))", "31bce7e3",
         "nonpayable"},
        {"swapTokenForEth",
         "swapTokenForEth(address,address,address,uint256,uint256,(int64,uint256,uint256,address,bool))", "510505d8",
         "nonpayable"},
        {"swapTokenForEths",
         "swapTokenForEths(address,(address,uint256)[],address,address,uint256,uint16,(int64,uint256,uint256,address,"
         "bool))",
         "42d83e97", "payable"},
        {"buyV3", "buyV3(address,bytes,int256,int24,(int64,uint256,uint256,address,bool))", "be4a5191", "payable"},
        {"sellV3", "sellV3(address,bytes,int256,int24,(int64,uint256,uint256,address,bool))", "dcbc6cfe", "payable"},
        {"sellBatchV3", "sellBatchV3(address,bytes,(address,uint256)[],int24)", "4224665f", "nonpayable"},
        {"fourMemeBuy", "fourMemeBuy(address,address,address,uint256,uint256,uint256,(uint256,address))", "32942f4c",
         "payable"},
        {"fourMemeSell", "fourMemeSell(address,address,uint256,uint256,uint256,(int64,uint256,uint256,address,bool))",
         "e6e7a2db", "nonpayable"},
        {"transferETH", "transferETH((address,uint256)[])", "9dcd4674", "payable"},
        {"transferToken", "transferToken(address,uint256,(address,uint256)[])", "3b674b6b", "nonpayable"},
    };
    Cps c = cps();
    for (const Row& r : rows) {
        auto f = c.method(r.name);
        // Fatal, because the lines below dereference the lookup result.
        ASSERT_TRUE(f) << r.name;
        EXPECT_EQ((*f)->signature(), r.signature) << r.name;
        // A selector is the first four bytes of the Keccak-256 hash of the signature, so one wrong
        // parameter type in the interface would address a different function.
        EXPECT_EQ(eth::toHex((*f)->selector()), r.selector) << r.name;
        EXPECT_EQ((*f)->stateMutability, r.mutability) << r.name;
    }
    // For these functions only their presence in the interface is checked, not their signature or
    // selector.
    for (const char* declared :
         {"fourMemeBatchSell", "getExpectedOut", "calculateSqrtPriceLimit", "getPoolState", "queryToken", "owner",
          "withdraw", "withdrawToken", "uniswapV3SwapCallback", "pancakeV3SwapCallback"})
        EXPECT_TRUE(c.method(declared)) << declared;
    EXPECT_TRUE(c.abi().hasReceive);
}

// Selectors cover neither component names nor output types, so the table of signatures cannot
// notice renamed or reordered record fields. This test compares the names in order, for inputs and
// outputs alike.
TEST(CpsInterface, RecordComponentNamesInOrder) {
    Cps c = cps();
    auto components = [&](const char* fn, bool output, size_t index) {
        const eth::abi::Function* f = c.method(fn).value();
        const eth::abi::Type* t = &(output ? f->outputs : f->inputs).at(index).type;
        // For an array of records the names belong to the element type, so one array level is
        // peeled off first; queryTokens, for example, returns a list of token records.
        if (t->kind == eth::abi::Kind::Array) t = &t->children[0];
        return t->names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(components("swapEthForToken", false, 4), (Names{"amount", "receiver"}));
    EXPECT_EQ(components("swapTokenForToken", false, 5), (Names{"bps", "minFee", "maxFee", "receiver", "isBuy"}));
    EXPECT_EQ(components("transferETH", false, 0), (Names{"account", "amount"}));
    EXPECT_EQ(components("queryWalletTokens", true, 1), (Names{"ethAmount", "tokenAmount", "tokenApproved"}));
    EXPECT_EQ(components("queryETHAndToken", true, 0),
              (Names{"ethBalance", "baseTokenBalance", "tokenBalance", "approveSell", "approveBuy"}));
    EXPECT_EQ(components("queryTokens", true, 0), (Names{"name", "symbol", "decimals", "totalSupply"}));
    EXPECT_EQ(components("queryWalletToken", true, 0),
              (Names{"ethAmount", "tokenAmount", "name", "symbol", "decimals", "totalSupply", "approved"}));
    EXPECT_EQ(components("getPoolInfo", true, 0),
              (Names{"pool", "token0", "token1", "fee", "amount0", "amount1", "price", "decimals0", "decimals1",
                     "token0Supply", "token1Supply"}));
}

// Two Solidity functions share the name queryETHAndToken. The plain name must keep meaning the
// four-input form, and the suffix 0 the five-input one; mixing them up would send call data under
// the wrong selector.
TEST(CpsInterface, OverloadNameAloneReachesTheFirstForm) {
    Cps c = cps();
    EXPECT_EQ(c.method("queryETHAndToken").value()->inputs.size(), 4u);
    EXPECT_EQ(c.method("queryETHAndToken0").value()->inputs.size(), 5u);
    auto four = c.encodeQueryETHAndToken({kA}, kB, kC, true);
    auto five = c.encodeQueryETHAndToken0({kA}, kB, kC, kR, true);
    ASSERT_TRUE(four && five);
    // The first four bytes of call data are the selector, which shows which overload was encoded.
    EXPECT_EQ(eth::toHex(Bytes(four->begin(), four->begin() + 4)), "1f9b2cac");
    EXPECT_EQ(eth::toHex(Bytes(five->begin(), five->begin() + 4)), "f093eda4");
}

// ---------------------------------------------------------------------------------------------
// Reads: arguments sent, records decoded

TEST(CpsReads, QueryETH) {
    Cps c = cps();
    FakeTransport t;
    // The outer braces list the function's outputs, here a single one, and list() makes the array
    // inside it. The balances are the two ends of the uint256 range.
    answer(t, c, "queryETH", {list({BigInt(0), kMaxU256})});
    auto r = c.QueryETH(t, {kA, kB});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (std::vector<BigInt>{0, kMaxU256}));
    EXPECT_EQ(sentArgs(t, c, "queryETH"), (Values{list({kA, kB})}));
}

TEST(CpsReads, QueryETHWithNoWalletsIsEmpty) {
    Cps c = cps();
    FakeTransport t;
    // An empty array is still a full ABI reply, an offset word and a zero length, unlike the empty
    // byte string that FailuresAreErrorValues expects to be refused.
    answer(t, c, "queryETH", {list({})});
    auto r = c.QueryETH(t, {});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->empty());
}

TEST(CpsReads, QueryETHAndTokenBothForms) {
    Cps c = cps();
    // The two records have opposite approval flags, so exchanging approveSell and approveBuy would
    // not go unnoticed.
    std::vector<CPSWalletAmount> want{{1, 2, 3, true, false}, {kMaxU256, 0, 5, false, true}};
    Value encoded = list({toValue(want[0]), toValue(want[1])});
    FakeTransport t;
    answer(t, c, "queryETHAndToken", {encoded});
    auto r = c.QueryETHAndToken(t, {kA, kB}, kC, kR, true);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, want);
    EXPECT_EQ(sentArgs(t, c, "queryETHAndToken"), (Values{list({kA, kB}), kC, kR, true}));

    // The reply prepared for the four-input form is still in the transport. It fits here too
    // because both forms return the same list of records; only the call sent differs.
    auto r0 = c.QueryETHAndToken0(t, {kA, kB}, kC, kR, kB, false);
    ASSERT_TRUE(r0) << r0.error().message;
    EXPECT_EQ(*r0, want);
    EXPECT_EQ(sentArgs(t, c, "queryETHAndToken0"), (Values{list({kA, kB}), kC, kR, kB, false}));
}

TEST(CpsReads, QueryTokens) {
    Cps c = cps();
    // Empty strings and zeros are valid token data and must come back as a record, not as an
    // error.
    CPSTokenInfo other{"", "", 0, 0};
    FakeTransport t;
    answer(t, c, "queryTokens", {list({toValue(kToken), toValue(other)})});
    auto r = c.QueryTokens(t, {kA, kB});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (std::vector<CPSTokenInfo>{kToken, other}));
}

TEST(CpsReads, QueryPool) {
    Cps c = cps();
    FakeTransport t;
    // Four separate outputs of the same type: only their order tells them apart, so each gets its
    // own number.
    answer(t, c, "queryPool", {BigInt(11), BigInt(22), BigInt(33), BigInt(44)});
    auto r = c.QueryPool(t, kA, kB, kC);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (QueryPoolOutput{11, 22, 33, 44}));
    EXPECT_EQ(sentArgs(t, c, "queryPool"), (Values{kA, kB, kC}));
}

TEST(CpsReads, QueryMaxPoolAndGetPoolInfo) {
    Cps c = cps();
    FakeTransport t;
    answer(t, c, "queryMaxPool", {toValue(kPool)});
    auto r = c.QueryMaxPool(t, kR, kB, kC);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, kPool);
    EXPECT_EQ(sentArgs(t, c, "queryMaxPool"), (Values{kR, kB, kC}));

    // The reply set for queryMaxPool is reused, as getPoolInfo returns the same record. Only the
    // recorded call data shows that another function was called with one argument instead of
    // three.
    auto p = c.GetPoolInfo(t, kA);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(*p, kPool);
    EXPECT_EQ(sentArgs(t, c, "getPoolInfo"), (Values{kA}));
}

TEST(CpsReads, GetFourMemePool) {
    Cps c = cps();
    FourMemePoolInfo want{2,
                          kA,
                          Address{},
                          BigInt("7000000000"),
                          100,
                          BigInt("1000000000000000"),
                          1718000000,
                          BigInt("800000000000000000000000000"),
                          BigInt("800000000000000000000000000"),
                          BigInt("12345678901234567"),
                          BigInt("24000000000000000000"),
                          true};
    FakeTransport t;
    // This function returns its twelve fields as separate outputs, not as one tuple, so the
    // record's list is unwrapped into the results. Passing toValue(want) in braces, as for
    // queryMaxPool, would describe a single output and not match the interface.
    answer(t, c, "getFourMemePool", *toValue(want).list());
    auto r = c.GetFourMemePool(t, kB, kC);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, want);
    EXPECT_EQ(sentArgs(t, c, "getFourMemePool"), (Values{kB, kC}));
}

TEST(CpsReads, QueryWalletToken) {
    Cps c = cps();
    CPSWalletToken want{BigInt("5000000000000000000"), 0, "Token", "TKN", 9, BigInt("1000000000000000000"), true};
    FakeTransport t;
    answer(t, c, "queryWalletToken", {toValue(want)});
    auto r = c.QueryWalletToken(t, kC, kA, true);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, want);
    EXPECT_EQ(sentArgs(t, c, "queryWalletToken"), (Values{kC, kA, true}));
}

TEST(CpsReads, QueryWalletTokens) {
    Cps c = cps();
    // Two outputs are gathered into one struct: a token record shared by all wallets, then one
    // entry per wallet in the order asked.
    QueryWalletTokensOutput want{kToken, {{1, 2, true}, {3, 4, false}, {0, 0, false}}};
    FakeTransport t;
    answer(t, c, "queryWalletTokens",
           {toValue(kToken),
            list({toValue(want.WalletInfos[0]), toValue(want.WalletInfos[1]), toValue(want.WalletInfos[2])})});
    auto r = c.QueryWalletTokens(t, {kA, kB, kR}, kC);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, want);
    EXPECT_EQ(sentArgs(t, c, "queryWalletTokens"), (Values{list({kA, kB, kR}), kC}));
}

// Records that are only sent, never read back from the contract here, still convert both ways. The
// refusals below show that converting from a value checks the type, range and number of fields.
TEST(CpsReads, InputRecordsRoundTripThroughValues) {
    CPSStableFeeInfo stable{kMaxU256, kR};
    // INT64_MIN is the lowest value the signed 64-bit bps field can hold.
    CPSActiveFeeInfo active{INT64_MIN, 1, kMaxU256, kR, true};
    CPSSwapAccount account{kA, 42};
    EXPECT_EQ(fromValue<CPSStableFeeInfo>(toValue(stable)).value(), stable);
    EXPECT_EQ(fromValue<CPSActiveFeeInfo>(toValue(active)).value(), active);
    EXPECT_EQ(fromValue<CPSSwapAccount>(toValue(account)).value(), account);
    // The two records have the same size but opposite field order, so matching the count alone
    // would wrongly let this through.
    EXPECT_FALSE(fromValue<CPSStableFeeInfo>(toValue(account)));  // address where an integer belongs
    // 9223372036854775808 is 2^63, one more than the largest int64.
    EXPECT_FALSE(fromValue<CPSActiveFeeInfo>(list({BigInt("9223372036854775808"), 1, 2, kR, true})));
    // Decimals are a uint8, so 256 is the first value that does not fit.
    EXPECT_FALSE(fromValue<CPSTokenInfo>(list({"a", "b", 256, 1})));
    // Two fields are given where the record has three: ethAmount, tokenAmount and tokenApproved.
    EXPECT_FALSE(fromValue<CPSWalletInfo>(list({1, 2})));
}

TEST(CpsReads, FailuresAreErrorValues) {
    Cps c = cps();
    FakeTransport t;

    t.reply = eth::fail("connection refused");
    auto down = c.QueryETH(t, {kA});
    ASSERT_FALSE(down);
    // Searches for the text instead of comparing the whole message, which leaves the binding free
    // to add context around the transport's own words.
    EXPECT_NE(down.error().message.find("connection refused"), std::string::npos);

    // Calling an address without code succeeds with no data on an Ethereum node. The transport
    // therefore reports success, and it is the decoder that must refuse zero bytes where four
    // 32-byte words are due.
    t.reply = Bytes{};  // no contract at the address
    EXPECT_FALSE(c.QueryPool(t, kA, kB, kC));

    // The reply is well-formed ABI, so decoding alone would accept it. The binding must also
    // compare the count with the wallets asked, or a caller pairing them by index would run past
    // the end.
    answer(t, c, "queryETH", {list({BigInt(1)})});  // one balance for two wallets
    EXPECT_FALSE(c.QueryETH(t, {kA, kB}));

    // The same count rule for the second output: one wallet record came back for two wallets.
    answer(t, c, "queryWalletTokens", {toValue(kToken), list({toValue(CPSWalletInfo{1, 2, true})})});
    EXPECT_FALSE(c.QueryWalletTokens(t, {kA, kB}, kC));

    // A bool field holding 2 in the last word of a CPSWalletToken.
    answer(t, c, "queryWalletToken", {toValue(CPSWalletToken{1, 2, "n", "s", 18, 3, true})});
    Bytes dirty = t.reply.value();
    // Shows that the untouched bytes decode, so the refusal below comes from the one changed byte
    // alone.
    ASSERT_TRUE(c.decodeQueryWalletToken(dirty));
    // Byte 255 is the lowest byte of word 7, the approved flag. An ABI bool may only be 0 or 1, so
    // 2 must not be read as true.
    dirty[7 * 32 + 31] = 2;  // head: offset word, then ethAmount, tokenAmount, 2 offsets, decimals, supply, approved
    EXPECT_FALSE(c.decodeQueryWalletToken(dirty));

    // decimals above 255 in a CPSPoolInfo.
    answer(t, c, "getPoolInfo", {toValue(kPool)});
    Bytes wide = t.reply.value();
    // This record has no strings, so it is encoded in place with no offset word in front, and word
    // 7 is decimals0. Setting its second-lowest byte adds 256: 18 becomes 274, beyond a uint8.
    wide[7 * 32 + 30] = 1;
    EXPECT_FALSE(c.decodeGetPoolInfo(wide));
}

// Through a JSON-RPC node: eth_call at the latest block with no sender; a revert comes back as
// an error naming the function.
TEST(CpsReads, QueryETHThroughRpcNode) {
    Cps c = cps();
    nettest::RpcStub node;
    // The stub answers with the raw ABI bytes as a 0x-prefixed hex string, the form in which a
    // JSON-RPC node returns an eth_call result.
    node.setResult(
        "eth_call",
        "0x" +
            eth::toHex(
                eth::abi::encode({eth::abi::parseType("uint256[]").value()}, {list({BigInt(5), BigInt(6)})}).value()));
    net::RpcClient rpc(node.url());
    RpcCallTransport transport(rpc);
    auto r = c.QueryETH(transport, {kA, kB});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (std::vector<BigInt>{5, 6}));
    auto calls = node.callsOf("eth_call");
    // Both wallets travel in one request. The size check is fatal because the next lines index
    // into the first call, whose parameters are the call object and the block tag.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], "latest");
    EXPECT_FALSE(calls[0][0].contains("from"));
    EXPECT_EQ(eth::parseAddress(calls[0][0]["to"].get<std::string>()).value(), kCps);
    EXPECT_EQ(calls[0][0]["data"], eth::toHex0x(c.encodeQueryETH({kA, kB}).value()));

    node.setError("eth_call", 3, "execution reverted: Paused");
    auto reverted = c.QueryETH(transport, {kA});
    ASSERT_FALSE(reverted);
    // rfind with position 0 looks only at the start, so this is a prefix test: the function's name
    // comes first, then the node's reason, and more text may follow.
    EXPECT_EQ(reverted.error().message.rfind("queryETH: execution reverted: Paused", 0), 0u)
        << reverted.error().message;
}

// ---------------------------------------------------------------------------------------------
// Transactions: call data (checked against ethers.js) and value

TEST(CpsTransactions, CallDataMatchesEthers) {
    // Compares whole call data with fixed bytes made outside this code, so an encoder and a
    // decoder that share the same mistake cannot agree their way past it.
    Cps c = cps();
    // The first argument is the native amount to send. It ends up in the transaction's value and
    // not in the call data, where the first word is already kA.
    auto buy = c.SwapEthForToken(BigInt("1000000000000000000"), kA, kB, kC, 12345, {BigInt("1000000000000000"), kR});
    ASSERT_TRUE(buy) << buy.error().message;
    EXPECT_EQ(buy->to, kCps);
    EXPECT_EQ(buy->value, BigInt("1000000000000000000"));
    // Every input has a fixed size, the fee record included, so its two fields sit in line: 4
    // selector bytes plus six words, 196 bytes. The fourth word ends in 3039, which is 12345.
    EXPECT_EQ(eth::toHex0x(buy->data),
              "0x47d9f6e20000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc4000000000000000000000000ab"
              "8483f64d9c6d1ecf9b849ae677dd3315835cb20000000000000000000000004b20993bc481177ec7e8f571cecae8a9e22c02"
              "db00000000000000000000000000000000000000000000000000000000000030390000000000000000000000000000000000"
              "0000000000000000038d7ea4c6800000000000000000000000000078731d3ca6b7e34ac0f824c42a7cc18a495cabab");

    BigInt two200;
    // 2^200 does not fit any built-in integer, so GMP computes it in place. It checks that maxFee
    // keeps its full width.
    mpz_ui_pow_ui(two200.get_mpz_t(), 2, 200);
    auto batch = c.SwapTokenForEths(0, kA, {{kB, 1}, {kC, 2}}, kB, kC, 999, 300, {-25, 1, two200, kR, false});
    ASSERT_TRUE(batch) << batch.error().message;
    // The account list has a variable size, so the head holds only its offset, 0x160 or 352:
    // eleven head words of 32 bytes, five of them from the fee record. The list follows as its
    // count, 2, and two address and amount pairs. The bps of -25 is sign-extended to a full word
    // ending in e7.
    EXPECT_EQ(eth::toHex0x(batch->data),
              "0x42d83e970000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc400000000000000000000000000"
              "00000000000000000000000000000000000160000000000000000000000000ab8483f64d9c6d1ecf9b849ae677dd3315835c"
              "b20000000000000000000000004b20993bc481177ec7e8f571cecae8a9e22c02db0000000000000000000000000000000000"
              "0000000000000000000000000003e7000000000000000000000000000000000000000000000000000000000000012cffffff"
              "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffe7000000000000000000000000000000000000000000"
              "0000000000000000000001000000000000010000000000000000000000000000000000000000000000000000000000000000"
              "000000000078731d3ca6b7e34ac0f824c42a7cc18a495cabab00000000000000000000000000000000000000000000000000"
              "0000000000000000000000000000000000000000000000000000000000000000000000000000020000000000000000000000"
              "00ab8483f64d9c6d1ecf9b849ae677dd3315835cb20000000000000000000000000000000000000000000000000000000000"
              "0000010000000000000000000000004b20993bc481177ec7e8f571cecae8a9e22c02db000000000000000000000000000000"
              "0000000000000000000000000000000002");

    auto sell = c.SellV3(0, kA, Bytes{1, 2, 3, 4, 5}, BigInt("-1000000000000000000"), -500, {25, 0, 5, kR, true});
    ASSERT_TRUE(sell) << sell.error().message;
    // Nine head words put the path at offset 0x120, or 288. Its five bytes follow a length word
    // and are padded with zeros to 32. The negative int256 and the int24 of -500 (ending in fe0c)
    // both fill their words with leading f digits.
    EXPECT_EQ(eth::toHex0x(sell->data),
              "0xdcbc6cfe0000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc400000000000000000000000000"
              "00000000000000000000000000000000000120fffffffffffffffffffffffffffffffffffffffffffffffff21f494c589c00"
              "00fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe0c0000000000000000000000000000000000"
              "0000000000000000000000000000190000000000000000000000000000000000000000000000000000000000000000000000"
              "000000000000000000000000000000000000000000000000000000000500000000000000000000000078731d3ca6b7e34ac0"
              "f824c42a7cc18a495cabab000000000000000000000000000000000000000000000000000000000000000100000000000000"
              "0000000000000000000000000000000000000000000000000501020304050000000000000000000000000000000000000000"
              "00000000000000");
}

// Decodes the call data under the function's own signature instead of comparing bytes; it is meant
// to catch a builder that passes its arguments in the wrong order.
TEST(CpsTransactions, EveryBuilderEncodesItsArguments) {
    Cps c = cps();
    CPSStableFeeInfo stable{7, kR};
    CPSActiveFeeInfo active{30, 1, 100, kR, true};
    std::vector<CPSSwapAccount> accounts{{kA, 5}, {kB, 6}};
    Bytes path{0xaa, 0xbb};
    // Payable rows use values such as 77 and 88 that appear nowhere in their arguments, so a value
    // leaking into the call data, or the reverse, shows up. The ticks -8388608 and 8388607 are the
    // two ends of int24 and must be accepted. The last two rows use the generic transact, which
    // takes the value last and sends 0 when it is left out.
    struct Row {
        const char* name;
        eth::Result<ContractTx> tx;
        Values args;
        BigInt value;
    } rows[] = {
        {"swapTokenForToken", c.SwapTokenForToken(kA, kB, kC, 10, 9, active), {kA, kB, kC, 10, 9, toValue(active)}, 0},
        {"swapTokenForEth", c.SwapTokenForEth(kA, kB, kC, 10, 9, active), {kA, kB, kC, 10, 9, toValue(active)}, 0},
        {"buyV3", c.BuyV3(77, kA, path, 10, -8388608, active), {kA, path, 10, -8388608, toValue(active)}, 77},
        {"sellBatchV3", c.SellBatchV3(kA, path, accounts, 8388607), {kA, path, toValue(accounts), 8388607}, 0},
        {"fourMemeBuy", c.FourMemeBuy(88, kA, kB, kC, 1, 2, 300, stable), {kA, kB, kC, 1, 2, 300, toValue(stable)}, 88},
        {"fourMemeSell", c.FourMemeSell(kA, kC, 1, 2, 300, active), {kA, kC, 1, 2, 300, toValue(active)}, 0},
        {"transferETH", c.transact("transferETH", {toValue(accounts)}, 11), {toValue(accounts)}, 11},
        {"transferToken", c.transact("transferToken", {kC, 11, toValue(accounts)}), {kC, 11, toValue(accounts)}, 0},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(r.tx) << r.name << ": " << r.tx.error().message;
        EXPECT_EQ(r.tx->to, kCps) << r.name;
        EXPECT_EQ(r.tx->value, r.value) << r.name;
        EXPECT_EQ(c.method(r.name).value()->decodeCall(r.tx->data).value(), r.args) << r.name;
    }
}

TEST(CpsTransactions, RefusesOutOfRangeArgumentsAndValueOnNonPayable) {
    Cps c = cps();
    CPSActiveFeeInfo active{30, 1, 100, kR, true};
    // One above the int24 maximum of 8388607, which the previous test accepts.
    EXPECT_FALSE(c.BuyV3(0, kA, {}, 1, 8388608, active));    // int24
    // One below the int24 minimum of -8388608.
    EXPECT_FALSE(c.SellBatchV3(kA, {}, {}, -8388609));       // int24
    // Encoded without a check, -1 would turn into the largest uint256, so it has to be refused.
    EXPECT_FALSE(c.SwapEthForToken(0, kA, kB, kC, -1, {}));  // uint256
    EXPECT_FALSE(c.SwapEthForToken(-1, kA, kB, kC, 1, {}));  // negative value
    // The arguments themselves are valid; the refusal comes from attaching a value of 1 to a
    // function declared nonpayable.
    EXPECT_FALSE(c.transact("transferToken", {kC, 1, Value(Value::List{})}, 1));
    // The interface knows queryETHAndToken and queryETHAndToken0 but no third form; an unknown
    // name yields an error value.
    EXPECT_FALSE(c.transact("queryETHAndToken1", {}));
}

// ---------------------------------------------------------------------------------------------
// ERC, Fee, FourMemeManager

TEST(OtherBindings, ErcApproveAndTransfer) {
    ERC token = NewERC(kC).value();
    auto approve = token.Approve(kCps, kMaxU256);
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->to, kC);
    EXPECT_EQ(approve->value, 0);
    // Selector, then the spender padded to 32 bytes, then 64 f digits for the largest uint256 as
    // the allowance.
    EXPECT_EQ(eth::toHex(approve->data),
              "095ea7b3000000000000000000000000d9145cce52d386f254917e481eb44e9943f39138" + std::string(64, 'f'));
    auto transfer = token.Transfer(kA, 1);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(eth::toHex(transfer->data),
              "a9059cbb0000000000000000000000005b38da6a701c568545dcfcb03fcb875f56beddc4"
              "0000000000000000000000000000000000000000000000000000000000000001");
    for (const char* declared : {"allowance", "balanceOf", "decimals", "name", "symbol", "totalSupply", "transferFrom"})
        EXPECT_TRUE(token.method(declared)) << declared;
    // Events are looked up by name and come back as a pointer, null when the interface lacks them.
    ASSERT_NE(token.abi().event("Transfer"), nullptr);
    ASSERT_NE(token.abi().event("Approval"), nullptr);
}

TEST(OtherBindings, FeeOracleUpperBound) {
    EXPECT_EQ(l1FeeOracleAddress().checksum(), "0x420000000000000000000000000000000000000F");
    Fee fee = NewFee(l1FeeOracleAddress()).value();
    FakeTransport t;
    // One uint256 word: 0x2540be400 is 10000000000, the number expected below.
    t.reply = eth::fromHex("00000000000000000000000000000000000000000000000000000002540be400").value();
    auto r = fee.GetL1FeeUpperBound(t, 1200);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, 10000000000);
    EXPECT_EQ(t.to, l1FeeOracleAddress());
    // The size argument 1200 is 0x4b0, right-aligned in the single word after the selector.
    EXPECT_EQ(eth::toHex(t.data), "f1c7a58b00000000000000000000000000000000000000000000000000000000000004b0");
}

TEST(OtherBindings, FourMemeCreateToken) {
    FourMemeManager m = NewFourMemeManager(kB).value();
    auto tx = m.CreateToken(BigInt("10000000000000000"), Bytes{1, 2}, Bytes{});
    ASSERT_TRUE(tx) << tx.error().message;
    EXPECT_EQ(tx->to, kB);
    EXPECT_EQ(tx->value, BigInt("10000000000000000"));
    // Two variable-size inputs give two offsets. The first, 0x40, skips the two head words; the
    // second, 0x80, also skips the first input's length word and its one padded data word. The
    // empty second input is just a zero length with no data after it.
    EXPECT_EQ(eth::toHex(tx->data), "519ebb10" + std::string(62, '0') + "40" + std::string(62, '0') + "80" +
                                        std::string(63, '0') + "2" + "0102" + std::string(60, '0') +
                                        std::string(64, '0'));
    // The generic path must give the same bytes as the typed builder; note that the value comes
    // last here but first in CreateToken.
    auto byName = m.transact("createToken", {Bytes{1, 2}, Bytes{}}, BigInt("10000000000000000"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->data, tx->data);
}
