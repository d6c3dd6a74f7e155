// The chain table: one record's decoding, the built-in table, and the sources laid over it (the
// user's file, DRAVOLK_CHAINS, DRAVOLK_CPS_<NAME>) with the fee receiver and the fee schedule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/chain_table.hpp"

namespace {

namespace fs = std::filesystem;

// Dereferences the parse result without checking it, so pass only well-formed address literals.
eth::Address addr(const char* text) { return *eth::parseAddress(text); }

constexpr const char* kZero = "0x0000000000000000000000000000000000000000";
constexpr const char* kCps = "0x5FbDB2315678afecb367f032d93F642f64180aa3";
constexpr const char* kReceiver = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

// A local chain's record as the devnet writes it.
constexpr const char* kLocalRecord = R"({
  "rpc": ["http://127.0.0.1:8545"],
  "name": "BSC",
  "cps": "0x5FbDB2315678afecb367f032d93F642f64180aa3",
  "k": "", "scan": "",
  "weth": {"name": "BNB", "addr": "0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c", "decimals": 18, "type": 0},
  "block_time": 1, "chain_id": 31337,
  "l_2": false,
  "routers": [
    {"name": "PancakeV2", "addr": "0xe7f1725E7734CE288F8367e1Bb143E90bb3F0512", "type": 31},
    {"name": "FourMeme", "addr": "0xF251F83e40a78868FcfA3FA4599Dad6494E46034", "type": 42}
  ],
  "tokens": [
    {"name": "BNB", "addr": "0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c", "decimals": 18, "type": 0},
    {"name": "USDT", "addr": "0x9fE46736679d2D9a65F0992F2272dE9f3c7fa6e0", "decimals": 18, "type": 1}
  ]
})";

// Checks the second router and the second token along with the list sizes, which shows that list
// order is kept. The record's values mostly differ from the defaults, so a key that is not decoded
// shows up as a mismatch.
TEST(ChainRecord, DecodesEveryField) {
    auto c = app::decodeChainInfo(kLocalRecord);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->RPC, std::vector<std::string>{"http://127.0.0.1:8545"});
    EXPECT_EQ(c->Name, "BSC");
    EXPECT_EQ(c->Cps, addr(kCps));
    EXPECT_EQ(c->WETH, (app::ChainToken{"BNB", addr("0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c"), 18, 0}));
    EXPECT_EQ(c->BlockTime, 1);
    EXPECT_EQ(c->ChainId, 31337u);
    EXPECT_FALSE(c->L2);
    ASSERT_EQ(c->Routers.size(), 2u);
    EXPECT_EQ(c->Routers[1], (app::RouterInfo{"FourMeme", addr("0xF251F83e40a78868FcfA3FA4599Dad6494E46034"), 42}));
    ASSERT_EQ(c->Tokens.size(), 2u);
    EXPECT_EQ(c->Tokens[1], (app::ChainToken{"USDT", addr("0x9fE46736679d2D9a65F0992F2272dE9f3c7fa6e0"), 18, 1}));
}

TEST(ChainRecord, AcceptsOmissionsAndRejectsWrongValues) {
    struct Case {
        const char* json;
        bool ok;
    };
    // The values sit on the edges of the rules. Decimals pass at 255 and fail at 256 and -1;
    // block_time fails at 9223372036854775808, one more than a signed 64-bit integer holds.
    // Missing keys, unknown keys and a null list or token are accepted, but a present value of the
    // wrong JSON kind rejects the whole record: 1 is no boolean, "3" no number, 1.5 no integer. An
    // address may be left out, yet an empty text is not an address.
    const Case cases[] = {
        {R"({"name": "X"})", true},
        {R"({"name": "X", "rpc": null, "routers": null, "weth": null, "extra": [1, 2]})", true},
        {R"({"name": "X", "l_2": true, "block_time": 2})", true},
        {R"({"name": "X", "weth": {"decimals": 255, "type": 255}})", true},
        {R"({"name": "X", "cps": "0X5FBDB2315678AFECB367F032D93F642F64180AA3"})", true},
        {R"({"name": 5})", false},
        {R"({"name": "X", "rpc": "http://a"})", false},
        {R"({"name": "X", "rpc": ["http://a", 1]})", false},
        {R"({"name": "X", "cps": "0x5FbDB2315678afecb367f032d93F642f64180aa"})", false},  // 39 digits
        {R"({"name": "X", "cps": "5FbDB2315678afecb367f032d93F642f64180aa3"})", false},   // no 0x
        {R"({"name": "X", "cps": ""})", false},
        {R"({"name": "X", "weth": {"decimals": 256}})", false},
        {R"({"name": "X", "tokens": [{"decimals": -1}]})", false},
        {R"({"name": "X", "routers": [{"type": 1.5}]})", false},
        {R"({"name": "X", "routers": [5]})", false},
        {R"({"name": "X", "block_time": "3"})", false},
        {R"({"name": "X", "block_time": 9223372036854775808})", false},
        {R"({"name": "X", "l_2": 1})", false},
        {R"(["name", "X"])", false},
        {R"(null)", false},
        {R"({"name": "X")", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(app::decodeChainInfo(c.json)), c.ok) << c.json;
    // A record with just a name and a flag decodes: the endpoint list is empty, the contract
    // address zero and the block time 0, while the flag that was given is taken over.
    auto partial = app::decodeChainInfo(R"({"name": "X", "l_2": true})");
    ASSERT_TRUE(partial);
    EXPECT_TRUE(partial->RPC.empty());
    EXPECT_TRUE(partial->Cps.isZero());
    EXPECT_EQ(partial->BlockTime, 0);
    EXPECT_TRUE(partial->L2);
}

// ---- Sources.

std::vector<std::string> noWarnings;

// Runs both steps of building a table on files of the test's own: compose() merges the built-in
// table, the files and the variables into a ChainSupply, and table() decodes that into a
// ChainTable. Both steps report into warnings_, so its order is composing first, decoding second.
// GoogleTest makes a new fixture object for each test, so env_ and warnings_ start empty there,
// but they keep their content across several table() calls inside one test.
class ChainSources : public ::testing::Test {
protected:
    // Process id and test name together keep test processes that run at the same time out of each
    // other's directories. current_test_info() is valid here because the fixture is constructed
    // while its test is the current one.
    fs::path dir_ = fs::temp_directory_path() / ("dravolk-chains-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::map<std::string, std::string> env_;
    std::vector<std::string> warnings_;

    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const char* name, const std::string& content) {
        fs::path p = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out for reading.
        std::ofstream(p) << content;
        return p.string();
    }

    app::ChainSupply compose(const std::vector<std::string>& files) {
        // Variables are looked up in env_ and not in the process environment, so a test sets one
        // by adding an entry. A name without an entry comes back as nullopt, which differs from a
        // variable set to an empty text.
        return app::composeChainSupply(
            app::builtinChainTable(), files,
            [this](const char* name) -> std::optional<std::string> {
                auto it = env_.find(name);
                return it == env_.end() ? std::nullopt : std::optional(it->second);
            },
            [this](const std::string& w) { warnings_.push_back(w); });
    }
    app::ChainTable table(const std::vector<std::string>& files) {
        return app::decodeChainSupply(compose(files), [this](const std::string& w) { warnings_.push_back(w); });
    }
    static std::vector<std::string> names(const app::ChainTable& t) {
        std::vector<std::string> out;
        for (const auto& c : t.chains) out.push_back(c.Name);
        return out;
    }
};

// Other tests address the chains by position, ETH at 0 and BSC at 1, so the order checked here
// matters to them too. Each chain needs an endpoint, a wrapped coin that is also its first token,
// and at least one router of each of the two types looked for.
TEST_F(ChainSources, TheBuiltInTableServesEthereumAndBnbChainWithoutFees) {
    auto t = table({});
    EXPECT_EQ(warnings_, noWarnings);
    ASSERT_EQ(names(t), (std::vector<std::string>{"ETH", "BSC"}));
    for (const auto& c : t.chains) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.RPC.empty());
        for (const auto& url : c.RPC) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        EXPECT_TRUE(c.Cps.isZero());  // a setting until the helper contract is deployed
        EXPECT_EQ(c.WETH.Decimals, 18);
        EXPECT_GT(c.BlockTime, 0);
        ASSERT_FALSE(c.Tokens.empty());
        EXPECT_EQ(c.Tokens[0].Addr, c.WETH.Addr);
        bool v2 = false, v3 = false;
        for (const auto& r : c.Routers) {
            v2 = v2 || r.Type == app::kRouterV2;
            v3 = v3 || r.Type == app::kRouterV3;
        }
        EXPECT_TRUE(v2 && v3);
    }
    const auto& bsc = t.chains[1];
    EXPECT_EQ(bsc.WETH.Name, "BNB");
    EXPECT_EQ(bsc.WETH.Addr, addr("0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c"));
    bool launchpad = false;
    for (const auto& r : bsc.Routers)
        launchpad = launchpad ||
                    (r.Type == app::kRouterFourMeme && r.Addr == addr("0xF251F83e40a78868FcfA3FA4599Dad6494E46034"));
    EXPECT_TRUE(launchpad);
    EXPECT_TRUE(t.feeReceiver.isZero());
    EXPECT_EQ(t.fees, app::FeeSchedule{});
}

// A mistyped digit of a mixed-case address breaks its checksum.
TEST_F(ChainSources, EveryBuiltInAddressCarriesItsChecksum) {
    // Scans the table as plain text instead of decoding it, which keeps the letter case that a
    // decoded address would lose. The iterators point into text, so it has to be a named string
    // that outlives the loop.
    const std::string text(app::builtinChainTable());
    const std::regex address("0x[0-9a-fA-F]{40}");
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator(); ++it) {
        const std::string a = it->str();
        EXPECT_EQ(*eth::toChecksum(a), a);
        ++seen;
    }
    // Guards against a pass without any check: if the pattern stopped matching, the loop body
    // would never run and no comparison could fail.
    EXPECT_GT(seen, 15);
}

// Names are matched without regard to case: "bsc" finds BSC, keeps its place in the table and puts
// its own spelling in the name. Keys it does not give, such as the three routers, remain from the
// built-in record. "Local" matches nothing and goes to the end.
TEST_F(ChainSources, ARecordOfAKnownNamePatchesItAndANewOneIsAppended) {
    auto user = file("user.json", std::string(R"([{"name": "bsc", "cps": ")") + kCps + R"("}])");
    auto local = file("local.json", R"({"name": "Local", "rpc": ["http://127.0.0.1:8545"]})");
    auto t = table({user, local});
    EXPECT_EQ(warnings_, noWarnings);
    ASSERT_EQ(names(t), (std::vector<std::string>{"ETH", "bsc", "Local"}));
    EXPECT_EQ(t.chains[1].Cps, addr(kCps));
    EXPECT_EQ(t.chains[1].WETH.Name, "BNB");  // the keys not given stay
    EXPECT_EQ(t.chains[1].Routers.size(), 3u);
    EXPECT_EQ(t.chains[2].RPC, std::vector<std::string>{"http://127.0.0.1:8545"});
}

// The local record lists two routers where the built-in one has three. Equality with the record
// decoded on its own therefore proves that no built-in router or token was carried over.
TEST_F(ChainSources, TheLocalChainsRecordReplacesTheChainOfItsName) {
    auto t = table({file("chain.json", kLocalRecord)});
    EXPECT_EQ(warnings_, noWarnings);
    ASSERT_EQ(names(t), (std::vector<std::string>{"ETH", "BSC"}));
    EXPECT_EQ(t.chains[1], *app::decodeChainInfo(kLocalRecord));  // lists are replaced, not merged
}

// block_time is 13 in the first file and 14 in the second, and the later one stays. The two files
// also show two accepted shapes, a bare record and an object with a "chains" list. A variable with
// a malformed address changes nothing and leaves one warning that names it.
TEST_F(ChainSources, LaterSourcesWinAndTheEnvironmentSetsTheHelperContract) {
    auto user = file("user.json", R"({"name": "ETH", "block_time": 13})");
    auto extra = file("extra.json", R"({"chains": [{"name": "ETH", "block_time": 14}]})");
    env_["DRAVOLK_CPS_ETH"] = kCps;
    env_["DRAVOLK_CPS_BSC"] = "0x1234";
    auto t = table({user, extra});
    EXPECT_EQ(t.chains[0].BlockTime, 14);
    EXPECT_EQ(t.chains[0].Cps, addr(kCps));
    EXPECT_TRUE(t.chains[1].Cps.isZero());
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("DRAVOLK_CPS_BSC"), std::string::npos);
}

TEST_F(ChainSources, FaultySourcesAreSkippedAndUndecodableRecordsLeftOut) {
    auto broken = file("broken.json", R"({"name": "ETH", )");
    auto scalar = file("scalar.json", "42");
    auto mixed = file("mixed.json", R"([{"name": "A"}, {"name": "B", "routers": 5}, {"name": "C"}])");
    // Two hundred thousand nested brackets would exhaust the stack of a parser that recurses per
    // level, so the depth has to be refused before that happens.
    auto deep =
        file("deep.json", R"([{"name": "D", "k": )" + std::string(200000, '[') + std::string(200000, ']') + "}]");
    auto t = table({broken, (dir_ / "missing.json").string(), scalar, mixed, deep});
    EXPECT_EQ(names(t), (std::vector<std::string>{"ETH", "BSC", "A", "C"}));
    // Four warnings come from composing, in file order, and the last from decoding. That is why
    // record B of mixed.json is reported after deep.json although its file comes earlier. It is
    // "record 4" because positions count from one through the merged table: ETH, BSC, A, B.
    ASSERT_EQ(warnings_.size(), 5u);
    EXPECT_NE(warnings_[0].find("broken.json"), std::string::npos);
    EXPECT_NE(warnings_[1].find("missing.json"), std::string::npos);
    EXPECT_NE(warnings_[2].find("scalar.json"), std::string::npos);
    EXPECT_NE(warnings_[3].find("deep.json: nested too deep"), std::string::npos);
    EXPECT_NE(warnings_[4].find("record 4"), std::string::npos);
}

TEST_F(ChainSources, TheFeeScheduleIsLaidOverKeyByKeyWhenItCanBePaid) {
    struct Case {
        std::vector<const char*> tables;  // whole-table sources in order
        app::FeeSchedule fees;
        const char* receiver;
        size_t warnings;
    };
    // The fee values are listed as base, pool and bundle, each with rate, minimum and maximum. A
    // source's receiver and rates are taken or dropped together: with a BaseFee of -1 the valid
    // receiver beside it is ignored as well and the result is the zero address. In the last case
    // the bad receiver drops the 20 of its own source, and the earlier 10 stays.
    const Case cases[] = {
        // receiver and rates together
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
              "fee_schedule": {"BaseFee": 30, "BaseMin": 0, "BaseMax": 1000000000000000,
                               "PoolBaseFee": 100, "PoolMin": 1, "PoolMax": 9223372036854775807,
                               "BundleBaseFee": 50, "BundleMin": 2, "BundleMax": 3}})"},
         {30, 0, 1000000000000000, 100, 1, INT64_MAX, 50, 2, 3},
         kReceiver,
         0},
        // the receiver from one source, some rates from the next
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"})",
          R"({"fee_schedule": {"BaseFee": 30, "BaseMax": 5}})"},
         {30, 0, 5, 0, 0, 0, 0, 0, 0},
         kReceiver,
         0},
        // a fee that would be charged with no one to receive it
        {{R"({"fee_schedule": {"BundleMin": 7}})"}, {}, kZero, 1},
        // negative, fractional or out-of-range values
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", "fee_schedule": {"BaseFee": -1}})"},
         {},
         kZero,
         1},
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", "fee_schedule": {"BaseFee": 0.5}})"},
         {},
         kZero,
         1},
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
              "fee_schedule": {"PoolMax": 9223372036854775808}})"},
         {},
         kZero,
         1},
        // a bad receiver leaves the earlier fees in force
        {{R"({"fee_receiver": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", "fee_schedule": {"BaseFee": 10}})",
          R"({"fee_receiver": "nobody", "fee_schedule": {"BaseFee": 20}})"},
         {10, 0, 0, 0, 0, 0, 0, 0, 0},
         kReceiver,
         1},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n counts files, not cases, since it grows in the inner loop. The second case writes two
        // files, so the third one is traced as 3.
        SCOPED_TRACE(n);
        // All cases share one fixture object, so the warnings of the case before have to go before
        // these are counted.
        warnings_.clear();
        std::vector<std::string> files;
        // t + 1 skips the opening brace of the case's text, so that an empty "chains" list can be
        // put in front: {"fee_schedule": ...} becomes {"chains": [], "fee_schedule": ...}. This
        // makes the file a whole table and not a single chain record.
        for (const char* t : c.tables)
            files.push_back(
                file(("fees" + std::to_string(n++) + ".json").c_str(), std::string(R"({"chains": [], )") + (t + 1)));
        auto t = table(files);
        EXPECT_EQ(t.fees, c.fees);
        EXPECT_EQ(t.feeReceiver, addr(c.receiver));
        EXPECT_EQ(warnings_.size(), c.warnings);
        EXPECT_EQ(names(t), (std::vector<std::string>{"ETH", "BSC"}));
    }
}

// Builds the supply by hand and skips composing, so the decoding step has to cope with a bad
// receiver by itself. It warns once and still passes the nine fee values through unchanged.
TEST(ChainSupply, AnUndecodableFeeReceiverBecomesTheZeroAddress) {
    std::vector<std::string> warnings;
    app::ChainSupply s{{R"({"name": "X"})"}, "0xnope", {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    auto t = app::decodeChainSupply(s, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(t.feeReceiver.isZero());
    EXPECT_EQ(t.fees, (app::FeeSchedule{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(warnings.size(), 1u);
}

#ifndef __APPLE__
TEST(ChainSupply, TheUsersFilesLiveInTheConfigurationDirectory) {
    // The old values are copied into strings because a later setenv may invalidate the pointers
    // getenv returned. After that oldXdg serves only to tell whether the variable was set at all.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("HOME", "/home/someone", 1);
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* dir;
    };
    // An unset, an empty and a relative value all fall back to .config under HOME. The trailing
    // slash of "/xdg/" must not end up doubled in the result.
    const Case cases[] = {
        {nullptr, "/home/someone/.config/dravolk"},
        {"", "/home/someone/.config/dravolk"},
        {"relative/dir", "/home/someone/.config/dravolk"},  // only absolute paths count
        {"/xdg/", "/xdg/dravolk"},
    };
    for (const auto& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(app::userConfigDir(), c.dir);
    }
    setenv("HOME", home.c_str(), 1);
    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}
#endif

// Changing the caller's record after the call must not reach the stored one. The chosen chain is
// process-wide and stays set when the test ends.
TEST(CurrentChain, IsACopyReplacedOnEachSelection) {
    app::ChainInfo a;
    a.Name = "A";
    app::setCurrentChain(a);
    a.Name = "changed";
    EXPECT_EQ(app::currentChain().Name, "A");
    EXPECT_TRUE(app::hasCurrentChain());
}

}  // namespace

TEST_F(ChainSources, TheRelayEndpointIsPerChainAndItsTokenComesFromATableOrTheEnvironment) {
    const std::string fileToken(96, 'F'), envToken = std::string(95, 'e') + "9";
    auto tables = file("tables.json", R"({"chains": [{"name": "BSC", "relay": "https://relay.example/bsc"}],
                                          "relay_token": ")" +
                                          fileToken + R"("})");
    auto t = table({tables});
    EXPECT_EQ(t.chains[1].Relay, "https://relay.example/bsc");
    EXPECT_EQ(t.chains[0].Relay, "");
    EXPECT_EQ(t.relayToken, fileToken);
    EXPECT_TRUE(warnings_.empty());

    env_["DRAVOLK_RELAY_TOKEN"] = envToken;
    // The same file is read again, so the difference comes from the variable alone: its token wins
    // over the one in the file.
    EXPECT_EQ(table({tables}).relayToken, envToken);

    // A malformed token is ignored with a warning that never repeats it.
    const std::string badToken = std::string(89, 'x') + "-secret";
    env_["DRAVOLK_RELAY_TOKEN"] = badToken;
    auto shortFile = file("short.json", R"({"chains": [], "relay_token": "tooShortSecret"})");
    EXPECT_EQ(table({tables}).relayToken, fileToken);
    EXPECT_EQ(table({shortFile}).relayToken, "");
    // The bad variable is still set for both calls: the first warns once, about the variable, and
    // the second twice, about the variable and the short token of the file. The calls above added
    // none.
    ASSERT_EQ(warnings_.size(), 3u);
    // Both spellings are searched because the variable's token contains "secret" and the file's
    // token "Secret".
    for (const auto& w : warnings_) {
        EXPECT_EQ(w.find("secret"), std::string::npos) << w;
        EXPECT_EQ(w.find("Secret"), std::string::npos) << w;
    }
}
