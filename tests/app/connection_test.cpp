// The connection set-up against a scripted node: every failure row with what it leaves in place,
// the main wallet's balance read and ready flag, the proxy switch, endpoint and key texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/chain_table.hpp"
#include "app/connection.hpp"
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/readiness.hpp"
#include "fake_ui_thread.hpp"
#include "rpc_stub.hpp"

namespace {

using json = nlohmann::json;

// Public test keys (the first two accounts of the common development mnemonic).
constexpr const char* kKeyA = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
// Mixed-case checksum form, which is what address().checksum() and PublicKeyHex return. Balance
// requests carry the same address in lower case, so expectations on the node's side spell it out
// separately.
constexpr const char* kAddressA = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
constexpr const char* kKeyB = "59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d";
constexpr const char* kAddressB = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

// Keeps log lines in memory so that tests can compare whole sequences. The logger and the fixture
// share it through a shared_ptr, and the mutex covers both the writing and the taking of lines.
struct Capture : app::LogOutput {
    std::mutex mu;
    std::vector<std::string> lines;
    size_t write(std::string_view line) override {
        std::lock_guard lock(mu);
        // Drops the first 20 characters and the last one: a line of 25 leaves 4. A line needs at
        // least 20 characters, because substr throws when its start lies past the end.
        lines.emplace_back(line.substr(20, line.size() - 21));  // without the time and the line feed
        return line.size();
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mu);
        // Leaves an empty list behind, so each call returns just what was logged since the one
        // before. Tests also call it and ignore the result to discard set-up lines.
        return std::exchange(lines, {});
    }
};

// The settings page: inputs to give, what was shown, and whether every call came on the UI thread.
struct FakeSettings : app::SettingsView {
    // Holds a reference, so the UI thread object must outlive the view. The fixture ensures this
    // by declaring ui_ before view_.
    explicit FakeSettings(FakeUiThread& ui) : ui_(ui) {}

    ConnectionInputs inputs;
    std::string key;
    std::string shownAddress;
    std::string shownAmount;
    // Set together with the amount, whereas shownAddress is set by its own call. After a failed
    // balance read the address can therefore be new while the amount is still the old one.
    std::string collectionTarget;
    std::atomic<bool> allOnUiThread{true};

    ConnectionInputs connectionInputs() override {
        check();
        return inputs;
    }
    eth::SecretText mainKeyText() override {
        check();
        return eth::SecretText(key);
    }
    void showMainWalletAddress(const std::string& address) override {
        check();
        shownAddress = address;
    }
    void showMainWalletBalance(const std::string& amount, const std::string& address) override {
        check();
        shownAmount = amount;
        collectionTarget = address;
    }

private:
    void check() { allOnUiThread = allOnUiThread && ui_.onUiThread(); }
    FakeUiThread& ui_;
};

// Builds the chain record used by the tests. The decimals matter because the main wallet's balance
// is formatted with them.
app::ChainInfo chainWithCps(const char* cps, uint8_t decimals = 18) {
    app::ChainInfo c;
    c.Name = "Testnet";  // no known chain ID: any node's is taken
    // The result is dereferenced unchecked, so callers must pass a well-formed address.
    c.Cps = *eth::parseAddress(cps);
    c.WETH = {"BNB", {}, decimals, 0};
    return c;
}

// A node answering the chain ID and a balance.
struct Node {
    nettest::RpcStub stub;
    // The defaults are chain 56 and 1.5 coins at 18 decimals, which the page shows as
    // 1.500000000000000000.
    explicit Node(const char* chainId = "0x38", const char* balance = "0x14d1120d7b160000") {
        stub.setResult("eth_chainId", chainId);
        stub.setResult("eth_getBalance", balance);
    }
};

// The connection, current chain, logger and proxy setting are process-wide, so the fixture sets or
// resets them around each test. Without that, a key or ready flag left by one test would change
// the outcome of the next.
class Connection : public ::testing::Test {
protected:
    FakeUiThread ui_;
    std::shared_ptr<Capture> log_ = std::make_shared<Capture>();
    FakeSettings view_{ui_};

    void SetUp() override {
        app::resetConnectionForTests();
        app::setCurrentChain(chainWithCps("0x5FbDB2315678afecb367f032d93F642f64180aa3"));
        app::logger().setOutput(log_);
    }
    void TearDown() override {
        // Detaches this test's capture, so tests that run later do not write into it.
        app::logger().setOutput(nullptr);
        app::resetConnectionForTests();
        app::SetHttpProxy(false, "");
    }

    // Runs the whole set-up as the page would start it. Tests look at the log and the view as soon
    // as it returns, so they rely on it having finished by then.
    void init(const std::string& rpc, const std::string& key) {
        view_.inputs.rpcText = rpc;
        view_.key = key;
        app::InitConfig(view_);
    }
};

TEST_F(Connection, EachFailingStepLeavesWhatCameBeforeItReplacedAndTheRestAsItWas) {
    Node good;                               // chain 56
    Node other("0x61", "0x2386f26fc10000");  // chain 97, 0.01 coin
    nettest::RpcStub noChainId;
    noChainId.setError("eth_chainId", -32601, "the method eth_chainId does not exist/is not available");
    // Answers the chain ID, so the client, binding and key are replaced before the balance step
    // fails.
    nettest::RpcStub noBalance;
    noBalance.setResult("eth_chainId", "0x61");
    noBalance.setError("eth_getBalance", -32000, "header not found");

    struct Row {
        const char* what;
        std::string rpc;
        std::string key;
        std::vector<std::string> logs;
        bool newClient;  // client and chain ID replaced
        bool newBinding;
        const char* mainWallet;  // the main wallet's address afterwards
        const char* amount;      // Settings_WalletAmount afterwards
    };
    // Has the right length of 64 but ends in a character that is not a hex digit, so it is the
    // digits and not the length that cause the rejection.
    const std::string badKey = std::string(kKeyB).substr(0, 63) + "g";
    const Row rows[] = {
        {"no RPC text", "", kKeyB, {"初始化失败，未设置rpc地址"}, false, false, kAddressA, "1.500000000000000000"},
        {"not an http URL",
         "ftp://127.0.0.1:1",
         kKeyB,
         {"初始化rpc", "初始化节点失败:节点地址错误"},
         false,
         false,
         kAddressA,
         "1.500000000000000000"},
        {"no host",
         "http://",
         kKeyB,
         {"初始化rpc", "初始化节点失败:节点地址错误"},
         false,
         false,
         kAddressA,
         "1.500000000000000000"},
        {"a node without eth_chainId",
         noChainId.url(),
         kKeyB,
         {"初始化rpc", "查询链ID失败:…"},
         false,
         false,
         kAddressA,
         "1.500000000000000000"},
        {"nothing listening",
         "http://127.0.0.1:1/v1/SECRETAPIKEY",
         kKeyB,
         {"初始化rpc", "查询链ID失败:网络连接失败"},
         false,
         false,
         kAddressA,
         "1.500000000000000000"},
        {"an invalid key",
         other.stub.url(),
         badKey,
         {"初始化rpc", "读取私钥失败:私钥格式错误"},
         true,
         true,
         kAddressA,
         "1.500000000000000000"},
        {"an empty key",
         other.stub.url(),
         "",
         {"初始化rpc", "读取私钥失败:私钥格式错误"},
         true,
         true,
         kAddressA,
         "1.500000000000000000"},
        {"the balance cannot be read",
         noBalance.url(),
         kKeyB,
         {"初始化rpc", "开始查询账号余额", "查询主账号余额失败2：节点无此数据"},
         true,
         true,
         kAddressB,
         "1.500000000000000000"},
        {"success",
         other.stub.url(),
         "0x" + std::string(kKeyB),
         {"初始化rpc", "开始查询账号余额", "主账号余额查询成功"},
         true,
         true,
         kAddressB,
         "0.010000000000000000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Drops what the previous row left. The view is not reset, but the good set-up that
        // follows writes its address and amount again.
        app::resetConnectionForTests();
        init(good.stub.url(), kKeyA);
        // Confirms the starting state and empties the capture, so the next take holds the second
        // set-up's lines alone.
        ASSERT_EQ(log_->take(), (std::vector<std::string>{"初始化rpc", "开始查询账号余额", "主账号余额查询成功"}));
        const app::Connection before = app::connection();
        ASSERT_EQ(before.chainId, 56u);

        init(row.rpc, row.key);
        const std::vector<std::string> logs = log_->take();
        // An expected line ending in "…" stands for any line that starts like it and goes on.
        ASSERT_EQ(logs.size(), row.logs.size()) << ::testing::PrintToString(logs);
        // Indexing row.logs with the same i relies on the size assertion above, which ends the
        // test on a mismatch.
        for (size_t i = 0; i < logs.size(); ++i) {
            const std::string& want = row.logs[i];
            if (want.ends_with("…")) {
                // size() counts bytes, and the ellipsis takes three of them in UTF-8, so its
                // measured size is cut off and not a single character.
                const std::string head = want.substr(0, want.size() - std::string("…").size());
                // The line must be longer than the head, so a message whose reason came out empty
                // fails.
                EXPECT_TRUE(logs[i].starts_with(head) && logs[i].size() > head.size()) << logs[i];
            } else {
                EXPECT_EQ(logs[i], want);
            }
            EXPECT_EQ(logs[i].find("SECRETAPIKEY"), std::string::npos) << "the URL's path in the log";
        }
        for (const auto& line : logs) {
            EXPECT_EQ(line.find(std::string(kKeyB).substr(0, 16)), std::string::npos) << "a key in the log";
            // badKey shares its first 63 characters with key B. This window covers characters 8 to
            // 23 and the one above 0 to 15, so a quotation that leaves out the first few is still
            // found.
            EXPECT_EQ(line.find(badKey.substr(8, 16)), std::string::npos) << "a key in the log";
        }
        const app::Connection after = app::connection();
        EXPECT_EQ(after.rpc != before.rpc, row.newClient);
        // The good node reports 0x38, which is 56, and both replacement nodes report 0x61, which
        // is 97, so the number tells whose client is in place.
        EXPECT_EQ(after.chainId, row.newClient ? 97u : 56u);
        // Both set-ups use the same contract address, so a difference here means that a new
        // binding was built and not that the address changed.
        EXPECT_EQ(after.cps != before.cps, row.newBinding);
        EXPECT_EQ(after.mainKey->address().checksum(), row.mainWallet);
        EXPECT_EQ(view_.shownAddress, row.mainWallet);
        EXPECT_EQ(view_.shownAmount, row.amount);
        EXPECT_TRUE(app::mainWalletIsReady());  // once ready, always ready
    }
    EXPECT_TRUE(view_.allOnUiThread);
}

// Here no earlier wallet exists to fall back on, unlike in the rows above, so the main key stays
// null and the page shows no address.
TEST_F(Connection, TheClientIsUsableAndTheWalletNotReadyAfterAnEmptyKey) {
    Node node;
    init(node.stub.url(), "");
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"初始化rpc", "读取私钥失败:私钥格式错误"}));
    const app::Connection c = app::connection();
    ASSERT_TRUE(c.rpc);
    // Asks the node again through the stored client, which proves that the client works and is not
    // merely set.
    EXPECT_EQ(*c.rpc->chainId(), 56u);
    EXPECT_EQ(c.cps->address(), *eth::parseAddress("0x5FbDB2315678afecb367f032d93F642f64180aa3"));
    EXPECT_FALSE(c.mainKey);
    // Needs less than CheckInit: a client is enough, without a wallet. It logs nothing here, as
    // the one line taken below comes from CheckInit.
    EXPECT_TRUE(app::CheckConnection());
    EXPECT_FALSE(app::CheckInit());
    EXPECT_EQ(log_->take(), std::vector<std::string>{"还未初始化主账号信息"});
    EXPECT_TRUE(view_.shownAddress.empty());
}

TEST_F(Connection, CheckInitRefusesUntilTheMainWalletIsRead) {
    // With no client at all the refusal names the node. Once a client exists but no wallet does,
    // it names the main account instead, as the test above shows.
    EXPECT_FALSE(app::CheckInit());
    EXPECT_EQ(log_->take(), std::vector<std::string>{"还未初始化节点"});
    Node node;
    init(node.stub.url(), kKeyA);
    log_->take();
    EXPECT_TRUE(app::CheckInit());
    EXPECT_TRUE(log_->take().empty());
    // Exactly one request, made by the set-up: CheckInit answers from the stored ready flag and
    // does not ask the node.
    EXPECT_EQ(node.stub.callsOf("eth_getBalance"),
              std::vector<json>{json::array({"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266", "latest"})});
}

TEST_F(Connection, TheBalanceIsShownInFullWithTheNativeCoinsDecimals) {
    struct Case {
        const char* wei;
        uint8_t decimals;
        const char* shown;
    };
    const Case cases[] = {
        {"0x14d1120d7b160000", 18, "1.500000000000000000"},    // 1.5 coins
        {"0x10000000000000000", 18, "18.446744073709551600"},  // 2^64 wei, to 16 places
        {"0x0", 18, "0.000000000000000000"},
        {"0xf4240", 6, "1.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wei);
        app::resetConnectionForTests();
        // Has to come before init, which formats the balance with the current chain's decimals.
        // 0xf4240 is 1000000, so 6 decimals give 1.000000.
        app::setCurrentChain(chainWithCps("0x5FbDB2315678afecb367f032d93F642f64180aa3", c.decimals));
        Node node("0x38", c.wei);
        init(node.stub.url(), kKeyA);
        EXPECT_EQ(view_.shownAmount, c.shown);
        EXPECT_EQ(view_.collectionTarget, kAddressA);
        // The stored balance stays exact even where the text is not: 2^64 ends in 1616, which the
        // page shows as 1600. It also exceeds 64 bits, hence the big integer.
        EXPECT_EQ(app::mainWalletBalance(), *eth::parseBigInt(c.wei));
    }
}

TEST_F(Connection, AFailedReadKeepsTheLastBalanceAndTheReadyFlag) {
    Node node("0x38", "0x2a");
    init(node.stub.url(), kKeyA);
    ASSERT_TRUE(app::mainWalletIsReady());
    log_->take();
    node.stub.setError("eth_getBalance", -32000, "busy");
    app::setMainWalletKey(*eth::PrivateKey::parse(kKeyB));  // as 读取 does: the new key at once
    // Reads the balance for the key just set, without a new connection. The read fails, so 42,
    // read for wallet A, remains next to wallet B's key.
    app::UpdateMainSol(view_);
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"开始查询账号余额", "查询主账号余额失败2：操作失败"}));
    EXPECT_EQ(app::mainWalletBalance(), 42);
    EXPECT_TRUE(app::mainWalletIsReady());
    EXPECT_EQ(app::connection().mainKey->address().checksum(), kAddressB);
    // The last request already names wallet B, so the key was picked up before the read failed.
    EXPECT_EQ(node.stub.callsOf("eth_getBalance").back()[0], "0x70997970c51812dc3a010c7d01b50e0d17dc79c8");
}

// A new main key of another wallet hands the key it replaced to the change handler, once; the same
// wallet's key again, or the first key, hands nothing.
TEST_F(Connection, AChangedMainKeyHandsTheOldKeyOver) {
    std::vector<std::string> previous;
    app::setMainKeyChangeHandler([&](std::shared_ptr<const eth::PrivateKey> old) {
        previous.push_back(old->address().checksum());
        // The handler runs after the swap, so code in it that asks for the connection sees the new
        // key and gets the old one only through its argument.
        EXPECT_EQ(app::connection().mainKey->address().checksum(), kAddressB) << "the new key is in place";
    });
    app::setMainWalletKey(*eth::PrivateKey::parse(kKeyA));
    app::setMainWalletKey(*eth::PrivateKey::parse(kKeyA));
    app::setMainWalletKey(*eth::PrivateKey::parse(kKeyB));
    // The handler refers to local variables and must be removed before they go out of scope. The
    // change from B back to A that follows then adds nothing to the list.
    app::setMainKeyChangeHandler({});
    app::setMainWalletKey(*eth::PrivateKey::parse(kKeyA));
    EXPECT_EQ(previous, (std::vector<std::string>{kAddressA}));
}

// After a batch: read again quietly, shown through the follower on the UI thread without waiting for
// it; a failed read or one that a new key overtook leaves the balance and the page as they were.
TEST_F(Connection, ARefreshAfterABatchIsQuietAndDropsAFailedOrOvertakenRead) {
    std::vector<std::string> shown;
    std::atomic<bool> onUiThread{true};
    // The follower is registered on the UI thread, where it is later called too.
    ui_.runAndWait([&] {
        app::followMainSol([&](const std::string& amount) {
            onUiThread = onUiThread && ui_.onUiThread();
            shown.push_back(amount);
        });
    });
    app::RefreshMainSol();  // no connection yet
    ui_.runAndWait([] {});  // what it posted has run
    EXPECT_TRUE(shown.empty());

    Node node("0x38", "0x2a");
    init(node.stub.url(), kKeyA);
    log_->take();
    // This is 0.5 coins. Only the refresh can pick it up, since the set-up has already read 42.
    node.stub.setResult("eth_getBalance", "0x6f05b59d3b20000");
    app::RefreshMainSol();
    // RefreshMainSol posts its result without waiting. The empty task is queued behind it, so once
    // that has run, the follower has been called.
    ui_.runAndWait([] {});
    EXPECT_EQ(shown, std::vector<std::string>{"0.500000000000000000"});
    EXPECT_EQ(app::mainWalletBalance(), eth::BigInt("500000000000000000"));

    node.stub.setError("eth_getBalance", -32000, "busy");
    app::RefreshMainSol();
    // Replaces the error set above and changes the key from inside the node's answer. The 0x63
    // returned was asked for wallet A but arrives when B is the main wallet, so it must be
    // dropped.
    node.stub.setResponder("eth_getBalance", [](const json&) {
        app::setMainWalletKey(*eth::PrivateKey::parse(kKeyB));  // 读取 while the read is under way
        return json("0x63");
    });
    app::RefreshMainSol();
    ui_.runAndWait([] {});
    // The single entry is the 0.5 from the first good refresh; neither the failed nor the
    // overtaken read added one.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(app::mainWalletBalance(), eth::BigInt("500000000000000000"));
    // Nothing was logged since the set-up, not even for the failed read, whereas UpdateMainSol
    // reports its start and its failure.
    EXPECT_TRUE(log_->take().empty());
    EXPECT_TRUE(onUiThread);
    // Removed on the UI thread, and waited for, because the follower refers to locals of this
    // test.
    ui_.runAndWait([] { app::followMainSol(nullptr); });
}

// ---- Texts typed on the settings page.

TEST_F(Connection, ANodeOfAnotherChainIsRefusedAndNothingIsSignedForIt) {
    app::ChainInfo chosen = chainWithCps("0x5FbDB2315678afecb367f032d93F642f64180aa3");
    chosen.Name = "BSC";
    // An ID in the record takes precedence over the one known for the name, so BSC stands for
    // 31337 here and not for 56.
    chosen.ChainId = 31337;
    app::setCurrentChain(chosen);
    Node mainnet("0x1");
    init(mainnet.stub.url(), kKeyB);
    EXPECT_EQ(app::connection().rpc, nullptr);
    EXPECT_FALSE(app::mainWalletIsReady());
    const std::vector<std::string> lines = log_->take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "初始化节点失败:节点的链ID是1，与所选链BSC的链ID31337不符，请更换RPC地址");
    // The chain is compared before the wallet steps, so the node is asked for its ID and never for
    // a balance.
    EXPECT_TRUE(mainnet.stub.callsOf("eth_getBalance").empty());
}

TEST(ChainCheck, TheRecordsChainIdElseTheKnownIdOfItsNameMustMatchTheNode) {
    // A recordId of 0 means that none is set, and the name decides, ignoring case: bsc expects 56.
    // Local has no known ID, so with 0 it takes node 5, but with 7 it refuses it.
    struct Case {
        const char* name;
        uint64_t recordId;
        uint64_t node;
        bool taken;
    } cases[] = {
        {"BSC", 31337, 31337, true}, {"BSC", 31337, 56, false}, {"bsc", 0, 56, true},  {"BSC", 0, 1, false},
        {"ETH", 0, 1, true},         {"Eth", 0, 56, false},     {"Local", 0, 5, true}, {"Local", 7, 5, false},
    };
    for (const Case& c : cases) {
        app::ChainInfo chain;
        chain.Name = c.name;
        chain.ChainId = c.recordId;
        auto r = app::checkNodeChain(c.node, chain);
        EXPECT_EQ(bool(r), c.taken) << c.name << " " << c.recordId << " " << c.node;
        if (!r) {
            EXPECT_EQ(r.error().kind, eth::ErrorKind::WrongChain);
        }
    }
}

TEST(ProxySwitch, SetsThreeVariablesOrRemovesAllFour) {
    // Switching on leaves this variable as it is, while switching off removes it too, although the
    // switch did not set it.
    setenv("HTTP_PROXY", "http://untouched:1", 1);
    app::SetHttpProxy(true, "7890");
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy"}) {
        ASSERT_NE(std::getenv(name), nullptr) << name;
        EXPECT_STREQ(std::getenv(name), "http://127.0.0.1:7890") << name;
    }
    EXPECT_STREQ(std::getenv("HTTP_PROXY"), "http://untouched:1");
    app::SetHttpProxy(false, "7890");
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
}

// Opening checks the text alone as far as a listener goes: a URL with nobody behind it still
// opens, and the set-up fails later at the chain ID query.
TEST(EndpointText, OnlyHttpUrlsWithAHostOpenAClient) {
    const std::pair<const char*, bool> cases[] = {
        {"https://bsc-dataseed.bnbchain.org", true},
        {"http://127.0.0.1:8545", true},
        {"HTTPS://Example.com/v1/abc?key=1", true},
        {"http://user:pw@[::1]:8545/", true},
        {"", false},
        {"127.0.0.1:8545", false},
        {"ws://127.0.0.1:8546", false},
        {"http://", false},
        {"http://:8545", false},
        {"http://host:port", false},
        {"http://host:70000", false},
        {"http://host name", false},
        {" http://127.0.0.1:8545", false},
        {"http://[::1", false},
    };
    // The scheme may be in any case, but the text is not trimmed, so a leading space is refused.
    // Port 70000 is refused because ports end at 65535.
    for (const auto& [text, ok] : cases) EXPECT_EQ(bool(app::openRpcClient(text)), ok) << text;
}

TEST(MainKeyText, OneLowerCasePrefixIsRemovedAndErrorsNeverQuoteTheText) {
    struct Case {
        std::string text;
        const char* address;  // nullptr: rejected
    };
    // The doubled prefix replaces the key's first two digits, so its length equals that of a valid
    // prefixed key. After one prefix is removed, an x remains among the 64 characters and the key
    // is refused.
    const Case cases[] = {
        {kKeyA, kAddressA},
        {"0x" + std::string(kKeyA), kAddressA},
        {"0X" + std::string(kKeyA), nullptr},
        {"0x0x" + std::string(kKeyA).substr(2), nullptr},
        {" " + std::string(kKeyA), nullptr},
        {std::string(kKeyA).substr(0, 63), nullptr},
        {std::string(64, '0'), nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto key = app::parseMainKey(eth::SecretText(c.text));
        if (c.address) {
            ASSERT_TRUE(key) << c.text;
            // Despite its name, the function returns the address in checksum form, not the public
            // key.
            EXPECT_EQ(eth::PublicKeyHex(*key), c.address);
        } else {
            ASSERT_FALSE(key) << c.text;
            // substr throws for a text of fewer than four characters, and a very short fragment
            // could turn up in a message by chance.
            if (c.text.size() > 8) {
                EXPECT_EQ(key.error().message.find(c.text.substr(4, 8)), std::string::npos);
            }
        }
    }
}

}  // namespace
