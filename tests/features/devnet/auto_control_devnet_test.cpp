// The automatic loops on the local chain, trading through the home controller's real batch trades
// on the V2 pool of the native coin: a buy loop up to its cumulative amount, a sell loop that waits
// for a swap made from outside the program (with real one-second pauses), and both loops at once
// over the same wallets. What the loops traded is checked on chain: nonces, the pair's reserves and
// the wallets' token balances.
#include <thread>

#include "app/readiness.hpp"
#include "auto_fakes.hpp"
#include "home_devnet.hpp"

using namespace homedevnet;
using automation::AutoControl;
using automation::Field;
using automation::Loop;
using eth::Decimal;
using home::HomeBatch;

namespace {

// The home controller's market, recording each batch with the price it was traded at.
struct Recorder : automation::AutoMarket {
    struct Batch {
        bool buy = false;
        std::vector<home::SwapAccountInfo> list;
        Decimal price;
    };
    explicit Recorder(HomeBatch& h) : market(h) {}

    automation::HomeMarket market;
    std::mutex mu;
    std::vector<Batch> batches;
    size_t poolReads = 0;
    std::function<void(const Batch&)> after;  // runs when a batch has been traded

    std::vector<Batch> done() {
        std::lock_guard l(mu);
        return batches;
    }
    size_t reads() {
        std::lock_guard l(mu);
        return poolReads;
    }
    std::vector<Address> checkedAddresses() const override { return market.checkedAddresses(); }
    std::optional<home::Account> account(const Address& a) const override { return market.account(a); }
    home::PoolState pool() const override {
        std::lock_guard l(const_cast<std::mutex&>(mu));
        ++const_cast<size_t&>(poolReads);
        return market.pool();
    }
    void CommonBuy(bool autoGasPrice, bool autoGasLimit, bool bundle, const BigInt& gasPrice, uint64_t gasLimit,
                   const std::vector<home::SwapAccountInfo>& list, int64_t slippage) override {
        const Decimal price = market.pool().currentPrice;
        market.CommonBuy(autoGasPrice, autoGasLimit, bundle, gasPrice, gasLimit, list, slippage);
        record({true, list, price});
    }
    void CommonSell(bool autoGasPrice, bool autoGasLimit, bool bundle, const BigInt& gasPrice, uint64_t gasLimit,
                    const std::vector<home::SwapAccountInfo>& list, int64_t slippage) override {
        const Decimal price = market.pool().currentPrice;
        market.CommonSell(autoGasPrice, autoGasLimit, bundle, gasPrice, gasLimit, list, slippage);
        record({false, list, price});
    }

private:
    void record(Batch b) {
        std::function<void(const Batch&)> hook;
        {
            std::lock_guard l(mu);
            batches.push_back(b);
            hook = after;
        }
        if (hook) hook(b);
    }
};

class AutoDevnet : public HomeDevnetBase {
protected:
    void SetUp() override {
        HomeDevnetBase::SetUp();
        if (IsSkipped()) return;
        importDemoWallets();
        queryPool(kV2, kBaseNative, token());
        if (HasFatalFailure()) return;

        app::setRpcClientPresent(true);  // the toggles check the connection first
        app::setMainWalletReady(true);
        market_ = std::make_shared<Recorder>(*home_);
        ctl_ = std::make_unique<AutoControl>(market_);
        page_.controller = ctl_.get();
        ctl_->setView(&page_);
        for (Loop l : {Loop::Buy, Loop::Sell}) {
            page_.at(l, Field::TimeMin) = "0";
            page_.at(l, Field::TimeMax) = "0";
            page_.at(l, Field::Slippage) = "50";
        }
    }
    void TearDown() override {
        ctl_.reset();
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        HomeDevnetBase::TearDown();
    }

    // The toggle pressed; the start's checks have nothing to refuse.
    void start(Loop l) {
        page_.down[l] = true;
        ctl_->OnStartToggle(l, true);
        ASSERT_TRUE(dialogs_.messages().empty()) << dialogs_.messages().front();
        ASSERT_EQ(page_.captions[l], "停止");
    }
    Address token() const { return net().pool("v2Native", "token"); }
    Address pair() const { return net().pool("v2Native", "pair"); }
    uint64_t nonceOf(const Address& a) { return must(rpc().pendingNonce(a), "nonce"); }
    // Checks the rows of these demo wallets only and reads their balances.
    void checkWallets(std::initializer_list<size_t> indexes) {
        for (size_t r = 0; r < view_.rows.size(); ++r) {
            bool on = false;
            for (size_t i : indexes) on |= view_.rows[r].address == wallet(i).address;
            checkRow(r, on);
        }
        home_->QueryETHAndToken();
    }
    // The price now times a factor, as typed.
    std::string priceTimes(const char* factor) {
        return (home_->currentPrice() * Decimal::parse(factor).value()).str();
    }
    bool ends(Loop l, int seconds = 120) {
        for (int i = 0; i < seconds * 100 && ctl_->loopRunning(l); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !ctl_->loopRunning(l);
    }
    std::vector<size_t> numbers(const std::vector<home::SwapAccountInfo>& list) const {
        std::vector<size_t> out;
        for (const auto& e : list)
            for (size_t i = 0; i < net().wallets.size(); ++i)
                if (wallet(i).address == e.Address) out.push_back(i);
        return out;
    }
    size_t failures() {
        size_t n = 0;
        for (const auto& line : log_->all()) n += line.find("失败") != std::string::npos;
        return n;
    }

    std::shared_ptr<Recorder> market_;
    autotest::FakeAutoView page_;
    std::unique_ptr<AutoControl> ctl_;
};

}  // namespace

TEST_F(AutoDevnet, TheBuyLoopBuysInCyclesUntilItsCumulativeAmount) {
    checkWallets({1, 2, 3, 4, 5});
    page_.at(Loop::Buy, Field::Price) = priceTimes("10");
    page_.at(Loop::Buy, Field::MinAmount) = "0.01";
    page_.at(Loop::Buy, Field::MaxAmount) = "0.01";
    page_.at(Loop::Buy, Field::ThreadNum) = "2";
    page_.at(Loop::Buy, Field::TotalAmount) = "0.05";
    std::vector<uint64_t> nonces;
    for (size_t i = 1; i <= 5; ++i) nonces.push_back(nonceOf(wallet(i).address));
    const V2Reserves before = v2Reserves(pair(), net().weth);
    log_->clear();

    start(Loop::Buy);
    ASSERT_TRUE(ends(Loop::Buy));

    // Two wallets a cycle, round the list, until 0.05 has been bought: the last cycle only up to
    // the limit, never past it.
    std::vector<std::vector<size_t>> cycles;
    for (const auto& b : market_->done()) cycles.push_back(numbers(b.list));
    EXPECT_EQ(cycles, (std::vector<std::vector<size_t>>{{1, 2}, {3, 4}, {5}}));
    EXPECT_TRUE(log_->has("累计交易额已达到设置值，停止"));
    EXPECT_EQ(page_.captions[Loop::Buy], "开始");
    EXPECT_EQ(failures(), 0u);

    // The total is what the wallets paid into the pair, and every buy was mined.
    const BigInt total = ctl_->config(Loop::Buy).TotalAmount;
    EXPECT_EQ(total, BigInt(5) * kE18 / 100);
    EXPECT_EQ(v2Reserves(pair(), net().weth).base - before.base, total);
    for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(nonceOf(wallet(i).address) - nonces[i - 1], 1u) << "wallet " << i;
}

TEST_F(AutoDevnet, TheSellLoopWaitsForAnOutsideSwapToLiftThePriceWithRealPauses) {
    checkWallets({6, 7, 8});
    for (size_t i = 6; i <= 8; ++i) approve(wallet(i), token(), net().cps);
    page_.at(Loop::Sell, Field::Price) = priceTimes("1.2");
    page_.at(Loop::Sell, Field::ThreadNum) = "3";
    page_.at(Loop::Sell, Field::TimeMin) = "1";  // one second between cycles
    page_.at(Loop::Sell, Field::TimeMax) = "1";
    // One selling cycle is enough: the loop is switched off after it.
    market_->after = [this](const Recorder::Batch&) { app::UiThread::sync([&] { page_.releaseStart(Loop::Sell); }); };
    std::vector<BigInt> held;
    for (size_t i = 6; i <= 8; ++i) held.push_back(balanceOf(token(), wallet(i).address));
    std::vector<uint64_t> nonces;
    for (size_t i = 6; i <= 8; ++i) nonces.push_back(nonceOf(wallet(i).address));

    start(Loop::Sell);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(market_->done().empty());
    EXPECT_GE(market_->reads(), 2u);  // it has been looking, a second apart
    EXPECT_LE(market_->reads(), 5u);
    for (size_t i = 6; i <= 8; ++i) EXPECT_EQ(nonceOf(wallet(i).address), nonces[i - 6]);

    // Wallet 12 buys 20 coins' worth through the helper contract: the price rises above the target.
    expectMined(send(wallet(12), cps().SwapEthForToken(BigInt(20) * kE18, net().pool("v2Native", "router"), net().weth,
                                                       token(), 0, chain::CPSStableFeeInfo{0, net().feeReceiver})));
    ASSERT_TRUE(ends(Loop::Sell, 60));
    auto done = market_->done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].buy);
    EXPECT_GE(done[0].price, ctl_->config(Loop::Sell).TargetPrice);
    EXPECT_EQ(numbers(done[0].list), (std::vector<size_t>{6, 7, 8}));
    for (size_t i = 6; i <= 8; ++i) {
        const BigInt tenth = held[i - 6] / 10;  // 10 % of what it held
        EXPECT_EQ(done[0].list[i - 6].Amount, tenth) << "wallet " << i;
        EXPECT_EQ(held[i - 6] - balanceOf(token(), wallet(i).address), tenth) << "wallet " << i;
        EXPECT_EQ(nonceOf(wallet(i).address), nonces[i - 6] + 1) << "wallet " << i;
    }
    EXPECT_EQ(ctl_->config(Loop::Sell).TotalAmount, held[0] / 10 + held[1] / 10 + held[2] / 10);
    EXPECT_EQ(failures(), 0u);
}

TEST_F(AutoDevnet, BothLoopsRunAtOnceOverTheSameWallets) {
    checkWallets({1, 2, 3, 4});
    for (size_t i = 1; i <= 4; ++i) approve(wallet(i), token(), net().cps);
    page_.at(Loop::Buy, Field::Price) = priceTimes("10");
    page_.at(Loop::Buy, Field::MinAmount) = "0.01";
    page_.at(Loop::Buy, Field::MaxAmount) = "0.01";
    page_.at(Loop::Buy, Field::ThreadNum) = "2";
    page_.at(Loop::Buy, Field::TotalAmount) = "0.04";
    page_.at(Loop::Sell, Field::Price) = "0";
    page_.mode = automation::kByQuantity;
    page_.at(Loop::Sell, Field::MinAmount) = "100";
    page_.at(Loop::Sell, Field::MaxAmount) = "100";
    page_.at(Loop::Sell, Field::ThreadNum) = "2";
    page_.at(Loop::Sell, Field::TotalAmount) = "400";
    std::vector<uint64_t> nonces;
    std::vector<BigInt> held;
    for (size_t i = 1; i <= 4; ++i) {
        nonces.push_back(nonceOf(wallet(i).address));
        held.push_back(balanceOf(token(), wallet(i).address));
    }
    log_->clear();

    start(Loop::Buy);
    start(Loop::Sell);
    ASSERT_TRUE(ends(Loop::Buy));
    ASSERT_TRUE(ends(Loop::Sell));

    EXPECT_TRUE(log_->has("累计交易额已达到设置值，停止"));
    EXPECT_TRUE(log_->has("累计交易额已达到设置值，已停止"));
    EXPECT_EQ(failures(), 0u);
    EXPECT_EQ(ctl_->config(Loop::Buy).TotalAmount, BigInt(4) * kE18 / 100);
    EXPECT_EQ(ctl_->config(Loop::Sell).TotalAmount, BigInt(400) * kE18);
    // Each wallet bought once and sold 100 tokens once, each a mined transaction of its own.
    std::map<size_t, int> buys, sells;
    for (const auto& b : market_->done())
        for (size_t i : numbers(b.list)) ++(b.buy ? buys : sells)[i];
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(buys[i], 1) << "wallet " << i;
        EXPECT_EQ(sells[i], 1) << "wallet " << i;
        EXPECT_EQ(nonceOf(wallet(i).address), nonces[i - 1] + 2) << "wallet " << i;
        EXPECT_GT(balanceOf(token(), wallet(i).address) + BigInt(100) * kE18, held[i - 1]) << "wallet " << i;
    }
}
