/*
 * Carries out one buy or sell for a single key, from option words to a line of JSON. The options
 * are parsed first and the key is read and wiped; then the chain table turns names into a chain,
 * router and base token, and the node supplies the chain id, the token's decimals and the pool.
 * The venue computes the bound and builds the call from one shared pool key, pool and order, so
 * the printed figures and the sent call rest on the same inputs. Nothing is sent until these steps
 * have succeeded. With --wait the receipt is polled and its Swap log adds the amounts.
 */
#include "cli/trade.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/chain_table.hpp"
#include "chain/contract.hpp"
#include "chain/cps.hpp"
#include "chain/node.hpp"
#include "chain/sender.hpp"
#include "eth/decimal.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"
#include "eth/secret_text.hpp"
#include "features/home/trade_batch.hpp"
#include "features/home/venue.hpp"
#include "net/rpc_client.hpp"

namespace cli {

namespace {

using eth::Address;
using eth::BigInt;
using eth::Result;

// The option texts as typed; runTrade turns them into addresses and numbers. An empty base stands
// for the chain's WETH record, venue is an index into the chain's Routers, and slippage is a
// percentage.
struct Options {
    bool buying = true;
    std::string chain, token, amount, base;
    size_t venue = 0;
    std::string slippage = "1";
    bool wait = false;
};

Result<Options> parseOptions(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "buy" && args[0] != "sell")) return eth::fail("trade: buy or sell");
    Options o;
    o.buying = args[0] == "buy";
    // Maps each option to the string it fills, so one loop stores them all. A repeated option
    // overwrites the earlier value.
    std::map<std::string, std::string*> valued{{"--chain", &o.chain},
                                               {"--token", &o.token},
                                               {"--amount", &o.amount},
                                               {"--base", &o.base},
                                               {"--slippage", &o.slippage}};
    // The index is kept as text until the loop ends, because the map holds pointers to strings
    // alone.
    std::string venue;
    valued["--venue"] = &venue;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--wait") {
            o.wait = true;
            continue;
        }
        auto it = valued.find(args[i]);
        if (it == valued.end()) return eth::fail("trade: unknown option " + args[i]);
        // The next word is taken as the value whatever it looks like: "--token --wait" sets the
        // token to "--wait".
        if (i + 1 >= args.size()) return eth::fail("trade: " + args[i] + " needs a value");
        *it->second = args[++i];
    }
    if (o.chain.empty() || o.token.empty() || o.amount.empty())
        return eth::fail("trade: --chain, --token and --amount are required");
    if (!venue.empty()) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(venue.c_str(), &end, 10);
        // A leftover character rejects input such as "2x". The minus test is needed because
        // strtoul accepts "-1" and wraps it to a huge number. Whether the index exists is checked
        // in runTrade, once the chain is known.
        if (*end != '\0' || venue[0] == '-') return eth::fail("trade: --venue is an index");
        o.venue = v;
    }
    return o;
}

Result<app::ChainTable> loadTable(const std::string& chainsFile) {
    if (chainsFile.empty()) return app::decodeChainSupply(app::loadChainSupply());
    if (!std::ifstream(chainsFile)) return eth::fail("--chains: the file cannot be read");
    // The file lies over the built-in table as the user's own chains.json does.
    auto getenv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    // The environment lookup finds nothing and the last callback drops its text, so the result
    // depends on the built-in table and the named file, not on environment variables.
    app::ChainSupply supply =
        app::composeChainSupply(app::builtinChainTable(), {chainsFile}, getenv, [](const std::string&) {});
    return app::decodeChainSupply(supply);
}

// A base given by its symbol in the chain's record (or the native coin's name), or by address.
Result<app::ChainToken> baseOf(const app::ChainInfo& chain, const std::string& base) {
    if (base.empty() || base == chain.WETH.Name) return chain.WETH;
    for (const app::ChainToken& t : chain.Tokens)
        if (t.Name == base) return t;
    // Symbols were tried first, so an address is parsed when no symbol matched. It must still be
    // listed in the record, since the base's decimals are taken from there.
    auto address = eth::parseAddress(base);
    if (!address) return eth::fail("trade: --base is neither a base token of " + chain.Name + " nor an address");
    for (const app::ChainToken& t : chain.Tokens)
        if (t.Addr == *address) return t;
    return eth::fail("trade: --base " + address->checksum() + " is not a base token of " + chain.Name);
}

// The helper contract's Swap event of this transaction: what went in and what came out.
const eth::Hash32& swapTopic() {
    // Topic 0 of a log is the keccak hash of the event's signature text; the static computes it
    // once.
    static const eth::Hash32 topic = eth::keccak256(std::string_view("Swap(address,address,address,uint256,uint256)"));
    return topic;
}

// Polls four times a second until the deadline. A failed read and a receipt that is not there yet
// are treated alike, so a brief node error does not end the wait. The steady clock keeps the limit
// unaffected by changes to the system time.
Result<net::Receipt> waitReceipt(chain::Node& node, const eth::Hash32& hash) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < until) {
        auto r = node.receipt(hash);
        if (r && *r) return **r;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return eth::fail("trade: no receipt within 3 minutes");
}

}  // namespace

// Works from cheap local checks to node reads and then to sending. Each failure returns at once
// with its message, and the JSON line is built after the trade has been sent.
Result<std::string> runTrade(const TradeRun& run, const std::vector<std::string>& args, std::istream& keyIn) {
    auto o = parseOptions(args);
    if (!o) return tl::unexpected(o.error());
    if (run.rpcUrl.empty()) return eth::fail("trade needs --rpc URL");
    // Reads the stream to its end, so a key typed by hand needs an end-of-file as well as a
    // newline.
    std::string keyText((std::istreambuf_iterator<char>(keyIn)), std::istreambuf_iterator<char>());
    while (!keyText.empty() && (keyText.back() == '\n' || keyText.back() == '\r')) keyText.pop_back();
    auto key = eth::readPrivateKey(keyText);
    // Wiped before the result is looked at, so the text is also cleared when the key is rejected.
    eth::wipeString(keyText);
    if (!key) return tl::unexpected(key.error());

    auto table = loadTable(run.chainsFile);
    if (!table) return tl::unexpected(table.error());
    // The loop does not stop at a match: if two chains share a name, the later one is used.
    const app::ChainInfo* chain = nullptr;
    for (const app::ChainInfo& c : table->chains)
        if (c.Name == o->chain) chain = &c;
    if (!chain) return eth::fail("trade: no chain named " + o->chain);
    // Must precede the indexing below, as the index comes straight from the command line.
    if (o->venue >= chain->Routers.size())
        return eth::fail("trade: " + o->chain + " has no venue " + std::to_string(o->venue));
    const app::RouterInfo& router = chain->Routers[o->venue];
    std::shared_ptr<const home::Venue> venue = home::makeVenue(router.Type);
    if (!venue) return eth::fail("trade: venue " + std::to_string(o->venue) + " is of no type the program trades on");
    auto base = baseOf(*chain, o->base);
    if (!base) return tl::unexpected(base.error());
    auto token = eth::parseAddress(o->token);
    if (!token) return eth::fail("trade: --token is not an address");
    auto slippage = eth::Decimal::parse(o->slippage);
    if (!slippage || slippage->sign() < 0 || *slippage > eth::Decimal::fromInt(100))
        return eth::fail("trade: --slippage is a percentage from 0 to 100");
    // Percent to basis points, dropping what is finer: "1" gives 100, "0.5" gives 50 and "0.129"
    // gives 12. The range check above keeps the result within 0 to 10000.
    const int64_t bps = slippage->shift(2).truncate().get_si();

    auto client = std::make_shared<const net::RpcClient>(run.rpcUrl);
    const net::RpcClient& rpc = *client;
    chain::RpcNode node(client);
    auto chainId = rpc.chainId();
    if (!chainId) return tl::unexpected(chainId.error());
    // A table entry with chain id 0 skips this comparison. Signing uses the id the node reported
    // in either case.
    if (chain->ChainId != 0 && chain->ChainId != *chainId) return eth::fail("trade: the node is not on " + o->chain);
    auto cps = chain::NewCps(chain->Cps);
    if (!cps) return tl::unexpected(cps.error());
    chain::NodeTransport reads(node);
    auto info = cps->QueryTokens(reads, {*token});
    if (!info || info->empty()) return eth::fail("trade: cannot read the token");

    // The flag is true when the base is the chain's WETH. The base's decimals come from the table,
    // the token's from the node.
    home::PoolKey poolKey{router.Addr,    base->Addr,         *token, base->Addr == chain->WETH.Addr,
                          base->Decimals, (*info)[0].Decimals};
    auto pool = venue->open(*cps, reads, poolKey);
    // A venue's refusal text, when present, takes precedence over the general error message.
    if (!pool) return eth::fail(pool.error().refusal ? *pool.error().refusal : pool.error().error.message);

    auto typed = eth::Decimal::parse(o->amount);
    if (!typed || typed->sign() <= 0) return eth::fail("trade: --amount is a positive number");
    // A buy is counted in the base's smallest units, a sell in the token's: "1.5" with 6 decimals
    // becomes 1500000. Digits beyond the decimals are cut, so "0.0000001" becomes 0 and is refused
    // below.
    BigInt amount = typed->shift(o->buying ? poolKey.baseDecimals : poolKey.tokenDecimals).truncate();
    // The venue may adjust a sell's amount, which is why the test for zero comes after this line.
    if (!o->buying) amount = venue->sellable(amount);
    if (amount <= 0) return eth::fail("trade: --amount is below what the venue trades");
    const home::FeeTerms fees{table->fees, table->feeReceiver};
    // per-wallet mode: a buy's fixed fee at the base rate
    const home::TradeOrder order{amount, bps, o->buying ? home::baseFee(amount, fees) : BigInt(0)};
    auto bound = venue->bound(poolKey, *pool, o->buying, order, fees);
    if (!bound) return tl::unexpected(bound.error());
    auto call =
        o->buying ? venue->buy(*cps, poolKey, *pool, order, fees) : venue->sell(*cps, poolKey, *pool, order, fees);
    if (!call) return tl::unexpected(call.error());

    chain::TransactOpts opts = chain::newTransactOpts(*key, *chainId);
    // A curve sell approves exactly its amount first, as the window's does; the sale takes the next nonce.
    if (auto approval =
            o->buying ? std::optional<eth::Result<chain::ContractTx>>{} : venue->sellApproval(poolKey, *pool, order)) {
        if (!*approval) return tl::unexpected(approval->error());
        // A copy, so that the approval's gas limit does not carry over to the sale.
        chain::TransactOpts first = opts;
        first.gasLimit = home::kApprovalGasLimit;
        auto approved = chain::send(node, first, **approval);
        if (!approved) return tl::unexpected(approved.error());
        // No receipt is awaited between the two. If the approval took nonce 7 the sale gets 8, and
        // the chain executes one account's transactions in nonce order.
        opts.nonce = approved->nonce + 1;
        opts.gasLimit = home::kApprovedSellGasLimit;
    }
    auto sent = chain::send(node, opts, *call);
    if (!sent) return tl::unexpected(sent.error());
    nlohmann::json line;
    line["hash"] = sent->hashText();
    // Amounts are written as decimal strings, because they can exceed what a JSON number holds
    // exactly. A venue that gives no bound yields null.
    line["quote"] = *bound ? nlohmann::json((*bound)->quote.get_str()) : nlohmann::json(nullptr);
    line["minOut"] = *bound ? nlohmann::json((*bound)->least.get_str()) : nlohmann::json(nullptr);
    if (o->wait) {
        auto receipt = waitReceipt(node, sent->hash);
        if (!receipt) return tl::unexpected(receipt.error());
        // A reverted transaction is not an error here: the line is still returned and the status
        // shows the outcome.
        line["status"] = receipt->status;
        for (const net::LogEntry& log : receipt->logs) {
            // Other contracts' logs are skipped, even with the same topic. The size test ensures
            // two 32-byte words exist before they are read. Without a match, "in" and "out" are
            // left out of the line.
            if (log.address != chain->Cps || log.topics.empty() || log.topics[0] != swapTopic() ||
                log.data.size() != 64)
                continue;
            line["in"] = eth::fromBytesBE(eth::ByteView(log.data.data(), 32)).get_str();
            line["out"] = eth::fromBytesBE(eth::ByteView(log.data.data() + 32, 32)).get_str();
        }
    }
    return line.dump();
}

}  // namespace cli
