#pragma once
// The airdrop and collection controllers on the local chain: a devnet test whose context names
// the devnet's node, chain record and main wallet, fresh wallets, and dialogs that answer with a
// step of the test's own (a refund before a retry).
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "devnet_fixture.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "tool_fakes.hpp"

namespace tooldevnet {

using namespace devnet;

// Answers questions in order with the test's functions; messages are recorded.
struct StepDialogs : app::DialogService {
    std::vector<std::string> messages, questions;
    std::deque<std::function<bool()>> answers;
    void message(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer();
    }
};

class ToolDevnet : public DevnetTest {
protected:
    std::shared_ptr<hometest::LogCapture> log_ = std::make_shared<hometest::LogCapture>();
    StepDialogs dialogs_;
    app::Session ctx_;

    void SetUp() override {
        DevnetTest::SetUp();
        if (IsSkipped()) return;
        const char* path = std::getenv("DRAVOLK_DEVNET_JSON");
        std::ifstream in(path);
        auto files = nlohmann::json::parse(in)["files"];
        std::ifstream chainFile(files["chain"].get<std::string>());
        std::stringstream chainText;
        chainText << chainFile.rdbuf();
        ctx_.chain = must(app::decodeChainInfo(chainText.str()), "chain.json");
        ctx_.rpc = std::make_shared<const net::RpcClient>(net().rpcUrl);
        ctx_.node = std::make_shared<chain::RpcNode>(ctx_.rpc);
        ctx_.chainId = net().chainId;
        ctx_.cps = std::make_shared<const chain::Cps>(cps());
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(net().main().key);
        app::logger().setOutput(log_);
        app::setDialogService(&dialogs_);
    }
    void TearDown() override {
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
        DevnetTest::TearDown();
    }

    app::SessionSource context() {
        return [this] { return ctx_; };
    }
    static tools::TaskRunner inline_() {
        return [](std::function<void()> t) { t(); };
    }
    // A wallet of a key no other test uses, holding nothing.
    static Wallet fresh(unsigned long n) {
        eth::PrivateKey k = hometest::keyOf(0xD20A1D00 + n);
        return Wallet{k.address(), k};
    }
    void fund(const Wallet& to, const BigInt& wei) {
        expectMined(send(wallet(0), chain::ContractTx{to.address, wei, {}}));
    }
    void fundToken(const Wallet& to, const Address& token, const BigInt& amount, const Wallet& from) {
        expectMined(send(from, chain::NewERC(token).value().Transfer(to.address, amount)));
    }
    // The node takes transfers faster than it mines them: waits until its pool is empty.
    void settle() {
        for (int i = 0; i < 300; ++i) {
            auto status = must(rpc().request("txpool_status", nlohmann::json::array()), "txpool_status");
            if (status.value("pending", "0x0") == "0x0" && status.value("queued", "0x0") == "0x0") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("transactions still pending after 15 s");
    }
    uint64_t nonceOf(const Address& a) { return must(rpc().pendingNonce(a), "nonce"); }
};

}  // namespace tooldevnet
