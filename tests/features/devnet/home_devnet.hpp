#pragma once
// The home controller's devnet tests: a controller whose context is the local chain's node, chain
// record and main wallet, on a fake page; the demo wallets' key file; 查询池子 on a venue of the
// record; and the prices of the pools' own state, computed here without the helper contract.
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "devnet_fixture.hpp"
#include "eth/amounts.hpp"
#include "home_fakes.hpp"

namespace homedevnet {

using namespace devnet;
using home::HomeBatch;
using home::Input;
using home::Output;

inline constexpr int kV2 = 0, kV3 = 1, kCurve = 2;  // router positions in the local chain's record
inline constexpr int kBaseNative = 0, kBaseUsdt = 1;  // base token positions

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline BigInt pow10(unsigned n) { return eth::pow10(n); }

// Decimal text of num/den rounded half up to `places` digits, trailing zeros kept or trimmed.
inline std::string ratioText(const BigInt& num, const BigInt& den, unsigned places, bool trim) {
    BigInt scaled = (num * pow10(places) * 2 + den) / (den * 2);
    std::string digits = scaled.get_str();
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string out = digits.substr(0, digits.size() - places);
    std::string frac = digits.substr(digits.size() - places);
    if (trim) frac.erase(frac.find_last_not_of('0') + 1);
    return frac.empty() ? out : out + "." + frac;
}

// The V2 price rule: base ÷ token rounded to 16 places, then the point moved by the decimals.
inline std::string v2PriceText(const BigInt& base, const BigInt& token, int tokenDecimals, int baseDecimals) {
    BigInt q = (base * pow10(16) * 2 + token) / (token * 2);  // × 10^16, half up
    int shift = tokenDecimals - baseDecimals;
    BigInt num = shift >= 0 ? BigInt(q * pow10(shift)) : q;
    BigInt den = shift >= 0 ? pow10(16) : BigInt(pow10(16) * pow10(-shift));
    return ratioText(num, den, 16 + (shift < 0 ? -shift : 0), true);
}

// The V3 price rule in exact rational arithmetic: (sqrtP / 2^96)² × (the double nearest to
// 10^(d0−d1)), inverted when the base is token0, to 18 places.
inline std::string v3PriceText(const BigInt& sqrtP, int d0, int d1, bool baseIsToken1) {
    double f = std::strtod(("1e" + std::to_string(d0 - d1)).c_str(), nullptr);
    int exp;
    double frac = std::frexp(f, &exp);
    BigInt mant(static_cast<unsigned long>(std::ldexp(frac, 53)));
    exp -= 53;
    BigInt num = sqrtP * sqrtP * mant;
    BigInt den = BigInt(1) << 192;
    if (exp >= 0) num <<= exp;
    else den <<= -exp;
    if (!baseIsToken1) std::swap(num, den);
    return ratioText(num, den, 18, false);
}

class HomeDevnet : public DevnetTest {
protected:
    void SetUp() override {
        DevnetTest::SetUp();
        if (IsSkipped()) return;
        const char* path = std::getenv("DRAVOLK_DEVNET_JSON");
        auto files = nlohmann::json::parse(readFile(path))["files"];
        walletsFile_ = files["wallets"].get<std::string>();
        ctx_.chain = must(app::decodeChainInfo(readFile(files["chain"].get<std::string>())), "chain.json");
        ctx_.fees = app::FeeSchedule{30, 0, 1000000000000000, 0, 0, 0, 20, 0, 500000000000000};
        ctx_.feeReceiver = net().feeReceiver;
        auto rpc = std::make_shared<net::RpcClient>(net().rpcUrl);
        ctx_.node = std::make_shared<home::RpcNode>(rpc);
        ctx_.cps = std::make_shared<const chain::Cps>(cps());
        ctx_.chainId = net().chainId;
        ctx_.mainKey = std::make_shared<const eth::PrivateKey>(net().main().key);
        ctx_.mainBalance = native(net().main().address);
        app::logger().setOutput(log_);
        app::setDialogService(&dialogs_);
        home_ = std::make_unique<HomeBatch>([this] {
            std::lock_guard lock(ctxMu_);
            return ctx_;
        }, [](std::function<void()> t) { t(); });
        home_->setView(&view_);
    }
    void TearDown() override {
        if (home_) home_->stopPoolRefresh(true);  // no run may read the chain while it is put back
        home_.reset();
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
        DevnetTest::TearDown();
    }

    // The demo wallets from the devnet's key file (address----key).
    void importDemoWallets() {
        home_->ReadFile(walletsFile_);
        ASSERT_EQ(view_.rows.size(), net().wallets.size());
    }
    void queryPool(int router, int base, const Address& token) {
        view_.router = router;
        view_.mainToken = base;
        view_.inputs[Input::Token] = token.checksum();
        home_->QueryPool();
        ASSERT_TRUE(log_->has("查询成功")) << log_->all().back();
    }
    std::string shown(Output o) {
        std::string t;
        app::UiThread::sync([&] { t = view_.outputs[o]; });
        return t;
    }
    int decimals(const Address& token) const {
        return int(view(token, "decimals()", {}, "uint8")[0].integer()->get_si());
    }
    // Waits until the shown price is `want`, for at most `seconds`.
    bool priceBecomes(const std::string& want, int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (shown(Output::Price) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shown(Output::Price) == want;
    }
    std::string v2Price(const char* pool) {
        Address token = net().pool(pool, "token"), base = net().pool(pool, "base");
        V2Reserves r = v2Reserves(net().pool(pool, "pair"), base);
        return v2PriceText(r.base, r.token, decimals(token), decimals(base));
    }
    void transfer(const Wallet& from, const Address& token, const Address& to, const BigInt& amount) {
        expectMined(send(from, must(chain::NewERC(token), "ERC").Transfer(to, amount)));
    }

    hometest::SerialUiThread ui_;
    std::shared_ptr<hometest::LogCapture> log_ = std::make_shared<hometest::LogCapture>();
    app::ScriptedDialogs dialogs_;
    hometest::FakeView view_;
    std::mutex ctxMu_;  // refresh runs read the context while a test switches the node
    home::HomeContext ctx_;
    std::string walletsFile_;
    std::unique_ptr<HomeBatch> home_;
};


}  // namespace homedevnet
