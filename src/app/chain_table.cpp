/*
 * Merges JSON chain tables from several sources, decodes them into typed records, and holds the
 * process's table and chosen chain. loadChainSupply finds the files and hands them to
 * composeChainSupply, which lays them over the built-in table while they are still JSON;
 * decodeChainSupply then turns the merged text into a ChainTable. Nothing is published until
 * setChainTable and setCurrentChain are called, and readers get copies made under one mutex. A bad
 * source, record or setting is warned about and passed over, and the rest still loads.
 */
#include "app/chain_table.hpp"

#include "eth/json_integer.hpp"
#include "eth/nesting.hpp"
#include "eth/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/config_file.hpp"
#include "app/file_read.hpp"
#include "app/platform.hpp"
#include "app/startup_notices.hpp"

namespace app {

using eth::fail;
using eth::Result;
using Json = nlohmann::ordered_json;

namespace {

// The embedded resources/chains.json.
constexpr unsigned char kBuiltinBytes[] = {
#include "app/builtin_chains.inc"
};

// ---- Decoding one record.

struct Decoder {
    // Empty means no error so far; wrong() keeps the first one, so later failures cannot hide the
    // original cause.
    std::string error;

    bool failed() const { return !error.empty(); }
    void wrong(std::string_view key, std::string_view what) {
        if (error.empty()) error = "\"" + std::string(key) + "\": " + std::string(what);
    }

    // nullptr when the key is absent or null.
    const Json* at(const Json& obj, const char* key) {
        auto it = obj.find(key);
        return it == obj.end() || it->is_null() ? nullptr : &*it;
    }

    // Like the other field readers, leaves `out` untouched when the key is absent or null, so the
    // caller's default stands.
    void text(const Json& obj, const char* key, std::string& out) {
        if (const Json* v = at(obj, key)) {
            if (v->is_string()) out = v->get<std::string>();
            else wrong(key, "not a text");
        }
    }
    void flag(const Json& obj, const char* key, bool& out) {
        if (const Json* v = at(obj, key)) {
            if (v->is_boolean()) out = v->get<bool>();
            else wrong(key, "not true or false");
        }
    }
    void address(const Json& obj, const char* key, eth::Address& out) {
        if (const Json* v = at(obj, key)) {
            // The empty fail("") only steers a value that is not a string into the error branch;
            // its text is not shown.
            auto a = v->is_string() ? eth::parseAddress(v->get<std::string>()) : fail("");
            if (a) out = *a;
            else wrong(key, "not an address");
        }
    }
    // Int is deduced from the destination, so the field's own type sets the accepted range.
    template <class Int>
    void integer(const Json& obj, const char* key, Int& out) {
        const Json* v = at(obj, key);
        if (!v) return;
        if (auto n = eth::jsonInteger<Int>(*v)) out = *n;
        else wrong(key, "not an integer in range");
    }
    // Takes the token itself rather than its parent, so it serves both "weth" and the elements of
    // "tokens". A bad inner field is reported under its own key, such as "decimals".
    void token(const Json& v, const char* key, ChainToken& out) {
        if (!v.is_object()) return wrong(key, "not an object");
        text(v, "name", out.Name);
        address(v, "addr", out.Addr);
        integer(v, "decimals", out.Decimals);
        integer(v, "type", out.Type);
    }
    template <class T, class F>
    void list(const Json& obj, const char* key, std::vector<T>& out, F&& item) {
        const Json* v = at(obj, key);
        if (!v) return;
        if (!v->is_array()) return wrong(key, "not a list");
        for (const Json& e : *v) {
            // Stops at the first bad element. The elements already appended stay in `out`, so a
            // caller has to check failed() before using it.
            if (failed()) return;
            item(e, out.emplace_back());
        }
    }
};

bool sameName(std::string_view a, std::string_view b) { return eth::equalsIgnoringAsciiCase(a, b); }

// ---- Laying sources over each other.

constexpr const char* kFeeKeys[9] = {"BaseFee", "BaseMin",       "BaseMax",   "PoolBaseFee", "PoolMin",
                                     "PoolMax", "BundleBaseFee", "BundleMin", "BundleMax"};

// Pairs index i with kFeeKeys[i], so both arrays must keep the same order; i must be 0 to 8.
int64_t& feeField(FeeSchedule& f, int i) {
    int64_t* fields[9] = {&f.BaseFee, &f.BaseMin,       &f.BaseMax,   &f.PoolBaseFee, &f.PoolMin,
                          &f.PoolMax, &f.BundleBaseFee, &f.BundleMin, &f.BundleMax};
    return *fields[i];
}

// Accumulates the sources in call order, later ones winning. It holds `warn` by reference, so the
// callable must outlive it.
struct Layers {
    explicit Layers(const std::function<void(const std::string&)>& w) : warn(w) {}

    std::vector<Json> records;
    std::string feeReceiver = eth::Address{}.hex();
    FeeSchedule fees;
    std::string relayToken;
    const std::function<void(const std::string&)>& warn;

    // Merges by name, ignoring ASCII case, and key by key: {"name":"X","relay":"a","block_time":3}
    // followed by {"name":"x","block_time":1} leaves one record with relay "a" and block_time 1.
    // Lists such as "routers" are replaced whole, and a null overwrites too, which the decoder
    // then reads as absent.
    void addRecord(const Json& record) {
        if (record.is_object() && record.contains("name") && record["name"].is_string()) {
            const std::string name = record["name"].get<std::string>();
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                if (it->is_object() && it->contains("name") && (*it)["name"].is_string() &&
                    sameName((*it)["name"].get<std::string>(), name)) {
                    for (const auto& [key, value] : record.items()) (*it)[key] = value;
                    return;
                }
            }
        }
        // A record without a text name also lands here; it can neither be merged into later nor
        // get an address from the environment.
        records.push_back(record);
    }

    // The fee receiver and schedule of a whole table; kept only when the result can be paid.
    void addFees(const Json& table, const std::string& source) {
        // Works on copies, so every early return leaves the fees of the earlier sources whole.
        std::string receiver = feeReceiver;
        FeeSchedule schedule = fees;
        if (auto it = table.find("fee_receiver"); it != table.end() && !it->is_null()) {
            auto a = it->is_string() ? eth::parseAddress(it->get<std::string>()) : fail("");
            if (!a) return warn(source + ": \"fee_receiver\" is not an address; its fees are ignored");
            receiver = it->get<std::string>();
        }
        if (auto it = table.find("fee_schedule"); it != table.end() && !it->is_null()) {
            if (!it->is_object()) return warn(source + ": \"fee_schedule\" is not an object; its fees are ignored");
            Decoder d;
            // Keys missing here keep the earlier source's values: over a BaseFee of 30, a table
            // giving only BaseMin still charges 30.
            for (int i = 0; i < 9; ++i) d.integer(*it, kFeeKeys[i], feeField(schedule, i));
            if (d.failed()) return warn(source + ": \"fee_schedule\" " + d.error + "; its fees are ignored");
        }
        for (int i = 0; i < 9; ++i)
            if (feeField(schedule, i) < 0)
                return warn(source + ": the fee schedule's " + kFeeKeys[i] + " is negative; its fees are ignored");
        // The three Max fields do not count as charging, so a schedule with only BaseMax above
        // zero passes with the zero receiver.
        bool charges = schedule.BaseFee > 0 || schedule.BaseMin > 0 || schedule.PoolBaseFee > 0 ||
                       schedule.PoolMin > 0 || schedule.BundleBaseFee > 0 || schedule.BundleMin > 0;
        // The dereference needs `receiver` to parse: it is the zero address's text, or text that
        // parseAddress accepted above or in an earlier source.
        if (charges && eth::parseAddress(receiver)->isZero())
            return warn(source + ": a fee schedule that charges needs a fee receiver; its fees are ignored");
        feeReceiver = receiver;
        fees = schedule;
    }

    // "relay_token" of a whole table; the token itself never reaches a warning.
    void addRelayToken(const Json& table, const std::string& source) {
        // An absent, null or refused token leaves the one from an earlier source in force.
        auto it = table.find("relay_token");
        if (it == table.end() || it->is_null()) return;
        if (!it->is_string() || !net::validRelayToken(it->get<std::string>()))
            return warn(source + ": \"relay_token\" is not 96 letters and digits; ignored");
        relayToken = it->get<std::string>();
    }

    // Accepts a bare list of records, a table object with "chains", or a single record. Fees and
    // the relay token are read from the table form only.
    void addSource(std::string_view text, const std::string& source) {
        // Checked on the raw text before a tree exists, because copying and dumping nested JSON
        // values recurse with their depth.
        if (!eth::jsonDepthWithin(text)) return warn(source + ": nested too deep; ignored");
        Json root = Json::parse(text, nullptr, false);
        if (root.is_discarded()) return warn(source + ": not valid JSON; ignored");
        if (root.is_array()) {
            for (const Json& r : root) addRecord(r);
        } else if (root.is_object() && root.contains("chains")) {
            const Json& chains = root["chains"];
            // A null "chains" is allowed, so a table can carry just fees or a token; any other
            // type drops the whole source, fees included.
            if (!chains.is_array() && !chains.is_null()) return warn(source + ": \"chains\" is not a list; ignored");
            if (chains.is_array())
                for (const Json& r : chains) addRecord(r);
            addFees(root, source);
            addRelayToken(root, source);
        } else if (root.is_object()) {
            addRecord(root);
        } else {
            warn(source + ": neither a chain table nor a chain record; ignored");
        }
    }
};

// Letters are raised and digits kept, and every other byte becomes an underscore: "Base-Test 2"
// gives DRAVOLK_CPS_BASE_TEST_2. Names differing only in such bytes, like "a-b" and "a b", share
// one variable.
std::string envNameFor(std::string_view chainName) {
    std::string out = "DRAVOLK_CPS_";
    for (char c : chainName) {
        if (c >= 'a' && c <= 'z') out += char(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
        else out += '_';
    }
    return out;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Guards both table() and current(). It is not recursive, so a function holding it must not call
// another accessor that locks it.
std::mutex tableMu;
ChainTable& table() {
    // Allocated once and never destroyed, so a background thread still running at process exit
    // does not meet a destructed table.
    static auto* t = new ChainTable;
    return *t;
}
std::optional<ChainInfo>& current() {
    static auto* c = new std::optional<ChainInfo>;
    return *c;
}

}  // namespace

// Reads all fields and then refuses the record if any was wrong, reporting the first error in
// reading order. The range of block_time is left to decodeChainSupply. The catch keeps library
// exceptions from leaving a noexcept function, which would end the process.
Result<ChainInfo> decodeChainInfo(std::string_view json) noexcept {
    try {
        if (!eth::jsonDepthWithin(json)) return fail("nested too deep");
        Json root = Json::parse(json, nullptr, false);
        if (root.is_discarded()) return fail("not valid JSON");
        if (!root.is_object()) return fail("a chain record must be a JSON object");
        Decoder d;
        ChainInfo c;
        d.list(root, "rpc", c.RPC, [&](const Json& e, std::string& out) {
            if (e.is_string()) out = e.get<std::string>();
            else d.wrong("rpc", "not a list of texts");
        });
        d.text(root, "name", c.Name);
        d.address(root, "cps", c.Cps);
        d.text(root, "k", c.K);
        d.text(root, "scan", c.Scan);
        if (const Json* w = d.at(root, "weth")) d.token(*w, "weth", c.WETH);
        d.integer(root, "block_time", c.BlockTime);
        d.integer(root, "chain_id", c.ChainId);
        d.flag(root, "l_2", c.L2);
        d.list(root, "routers", c.Routers, [&](const Json& e, RouterInfo& out) {
            if (!e.is_object()) return d.wrong("routers", "not an object");
            d.text(e, "name", out.Name);
            d.address(e, "addr", out.Addr);
            d.integer(e, "type", out.Type);
        });
        d.list(root, "tokens", c.Tokens, [&](const Json& e, ChainToken& out) { d.token(e, "tokens", out); });
        d.text(root, "relay", c.Relay);
        if (d.failed()) return fail(d.error);
        return c;
    } catch (const std::exception&) {
        return fail("undecodable chain record");
    }
}

// The length comes from the array, so callers must not expect a terminating zero.
std::string_view builtinChainTable() { return {reinterpret_cast<const char*>(kBuiltinBytes), sizeof kBuiltinBytes}; }

std::string userConfigDir() { return platform::configBase() + "/dravolk"; }

ChainSupply composeChainSupply(std::string_view builtin, const std::vector<std::string>& files,
                               const std::function<std::optional<std::string>(const char*)>& getenv,
                               const std::function<void(const std::string&)>& warn) {
    Layers layers(warn);
    layers.addSource(builtin, "the built-in chain table");
    for (const std::string& path : files) {
        if (auto text = readRegularFile(path, kMaxChainsFileBytes)) layers.addSource(*text, path);
        else warn(path + ": cannot be read (not a regular file, or larger than 4 MiB); ignored");
    }
    // Runs after all sources are merged, so the variable wins over every file. An empty variable
    // counts as unset, and a refused one keeps the merged address.
    for (Json& r : layers.records) {
        if (!r.is_object() || !r.contains("name") || !r["name"].is_string()) continue;
        const std::string var = envNameFor(r["name"].get<std::string>());
        auto value = getenv(var.c_str());
        if (!value || value->empty()) continue;
        if (eth::parseAddress(*value)) r["cps"] = *value;
        else warn(var + " is not an address; ignored");
    }
    ChainSupply out;
    // Records go out as text without being decoded, so a bad field surfaces only in
    // decodeChainSupply.
    for (const Json& r : layers.records) out.chains.push_back(r.dump());
    out.feeReceiver = layers.feeReceiver;
    out.fees = layers.fees;
    out.relayToken = layers.relayToken;
    // Read last, so it overrides a token from any table; the warning leaves out the value.
    if (auto token = getenv("DRAVOLK_RELAY_TOKEN"); token && !token->empty()) {
        if (net::validRelayToken(*token)) out.relayToken = *token;
        else warn("DRAVOLK_RELAY_TOKEN is not 96 letters and digits; ignored");
    }
    return out;
}

int64_t defaultBlockTime(std::string_view chainName) { return eth::equalsIgnoringAsciiCase(chainName, "ETH") ? 12 : 3; }

// DRAVOLK_CHAINS comes after the user's file and so overrides it. A missing user file is skipped
// silently, while the variable's path is added unchecked, so a wrong one produces a warning. Its
// whole value is one path.
ChainSupply loadChainSupply() {
    std::vector<std::string> files;
    if (std::string user = userConfigDir() + "/chains.json"; isFile(user)) files.push_back(user);
    if (const char* extra = std::getenv("DRAVOLK_CHAINS"); extra && *extra) files.emplace_back(extra);
    auto env = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto warn = [](const std::string& text) { noteAtStart("链配置提示:" + text); };
    return composeChainSupply(builtinChainTable(), files, env, warn);
}

// `warn` may be empty here, unlike in composeChainSupply, which calls it unconditionally.
ChainTable decodeChainSupply(const ChainSupply& supply, const std::function<void(const std::string&)>& warn) {
    ChainTable t;
    for (size_t i = 0; i < supply.chains.size(); ++i) {
        auto c = decodeChainInfo(supply.chains[i]);
        if (c && (c->BlockTime < 1 || c->BlockTime > kMaxBlockTime)) {
            const int64_t fallback = defaultBlockTime(c->Name);
            // A record without the key takes the default silently; a value out of range is told.
            const Json raw = Json::parse(supply.chains[i], nullptr, false);
            // The raw text is parsed again because the decoded struct cannot tell an absent key
            // from an explicit 0. For a chain named "eth", an explicit 0 is reported and becomes
            // 12.
            const bool given = raw.is_object() && raw.contains("block_time") && !raw["block_time"].is_null();
            if (warn && given)
                warn("链" + c->Name + "的出块时间无效(" + std::to_string(c->BlockTime) + ")，已使用默认值" +
                     std::to_string(fallback) + "秒");
            c->BlockTime = fallback;
        }
        // Numbered by position in the supply, counting from 1, since a record that failed to
        // decode has no name to show.
        if (c) t.chains.push_back(std::move(*c));
        else if (warn) warn("chain record " + std::to_string(i + 1) + " left out: " + c.error().message);
    }
    if (auto a = eth::parseAddress(supply.feeReceiver)) t.feeReceiver = *a;
    else if (warn) warn("the fee receiver is not an address; the zero address is used");
    t.fees = supply.fees;
    t.relayToken = supply.relayToken;
    return t;
}

// Replaces the table as a whole but leaves the current chain alone, which is a separate copy.
void setChainTable(ChainTable t) {
    std::lock_guard lock(tableMu);
    table() = std::move(t);
}

// The copy stays valid and unchanged after a later setChainTable. Use it when receiver and
// schedule must belong to the same table, as feeReceiver() and feeSchedule() lock separately.
ChainTable chainTable() {
    std::lock_guard lock(tableMu);
    return table();
}

eth::Address feeReceiver() {
    std::lock_guard lock(tableMu);
    return table().feeReceiver;
}

FeeSchedule feeSchedule() {
    std::lock_guard lock(tableMu);
    return table().fees;
}

void setCurrentChain(const ChainInfo& chain) {
    std::lock_guard lock(tableMu);
    current() = chain;
}

// Gives a default record when none was chosen; hasCurrentChain() tells the two cases apart.
ChainInfo currentChain() {
    std::lock_guard lock(tableMu);
    return current().value_or(ChainInfo{});
}

// Takes chain and token under one lock, so no setter can run between them. Without a current chain
// the token is still filled in, while name and endpoint keep their defaults.
net::RelaySettings currentRelay() {
    std::lock_guard lock(tableMu);
    net::RelaySettings r;
    if (current()) {
        r.chainName = current()->Name;
        r.endpoint = current()->Relay;
    }
    r.token = table().relayToken;
    return r;
}

// Stays true once setCurrentChain has run, as nothing resets the choice.
bool hasCurrentChain() {
    std::lock_guard lock(tableMu);
    return current().has_value();
}

}  // namespace app
