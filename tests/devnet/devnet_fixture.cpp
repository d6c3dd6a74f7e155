/*
 * Connects the tests to a running development chain and gives them the tools to trade on it and
 * check the result. The chain's description is read from JSON and a key file once per process, and
 * addresses and keys are cross-checked on the way. SetUp takes a snapshot of the chain and
 * TearDown reverts to it, so what one test does on the chain is undone before the next. Reads go
 * through view, which encodes a call and decodes its answer, while transactions go through send,
 * which waits for the receipt and gathers the log lines of the wait. The formulas for expected
 * amounts are computed here from pool state, apart from the program's own code.
 */
#include "devnet_fixture.hpp"
#include "chain/batch_group.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "chain/log.hpp"

namespace eth {
// GoogleTest finds PrintTo by the argument's namespace, so it has to stand in eth; elsewhere a
// failed check would not use it.
void PrintTo(const Address& a, std::ostream* os) { *os << a.checksum(); }
}  // namespace eth

namespace {

// Picks the format by the kind the value holds and calls itself for lists, so nested tuples print
// as nested parentheses, for example (1, (true, "a")).
void printValue(const eth::abi::Value& v, std::ostream* os) {
    // Each accessor gives null unless the value is of its kind, so the chain stops at the one that
    // fits.
    if (auto* x = v.integer()) {
        *os << x->get_str();
    } else if (auto* a = v.address()) {
        *os << a->checksum();
    } else if (auto* b = v.boolean()) {
        *os << (*b ? "true" : "false");
    } else if (auto* bytes = v.bytes()) {
        *os << eth::toHex0x(*bytes);
    } else if (auto* s = v.string()) {
        *os << '"' << *s << '"';
    } else if (auto* l = v.list()) {
        *os << '(';
        for (size_t i = 0; i < l->size(); ++i) {
            if (i) *os << ", ";
            printValue((*l)[i], os);
        }
        *os << ')';
    }
}

}  // namespace

namespace chain {
// The struct is turned into its ABI value first, so a failed comparison shows the fields in ABI
// order.
void PrintTo(const CPSWalletAmount& r, std::ostream* os) { printValue(toValue(r), os); }
void PrintTo(const CPSWalletInfo& r, std::ostream* os) { printValue(toValue(r), os); }
void PrintTo(const CPSWalletToken& r, std::ostream* os) { printValue(toValue(r), os); }
void PrintTo(const CPSTokenInfo& r, std::ostream* os) { printValue(toValue(r), os); }
void PrintTo(const CPSPoolInfo& r, std::ostream* os) { printValue(toValue(r), os); }
void PrintTo(const FourMemePoolInfo& r, std::ostream* os) { printValue(toValue(r), os); }
// Printed field by field rather than through toValue like the structs above.
void PrintTo(const QueryPoolOutput& r, std::ostream* os) {
    *os << '(' << r.BaseTokenAmount << ", " << r.TokenAmount << ", " << r.TokenSupply << ", " << r.DeadAmount << ')';
}
}  // namespace chain

namespace devnet {

using eth::abi::Value;
using eth::abi::Values;
using nlohmann::json;

// The text goes into the label, so a bad entry can be found from the error.
Address addressOf(std::string_view text) { return must(eth::parseAddress(text), "address " + std::string(text)); }

// An unknown symbol throws, so a misspelt name cannot turn into a zero address and be used in a
// trade.
Address Devnet::token(std::string_view symbol) const {
    auto it = tokens.find(symbol);
    if (it == tokens.end()) throw std::runtime_error("devnet.json has no token " + std::string(symbol));
    return it->second;
}

// Pools stay as JSON and an address is parsed at each call, because pools differ in their fields:
// the V2 ones have a pair, the V3 ones a pool.
Address Devnet::pool(std::string_view name, std::string_view field) const {
    const std::string n(name), f(field);
    // Both levels are checked first, since reading a missing key from a const JSON object with []
    // is undefined.
    if (!pools.contains(n) || !pools[n].contains(f))
        throw std::runtime_error("devnet.json has no pools." + n + "." + f);
    return addressOf(pools[n][f].get<std::string>());
}

namespace {

// A missing file is reported with its path; malformed content makes json::parse throw.
json readJson(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return json::parse(in);
}

// A key given as text; the error names the owner, never the text.
eth::PrivateKey keyOf(std::string_view text, const std::string& owner) {
    auto key = eth::parsePrivateKeyText(text, true, true);
    if (!key) throw std::runtime_error("the key of " + owner + " does not parse");
    return *key;
}

// Missing fields throw through at().
Wallet walletOf(const json& entry, const std::string& owner) {
    Wallet w{addressOf(entry.at("address").get<std::string>()), keyOf(entry.at("key").get<std::string>(), owner)};
    // The address derived from the key must be the listed one. Otherwise transactions would come
    // from one account while the tests watch the balance of another.
    if (w.key.address() != w.address)
        throw std::runtime_error("the key of " + owner + " is not the key of its address");
    return w;
}

// Any missing or inconsistent entry throws, so a Devnet is returned complete or not at all.
Devnet load(const std::string& path) {
    const json d = readJson(path);
    Devnet n;
    n.rpcUrl = d.at("rpc").get<std::string>();
    n.chainId = d.at("chainId").get<uint64_t>();
    n.chainFile = d.at("files").at("chain").get<std::string>();
    // The block time is kept in a second file that the first one names; send later needs it for
    // its wait.
    n.blockTime = readJson(n.chainFile).at("block_time").get<uint64_t>();
    n.mainWallet = walletOf(d.at("main"), "the main wallet");
    n.feeReceiver = addressOf(d.at("feeReceiver").at("address").get<std::string>());
    const json& c = d.at("contracts");
    n.cps = addressOf(c.at("cps").get<std::string>());
    n.weth = addressOf(c.at("weth").get<std::string>());
    n.v2Router = addressOf(c.at("v2Router").get<std::string>());
    n.v3Factory = addressOf(c.at("v3Factory").get<std::string>());
    n.tokenManager = addressOf(c.at("tokenManager").get<std::string>());
    n.helper = addressOf(c.at("tokenManagerHelper").get<std::string>());
    for (const auto& [symbol, t] : d.at("tokens").items())
        n.tokens[symbol] = addressOf(t.at("address").get<std::string>());
    n.pools = d.at("pools");

    // wallets.txt: "address----key" lines, in the order of devnet.json's wallet list.
    std::ifstream in(d.at("files").at("wallets").get<std::string>());
    if (!in) throw std::runtime_error("cannot read the demo wallets' key file");
    std::string line;
    // The owner's name uses the number of wallets read so far, so the first line is demo wallet 0.
    // A blank line counts as an error, as it has no separator, but a newline at the end of the
    // last line does no harm.
    while (std::getline(in, line)) {
        const auto sep = line.find("----");
        const std::string owner = "demo wallet " + std::to_string(n.wallets.size());
        if (sep == std::string::npos) throw std::runtime_error(owner + ": no ---- separator");
        // The address is the part before the separator and the key starts four characters after
        // it, past the dashes.
        Wallet w{addressOf(line.substr(0, sep)), keyOf(std::string_view(line).substr(sep + 4), owner)};
        if (w.key.address() != w.address) throw std::runtime_error(owner + ": the key is not the key of its address");
        n.wallets.push_back(std::move(w));
    }
    const json& listed = d.at("wallets");
    // The sizes are compared first, so the index in the loop below stays within both lists.
    if (n.wallets.size() != listed.size())
        throw std::runtime_error("wallets.txt and devnet.json list different wallets");
    // The order matters as well as the content, because the tests pick their wallets by number.
    for (size_t i = 0; i < listed.size(); ++i)
        if (n.wallets[i].address != addressOf(listed[i].get<std::string>()))
            throw std::runtime_error("wallets.txt and devnet.json differ at wallet " + std::to_string(i));
    return n;
}

}  // namespace

const Devnet* loadedDevnet() {
    // A static local is set up once, even with several threads calling, and the pointer returned
    // stays valid for the rest of the process. If load throws, nothing is stored and the next call
    // tries again.
    static const std::optional<Devnet> loaded = []() -> std::optional<Devnet> {
        const char* path = std::getenv("DRAVOLK_DEVNET_JSON");
        // An empty variable counts as not set, which makes the tests skip instead of fail.
        if (!path || !*path) return std::nullopt;
        return load(path);
    }();
    return loaded ? &*loaded : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Expected values

BigInt v2AmountOut(const BigInt& in, const BigInt& reserveIn, const BigInt& reserveOut) {
    // The pair keeps 0.25 % of the input; scaling by 10000 keeps the sum in whole numbers.
    const BigInt withFee = in * 9975;
    // Constant product, rounded down. For 1000 in and reserves of 100000 each, 9975000 * 100000 /
    // 1009975000 gives 987. The input reserve must not be zero when the input is.
    return BigInt(withFee * reserveOut / (reserveIn * 10000 + withFee));
}

// The upper bound is tested first, so it wins when the rate's result exceeds it, even if the lower
// bound is larger: a result of 30 with bounds 20 and 10 gives 10. With a rate and bounds of zero
// the fee is zero.
BigInt activeFee(const chain::CPSActiveFeeInfo& f, const BigInt& amount) {
    const BigInt q = amount * BigInt(static_cast<long>(f.Bps)) / 10000;
    if (q > f.MaxFee) return f.MaxFee;
    if (q < f.MinFee) return f.MinFee;
    return q;
}

// An exact-input swap within a single liquidity range: take off the fee, move the square root of
// the price, then derive the output from that move. Prices are scaled by 2^96. Liquidity must not
// be zero, and a trade that crosses into another range would need more steps.
BigInt v3ExactIn(const BigInt& sqrtP, const BigInt& liquidity, unsigned fee, bool zeroForOne, const BigInt& amountIn) {
    // The fee is in millionths, and the result rounds down: with 2500, an input of 1003 leaves
    // 1000.
    const BigInt net = amountIn * (1000000 - fee) / 1000000;
    const BigInt num1 = liquidity << 96;
    if (zeroForOne) {
        // Token0 goes in, so the price falls. Rounding the new price up keeps the move, and with
        // it the output, on the low side.
        const BigInt num = num1 * sqrtP;
        const BigInt den = num1 + net * sqrtP;
        const BigInt next = (num + den - 1) / den;  // rounded up
        // The multiplication binds tighter than the shift, so the whole product is divided by
        // 2^96.
        return BigInt(liquidity * (sqrtP - next) >> 96);
    }
    // Token1 goes in and the price rises, here rounded down, again in the pool's favour. At a
    // price of 2^96 with liquidity 1000000, a net input of 1000 raises it by a thousandth and
    // gives 999.
    const BigInt next = sqrtP + (net << 96) / liquidity;
    // Two divisions one after the other, each rounding down; merging or reordering them could
    // change the last unit.
    return BigInt(num1 * (next - sqrtP) / next / sqrtP);
}

// Packed without padding: 20 bytes, 3 bytes of fee and 20 bytes, 43 in all. The fee goes in high
// byte first, so 2500 becomes 00 09 C4.
eth::Bytes v3Path(const Address& tokenIn, unsigned fee, const Address& tokenOut) {
    eth::Bytes p(tokenIn.bytes.begin(), tokenIn.bytes.end());
    p.push_back(static_cast<uint8_t>(fee >> 16));
    p.push_back(static_cast<uint8_t>(fee >> 8));
    p.push_back(static_cast<uint8_t>(fee));
    p.insert(p.end(), tokenOut.bytes.begin(), tokenOut.bytes.end());
    return p;
}

// ---------------------------------------------------------------------------------------------
// The fixture

void DevnetTest::SetUp() {
    devnet_ = loadedDevnet();
    // The skip returns from SetUp right here and leaves rpc_ empty, which TearDown has to allow
    // for. A derived SetUp goes on running and must ask IsSkipped itself.
    if (!devnet_) GTEST_SKIP() << "no devnet: DRAVOLK_DEVNET_JSON is not set (ctest -L devnet starts one)";
    rpc_.emplace(devnet_->rpcUrl);
    cps_.emplace(must(chain::NewCps(devnet_->cps), "Cps binding"));
    // Built from the client, which must therefore exist first.
    reads_.emplace(*rpc_);
    // Taken before the test body runs, so its approvals and trades are all undone by the revert.
    snapshot_ = must(rpc_->request("evm_snapshot", json::array()), "evm_snapshot").get<std::string>();
    // The sink holds a pointer to this fixture, so TearDown must remove it. The lock lets lines
    // arrive from another thread while a test reads the log.
    chain::setLogSink([this](const std::string& line) {
        std::lock_guard lock(logMu_);
        log_.push_back(line);
    });
}

void DevnetTest::TearDown() {
    // Comes before the early return, so the sink is dropped whether or not a snapshot was taken.
    chain::setLogSink(nullptr);
    // Nothing to put back if the test was skipped or SetUp failed before the snapshot.
    if (!rpc_ || snapshot_.empty()) return;
    auto reverted = rpc_->request("evm_revert", json::array({snapshot_}));
    // An answer of false counts as a failure just like an error, since later tests would start
    // from a changed chain.
    EXPECT_TRUE(reverted && *reverted == true) << "the chain could not be put back to the test's start";
}

// Hands out a copy made under the lock, so the caller can read it while new lines come in.
std::vector<std::string> DevnetTest::logLines() {
    std::lock_guard lock(logMu_);
    return log_;
}

void DevnetTest::clearLog() {
    std::lock_guard lock(logMu_);
    log_.clear();
}

// Calls a contract from its text signature, so tests need no binding for each view. The types in
// signature and outputs must match the contract's, or the answer will not decode to the right
// values.
Values DevnetTest::view(const Address& to, std::string_view signature, const Values& args,
                        std::string_view outputs) const {
    const std::string what(signature);
    auto sig = must(eth::abi::parseSignature(signature), what);
    auto outTypes = must(eth::abi::parseTypeList(outputs), what);
    auto sel = eth::abi::selector(sig.canonical());
    auto encoded = must(eth::abi::encode(sig.inputs, args), what);
    net::CallMessage m;
    m.to = to;
    // The call data is the selector followed by the encoded arguments: for balanceOf(address) that
    // is 4 + 32 = 36 bytes.
    m.data.resize(sel.size() + encoded.size());
    std::copy(sel.begin(), sel.end(), m.data.begin());
    std::copy(encoded.begin(), encoded.end(), m.data.begin() + sel.size());
    auto out = must(rpc().call(m), what + " at " + to.checksum());
    return must(eth::abi::decode(outTypes, out), what);
}

namespace {
// Returns a reference into the value. Callers that pass the temporary result of view must copy it
// within the same statement, as those below do by returning or storing it by value.
const BigInt& integer(const Value& v) {
    if (!v.integer()) throw std::runtime_error("expected an integer result");
    return *v.integer();
}
const Address& address(const Value& v) {
    if (!v.address()) throw std::runtime_error("expected an address result");
    return *v.address();
}
}  // namespace

BigInt DevnetTest::native(const Address& holder) const { return must(rpc().balance(holder), "eth_getBalance"); }

// kNative is a marker, not a token contract, so it takes the balance from the node. This lets
// Watch treat coins and tokens alike.
BigInt DevnetTest::balanceOf(const Address& currency, const Address& holder) const {
    if (currency == kNative) return native(holder);
    return integer(view(currency, "balanceOf(address)", {holder}, "uint256")[0]);
}

BigInt DevnetTest::allowance(const Address& token, const Address& owner, const Address& spender) const {
    return integer(view(token, "allowance(address,address)", {owner, spender}, "uint256")[0]);
}

BigInt DevnetTest::totalSupply(const Address& token) const {
    return integer(view(token, "totalSupply()", {}, "uint256")[0]);
}

// The pair reports its reserves in the order of token0 and token1, so they are swapped when base
// is not token0: with 500 and 20 reported and base second, the result is 20 and 500. The caller
// must pass one of the pair's own tokens, since anything else is taken for token1.
V2Reserves DevnetTest::v2Reserves(const Address& pair, const Address& base) const {
    auto r = view(pair, "getReserves()", {}, "uint112,uint112,uint32");
    const Address token0 = address(view(pair, "token0()", {}, "address")[0]);
    if (token0 == base) return {integer(r[0]), integer(r[1])};
    return {integer(r[1]), integer(r[0])};
}

V3State DevnetTest::v3State(const Address& pool) const {
    // All the fields of slot0 are listed to match its layout, though only the price, the first, is
    // used.
    auto slot0 = view(pool, "slot0()", {}, "uint160,int24,uint16,uint16,uint16,uint8,bool");
    auto liquidity = view(pool, "liquidity()", {}, "uint128");
    return {integer(slot0[0]), integer(liquidity[0])};
}

chain::FourMemePoolInfo DevnetTest::curve(const Address& token) const {
    // The type list follows the fields of FourMemePoolInfo. The single results are wrapped into
    // one list again, because fromValue expects the struct as a tuple.
    auto v = view(net().helper, "getTokenInfo(address)", {token},
                  "uint256,address,address,uint256,uint256,uint256,uint256,uint256,uint256,uint256,uint256,bool");
    return must(chain::fromValue<chain::FourMemePoolInfo>(Value(Value::List(v.begin(), v.end()))), "getTokenInfo");
}

// The numbers are passed on in the order the contract returns them, so the fields of BuyQuote must
// keep that order.
DevnetTest::BuyQuote DevnetTest::quoteBuy(const Address& token, const BigInt& budget) const {
    auto v = view(net().tokenManager, "quoteBuy(address,uint256)", {token, budget}, "uint256,uint256,uint256");
    return {integer(v[0]), integer(v[1]), integer(v[2])};
}

DevnetTest::SellQuote DevnetTest::quoteSell(const Address& token, const BigInt& amount) const {
    auto v = view(net().tokenManager, "quoteSell(address,uint256)", {token, amount}, "uint256,uint256");
    return {integer(v[0]), integer(v[1])};
}

// The balances are read on construction, so a Watch must be made right before the transaction,
// after any approvals. A pair given twice has one entry.
DevnetTest::Watch::Watch(const DevnetTest& t, std::vector<std::pair<Address, Address>> entries) : t_(t) {
    for (const auto& e : entries) before_[e] = t_.balanceOf(e.first, e.second);
}

// Reads the current balance at every call, so the result covers everything since construction and
// is negative for a loss. An unwatched pair throws rather than being measured from zero.
BigInt DevnetTest::Watch::delta(const Address& currency, const Address& holder) const {
    auto it = before_.find({currency, holder});
    if (it == before_.end())
        throw std::runtime_error("balance of " + holder.checksum() + " in " + currency.checksum() + " not watched");
    return BigInt(t_.balanceOf(currency, holder) - it->second);
}

// ---------------------------------------------------------------------------------------------
// Transactions

DevnetTest::Sent DevnetTest::send(const Wallet& from, const eth::Result<chain::ContractTx>& tx,
                                  std::optional<uint64_t> gasLimit) {
    // A transaction that could not be built stops the test here, before anything is signed.
    if (!tx) throw std::runtime_error("building the transaction: " + tx.error().message);
    chain::TransactOpts opts = chain::newTransactOpts(from.key, net().chainId);
    opts.gasLimit = gasLimit;
    auto sent = must(chain::send(rpc(), opts, *tx), "sending from " + from.address.checksum());
    Sent s;
    s.hash = sent.hash;
    s.hashText = sent.hashText();
    // Must stand between the send and the wait: earlier lines go, and the log then holds only what
    // the wait writes, which the expect methods compare in full.
    clearLog();
    // The node mines right after accepting the transaction, but the receipt may not be there for
    // the first look; polling more often than the program does only keeps the suite short.
    s.outcome = chain::WaitTxTimeout(rpc(), s.hash, net().blockTime, std::chrono::milliseconds(100));
    s.log = logLines();
    // Fetched again on its own, because the outcome carries no receipt for a reverted transaction,
    // and the tests need its status and gas too.
    auto receipt = must(rpc().transactionReceipt(s.hash), "receipt of " + s.hashText);
    if (!receipt) throw std::runtime_error("no receipt for " + s.hashText);
    s.receipt = *receipt;
    if (!s.receipt.effectiveGasPrice) throw std::runtime_error("the node reported no effective gas price");
    // Gas used times the price actually paid: 21000 gas at 1000000000 wei is 21000000000000 wei.
    // Tests subtract this from native balances to the unit.
    s.gasCost = BigInt(static_cast<unsigned long>(s.receipt.gasUsed)) * *s.receipt.effectiveGasPrice;
    return s;
}

// Tries the transaction as a read-only call, so nothing is mined and no gas is spent. An empty
// string means that the call went through.
std::string DevnetTest::callError(const Wallet& from, const eth::Result<chain::ContractTx>& tx) const {
    if (!tx) throw std::runtime_error("building the transaction: " + tx.error().message);
    net::CallMessage m;
    m.from = from.address;
    m.to = tx->to;
    m.value = tx->value;
    m.data = tx->data;
    auto r = rpc().call(m);
    return r ? std::string() : r.error().message;
}

// Sends a real transaction, so the owner pays gas and its nonce moves on. A failure throws, as the
// trade that follows could not work without the allowance.
void DevnetTest::approve(const Wallet& owner, const Address& token, const Address& spender, const BigInt& amount) {
    auto erc = must(chain::NewERC(token), "ERC binding");
    Sent s = send(owner, erc.Approve(spender, amount));
    if (!s.outcome.success) throw std::runtime_error("approve of " + token.checksum() + " failed: " + s.hashText);
}

// The terms are read from the chain right before the call is built. The main wallet's key goes
// into building it, while the member sends the transaction and pays the gas.
void DevnetTest::joinMainGroup(const Wallet& member) {
    auto terms = chain::readBatchJoinTerms(cps(), reads(), net().main().address, member.address);
    if (!terms) throw std::runtime_error("reading the batch group terms failed: " + terms.error().message);
    Sent s = send(member, chain::joinBatchGroupCall(cps(), net().main().key, net().chainId, member.address, *terms));
    if (!s.outcome.success) throw std::runtime_error("joining the batch group failed: " + s.hashText);
}

void DevnetTest::expectMined(const Sent& s) const {
    EXPECT_TRUE(s.outcome.success) << s.hashText;
    EXPECT_FALSE(s.outcome.timedOut);
    // ASSERT leaves only this method, not the calling test; it keeps the next line from reading an
    // empty receipt.
    ASSERT_TRUE(s.outcome.receipt.has_value());
    EXPECT_EQ(s.outcome.receipt->transactionHash, s.hash);
    EXPECT_EQ(s.receipt.status, 1u) << s.hashText;
    // The whole log is compared, so a second line or a repeated message fails as well as a missing
    // one.
    EXPECT_EQ(s.log, std::vector<std::string>{"交易成功: " + s.hashText});
}

// The wait must end with a failure, not a timeout: the transaction was mined with status 0, and
// the outcome then carries no receipt.
void DevnetTest::expectReverted(const Sent& s) const {
    EXPECT_FALSE(s.outcome.success) << s.hashText;
    EXPECT_FALSE(s.outcome.timedOut);
    EXPECT_FALSE(s.outcome.receipt.has_value());
    EXPECT_EQ(s.receipt.status, 0u) << s.hashText;
    EXPECT_EQ(s.log, std::vector<std::string>{s.hashText + " 0 交易失败"});
}

}  // namespace devnet
