/*
 * Runs one command per process: run() strips the leading options, looks the command up in
 * commands(), checks its argument count, fills a "-" argument from standard input and calls the
 * handler. Handlers turn text into typed values through need(), number() and the parsers beside
 * them, each of which throws Failure on bad input, and write their result to the given stream.
 * Commands that talk to a node share one lazily made client held in Context. Errors travel up as
 * exceptions and are turned into a message and exit code 1 in run() alone.
 */
#include "cli/cli.hpp"
#include "cli/trade.hpp"
#include "cli/wallet_keystore.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/chain_table.hpp"
#include "app/version.hpp"
#include "chain/cps_deploy.hpp"
#include "chain/node.hpp"
#include "eth/abi.hpp"
#include "eth/abi_json.hpp"
#include "eth/address.hpp"
#include "eth/keccak.hpp"
#include "eth/keccak_lanes.hpp"
#include "eth/keys.hpp"
#include "eth/nesting.hpp"
#include "eth/rlp.hpp"
#include "eth/secret_text.hpp"
#include "eth/transaction.hpp"
#include "eth/vanity_search.hpp"
#include "net/rpc_client.hpp"

namespace cli {

namespace {

using eth::Result;
using nlohmann::json;

// The whole stream. The text may be a key: when the buffer has to grow, the old one is wiped.
std::string readAll(std::istream& in) {
    std::string text;
    text.reserve(4096);
    std::string chunk(4096, '\0');
    for (;;) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const size_t got = size_t(in.gcount());
        // Growth is done by hand before append can trigger it, because a reallocation inside the
        // string would free the old buffer unwiped. With 4096 bytes held and 100 more read, the
        // new capacity is at least 2 * 4196 = 8392.
        if (text.size() + got > text.capacity()) {
            std::string bigger;
            bigger.reserve(2 * (text.size() + got));
            bigger = text;
            eth::wipeString(text);
            text = std::move(bigger);
        }
        text.append(chunk, 0, got);
        // A short read means the stream ended or failed. Input of exactly 4096 bytes takes one
        // more pass, which reads 0 and stops.
        if (got < chunk.size()) break;
    }
    eth::wipeString(chunk);
    return text;
}

// Written by hand, not generated from commands(): a new command or option has to be added in both
// places.
constexpr const char* kUsage = R"(usage: dravolk-cli COMMAND [ARGS...]
       dravolk-cli --version

Any argument may be "-" to read it from standard input (the safe way to pass a key).

  keccak HEX                          Keccak-256 of the bytes
  address PRIVATE_KEY                 EIP-55 address of a key (64 hex digits)
  checksum ADDRESS                    EIP-55 form of an address
  sign-tx JSON                        sign an EIP-1559 transaction: {"raw":"0x02...","hash":"0x..."}
                                      keys: chainId nonce maxPriorityFeePerGas maxFeePerGas gasLimit
                                      to (null: contract creation) value data accessList privateKey
  personal-sign PRIVATE_KEY MESSAGE   EIP-191 signature of the message text (r, s, v+27)
  abi-encode TYPES_JSON VALUES_JSON   ABI encoding of the values, e.g. '["uint256","address[]"]' '["1",[]]'
  abi-decode TYPES_JSON HEX           the values as JSON
  rlp-encode JSON                     RLP of nested arrays of 0x-hex byte strings
  create2 DEPLOYER SALT INIT_CODE_HASH  address of a CREATE2 deployment
  wallet new N                        N new wallets, one "address----privatekey" line each
  wallet vanity [--prefix P] [--suffix S] [--case-sensitive] [-n N] [--threads T] [--stats] [--progress]
                [--path portable|avx2|avx512ifma]
                                      N wallets (default 1) whose address starts with P and ends
                                      with S (hex digits; any case unless --case-sensitive, then as
                                      in the checksum form), searched by T threads (default: one
                                      per core); one "address----privatekey" line each as found.
                                      --stats: candidates checked and the rate on standard error
  wallet encrypt [--kdf scrypt|pbkdf2] [--password-file F]
                                      a keystore (version 3) JSON of the key read from standard
                                      input (scrypt N=2^17 r=8 p=1, or PBKDF2 c=262144)
  wallet decrypt FILE [--password-file F]
                                      the key of a keystore file (64 hex digits). The password is
                                      the first line of F, else DRAVOLK_PASSWORD; never an argument

With --rpc URL (before the command), against a node:
  chain-id                            the node's chain ID
  balance ADDRESS                     native balance in wei
  nonce ADDRESS                       pending nonce
  call TO DATA                        eth_call at the latest block: the returned bytes
  send-raw RAW                        submit a signed transaction: its hash
  receipt HASH                        the receipt as JSON (null while not mined)
  deploy-cps PRIVATE_KEY              deploy the helper contract Cps from that wallet (its owner) with
                                      the chain's wrapped native coin; prints the contract's address.
                                      The chain is the chain-table record whose RPC list holds URL,
                                      else the built-in ETH or BSC record by the node's chain ID
  [--chains FILE] trade (buy|sell) --chain NAME --token ADDR --amount DEC [--base SYMBOL|ADDR]
        [--venue INDEX] [--slippage PCT] [--wait]
                                      the home page's trade for one wallet (per-wallet mode), its key
                                      read from standard input: quotes the pool of the chain's venue
                                      INDEX (default 0), sends the call bounded by the quote less PCT
                                      (default 1); prints {"hash","quote","minOut"} (null on the curve,
                                      whose bound is the curve's move), with --wait also "status",
                                      "in" and "out"
)";

// What a helper or handler throws to end the command with a message for the user. It does not
// derive from std::exception, so run() needs its separate catch for it.
struct Failure {
    std::string message;
};

// Unwraps a Result or throws its error as Failure, with the context in front: context "balance"
// gives "balance: " and the error's message. The Result is taken by value, so its content can be
// moved out to the caller.
template <typename T>
T need(Result<T> r, const std::string& context = "") {
    if (!r) throw Failure{context.empty() ? r.error().message : context + ": " + r.error().message};
    return std::move(*r);
}

json parseJson(const std::string& text, const char* what) {
    // Depth is measured on the raw text before parsing, which also bounds the recursion of rlpItem
    // over the parsed value.
    if (!eth::jsonDepthWithin(text))
        throw Failure{std::string(what) + ": nested deeper than " + std::to_string(eth::kMaxNesting) + " levels"};
    try {
        return json::parse(text);
    } catch (const json::exception&) {
        // The parser's own message is dropped because it can quote the input, and the input of
        // sign-tx holds a private key.
        throw Failure{std::string("malformed JSON in ") + what};
    }
}

// Takes exactly 32 bytes and never pads: a salt given as 0x01 is refused instead of being guessed
// as left- or right-aligned.
eth::Hash32 toHash32(const eth::Bytes& b, const char* what) {
    if (b.size() != 32) throw Failure{std::string(what) + " must be 32 bytes"};
    eth::Hash32 h;
    std::copy(b.begin(), b.end(), h.begin());
    return h;
}

// A number given as a JSON integer, a decimal string or a 0x-hex string.
eth::BigInt number(const json& j, const char* field) {
    // Tested before the signed case because is_number_integer() is also true for unsigned values;
    // read as int64_t, a number above 2^63 - 1 would come out wrong.
    if (j.is_number_unsigned()) return eth::BigInt(std::to_string(j.get<uint64_t>()), 10);
    if (j.is_number_integer()) return eth::BigInt(std::to_string(j.get<int64_t>()), 10);
    // The JSON parser also turns integers too large for 64 bits into doubles: 18446744073709551616
    // (2^64) arrives here as a float with its exact digits gone. Refusing it keeps a rounded
    // amount out of a signed transaction.
    if (j.is_number_float()) throw Failure{std::string(field) + ": write large or fractional numbers as strings"};
    if (!j.is_string()) throw Failure{std::string(field) + ": expected a number"};
    auto r = eth::parseBigInt(j.get<std::string>());
    if (!r) throw Failure{std::string(field) + ": " + r.error().message};
    return *r;
}

eth::PrivateKey privateKey(const std::string& text) {
    // The program's own reader of typed keys; the error never repeats the text.
    return need(eth::readPrivateKey(text));
}

// Recurses over the JSON: an array becomes an RLP list with its order kept, and a string becomes
// the bytes of its hex. An empty array is an empty list. Numbers, booleans and null are refused,
// since RLP itself has only byte strings and lists.
eth::rlp::Item rlpItem(const json& j) {
    if (j.is_array()) {
        std::vector<eth::rlp::Item> items;
        for (const auto& e : j) items.push_back(rlpItem(e));
        return eth::rlp::Item::of(std::move(items));
    }
    if (!j.is_string()) throw Failure{"rlp-encode: expected nested arrays of 0x-hex strings"};
    return eth::rlp::Item::str(need(eth::fromHex(j.get<std::string>()), "rlp-encode"));
}

// Builds the unsigned transaction for sign-tx from an object, throwing Failure at the first bad
// field. Nothing is fetched from a node: a numeric field left out is 0, not an estimate, so the
// caller has to supply nonce, gas and fees.
eth::DynamicFeeTx txFromJson(const json& j) {
    if (!j.is_object()) throw Failure{"sign-tx: expected a JSON object"};
    // privateKey is listed though nothing below reads it: the sign-tx handler takes the key from
    // this same object before calling here.
    static const char* const kKeys[] = {"chainId", "nonce", "maxPriorityFeePerGas", "maxFeePerGas", "gasLimit", "to",
                                        "value",   "data",  "accessList",           "privateKey"};
    // An unknown key is an error because a missing field silently counts as 0. A misspelt
    // "gaslimit" would otherwise be ignored and the transaction signed with a gas limit of 0.
    for (const auto& item : j.items()) {
        const std::string& k = item.key();
        if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* s) { return k == s; }) == std::end(kKeys))
            throw Failure{"sign-tx: unknown key " + k};
    }
    // A field's number, or 0 when it is absent or null. contains() has to come first, as
    // operator[] on a const json requires the key to exist.
    auto num = [&](const char* key) -> eth::BigInt {
        if (!j.contains(key) || j[key].is_null()) return 0;
        return number(j[key], key);
    };
    eth::DynamicFeeTx tx;
    if (!j.contains("chainId")) throw Failure{"sign-tx: chainId is required"};
    tx.chainId = num("chainId");
    tx.nonce = num("nonce");
    tx.maxPriorityFeePerGas = num("maxPriorityFeePerGas");
    tx.maxFeePerGas = num("maxFeePerGas");
    tx.gasLimit = num("gasLimit");
    tx.value = num("value");
    // When "to" is absent or null, tx.to stays unset, which makes the transaction a contract
    // creation. An empty string is not taken as null but goes to the address parser.
    if (j.contains("to") && !j["to"].is_null()) {
        if (!j["to"].is_string()) throw Failure{"sign-tx: to must be an address or null"};
        tx.to = need(eth::parseAddress(j["to"].get<std::string>()), "sign-tx: to");
    }
    if (j.contains("data") && !j["data"].is_null()) {
        if (!j["data"].is_string()) throw Failure{"sign-tx: data must be 0x-hex"};
        tx.data = need(eth::fromHex(j["data"].get<std::string>()), "sign-tx: data");
    }
    if (j.contains("accessList") && !j["accessList"].is_null()) {
        const json& list = j["accessList"];
        if (!list.is_array()) throw Failure{"sign-tx: accessList must be an array"};
        for (const auto& e : list) {
            if (!e.is_object() || !e.contains("address") || !e["address"].is_string())
                throw Failure{"sign-tx: accessList entries need an address"};
            eth::AccessTuple t;
            t.address = need(eth::parseAddress(e["address"].get<std::string>()), "sign-tx: accessList");
            // An entry may name an address alone, with no storage keys. Entries and keys are
            // appended in the order given, which matters because the list is part of what gets
            // signed.
            if (e.contains("storageKeys")) {
                if (!e["storageKeys"].is_array()) throw Failure{"sign-tx: storageKeys must be an array"};
                for (const auto& k : e["storageKeys"]) {
                    if (!k.is_string()) throw Failure{"sign-tx: storage keys must be 0x-hex"};
                    t.storageKeys.push_back(toHash32(need(eth::fromHex(k.get<std::string>()), "sign-tx: storage key"),
                                                     "sign-tx: a storage key"));
                }
            }
            tx.accessList.push_back(std::move(t));
        }
    }
    // The fee cap includes the tip, so a cap of 1 with a tip of 2 can never be met. Equal values
    // pass. The check runs after every field is read, so the order of keys in the JSON does not
    // matter.
    if (tx.maxFeePerGas < tx.maxPriorityFeePerGas)
        throw Failure{"sign-tx: maxFeePerGas (" + tx.maxFeePerGas.get_str() + ") < maxPriorityFeePerGas (" +
                      tx.maxPriorityFeePerGas.get_str() + ")"};
    return tx;
}

// What one run hands to its command handler. The client and the node are made on first use, so
// commands that work offline never need --rpc. `in` points to the caller's stream and is set by
// run() before any handler starts.
struct Context {
    std::string rpcUrl;
    std::string chainsFile;      // --chains FILE: the chain table to trade with
    std::istream* in = nullptr;  // standard input, for the commands that read a key from it
    // The endpoint itself: the commands that pass the node's own words through (send-raw, receipt).
    const net::RpcClient& rpc() {
        if (rpcUrl.empty()) throw Failure{"this command needs --rpc URL"};
        if (!client) client = std::make_shared<const net::RpcClient>(rpcUrl);
        return *client;
    }
    // The program's way to the node, for every other read.
    chain::Node& node() {
        // Called for its effects: it throws when no URL was given and fills `client`, which the
        // RpcNode below is built on. Both accessors therefore work through the same client.
        rpc();
        if (!onNode) onNode.emplace(client);
        return *onNode;
    }
    std::shared_ptr<const net::RpcClient> client;
    std::optional<chain::RpcNode> onNode;
};

// The wrapped native coin of the node's chain: from the chain-table record (built-in, chains.json,
// DRAVOLK_CHAINS) that lists this RPC URL, else from the ETH or BSC record when the node's chain ID
// is theirs. The URL is never repeated in an error (it may carry an API key).
eth::Address wrappedCoinOf(const std::string& url, uint64_t chainId) {
    // Trailing slashes are ignored on both sides of the comparison, so a URL ending in "/rpc/"
    // matches a record ending in "/rpc". The rest must match exactly, including letter case.
    auto trimmed = [](std::string u) {
        while (!u.empty() && u.back() == '/') u.pop_back();
        return u;
    };
    const app::ChainTable table = app::decodeChainSupply(app::loadChainSupply());
    // A match by URL comes before the chain ID, so a user's own record decides for its endpoint. A
    // matching record without a wrapped coin is passed over and the search goes on; the first
    // usable one wins.
    for (const auto& chain : table.chains)
        for (const auto& rpc : chain.RPC)
            if (trimmed(rpc) == trimmed(url) && !chain.WETH.Addr.isZero()) return chain.WETH.Addr;
    // The ID only selects a record name: 1 gives "ETH", 56 gives "BSC", and for anything else the
    // null pointer makes the loop below match nothing. The address still comes from the loaded
    // table.
    const char* known = chainId == 1 ? "ETH" : chainId == 56 ? "BSC" : nullptr;
    for (const auto& chain : table.chains)
        if (known && chain.Name == known && !chain.WETH.Addr.isZero()) return chain.WETH.Addr;
    throw Failure{"deploy-cps: no chain record lists this RPC URL and chain ID " + std::to_string(chainId) +
                  " is not a built-in one; add the chain with its rpc and weth to chains.json or DRAVOLK_CHAINS"};
}

using Handler = std::function<void(const std::vector<std::string>& args, std::ostream& out, Context& ctx)>;

// A command whose arguments are counted by its handler.
constexpr size_t kAnyArgs = SIZE_MAX;

// One table entry. argc counts the arguments after the command name, and run() enforces it before
// calling the handler; kAnyArgs skips that check, leaving the handler to test its own argument
// list.
struct Command {
    size_t argc;
    Handler run;
};

// Parses a count from 1 to max. from_chars takes no leading space or sign and reports overflow,
// and requiring `end` at the end of the text refuses "12x". Zero is refused as well, so callers
// may use the result as a thread or wallet count without a further test.
unsigned long wholeNumber(const std::string& text, unsigned long max, const char* what) {
    unsigned long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n == 0 || n > max)
        throw Failure{std::string(what) + " must be a whole number from 1 to " + std::to_string(max)};
    return n;
}

// "42 s", "7.5 min", "3.1 h", "12 days".
std::string roughDuration(double seconds) {
    char text[32];
    // Each unit is kept until 1.5 or 2 of the next one, so short times keep useful precision: 89
    // gives "89 s", 90 gives "1.5 min", 5400 gives "1.5 h" and 172800 gives "2 days". snprintf
    // cuts off a number too long for the buffer.
    if (seconds < 90) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 90 * 60) std::snprintf(text, sizeof text, "%.1f min", seconds / 60);
    else if (seconds < 48 * 3600) std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
    else std::snprintf(text, sizeof text, "%.0f days", seconds / 86400);
    return text;
}

// Shortens a count for the progress line: 1500000 gives "1.50 M" and 2000000000 gives "2.00 G".
// Below a million it is printed whole, so 999999 stays "999999". The space is part of the result
// only when a unit letter follows.
std::string roughCount(double n) {
    char text[32];
    if (n >= 1e9) std::snprintf(text, sizeof text, "%.2f G", n / 1e9);
    else if (n >= 1e6) std::snprintf(text, sizeof text, "%.2f M", n / 1e6);
    else std::snprintf(text, sizeof text, "%.0f", n);
    return text;
}

// Prints a progress line on stderr once a second until stopped: the rate so far and the time to
// expect for the pattern at that rate.
class VanityProgress {
public:
    // Starts the printing thread at once. The thread keeps references to pattern, stats and found,
    // so all three must outlive this object; the destructor joins the thread, which ends their
    // use.
    VanityProgress(const eth::VanityPattern& pattern, const eth::VanityStats& stats, uint64_t wanted,
                   const std::atomic<uint64_t>& found)
        : thread_([&pattern, &stats, wanted, &found, this] {
              // On a terminal each line ends in a carriage return and the next overwrites it, the
              // trailing spaces covering what a longer line left behind. In a file or pipe each
              // report gets a line of its own.
              const bool terminal = isatty(STDERR_FILENO);
              const auto started = std::chrono::steady_clock::now();
              std::unique_lock lock(mu_);
              // wait_for returns the predicate's value: false after a full second, which prints a
              // report, and true as soon as done_ is set, which ends the loop. A search that
              // finishes within the first second prints no report.
              while (!cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
                  const double seconds =
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                  const uint64_t n = stats.candidates.load(), got = found.load();
                  // The min keeps the unsigned subtraction from wrapping should more wallets be
                  // found than wanted: with 3 wanted and 4 found, 0 are left.
                  const auto e = eth::estimateVanity(pattern, n, seconds, wanted - std::min(wanted, got));
                  std::cerr << "searched " << roughCount(double(n)) << " addresses, " << roughCount(e.rate)
                            << " per second, " << got << " of " << wanted << " found; "
                            << roughCount(pattern.expectedCandidates()) << " tries per wallet: about "
                            << roughDuration(e.secondsPerWallet) << " each, " << roughDuration(e.secondsLeft)
                            << " for the rest" << (terminal ? "    \r" : "\n") << std::flush;
              }
              // Moves off the line that was being overwritten, so that later output on the
              // terminal starts on a fresh one.
              if (terminal) std::cerr << "\n";
          }) {}
    ~VanityProgress() {
        {
            // done_ is set under the mutex so that the thread cannot miss it between testing the
            // predicate and going to sleep. The lock is given up before join(), since the thread
            // needs the mutex to wake and finish; holding it here would deadlock.
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    // Has to stay the last member: members are initialised in declaration order, and the thread
    // uses mu_, cv_ and done_ as soon as it starts.
    std::thread thread_;
};

// wallet vanity [--prefix P] [--suffix S] [--case-sensitive] [-n N] [--threads T] [--stats] [--progress] [--path NAME]
void walletVanity(const std::vector<std::string>& a, std::ostream& out) {
    std::string prefix, suffix;
    // Progress is on by default only when standard error is a terminal; --progress turns it on for
    // a file or pipe too. There is no option to turn it off.
    bool caseSensitive = false, stats = false, progress = isatty(STDERR_FILENO);
    unsigned long wanted = 1;
    // hardware_concurrency() may return 0 when the number of cores is unknown; one thread is used
    // then.
    unsigned long threads = std::max(1u, std::thread::hardware_concurrency());
    eth::WalkPath path = eth::bestWalkPath();
    // Starts at 1 because a[0] is the subcommand name. A repeated option overrides the earlier
    // one.
    for (size_t i = 1; i < a.size(); ++i) {
        // Returns the argument after the current option and moves i onto it, so the loop does not
        // read the value as an option. It must be called once per option. The error is built
        // before i moves, so it names the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= a.size()) throw Failure{"wallet vanity: " + a[i] + " needs a value"};
            return a[++i];
        };
        if (a[i] == "--prefix") prefix = value();
        else if (a[i] == "--suffix") suffix = value();
        else if (a[i] == "--case-sensitive") caseSensitive = true;
        else if (a[i] == "-n") wanted = wholeNumber(value(), 10'000'000, "wallet vanity: -n");
        else if (a[i] == "--threads") threads = wholeNumber(value(), 1024, "wallet vanity: --threads");
        else if (a[i] == "--stats") stats = true;
        else if (a[i] == "--progress") progress = true;
        else if (a[i] == "--path") {
            const std::string& name = value();
            auto named = eth::walkPathNamed(name);
            if (!named) throw Failure{"wallet vanity: unknown path " + name + " (portable, avx2, avx512ifma)"};
            // A path can be known by name and still need instructions this processor lacks, so
            // that is checked before the search starts.
            if (!eth::walkPathSupported(*named))
                throw Failure{"wallet vanity: this processor cannot run the path " + name};
            path = *named;
        } else throw Failure{"wallet vanity: unknown option " + a[i]};
    }
    auto pattern = eth::VanityPattern::make(prefix, suffix, caseSensitive);
    if (!pattern) throw Failure{std::string("wallet vanity: ") + eth::describe(pattern.error())};

    // The search is given several threads and the callback takes this lock, so that two wallet
    // lines cannot mix in the output.
    std::mutex outMu;
    // The search takes a cancel flag, but nothing in this command raises it: the run is meant to
    // end with the wanted number of wallets.
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> found{0};
    eth::VanityStats counters;
    const auto started = std::chrono::steady_clock::now();
    {
        // Declared after pattern, counters and found, whose references it holds, and inside its
        // own block: leaving the block stops and joins the progress thread before the --stats line
        // is written, also when the search throws.
        std::optional<VanityProgress> progressLine;
        if (progress) progressLine.emplace(*pattern, counters, wanted, found);
        eth::runVanitySearch(
            *pattern, unsigned(threads), wanted, cancel,
            [&](const eth::VanityWallet& w, bool) {
                std::lock_guard lock(outMu);
                // Flushed line by line because a search can run for hours: wallets already found
                // are passed on even if the process is stopped before the rest.
                out << w.checksum << "----" << eth::PrivateKeyHex(w.key) << std::endl;
                // Raised only after the line is written, so the progress line does not count a
                // wallet that has yet to be printed.
                found.fetch_add(1);
            },
            counters, path);
    }
    if (stats) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const uint64_t n = counters.candidates.load();
        rusage usage{};
        // User plus system time of the whole process, summed over its threads. Four threads busy
        // for 10 seconds show about 40 cpu-seconds against 10 seconds of wall time, which tells a
        // slow search from one short of cores.
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // Goes to standard error so that standard output holds nothing but wallet lines and can be
        // piped on.
        std::cerr << "candidates " << n << " seconds " << seconds << " cpu-seconds " << cpu << " per-second "
                  << uint64_t(double(n) / seconds) << " threads " << threads << " path " << eth::walkPathName(path)
                  << " keccak " << eth::keccakLanesUnit() << std::endl;
    }
}

// Chooses the subcommand by a[0]. The table registers wallet with kAnyArgs, so run() has checked
// nothing and each branch tests its own arguments, starting with the empty list.
void wallet(const std::vector<std::string>& a, std::ostream& out, std::istream& in) {
    if (a.empty()) throw Failure{"wallet: expected a subcommand (new, vanity, encrypt, decrypt)"};
    if (a[0] == "vanity") return walletVanity(a, out);
    if (a[0] == "encrypt" || a[0] == "decrypt") {
        // Reading standard input is passed in as a function, so it happens only if the keystore
        // code asks for it, and then through readAll with its wiping of outgrown buffers.
        auto text = runWalletKeystore(a, [&in] { return readAll(in); });
        if (!text) throw Failure{text.error().message};
        out << text->view() << '\n';
        return;
    }
    if (a[0] != "new") throw Failure{"wallet: unknown subcommand " + a[0]};
    // The list still holds "new" itself, hence size 2 for one argument and the 1 taken off in the
    // message.
    if (a.size() != 2) throw Failure{"wallet new: expected 1 argument, got " + std::to_string(a.size() - 1)};
    const unsigned long n = wholeNumber(a[1], 10'000'000, "wallet new: N");
    // Each wallet gets a freshly generated key. Lines are not flushed one by one as in the vanity
    // search; run() flushes once at the end.
    for (unsigned long i = 0; i < n; ++i) {
        eth::PrivateKey k = eth::PrivateKey::generate();
        out << eth::PublicKeyHex(k) << "----" << eth::PrivateKeyHex(k) << '\n';
    }
}

// The table of commands, built on the first call and shared afterwards. Handlers index a[0], a[1]
// and so on without testing the size, which is sound only because run() has compared the count
// with argc: raise argc along with any new index. Arguments arrive with "-" already replaced by
// the text from standard input.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"keccak",
         {1, [](const auto& a, std::ostream& out,
                Context&) { out << eth::toHex0x(eth::keccak256(need(eth::fromHex(a[0]), "keccak"))) << '\n'; }}},
        {"address",
         {1, [](const auto& a, std::ostream& out, Context&) { out << eth::PublicKeyHex(privateKey(a[0])) << '\n'; }}},
        {"checksum",
         {1, [](const auto& a, std::ostream& out,
                Context&) { out << need(eth::parseAddress(a[0]), "checksum").checksum() << '\n'; }}},
        {"sign-tx",
         {1,
          [](const auto& a, std::ostream& out, Context&) {
              json j = parseJson(a[0], "sign-tx");
              if (!j.is_object() || !j.contains("privateKey") || !j["privateKey"].is_string())
                  throw Failure{"sign-tx: privateKey is required"};
              eth::PrivateKey key = privateKey(j["privateKey"].get<std::string>());
              j["privateKey"] = "";
              auto signedTx = need(eth::signTx(txFromJson(j), key), "sign-tx");
              // ordered_json keeps the order written here, raw before hash, as the usage text
              // shows it. Plain json sorts its keys and would print hash first.
              out << nlohmann::ordered_json{{"raw", eth::toHex0x(signedTx.raw)}, {"hash", eth::toHex0x(signedTx.hash)}}
                         .dump()
                  << '\n';
          }}},
        {"personal-sign",
         {2, [](const auto& a, std::ostream& out,
                Context&) { out << eth::toHex0x(eth::personalSign(privateKey(a[0]), eth::view(a[1]))) << '\n'; }}},
        {"abi-encode",
         {2,
          [](const auto& a, std::ostream& out, Context&) {
              // Types and values are parsed apart, each with its own label, so a malformed
              // argument is reported by which of the two it was.
              json types = parseJson(a[0], "abi-encode types");
              json values = parseJson(a[1], "abi-encode values");
              out << eth::toHex0x(need(eth::abi::encodeJson(types, values), "abi-encode")) << '\n';
          }}},
        {"abi-decode",
         {2,
          [](const auto& a, std::ostream& out, Context&) {
              json types = parseJson(a[0], "abi-decode types");
              eth::Bytes data = need(eth::fromHex(a[1]), "abi-decode");
              out << need(eth::abi::decodeJson(types, data), "abi-decode").dump() << '\n';
          }}},
        {"rlp-encode",
         {1, [](const auto& a, std::ostream& out,
                Context&) { out << eth::toHex0x(eth::rlp::encode(rlpItem(parseJson(a[0], "rlp-encode")))) << '\n'; }}},
        {"create2",
         {3,
          [](const auto& a, std::ostream& out, Context&) {
              auto deployer = need(eth::parseAddress(a[0]), "create2: deployer");
              auto salt = toHash32(need(eth::fromHex(a[1]), "create2: salt"), "create2: salt");
              // The third argument is the hash of the init code, not the code itself. Longer or
              // shorter input fails the 32-byte check, which catches most mix-ups of the two.
              auto hash = toHash32(need(eth::fromHex(a[2]), "create2: init code hash"), "create2: init code hash");
              out << eth::create2Address(deployer, salt, hash).checksum() << '\n';
          }}},
        {"wallet", {kAnyArgs, [](const auto& a, std::ostream& out, Context& c) { wallet(a, out, *c.in); }}},
        {"chain-id",
         {0, [](const auto&, std::ostream& out, Context& c) { out << need(c.node().chainId(), "chain-id") << '\n'; }}},
        {"balance",
         {1,
          [](const auto& a, std::ostream& out, Context& c) {
              out << need(c.node().balance(need(eth::parseAddress(a[0]), "balance")), "balance").get_str() << '\n';
          }}},
        {"nonce",
         {1,
          [](const auto& a, std::ostream& out, Context& c) {
              out << need(c.node().pendingNonce(need(eth::parseAddress(a[0]), "nonce")), "nonce") << '\n';
          }}},
        {"call",
         {2,
          [](const auto& a, std::ostream& out, Context& c) {
              net::CallMessage msg;
              msg.to = need(eth::parseAddress(a[0]), "call: to");
              msg.data = need(eth::fromHex(a[1]), "call: data");
              // No block number is given, which asks for the latest block. Only destination and
              // data are set in the message.
              out << eth::toHex0x(need(c.node().callAt(msg, std::nullopt), "call")) << '\n';
          }}},
        {"send-raw",
         {1,
          [](const auto& a, std::ostream& out, Context& c) {
              eth::Bytes raw = need(eth::fromHex(a[0]), "send-raw");
              out << eth::toHex0x(need(c.rpc().sendRawTransaction(raw), "send-raw")) << '\n';
          }}},
        {"deploy-cps",
         {1,
          [](const auto& a, std::ostream& out, Context& c) {
              // The key is read before the first request, so a mistyped one fails without touching
              // the network. The chain ID comes next because both the wrapped coin and the signing
              // options depend on it.
              eth::PrivateKey key = privateKey(a[0]);
              const uint64_t chainId = need(c.node().chainId(), "deploy-cps: chain ID");
              const eth::Address weth = wrappedCoinOf(c.rpcUrl, chainId);
              auto opts = chain::newTransactOpts(key, chainId);
              out << need(chain::deployCps(c.rpc(), opts, weth), "deploy-cps").checksum() << '\n';
          }}},
        {"trade",
         {kAnyArgs,
          [](const auto& a, std::ostream& out, Context& c) {
              // The trade reads its key from this same stream. A "-" among its arguments would be
              // filled first and read the stream to its end, leaving nothing for the key.
              out << need(runTrade(TradeRun{c.rpcUrl, c.chainsFile}, a, *c.in)) << '\n';
          }}},
        {"receipt",
         {1,
          [](const auto& a, std::ostream& out, Context& c) {
              eth::Bytes h = need(eth::fromHex(a[0]), "receipt");
              // Checked here so that a mistyped hash gives a clear message before any request is
              // sent.
              if (h.size() != 32) throw Failure{"receipt: a transaction hash is 32 bytes"};
              // The node's answer is printed as it came, without going through the program's
              // receipt type, so fields the program does not know are kept. A null answer prints
              // as "null" and still counts as success.
              out << need(c.rpc().request("eth_getTransactionReceipt", json::array({eth::toHex0x(h)})), "receipt")
                         .dump()
                  << '\n';
          }}},
    };
    return table;
}

}  // namespace

// Returns the process exit code: 0 when the command finished or help was asked for, 1 otherwise.
// Called with no arguments at all, it prints the usage to the error stream and returns 1. Results
// go to `out` and messages to `err`.
int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 1 : 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << app::versionLine("dravolk-cli") << '\n';
        return 0;
    }
    Context ctx;
    try {
        // The two options are taken in a fixed order, --rpc before --chains, and each at most
        // once. With --chains first, a following --rpc is looked up as a command and refused.
        if (args[0] == "--rpc") {
            if (args.size() < 2 || args[1].empty()) throw Failure{"--rpc needs a URL"};
            ctx.rpcUrl = args[1];
            args.erase(args.begin(), args.begin() + 2);
            // Needed before the next test, which reads args[0] again after the option and its
            // value were removed.
            if (args.empty()) throw Failure{"missing command (see --help)"};
        }
        if (args[0] == "--chains") {
            if (args.size() < 2 || args[1].empty()) throw Failure{"--chains needs a file"};
            ctx.chainsFile = args[1];
            args.erase(args.begin(), args.begin() + 2);
            if (args.empty()) throw Failure{"missing command (see --help)"};
        }
        ctx.in = &in;
        const auto& table = commands();
        auto it = table.find(args[0]);
        if (it == table.end()) throw Failure{"unknown command " + args[0] + " (see --help)"};
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Counted before "-" is replaced. Replacement changes an argument's text but not the
        // number of arguments, so the count still holds when the handler runs.
        if (it->second.argc != kAnyArgs && rest.size() != it->second.argc)
            throw Failure{args[0] + ": expected " + std::to_string(it->second.argc) + " argument(s), got " +
                          std::to_string(rest.size())};
        bool stdinUsed = false;
        for (auto& a : rest) {
            if (a != "-") continue;
            // The first "-" reads the stream to its end, so a second one could only ever get an
            // empty text.
            if (stdinUsed) throw Failure{"only one argument can be read from standard input"};
            stdinUsed = true;
            a = readAll(in);
            // Takes off one line ending, as left by echo or a text file: "abc\r\n" becomes "abc".
            // Only one is removed, so a message for personal-sign that ends in two newlines keeps
            // the first.
            if (!a.empty() && a.back() == '\n') a.pop_back();
            if (!a.empty() && a.back() == '\r') a.pop_back();
        }
        // What came from standard input may be a key: wiped however the command ends.
        struct WipeArgs {
            std::vector<std::string>& args;
            // Refers to `rest` and is declared after it, so the strings still exist when this
            // runs. When the handler throws, unwinding runs it before the catch blocks below print
            // anything.
            ~WipeArgs() {
                for (auto& a : args) eth::wipeString(a);
            }
        } wipeArgs{rest};
        it->second.run(rest, out, ctx);
        out.flush();
        return 0;
    } catch (const Failure& f) {
        err << "dravolk-cli: " << f.message << '\n';
    } catch (const std::bad_alloc&) {
        // Has to come before the std::exception handler, from which bad_alloc derives and which
        // would otherwise take it.
        err << "dravolk-cli: out of memory\n";
    } catch (const std::exception&) {
        // The exception's own text is left out, as it was not written for the user and may quote
        // part of the input.
        err << "dravolk-cli: internal error\n";
    }
    return 1;
}

}  // namespace cli
