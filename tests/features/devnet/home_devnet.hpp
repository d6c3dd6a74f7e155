#pragma once
// The home controller on the local chain: a devnet test whose controller's context names the
// devnet's node, chain record, relay, fee schedule and main wallet, with a fake page, a log capture
// and scripted dialogs. Tasks run on the caller's thread.
#include <fstream>
#include <mutex>
#include <sstream>

#include "devnet_fixture.hpp"
#include "home_fakes.hpp"

namespace homedevnet {

using namespace devnet;
using home::HomeBatch;
using home::Input;
using home::Output;

constexpr int kV2 = 0, kV3 = 1, kCurve = 2;    // router positions in the local chain's record
constexpr int kBaseNative = 0, kBaseUsdt = 1;  // base token positions

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HomeDevnetBase : public DevnetTest {
protected:
    void SetUp() override {
        DevnetTest::SetUp();
        if (IsSkipped()) return;
        const char* path = std::getenv("DRAVOLK_DEVNET_JSON");
        auto json = nlohmann::json::parse(readFile(path));
        auto files = json["files"];
        walletsFile_ = files["wallets"].get<std::string>();
        ctx_.chain = must(app::decodeChainInfo(readFile(files["chain"].get<std::string>())), "chain.json");
        ctx_.fees = app::FeeSchedule{30, 0, 1000000000000000, 0, 0, 0, 20, 0, 500000000000000};
        ctx_.feeReceiver = net().feeReceiver;
        auto rpc = std::make_shared<net::RpcClient>(net().rpcUrl);
        ctx_.node = std::make_shared<chain::RpcNode>(rpc, &receipts_);
        ctx_.rpc = rpc;
        ctx_.chainId = net().chainId;
        ctx_.relay = net::RelaySettings{ctx_.chain.Name, json["relay"]["url"].get<std::string>(),
                                        json["relay"]["token"].get<std::string>()};
        ctx_.cps = std::make_shared<const chain::Cps>(cps());
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(net().main().key);
        ctx_.mainBalance = native(net().main().address);
        app::logger().setOutput(log_);
        app::setDialogService(&dialogs_);
        home_ = std::make_unique<home::HomeBatch>(
            [this] {
                std::lock_guard lock(ctxMu_);
                return ctx_;
            },
            [](std::function<void()> t) { t(); });
        home_->setView(&view_);
    }
    void TearDown() override {
        if (home_) home_->stopPoolRefresh(true);  // no run may read the chain while it is put back
        home_.reset();
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
        DevnetTest::TearDown();
    }

    // The user's click on row i's check box.
    void checkRow(size_t i, bool on) { home_->accounts().setChecked(int(i), view_.rows[i].address, on); }

    // The demo wallets from the devnet's key file (address----key).
    void importDemoWallets() {
        home_->ReadFile(walletsFile_);
        ASSERT_EQ(view_.rows.size(), net().wallets.size());
    }
    void queryPool(int router, int base, const Address& token) {
        view_.router = router;
        view_.mainToken = base;
        view_.inputs[home::Input::Token] = token.checksum();
        home_->QueryPool();
        ASSERT_TRUE(log_->has("查询成功")) << log_->all().back();
    }
    std::string shown(home::Output o) {
        std::string t;
        app::UiThread::sync([&] { t = view_.outputs[o]; });
        return t;
    }
    int decimals(const Address& token) const {
        return int(view(token, "decimals()", {}, "uint8")[0].integer()->get_si());
    }
    void transfer(const Wallet& from, const Address& token, const Address& to, const BigInt& amount) {
        expectMined(send(from, must(chain::NewERC(token), "ERC").Transfer(to, amount)));
    }
    void changeContext(const std::function<void(app::Session&)>& change) {
        std::lock_guard lock(ctxMu_);
        change(ctx_);
    }

    // Where the receipts of per-wallet trades are awaited: quicker looks than the program's.
    chain::ReceiptWatcher receipts_{std::chrono::milliseconds(200)};
    hometest::SerialUiThread ui_;
    std::shared_ptr<hometest::LogCapture> log_ = std::make_shared<hometest::LogCapture>();
    app::ScriptedDialogs dialogs_;
    hometest::FakeView view_;
    std::mutex ctxMu_;  // refresh runs read the context while a test switches the node
    app::Session ctx_;
    std::string walletsFile_;
    std::unique_ptr<home::HomeBatch> home_;
};

}  // namespace homedevnet
