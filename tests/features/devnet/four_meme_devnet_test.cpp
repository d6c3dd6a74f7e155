// The launch on the local chain, through the devnet's launchpad web service and bundle relay: the
// creation and every launch wallet's buy land in one block, each wallet holds the new token at the
// predicted address, the fee receiver gets the buys' fees and the home page is switched; without
// launch wallets the creation goes alone; a service fault ends the launch with its line and no
// bundle. Balances are read from the chain.
#include "fault_proxy.hpp"
#include "features/home/home_batch.hpp"
#include "four_meme_fakes.hpp"
#include "tool_devnet.hpp"

using namespace tooldevnet;
using fourmeme::Input;

namespace {

nlohmann::json devnetJson() {
    std::ifstream in(std::getenv("DRAVOLK_DEVNET_JSON"));
    return nlohmann::json::parse(in);
}

// The home page as the launch switches it: the token, router and base token it is given.
struct SwitchedHomeView : hometest::FakeView {
    void showPoolChoice(const std::string& token, int routerIndex, int baseIndex) override {
        inputs[home::Input::Token] = token;
        router = routerIndex;
        mainToken = baseIndex;
    }
};

class FourMemeDevnet : public ToolDevnet {
protected:
    fourtest::FakeFourMemeView view_;
    std::unique_ptr<fourmeme::FourMeme> tool_;
    app::Session launch_;
    nlohmann::json d_;
    net::HttpClient http_;
    struct Switch {
        std::string token;
        int router = -1, base = -1;
    };
    std::optional<Switch> switched_;

    void SetUp() override {
        ToolDevnet::SetUp();
        if (IsSkipped()) return;
        d_ = devnetJson();
        launch_ = ctx_;
        launch_.relay = net::RelaySettings{ctx_.chain.Name, ctx_.chain.Relay, d_["relay"]["token"].get<std::string>()};
        launch_.pad = app::launchpadSettingsFrom([this](const char* name) -> std::optional<std::string> {
            const std::string n = name;
            if (n == "DRAVOLK_LAUNCHPAD_URL") return d_["launchpadApi"]["url"].get<std::string>();
            if (n == "DRAVOLK_LAUNCHPAD_DEPLOYER") return d_["launchpad"]["tokenDeployer"].get<std::string>();
            if (n == "DRAVOLK_LAUNCHPAD_CODE_HASH") return d_["launchpad"]["tokenCodeHash"].get<std::string>();
            return std::nullopt;
        });
        launch_.feeReceiver = net().feeReceiver;
        launch_.fees = app::FeeSchedule{30, 0, 0, 100, 0, 0, 20, 0, 0};  // Pool: 1 %, no bounds
        tool_ = std::make_unique<fourmeme::FourMeme>([this] { return launch_; }, inline_());
        tool_->setView(&view_);
        tool_->setHomeSwitch([this](const std::string& token, int router, int base) {
            switched_ = Switch{token, router, base};
        });
    }

    // Launch wallets wallet(first) … wallet(first + count − 1), each buying `amount` coins.
    void prepareWallets(size_t first, size_t count, const char* amount) {
        view_.lines.clear();
        for (size_t i = first; i < first + count; ++i) view_.lines.push_back(eth::PrivateKeyHex(wallet(i).key));
        tool_->QueryETH(tool_->getAccountFromMemo());
        view_.buyModel = fourmeme::kFixed;
        view_.inputs[Input::BuyAmount] = amount;
        tool_->BuildAmount();
        ASSERT_EQ(view_.lines.size(), count);
    }

    // The address the launch logged as the token's.
    std::optional<Address> loggedToken() {
        for (const std::string& line : log_->all())
            if (auto at = line.find("合约地址:"); at != std::string::npos)
                return addressOf(line.substr(at + std::string("合约地址:").size(), 42));
        return std::nullopt;
    }
    // The transactions of the block that holds the transaction.
    std::vector<std::string> blockOf(const std::string& hashText) {
        auto receipt = must(rpc().request("eth_getTransactionReceipt", nlohmann::json::array({hashText})), "receipt");
        auto block = must(rpc().request("eth_getBlockByNumber", nlohmann::json::array({receipt["blockNumber"], false})),
                          "block");
        return block["transactions"].get<std::vector<std::string>>();
    }
    // The creation's hash, as the wait for it reported it.
    std::optional<std::string> creationHash() {
        for (const std::string& line : logLines())
            if (auto at = line.find("交易成功: "); at != std::string::npos)
                return line.substr(at + std::string("交易成功: ").size(), 66);
        return std::nullopt;
    }
    size_t relayEntries() {
        auto r = http_.get(ctx_.chain.Relay + "_log", {{"Authorization", d_["relay"]["token"].get<std::string>()}});
        return nlohmann::json::parse(must(std::move(r), "relay log").body).size();
    }
    void switchFault(const std::string& path, const std::string& fault) {
        nlohmann::json body{{"next", fault}, {"path", path}, {"msg", "busy now"}};
        auto r = http_.post(d_["launchpadApi"]["url"].get<std::string>() + "/_fault", body.dump(),
                            {{"Authorization", d_["launchpadApi"]["token"].get<std::string>()}});
        ASSERT_EQ(must(std::move(r), "fault switch").status, 200);
    }
    bool logged(std::string_view text) {
        for (const std::string& line : log_->all())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(FourMemeDevnet, TenWalletsBuyInTheCreationsBlockAndTheHomePageFollows) {
    // The home controller on the same chain, switched by the launch as the program's page is.
    SwitchedHomeView homeView;
    app::Session homeCtx;
    homeCtx.chain = ctx_.chain;
    homeCtx.node = std::make_shared<chain::RpcNode>(ctx_.rpc);
    homeCtx.cps = ctx_.cps;
    homeCtx.mainKey = ctx_.mainKey;
    home::HomeBatch homePage([&] { return homeCtx; }, inline_());
    homePage.setView(&homeView);
    tool_->setHomeSwitch([&](const std::string& token, int router, int base) {
        switched_ = Switch{token, router, base};
        homePage.SwitchToken(token, router, base);
    });
    fourtest::PictureFile picture(2048);
    view_.image = picture.path;
    view_.inputs[Input::Amount] = "0.5";
    prepareWallets(0, 10, "0.1");
    std::vector<Address> buyers;
    std::vector<std::pair<Address, Address>> watched{{kNative, net().feeReceiver}};
    for (size_t i = 0; i < 10; ++i) buyers.push_back(wallet(i).address);
    auto fees = watch(watched);

    tool_->Start();

    ASSERT_TRUE(log_->has("成功")) << log_->all().back();
    std::optional<Address> token = loggedToken();
    ASSERT_TRUE(token);
    auto hash = creationHash();
    ASSERT_TRUE(hash);
    EXPECT_EQ(blockOf(*hash).size(), 11u) << "the creation and the 10 buys in one block";
    EXPECT_GT(balanceOf(*token, net().main().address), 0) << "the main wallet's first buy";
    for (const Address& b : buyers) EXPECT_GT(balanceOf(*token, b), 0) << b.checksum();
    const BigInt fee = tool_->getFeeAmount(BigInt("100000000000000000")).truncate();
    EXPECT_EQ(fees.delta(kNative, net().feeReceiver), fee * 10);
    ASSERT_TRUE(switched_);
    EXPECT_EQ(switched_->token, token->checksum());
    EXPECT_EQ(ctx_.chain.Routers.at(switched_->router).Type, app::kRouterFourMeme);
    EXPECT_EQ(ctx_.chain.Tokens.at(switched_->base).Addr, net().weth);
    const home::PoolState shown = homePage.pool();
    EXPECT_EQ(shown.token.Address, *token);
    EXPECT_EQ(shown.token.Symbol, "LTST");
    EXPECT_EQ(shown.PoolType, app::kRouterFourMeme);
    EXPECT_TRUE(shown.venue) << "the curve's pool was found";
    homePage.stopPoolRefresh(true);
}

TEST_F(FourMemeDevnet, WithoutLaunchWalletsTheCreationGoesAlone) {
    fourtest::PictureFile picture(512);
    view_.image = picture.path;
    tool_->Start();
    ASSERT_TRUE(log_->has("成功")) << log_->all().back();
    auto hash = creationHash();
    ASSERT_TRUE(hash);
    EXPECT_EQ(blockOf(*hash).size(), 1u);
    std::optional<Address> token = loggedToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(totalSupply(*token), BigInt("1000000000000000000000000000"));
}

TEST_F(FourMemeDevnet, AnUnreadableListLeavesTheCreationAloneAndAChainWithoutTheRouteIsNotSwitched) {
    fourtest::PictureFile picture(512);
    view_.image = picture.path;
    view_.lines = {eth::PrivateKeyHex(wallet(3).key)};  // amounts not built
    // A chain record without the launchpad's route.
    std::erase_if(launch_.chain.Routers, [](const app::RouterInfo& r) { return r.Type == app::kRouterFourMeme; });
    tool_->Start();
    EXPECT_TRUE(log_->has("格式错误，请点击生成金额"));
    EXPECT_TRUE(log_->has("未找到FourMeme路由，请确认是否选择了BSC链"));
    EXPECT_FALSE(switched_);
    auto hash = creationHash();
    ASSERT_TRUE(hash);
    EXPECT_EQ(blockOf(*hash).size(), 1u);
}

TEST_F(FourMemeDevnet, AServiceFaultEndsTheLaunchWithItsLineAndNoBundle) {
    fourtest::PictureFile picture(512);
    view_.image = picture.path;
    prepareWallets(0, 2, "0.1");
    // The silent service is given up on after the client's time-out.
    net::HttpClient::Options options;
    options.timeout = std::chrono::milliseconds(1500);
    auto quick = std::make_shared<const net::HttpClient>(options);
    launch_.web = quick;
    struct Case {
        const char* path;
        const char* fault;
        const char* line;
    };
    const Case cases[] = {
        {"nonce", "code", "登录失败：busy now"},
        {"nonce", "not-json", "登录失败："},
        {"nonce", "silent", "登录失败："},
        {"login", "code", "创建token失败：busy now"},
        {"login", "500", "创建token失败：500"},
        {"login", "not-json", "创建token失败："},
        {"upload", "502", "上传图片失败：502"},
        {"upload", "code", "上传图片失败：busy now"},
        {"upload", "not-json", "上传图片失败："},
        {"create", "502", "创建token失败：502"},
        {"create", "code", "创建token失败：busy now"},
        {"create", "not-json", "创建token失败："},
        {"create", "silent", "创建token失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        switchFault(c.path, c.fault);
        const size_t bundles = relayEntries();
        log_->clear();
        tool_->Start();
        EXPECT_TRUE(logged(c.line)) << (log_->all().empty() ? "" : log_->all().back());
        EXPECT_FALSE(logged("合约地址:"));
        EXPECT_EQ(relayEntries(), bundles);
    }
}

}  // namespace

namespace {

// The relay lands the launch bundle and its answer is lost: the launch waits for the creation over
// the bundle's window, finds it, says 成功 and switches the home page; one token, each buyer once.
TEST_F(FourMemeDevnet, ALaunchWhoseRelayAnswerIsLostIsFoundOnChainOnce) {
    devnet::FaultProxy relay(ctx_.chain.Relay);
    launch_.relay.endpoint = relay.url();
    relay.set({{"mode", "drop"}, {"method", "eth_sendMevBundle"}, {"count", 1}});
    fourtest::PictureFile picture(512);
    view_.image = picture.path;
    prepareWallets(12, 2, "0.1");
    const uint64_t mainNonce = nonceOf(net().main().address);
    const uint64_t buyerNonce = nonceOf(wallet(12).address);
    tool_->Start();
    EXPECT_EQ(relay.stats()["dropped"], 1);
    EXPECT_TRUE(log_->has("请求发送失败"));
    EXPECT_TRUE(log_->has("成功")) << log_->all().back();
    ASSERT_TRUE(switched_);
    std::optional<Address> token = loggedToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(switched_->token, token->checksum());
    EXPECT_EQ(nonceOf(net().main().address), mainNonce + 1);
    EXPECT_EQ(nonceOf(wallet(12).address), buyerNonce + 1);
    EXPECT_GT(balanceOf(*token, wallet(12).address), 0);
}

}  // namespace
