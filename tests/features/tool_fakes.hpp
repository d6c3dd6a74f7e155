#pragma once
// Stand-ins for the airdrop and collection controllers' tests: the two pages as plain records, a
// node scripted on the local test server (rpc_stub.hpp) that answers the helper contract's wallet
// reads, and a rig that wires a controller to them with inline tasks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "features/airdrop/airdrop.hpp"
#include "features/centralize/centralize.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "home_fakes.hpp"
#include "rpc_stub.hpp"

namespace tooltest {

using namespace hometest;

struct FakeAirdropView : airdrop::AirdropView {
    std::map<airdrop::Input, std::string> inputs{
        {airdrop::Input::MinAmount, "0.0001"}, {airdrop::Input::MaxAmount, "0.0001"}, {airdrop::Input::Gas, "自动"}};
    std::map<airdrop::Output, std::string> outputs;
    int mode = 1;
    std::vector<std::string> lines;
    std::optional<std::string> importPath;

    std::string text(airdrop::Input i) const override {
        auto it = inputs.find(i);
        return it == inputs.end() ? std::string() : it->second;
    }
    void setText(airdrop::Output o, const std::string& t) override { outputs[o] = t; }
    int modeIndex() const override { return mode; }
    std::vector<std::string> listLines() const override { return lines; }
    void setListLines(const std::vector<std::string>& l) override { lines = l; }
    std::optional<std::string> chooseImportFile() override { return importPath; }
};

struct FakeCentralizeView : centralize::CentralizeView {
    std::map<centralize::Input, std::string> inputs{{centralize::Input::Gas, "自动"}};
    std::map<centralize::Output, std::string> outputs;
    int mode = centralize::kAll;
    int shortfall = centralize::kTakeAll;
    std::vector<std::string> lines;
    std::optional<std::string> importPath;

    std::string text(centralize::Input i) const override {
        auto it = inputs.find(i);
        return it == inputs.end() ? std::string() : it->second;
    }
    void setText(centralize::Output o, const std::string& t) override { outputs[o] = t; }
    int modeIndex() const override { return mode; }
    int shortfallIndex() const override { return shortfall; }
    std::vector<std::string> listLines() const override { return lines; }
    void setListLines(const std::vector<std::string>& l) override { lines = l; }
    std::optional<std::string> chooseImportFile() override { return importPath; }
};

// The helper contract's reply to a call, ABI-encoded as the node returns it.
inline std::string encodedReply(const char* function, const Values& results) {
    chain::Cps cps = chain::NewCps(kCps).value();
    const eth::abi::Function* f = cps.method(function).value();
    return eth::toHex0x(eth::abi::encode(f->outputTypes(), results).value());
}

// The wallet read of the airdrop's token query: the main wallet holds eth wei and `amount` of a
// token with `decimals`, approved or not.
inline std::string walletTokenReply(const BigInt& eth, const BigInt& amount, uint8_t decimals, bool approved,
                                    const char* symbol = "TKN") {
    chain::CPSWalletToken r{eth, amount, "Token", symbol, decimals, BigInt("1000000000000000000000000"), approved};
    return encodedReply("queryWalletToken", {chain::toValue(r)});
}

// The wallet read of the collection's query: per wallet (native, token) balances.
inline std::string walletTokensReply(const std::vector<std::pair<BigInt, BigInt>>& balances, uint8_t decimals) {
    chain::CPSTokenInfo info{"Token", "TKN", decimals, BigInt("1000000000000000000000000")};
    Value::List list;
    for (const auto& [eth, token] : balances) list.push_back(chain::toValue(chain::CPSWalletInfo{eth, token, false}));
    return encodedReply("queryWalletTokens", {chain::toValue(info), Value(std::move(list))});
}

// A tool controller's surroundings: the serial UI thread, the log, scripted dialogs, a node on the
// local test server and the context naming it.
struct ToolRig {
    SerialUiThread uiThread;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    nettest::RpcStub node;
    app::Session ctx;

    ToolRig() {
        ctx.chain = testChain();
        ctx.rpc = std::make_shared<const net::RpcClient>(node.url());
        ctx.node = std::make_shared<chain::RpcNode>(ctx.rpc);
        ctx.chainId = 56;
        ctx.cps = std::make_shared<const chain::Cps>(chain::NewCps(kCps).value());
        ctx.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(999));
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
    }
    ~ToolRig() {
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
    }
    app::SessionSource context() {
        return [this] { return ctx; };
    }
    static tools::TaskRunner inline_() {
        return [](std::function<void()> t) { t(); };
    }
};

}  // namespace tooltest
