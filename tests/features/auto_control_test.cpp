// The automation controller with a fake page, market and clock: the start checks and their
// messages, the stored parameters, the draws, the loops' limits, pauses, rotation and stops.
// Pauses pass on the fake clock, so nothing here waits for real seconds.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "../app/fake_ui_thread.hpp"
#include "app/dialogs.hpp"
#include "app/readiness.hpp"
#include "auto_fakes.hpp"
#include "features/automation/auto_params.hpp"
#include "features/automation/auto_random.hpp"

using namespace autotest;
using automation::AutoConfig;
using eth::Decimal;
using hometest::LogCapture;

namespace {

// For literals in the tests: the text must parse, as the result is unwrapped without a check.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Sets up a controller with a fake market, clock and page, and points the program-wide logger,
// dialogs and readiness flags at test objects. Those are shared by the whole process, so TearDown
// has to put them back for the next test.
class AutoTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        ctl = std::make_unique<AutoControl>(market, runner(), clock.time());
        // A fixed seed makes the drawn amounts and pauses repeat from run to run.
        ctl->seed(7);
        market->setPool(knownPool("0.0005"));  // a pool queried on the home page
        // The page and the controller know each other: press() on the page reaches the controller,
        // which in turn reads fields from the page and sets its captions.
        view.controller = ctl.get();
        ctl->setView(&view);
    }
    void TearDown() override {
        // The controller goes before the joins, and the global services are withdrawn only after
        // them, because a loop task may log until its thread has ended. The dialog service points
        // at a member of this fixture and must not outlive it.
        ctl.reset();
        for (auto& t : threads) t.join();
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
    }

    // Loop tasks on threads of the test's own, joined at its end (no task outlives the test).
    AutoControl::TaskRunner runner() {
        // The vector of threads has no lock, so loops must be started from the test's own thread,
        // as all tests here do.
        return [this](std::function<void()> task) { threads.emplace_back(std::move(task)); };
    }
    // Whether the loop's task ends within 10 s of real time.
    bool ends(Loop l) {
        for (int i = 0; i < 10000 && ctl->loopRunning(l); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asks once more after the waiting, so the answer is the state at the end and not merely
        // that the time ran out.
        return !ctl->loopRunning(l);
    }
    // Lets the table tests treat both loops alike. The result says whether the start was accepted.
    bool start(Loop l) { return l == Loop::Buy ? ctl->StartBuy() : ctl->StartSell(); }
    void stop(Loop l) { l == Loop::Buy ? ctl->StopBuy() : ctl->StopSell(); }

    // Members are destroyed in reverse order, so the UI thread object, declared first, is still
    // there while all the others go.
    FakeUiThread ui;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    // Shared with the controller, so the market remains valid for both, whichever lets go first.
    std::shared_ptr<FakeMarket> market = std::make_shared<FakeMarket>();
    FakeTime clock;
    FakeAutoView view;
    std::vector<std::thread> threads;
    std::unique_ptr<AutoControl> ctl;
};

const char* name(Loop l) { return l == Loop::Buy ? "buy" : "sell"; }

}  // namespace

// Bounds are given in whole steps and the maximum is left out. With 18 currency decimals and 4
// amount decimals a step is 10^(18-4) = 10^14, so bounds 5 and 10 give 5 to 9 times 10^14. When no
// whole step fits between the bounds, or they are reversed, the minimum comes back.
TEST(AutoDraws, AmountsAndPercentsMoveInWholeStepsBelowTheMaximum) {
    struct Case {
        const char* what;
        bool percent;
        const char *max, *min;
        int currencyDecimals, amountDecimals;
        std::set<std::string> values;
    } cases[] = {
        {"defaults, 18 decimals",
         false,
         "10",
         "5",
         18,
         4,
         {"500000000000000", "600000000000000", "700000000000000", "800000000000000", "900000000000000"}},
        {"equal bounds", false, "5", "5", 18, 4, {"500000000000000"}},
        {"maximum below minimum", false, "3", "5", 6, 1, {"500000"}},
        {"span below one step", false, "0.9", "0.1", 0, 0, {"0.1"}},
        {"percent 10 to 20", true, "20", "10", 0, 0, {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}},
        {"percent 10 to 10.5", true, "10.5", "10", 0, 0, {"10"}},
    };
    std::mt19937_64 gen(1);
    for (const auto& c : cases) {
        std::set<std::string> seen;
        // With at most ten equally likely values, the chance of missing one in 500 draws is about
        // 10 * 0.9^500, or 10^-22. The fixed seed makes the outcome repeatable anyway.
        for (int i = 0; i < 500; ++i) {
            // Both functions take the maximum before the minimum; swapping them would quietly
            // yield the constant minimum of the "maximum below minimum" case.
            Decimal v =
                c.percent ? automation::randomPercent(gen, dec(c.max), dec(c.min))
                          : automation::randomAmount(gen, dec(c.max), dec(c.min), c.currencyDecimals, c.amountDecimals);
            seen.insert(v.str());
        }
        EXPECT_EQ(seen, c.values) << c.what;
    }
}

// The pause is drawn from MinSpace up to but not including MaxSpace. A maximum at or below the
// minimum means a constant pause of MinSpace, which the test of the hour-long pause further down
// makes use of.
TEST(AutoDraws, PauseLiesInMinSpaceToBelowMaxSpace) {
    struct Case {
        int64_t min, max;
        int64_t low, high;  // every pause in [low, high], each value seen
    } cases[] = {
        {100, 150, 100, 149},
        {150, 100, 150, 150},
        {5, 5, 5, 5},
        {-3, -1, -3, -2},
    };
    std::mt19937_64 gen(2);
    for (const auto& c : cases) {
        AutoConfig cfg;
        cfg.MinSpace = c.min;
        cfg.MaxSpace = c.max;
        std::set<int64_t> seen;
        for (int i = 0; i < 5000; ++i) seen.insert(automation::randomNextTime(gen, cfg));
        // The set is ordered, so its first and last elements are the extremes. Together with the
        // count they show that there are no gaps: 100 to 149 must give 149 - 100 + 1 = 50 values.
        EXPECT_EQ(*seen.begin(), c.low) << c.min << ".." << c.max;
        EXPECT_EQ(*seen.rbegin(), c.high) << c.min << ".." << c.max;
        EXPECT_EQ(seen.size(), size_t(c.high - c.low + 1)) << c.min << ".." << c.max;
    }
    // The widest span there is does not overflow.
    AutoConfig wide;
    // The span here is 2^64 - 1, which does not fit in int64_t, so a plain signed subtraction of
    // the bounds would overflow.
    wide.MinSpace = std::numeric_limits<int64_t>::min();
    wide.MaxSpace = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < 100; ++i) EXPECT_LT(automation::randomNextTime(gen, wide), wide.MaxSpace);
}

TEST(AutoParams, DecimalPlacesAndIntegers) {
    // The count is simply the characters after the first dot, whatever they are: "1.2.3" leaves
    // "2.3", which is 3, and "1.5e-3" leaves "5e-3", which is 4. Whether the text is a number is
    // left to other checks.
    const std::pair<const char*, size_t> places[] = {
        {"0.0005", 4}, {"1", 0}, {"1.", 0}, {".25", 2}, {"1.2.3", 3}, {"", 0}, {"1.5e-3", 4},
    };
    for (auto [text, n] : places) EXPECT_EQ(automation::getStringDecimal(text), n) << text;

    // The whole text has to be an integer, with an optional sign and no blanks. A value one past
    // the int64_t range yields nothing instead of being clamped to the limit.
    const std::pair<const char*, std::optional<int64_t>> integers[] = {
        {"100", 100},
        {"+7", 7},
        {"-5", -5},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
    };
    for (auto [text, n] : integers) EXPECT_EQ(automation::parseInteger(text), n) << '"' << text << '"';
}

// Each row spoils one field of an otherwise valid page. Price, amounts, percents, slippage and
// threads refuse surrounding blanks, while gas, duration and total accept them. A buy target must
// be above 0, whereas a sell accepts 0 and negative ones.
TEST_F(AutoTest, EveryStartCheckShowsItsMessageAndStartsNothing) {
    struct Case {
        Loop loop;
        Field field;
        const char* text;
        const char* message;  // null: accepted
    } cases[] = {
        {Loop::Buy, Field::Price, "", "目标价格设置错误"},
        {Loop::Buy, Field::Price, "abc", "目标价格设置错误"},
        {Loop::Buy, Field::Price, "0", "目标价格设置错误"},
        {Loop::Buy, Field::Price, "-0.1", "目标价格设置错误"},
        {Loop::Buy, Field::Price, " 0.001", "目标价格设置错误"},
        {Loop::Buy, Field::MinAmount, "", "最小价格设置错误"},
        {Loop::Buy, Field::MinAmount, "abc", "最小价格设置错误"},
        {Loop::Buy, Field::MinAmount, "-0.001", "最小价格设置错误"},
        {Loop::Buy, Field::MinAmount, "0.0005 ", "最小价格设置错误"},
        {Loop::Buy, Field::MinAmount, "0", nullptr},
        {Loop::Buy, Field::MaxAmount, "", "最大价格设置错误"},
        {Loop::Buy, Field::MaxAmount, "abc", "最大价格设置错误"},
        {Loop::Buy, Field::MaxAmount, "-1", "最大价格设置错误"},
        {Loop::Buy, Field::MaxAmount, " 0.001", "最大价格设置错误"},
        {Loop::Buy, Field::TimeMin, "", "最小间隔设置错误"},
        {Loop::Buy, Field::TimeMin, "abc", "最小间隔设置错误"},
        {Loop::Buy, Field::TimeMin, "1.5", "最小间隔设置错误"},
        {Loop::Buy, Field::TimeMin, " 100", "最小间隔设置错误"},
        {Loop::Buy, Field::TimeMin, "0", nullptr},
        {Loop::Buy, Field::TimeMin, "-5", nullptr},
        {Loop::Buy, Field::TimeMax, "abc", nullptr},
        {Loop::Buy, Field::Slippage, "", "滑点设置错误"},
        {Loop::Buy, Field::Slippage, "abc", "滑点设置错误"},
        {Loop::Buy, Field::Slippage, " 5", "滑点设置错误"},
        {Loop::Buy, Field::Slippage, "0", nullptr},
        {Loop::Buy, Field::Slippage, "100", nullptr},
        {Loop::Buy, Field::Slippage, "100.01", "滑点设置错误"},
        {Loop::Buy, Field::Slippage, "-1", "滑点设置错误"},
        {Loop::Buy, Field::ThreadNum, "", "线程数设置错误"},
        {Loop::Buy, Field::ThreadNum, "abc", "线程数设置错误"},
        {Loop::Buy, Field::ThreadNum, "0", "线程数设置错误"},
        {Loop::Buy, Field::ThreadNum, "-1", "线程数设置错误"},
        {Loop::Buy, Field::ThreadNum, "1.5", "线程数设置错误"},
        {Loop::Buy, Field::ThreadNum, "1 ", "线程数设置错误"},
        {Loop::Buy, Field::GasPrice, "", "gas price 设置错误"},
        {Loop::Buy, Field::GasPrice, "abc", "gas price 设置错误"},
        {Loop::Buy, Field::GasPrice, "0", "gas price 设置错误"},
        {Loop::Buy, Field::GasPrice, "-1", "gas price 设置错误"},
        {Loop::Buy, Field::GasPrice, " 5 ", nullptr},
        {Loop::Buy, Field::GasPrice, " 自动 ", nullptr},
        {Loop::Buy, Field::GasLimit, "", "gas limit 设置错误"},
        {Loop::Buy, Field::GasLimit, "abc", "gas limit 设置错误"},
        {Loop::Buy, Field::GasLimit, "0", "gas limit 设置错误"},
        {Loop::Buy, Field::GasLimit, "-1", "gas limit 设置错误"},
        {Loop::Buy, Field::GasLimit, "1.5", "gas limit 设置错误"},
        {Loop::Buy, Field::GasLimit, " 100000 ", nullptr},
        {Loop::Buy, Field::Times, "", "持续时间设置错误"},
        {Loop::Buy, Field::Times, "abc", "持续时间设置错误"},
        {Loop::Buy, Field::Times, "0", "持续时间设置错误"},
        {Loop::Buy, Field::Times, "-1", "持续时间设置错误"},
        {Loop::Buy, Field::Times, " 10 ", nullptr},
        {Loop::Buy, Field::Times, " 不限 ", nullptr},
        {Loop::Buy, Field::TotalAmount, "", "累计交易额设置错误"},
        {Loop::Buy, Field::TotalAmount, "abc", "累计交易额设置错误"},
        {Loop::Buy, Field::TotalAmount, "0", "累计交易额设置错误"},
        {Loop::Buy, Field::TotalAmount, "-1", "累计交易额设置错误"},
        {Loop::Buy, Field::TotalAmount, " 1 ", nullptr},

        {Loop::Sell, Field::Price, "", "目标价格设置错误"},
        {Loop::Sell, Field::Price, "abc", "目标价格设置错误"},
        {Loop::Sell, Field::Price, " 0.001", "目标价格设置错误"},
        {Loop::Sell, Field::Price, "0", nullptr},
        {Loop::Sell, Field::Price, "-1", nullptr},
        {Loop::Sell, Field::PercentMin, "", "最小卖出比例设置错误"},
        {Loop::Sell, Field::PercentMin, "abc", "最小卖出比例设置错误"},
        {Loop::Sell, Field::PercentMin, "-10", "最小卖出比例设置错误"},
        {Loop::Sell, Field::PercentMin, " 10", "最小卖出比例设置错误"},
        {Loop::Sell, Field::PercentMin, "0", nullptr},
        {Loop::Sell, Field::PercentMax, "", "最大卖出比例设置错误"},
        {Loop::Sell, Field::PercentMax, "abc", "最大卖出比例设置错误"},
        {Loop::Sell, Field::PercentMax, "-10", "最大卖出比例设置错误"},
        {Loop::Sell, Field::PercentMax, "10 ", "最大卖出比例设置错误"},
        {Loop::Sell, Field::TimeMin, "abc", nullptr},
        {Loop::Sell, Field::TimeMax, "", nullptr},
        {Loop::Sell, Field::Slippage, "", "滑点设置错误"},
        {Loop::Sell, Field::Slippage, " 5", "滑点设置错误"},
        {Loop::Sell, Field::ThreadNum, "0", "线程数设置错误"},
        {Loop::Sell, Field::ThreadNum, "-1", "线程数设置错误"},
        {Loop::Sell, Field::ThreadNum, "abc", "线程数设置错误"},
        {Loop::Sell, Field::GasPrice, "abc", "gas price 设置错误"},
        {Loop::Sell, Field::GasLimit, "0", "gas limit 设置错误"},
        {Loop::Sell, Field::Times, "0", "持续时间设置错误"},
        {Loop::Sell, Field::TotalAmount, "0", "累计交易额设置错误"},
    };
    // Without a checked wallet every row would end at the 没有选择账号 message, which comes before the
    // field checks.
    market->addWallets(1, coins("1"), coins("1"));
    // Holds the loop at its first pause, so an accepted start does not run on over the fake clock
    // while the test looks at it.
    clock.holdAfter = 0;
    // The page's default target is 0, which the buy loop refuses; without this the price message
    // would hide the faults in later fields.
    view.at(Loop::Buy, Field::Price) = "0.001";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.loop)) + " field " + std::to_string(int(c.field)) + " \"" + c.text + "\"");
        // A fresh copy per row, so one row's text does not leak into the next. The controller
        // holds a pointer to it, so a loop that was started must have ended before the copy goes
        // out of scope.
        FakeAutoView page = view;
        page.at(c.loop, c.field) = c.text;
        ctl->setView(&page);
        dialogs.clear();
        // Compared after a refusal, to show that not only the flag but also the task count is
        // unchanged.
        const uint64_t tasks = ctl->tasksStarted(c.loop);
        EXPECT_EQ(start(c.loop), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(dialogs.messages(), std::vector<std::string>{c.message});
            EXPECT_FALSE(ctl->enabled(c.loop));
            EXPECT_EQ(ctl->tasksStarted(c.loop), tasks);
        } else {
            EXPECT_TRUE(dialogs.messages().empty());
            // An accepted row really starts a loop, which is stopped and waited for so that the
            // next row starts from rest.
            stop(c.loop);
            EXPECT_TRUE(ends(c.loop));
        }
    }
    // The last page copy is gone by now; the controller must point at a living page again.
    ctl->setView(&view);

    // The quantity mode's own checks.
    const std::tuple<Field, const char*, const char*> quantity[] = {
        {Field::MinAmount, "", "最小卖出数量设置错误"},   {Field::MinAmount, "abc", "最小卖出数量设置错误"},
        {Field::MinAmount, "-1", "最小卖出数量设置错误"}, {Field::MaxAmount, "abc", "最大卖出数量设置错误"},
        {Field::MaxAmount, " 1", "最大卖出数量设置错误"},
    };
    for (const auto& [field, text, message] : quantity) {
        FakeAutoView page = view;
        // In this mode the sell loop reads MinAmount and MaxAmount instead of the percent fields,
        // and the same faults get messages about quantities.
        page.mode = automation::kByQuantity;
        page.at(Loop::Sell, field) = text;
        ctl->setView(&page);
        dialogs.clear();
        EXPECT_FALSE(ctl->StartSell()) << text;
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{message}) << text;
    }
    ctl->setView(&view);
}

TEST_F(AutoTest, NoCheckedWalletComesFirstAndTheFirstWrongFieldWins) {
    // Wrong on purpose from the start. It must not be reported while there is no wallet, nor while
    // the target price is wrong too.
    view.at(Loop::Buy, Field::ThreadNum) = "0";
    for (Loop l : {Loop::Buy, Loop::Sell}) {
        dialogs.clear();
        EXPECT_FALSE(start(l));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"没有选择账号"}) << name(l);
    }
    market->addWallets(2, coins("1"), coins("1"));
    dialogs.clear();
    EXPECT_FALSE(ctl->StartBuy());  // the target 0 is checked before the threads
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"目标价格设置错误"});
    // A wallet deleted from the list after being checked is left out; with none left, none is chosen.
    market->remove(1);
    market->remove(2);
    dialogs.clear();
    EXPECT_FALSE(ctl->StartSell());
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"没有选择账号"});
}

TEST_F(AutoTest, StartStoresTheParametersOfEachLoop) {
    market->addWallets(3, coins("1"), coins("1"));
    // A quote with 18 decimals and a token with 9, so a buy amount and a sell amount scaled with
    // the wrong one would differ by 10^9.
    market->setPool(knownPool("0.0001", 18, 9));
    // The loop rests in its first pause while its stored parameters are read.
    clock.holdAfter = 0;
    view.at(Loop::Buy, Field::Price) = "0.001";
    view.at(Loop::Buy, Field::GasPrice) = " 1.5 ";
    view.at(Loop::Buy, Field::GasLimit) = "200000";
    view.at(Loop::Buy, Field::Times) = "10";
    view.at(Loop::Buy, Field::TotalAmount) = "2";
    ASSERT_TRUE(ctl->StartBuy());
    AutoConfig b = ctl->config(Loop::Buy);
    EXPECT_EQ(b.Accounts.size(), 3u);
    EXPECT_EQ(b.Accounts[2].Address, market->wallet(3));
    EXPECT_EQ(b.TargetPrice, dec("0.001"));
    // Amounts are stored as whole steps plus a number of decimal places. Four places turn the
    // minimum of 0.0005 into 5 and the maximum of 0.001 into 10, the very bounds of the first draw
    // test.
    EXPECT_EQ(b.BalanceDecimal, 4);
    EXPECT_EQ(b.MinBalance, dec("5"));
    EXPECT_EQ(b.MaxBalance, dec("10"));
    EXPECT_EQ(b.MinSpace, 100);
    EXPECT_EQ(b.MaxSpace, 150);
    // Slippage is kept in hundredths of a percent, so 510 is 5.1 % and the highest accepted input,
    // 100, would be 10000.
    EXPECT_EQ(b.Slippage, 510);
    EXPECT_EQ(b.HashTimeout, 30);
    EXPECT_EQ(b.ThreadNum, 1);
    EXPECT_FALSE(b.AutoGasPrice);
    // 1.5 gwei times 10^9: fractions of a gwei survive the conversion.
    EXPECT_EQ(b.GasPrice, BigInt(1500000000));
    EXPECT_FALSE(b.AutoGasLimit);
    EXPECT_EQ(b.GasLimit, 200000u);
    EXPECT_TRUE(b.TimeLimit);
    // The page takes minutes and the loop counts seconds: 10 * 60 = 600.
    EXPECT_EQ(b.TimeDuration, 600);
    EXPECT_TRUE(b.TotalAmountLimit);
    EXPECT_EQ(b.MaxTotalAmount, coins("2"));

    // The sell loop scales with the token's decimals; the decimal places stop at the token's.
    view.mode = automation::kByQuantity;
    // Ten decimal places, one more than the token has. The places stop at 9, so the minimum
    // becomes 10^-10 * 10^9 = 0.1 of a step and the maximum 3 * 10^9.
    view.at(Loop::Sell, Field::MinAmount) = "0.0000000001";
    view.at(Loop::Sell, Field::MaxAmount) = "3";
    // The sell loop does not refuse an unreadable minimum pause; it is stored as 0 below. The buy
    // loop refuses the same text.
    view.at(Loop::Sell, Field::TimeMin) = "x";
    view.at(Loop::Sell, Field::TotalAmount) = "1.5";
    ASSERT_TRUE(ctl->StartSell());
    AutoConfig s = ctl->config(Loop::Sell);
    EXPECT_EQ(s.Mode, automation::kByQuantity);
    EXPECT_EQ(s.BalanceDecimal, 9);
    EXPECT_EQ(s.MinBalance, dec("0.1"));
    EXPECT_EQ(s.MaxBalance, dec("3000000000"));
    EXPECT_EQ(s.MinSpace, 0);
    EXPECT_EQ(s.Slippage, 500);
    EXPECT_EQ(s.HashTimeout, 0);
    EXPECT_TRUE(s.AutoGasPrice);
    EXPECT_TRUE(s.AutoGasLimit);
    EXPECT_FALSE(s.TimeLimit);
    EXPECT_EQ(s.MaxTotalAmount, coins("1.5", 9));

    // Fields changed later leave the running loop alone.
    view.at(Loop::Buy, Field::MinAmount) = "0.1";
    // The running loop works on the copy made at its start, so editing the page takes effect only
    // with a new start.
    EXPECT_EQ(ctl->config(Loop::Buy).MinBalance, dec("5"));
}

TEST_F(AutoTest, TheTimeLimitStopsTheLoopAtTheFirstCycleDueAfterIt) {
    for (Loop l : {Loop::Buy, Loop::Sell}) {
        SCOPED_TRACE(name(l));
        market->addWallets(1, coins("1"), coins("1"));
        market->setPool(knownPool("0.0005"));
        // The pool price is 0.0005. The buy target lies above it and the sell target below it, so
        // the price lets both loops trade in every cycle.
        view.at(l, Field::Price) = l == Loop::Buy ? "0.001" : "0.0001";
        view.at(l, Field::Times) = "10";
        log->clear();
        view.press(l);
        ASSERT_TRUE(ends(l));
        // Copied before the clock is cleared, since the second round needs a clock without the
        // first round's pauses.
        const auto pauses = clock.taken();
        clock.clear();
        int64_t before = 0;  // seconds passed before the last cycle
        // Leaves out the last pause. Writing i + 1 < size, not i < size - 1, also avoids the
        // wrap-around of an unsigned 0 - 1 if there were no pauses.
        for (size_t i = 0; i + 1 < pauses.size(); ++i) before += pauses[i];
        EXPECT_LT(before, 600);
        // The last cycle started before the limit and the next would have been due at or after it.
        // With pauses of 100 to 149 seconds that takes five or six of them: 4 * 149 = 596 is still
        // short of 600, and 6 * 100 reaches it.
        EXPECT_GE(before + pauses.back(), 600);
        for (int64_t p : pauses) EXPECT_TRUE(p >= 100 && p < 150) << p;
        // The first trade comes before the first pause, and the cycle due after the last pause
        // only finds the time used up, so the two counts are equal.
        EXPECT_EQ(market->done().size(), pauses.size());  // one trade a cycle, none at the time-up
        const std::vector<std::string> lines = log->all();
        const std::vector<std::string> tail(lines.end() - 2, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{
                            l == Loop::Buy ? "拉盘达到设置时间，已停止" : "出货达到设置时间，已停止", "停止监控"}));
        // The loop ended by itself, yet the toggle must look as it does after a press on stop.
        EXPECT_EQ(view.captions[l], "开始");
        EXPECT_FALSE(view.down[l]);
        EXPECT_FALSE(ctl->enabled(l));
        market->trades.clear();
    }
}

TEST_F(AutoTest, TheCumulativeAmountStopsTheLoopAndIsKeptAcrossStarts) {
    market->addWallets(2, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    struct Case {
        Loop loop;
        const char* line;
    } cases[] = {{Loop::Buy, "累计交易额已达到设置值，停止"}, {Loop::Sell, "累计交易额已达到设置值，已停止"}};
    // With quantities both loops read MinAmount and MaxAmount, so one set of fields serves both
    // rows.
    view.mode = automation::kByQuantity;
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.loop));
        view.at(c.loop, Field::Price) = c.loop == Loop::Buy ? "0.001" : "0";
        // Equal bounds take the chance out of the draw: each cycle asks for exactly 0.001.
        view.at(c.loop, Field::MinAmount) = "0.001";
        view.at(c.loop, Field::MaxAmount) = "0.001";
        view.at(c.loop, Field::TotalAmount) = "0.0025";
        market->trades.clear();
        log->clear();
        view.press(c.loop);
        ASSERT_TRUE(ends(c.loop));
        // 0.001 a cycle, the third only up to the limit: never past it.
        ASSERT_EQ(market->done().size(), 3u);
        // 0.001 + 0.001 leaves 0.0005 of the 0.0025, so the third trade is cut down to that
        // instead of being skipped or overshooting.
        EXPECT_EQ(market->done().back().list.at(0).Amount, coins("0.0005"));
        EXPECT_EQ(ctl->config(c.loop).TotalAmount, coins("0.0025"));
        EXPECT_TRUE(log->has(c.line));
        EXPECT_EQ(view.captions[c.loop], "开始");

        // A new start keeps the total: the limit is met before any trade.
        log->clear();
        // Pressed again with the total already at its limit. The trade count stays at 3, and the
        // log shows a start, the reason and a stop with nothing in between.
        view.press(c.loop);
        ASSERT_TRUE(ends(c.loop));
        EXPECT_EQ(market->done().size(), 3u);
        EXPECT_EQ(log->all(), (std::vector<std::string>{"开始监控", c.line, "停止监控"}));
    }
}

// A buy needs a price strictly below its target, while a sell also trades at a price equal to it.
// A sell target of 0 puts no floor under the price.
TEST_F(AutoTest, PricesAgainstTheTargetAndTheTradeArguments) {
    struct Case {
        Loop loop;
        const char *target, *price;
        bool trades;
    } cases[] = {
        {Loop::Buy, "0.001", "0.0009", true}, {Loop::Buy, "0.001", "0.001", false},
        {Loop::Sell, "0.001", "0.001", true}, {Loop::Sell, "0.001", "0.0009", false},
        {Loop::Sell, "0", "0.0000001", true},
    };
    market->addWallets(1, coins("1"), coins("1"));
    clock.holdAfter = 0;
    view.at(Loop::Buy, Field::GasPrice) = "3";
    view.at(Loop::Buy, Field::GasLimit) = "300000";
    // Three decimals are one more than hundredths of a percent can hold. The extra digit is cut
    // off, giving 1234.
    view.at(Loop::Sell, Field::Slippage) = "12.345";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.loop)) + " target " + c.target + " price " + c.price);
        market->setPool(knownPool(c.price));
        market->trades.clear();
        view.at(c.loop, Field::Price) = c.target;
        ASSERT_TRUE(start(c.loop));
        ASSERT_TRUE(clock.waitHeld());  // the first cycle is over
        stop(c.loop);
        ASSERT_TRUE(ends(c.loop));
        // Resets the clock's record, so that holdAfter = 0 holds the first pause of the next row
        // again.
        clock.clear();
        auto done = market->done();
        // No trade in the first cycle is a valid result here, not a timeout: waitHeld has already
        // shown that the cycle ran to its pause.
        ASSERT_EQ(done.size(), c.trades ? 1u : 0u);
        if (!c.trades) continue;
        const auto& t = done[0];
        EXPECT_EQ(t.buy, c.loop == Loop::Buy);
        ASSERT_EQ(t.entries.size(), 1u);
        if (c.loop == Loop::Buy) {
            EXPECT_FALSE(t.autoGasPrice);
            EXPECT_EQ(t.gasPrice, BigInt(3000000000));
            EXPECT_EQ(t.gasLimit, 300000u);
            EXPECT_EQ(t.slippage, 510);
        } else {
            EXPECT_TRUE(t.autoGasPrice);
            EXPECT_EQ(t.slippage, 1234);
            EXPECT_EQ(t.entries[0].second, coins("0.1"));  // 10 % of the balance
        }
    }
}

TEST_F(AutoTest, CyclesRotateThroughTheWalletsSkippingThoseThatDoNotQualify) {
    market->addWallets(5, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    view.at(Loop::Buy, Field::Price) = "0.001";
    view.at(Loop::Buy, Field::ThreadNum) = "2";
    // Three pauses pass and the fourth holds, so exactly four cycles have traded when waitHeld
    // returns.
    clock.holdAfter = 3;
    ASSERT_TRUE(ctl->StartBuy());
    ASSERT_TRUE(clock.waitHeld());
    ctl->StopBuy();
    ASSERT_TRUE(ends(Loop::Buy));
    std::vector<std::vector<int>> order;
    for (const auto& t : market->done()) {
        order.emplace_back();
        for (const auto& [n, amount] : t.entries) {
            order.back().push_back(n);
            // The drawn amounts lie on the 0.0001 grid from 0.0005 to 0.0009; the page's maximum
            // of 0.001 is not reached.
            EXPECT_TRUE(amount >= coins("0.0005") && amount <= coins("0.0009") && amount % coins("0.0001") == 0)
                << amount.get_str();
        }
    }
    // Each cycle goes on where the last one stopped and wraps after wallet 5, even in the middle
    // of a cycle, as in {5, 1}.
    EXPECT_EQ(order, (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5, 1}, {2, 3}}));
    EXPECT_EQ(log->count("1:" + market->wallet(1).checksum()), 2u);  // position and address, as bought

    // Wallet 3 cannot pay, wallet 4 has been deleted: the cycle goes on to the next ones.
    market->setBalances(3, coins("0.0004"), coins("1"));
    market->remove(4);
    market->trades.clear();
    clock.clear();
    clock.holdAfter = 1;
    ASSERT_TRUE(ctl->StartBuy());  // CurrentIndex starts at 0 again
    ASSERT_TRUE(clock.waitHeld());
    ctl->StopBuy();
    ASSERT_TRUE(ends(Loop::Buy));
    order.clear();
    for (const auto& t : market->done()) {
        order.emplace_back();
        for (const auto& e : t.entries) order.back().push_back(e.first);
    }
    // The second cycle passes over 3 and 4, takes 5 and wraps to 1: it still fills both places
    // instead of trading with fewer wallets.
    EXPECT_EQ(order, (std::vector<std::vector<int>>{{1, 2}, {5, 1}}));
}

// Percentages and quantities above what the wallet holds are cut to the balance: 150 % of 2 and a
// quantity of 5 both sell 2. Rounding is downwards, so 0.5 % of 101 units, 0.505, is 0.
TEST_F(AutoTest, SellAmountsNeverExceedTheBalance) {
    struct Case {
        int mode;
        const char *min, *max;
        BigInt balance, expected;
    } cases[] = {
        {automation::kByPercent, "150", "150", coins("2"), coins("2")},
        {automation::kByPercent, "10", "10", coins("2"), coins("0.2")},
        {automation::kByPercent, "0.5", "0.5", BigInt(101), BigInt(0)},  // nothing to sell: no trade
        {automation::kByQuantity, "5", "5", coins("2"), coins("2")},
        {automation::kByQuantity, "0.5", "0.5", coins("2"), coins("0.5")},
    };
    market->addWallets(1, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    clock.holdAfter = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + (c.mode == automation::kByPercent ? " %" : " tokens"));
        market->setBalances(1, coins("1"), c.balance);
        market->trades.clear();
        clock.clear();
        view.mode = c.mode;
        // Minimum and maximum are set to the same value in the fields that the mode reads, so the
        // expected amount is exact.
        view.at(Loop::Sell, c.mode == automation::kByPercent ? Field::PercentMin : Field::MinAmount) = c.min;
        view.at(Loop::Sell, c.mode == automation::kByPercent ? Field::PercentMax : Field::MaxAmount) = c.max;
        ASSERT_TRUE(ctl->StartSell());
        ASSERT_TRUE(clock.waitHeld());
        ctl->StopSell();
        ASSERT_TRUE(ends(Loop::Sell));
        auto done = market->done();
        // An amount of 0 must lead to no trade at all, not to a trade of nothing.
        if (c.expected == 0) {
            EXPECT_TRUE(done.empty());
            continue;
        }
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].entries[0].second, c.expected);
    }
}

TEST_F(AutoTest, ALoopTradesOnlyOnThePoolItWasStartedOn) {
    market->addWallets(1, coins("1"), coins("1"));
    clock.holdAfter = 0;
    view.at(Loop::Buy, Field::Price) = "0.001";
    view.at(Loop::Sell, Field::Price) = "0";
    // Before any pool query (the price reads 0, no decimals are known) a start is refused.
    for (Loop l : {Loop::Buy, Loop::Sell}) {
        SCOPED_TRACE(name(l));
        // An empty pool state has to be refused explicitly: with a price of 0 a buy target of
        // 0.001 would otherwise look met.
        market->setPool(home::PoolState{});
        dialogs.clear();
        EXPECT_FALSE(start(l));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"还未查询token信息"});
        EXPECT_FALSE(ctl->loopRunning(l));
    }
    EXPECT_TRUE(market->done().empty());

    // Started on one token, the home page switched to another: the loop leaves it alone and says so
    // once; back on its pool it trades again and says that too.
    market->setPool(knownPool("0.0005"));
    log->clear();
    ASSERT_TRUE(ctl->StartBuy());
    ASSERT_TRUE(clock.waitHeld());
    // Price and decimals are the same as before and only the token differs, so the loop has to
    // notice the change by the token and not by the price.
    market->setPool(knownPool("0.0005", 18, 18, hometest::kUsdt));
    // Two cycles on the foreign pool, so that the single log line below proves the notice is not
    // repeated in each cycle.
    for (int i = 0; i < 2; ++i) {
        clock.release();
        ASSERT_TRUE(clock.waitHeld());
    }
    EXPECT_EQ(market->done().size(), 1u);
    EXPECT_EQ(log->count("池子已变更，自动交易暂停"), 1u);
    market->setPool(knownPool("0.0005"));
    // Ends the held pause; the waitHeld after it returns once the next cycle is over, so the
    // counts below are read while the loop rests.
    clock.release();
    ASSERT_TRUE(clock.waitHeld());
    ctl->StopBuy();
    ASSERT_TRUE(ends(Loop::Buy));
    EXPECT_EQ(market->done().size(), 2u);
    EXPECT_EQ(log->count("池子已恢复，自动交易继续"), 1u);
}

TEST_F(AutoTest, AStopWakesThePausedLoopAtOnce) {
    market->addWallets(1, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    view.at(Loop::Buy, Field::Price) = "0.001";
    // The minimum is above the default maximum of 150, which by the rule for reversed bounds makes
    // every sell pause exactly 3600 seconds.
    view.at(Loop::Sell, Field::TimeMin) = "3600";
    // The program's own pause, an hour long: the stops end both loops without waiting for it.
    ctl = nullptr;
    // The real clock replaces the fake one here, because what is tested is that a real wait can be
    // interrupted.
    ctl = std::make_unique<AutoControl>(market, runner(), automation::LoopTime::system());
    view.controller = ctl.get();
    ctl->setView(&view);
    for (Loop l : {Loop::Buy, Loop::Sell}) {
        view.press(l);
        // Waits for the first trade of each loop, one and then two in total, so that both have
        // traded before they are stopped.
        for (int i = 0; i < 10000 && market->done().size() < (l == Loop::Buy ? 1u : 2u); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto t0 = std::chrono::steady_clock::now();
    view.press(Loop::Buy);
    view.press(Loop::Sell);
    EXPECT_TRUE(ends(Loop::Buy));
    EXPECT_TRUE(ends(Loop::Sell));
    // Five seconds is far below the shortest pause, 100 seconds for the buy loop, so passing means
    // that the stop ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Being woken by a stop must not count as the pause being over: no further trade follows.
    EXPECT_EQ(market->done().size(), 2u);
    EXPECT_EQ(view.captions[Loop::Buy], "开始");
}

TEST_F(AutoTest, AQuickStopAndStartKeepsOneTaskThatTakesTheNewParameters) {
    market->addWallets(2, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    view.at(Loop::Buy, Field::Price) = "0.001";
    // The first trade waits until the test lets it finish.
    std::mutex gateMu;
    std::condition_variable gate;
    bool inTrade = false, open = false;
    // Runs on the loop's thread. It reports that a trade is under way and then blocks until the
    // test opens the gate; once open, later trades pass straight through.
    market->onTrade = [&](const FakeMarket::Trade&) {
        std::unique_lock l(gateMu);
        inTrade = true;
        gate.notify_all();
        gate.wait(l, [&] { return open; });
    };
    clock.holdAfter = 0;
    ASSERT_TRUE(ctl->StartBuy());
    {
        std::unique_lock l(gateMu);
        // Makes sure the stop and start below fall inside the trade. The predicate covers the case
        // that the trade began before this wait.
        ASSERT_TRUE(gate.wait_for(l, std::chrono::seconds(10), [&] { return inTrade; }));
    }
    // Stopped and started again while the trade is under way, with two wallets a cycle now.
    ctl->StopBuy();
    view.at(Loop::Buy, Field::ThreadNum) = "2";
    // The old task is still busy in its trade, so this start is taken over by that task instead of
    // launching a second one beside it.
    ASSERT_TRUE(ctl->StartBuy());
    {
        std::lock_guard l(gateMu);
        open = true;
        gate.notify_all();
    }
    ASSERT_TRUE(clock.waitHeld());
    EXPECT_EQ(ctl->tasksStarted(Loop::Buy), 1u);
    EXPECT_TRUE(ctl->enabled(Loop::Buy));
    auto done = market->done();
    // One trade from before the restart and one after it. The second follows without the loop
    // being held in between, since the new start calls for a cycle at once.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].entries.size(), 2u);  // the new start's parameters, from its first wallet
    EXPECT_EQ(done[1].entries[0].first, 1);

    // Stopped and started while paused: the same task wakes and cycles at once.
    clock.holdAfter = 3;
    ctl->StopBuy();
    ASSERT_TRUE(ctl->StartBuy());
    ASSERT_TRUE(clock.waitHeld());
    EXPECT_EQ(ctl->tasksStarted(Loop::Buy), 1u);
    EXPECT_EQ(market->done().size(), 4u);
    ctl->StopBuy();
    EXPECT_TRUE(ends(Loop::Buy));
}

TEST_F(AutoTest, TheToggleSequence) {
    market->addWallets(1, coins("1"), coins("1"));
    clock.holdAfter = 0;
    // Not connected: the press changes nothing and the toggle goes back up without a line of its own.
    app::setMainWalletReady(false);
    log->clear();
    view.press(Loop::Buy);
    EXPECT_FALSE(view.down[Loop::Buy]);
    EXPECT_EQ(view.captions[Loop::Buy], "开始");
    EXPECT_FALSE(ctl->enableBuy());
    EXPECT_EQ(log->count("开始监控"), 0u);
    app::setMainWalletReady(true);

    // A refused start shows its message and releases the toggle.
    log->clear();
    view.press(Loop::Buy);  // target 0
    // The dialogs were not cleared since the first press, so this single message also shows that
    // the unconnected press opened none.
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"目标价格设置错误"});
    EXPECT_FALSE(view.down[Loop::Buy]);
    EXPECT_EQ(view.captions[Loop::Buy], "开始");
    EXPECT_EQ(log->all(), std::vector<std::string>{"开始监控"});  // nothing started, nothing stopped

    // The sell loop starts with target 0; a stop works even while the connection is gone.
    log->clear();
    view.press(Loop::Sell);
    EXPECT_TRUE(view.down[Loop::Sell]);
    EXPECT_EQ(view.captions[Loop::Sell], "停止");
    EXPECT_TRUE(ctl->enableSell());
    // Drops the connection while the loop runs. Being connected is a condition for starting only,
    // or a running loop could not be turned off.
    app::setRpcClientPresent(false);
    view.press(Loop::Sell);
    EXPECT_FALSE(ctl->enableSell());
    EXPECT_EQ(view.captions[Loop::Sell], "开始");
    EXPECT_TRUE(ends(Loop::Sell));
    EXPECT_EQ(log->all(), (std::vector<std::string>{"开始监控", "停止监控"}));

    view.mode = automation::kByQuantity;
    // The handler reads the mode from the page and has the page show the matching fields.
    ctl->OnAutoControl_SellModeChange();
    EXPECT_EQ(view.shownMode, automation::kByQuantity);
}

TEST_F(AutoTest, TheTwoLoopsOverTheSameWalletsNeverTradeAtOnce) {
    market->addWallets(3, coins("1"), coins("1"));
    market->setPool(knownPool("0.0005"));
    view.at(Loop::Buy, Field::Price) = "0.001";
    // The totals are what ends both loops, so the test needs no stop of its own and ends() can
    // wait for them.
    view.at(Loop::Buy, Field::TotalAmount) = "0.01";
    view.at(Loop::Sell, Field::TotalAmount) = "1";
    // Atomic because the callback below may run on the threads of both loops.
    std::atomic<int> inTrade{0}, most{0};
    market->onTrade = [&](const FakeMarket::Trade&) {
        most = std::max(most.load(), ++inTrade);
        // Stretches each trade to a length in which the other loop would get into its own if
        // nothing kept them apart; inTrade would then reach 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inTrade;
    };
    view.press(Loop::Buy);
    view.press(Loop::Sell);
    ASSERT_TRUE(ends(Loop::Buy));
    ASSERT_TRUE(ends(Loop::Sell));
    EXPECT_EQ(most.load(), 1);
    EXPECT_GE(ctl->config(Loop::Buy).TotalAmount, coins("0.01"));
    EXPECT_GE(ctl->config(Loop::Sell).TotalAmount, coins("1"));
    // The two loops word this line differently, so each message shows that its own loop stopped at
    // its limit.
    EXPECT_TRUE(log->has("累计交易额已达到设置值，停止"));
    EXPECT_TRUE(log->has("累计交易额已达到设置值，已停止"));
}
