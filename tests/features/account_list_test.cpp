// The home list below the page: the page follows the AccountList's changes late, in slices, and
// ends with the list's rows and marks; background work reads the checked wallets from the list
// without waiting for the UI thread.
#include <gtest/gtest.h>

#include <deque>

#include "home_scripts.hpp"

using namespace hometest;
using home::HomeBatch;

namespace {

// A UI thread with a queue of its own that runs only when the test says so: the page falls behind
// the list as a busy window would.
struct QueuedUiThread : app::UiThread::Backend {
    QueuedUiThread() { app::UiThread::setBackend(this); }
    ~QueuedUiThread() override { app::UiThread::setBackend(nullptr); }
    bool onUiThread() const override { return false; }
    void runAndWait(const std::function<void()>& fn) override { fn(); }
    void post(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
    bool queues() const override { return true; }
    // Runs the oldest call posted.
    void runOne() {
        auto fn = std::move(queue.front());
        queue.pop_front();
        fn();
    }
    // Runs what was posted until nothing is left.
    void runAll() {
        while (!queue.empty()) runOne();
    }
    std::deque<std::function<void()>> queue;
};

struct LateRig {
    QueuedUiThread ui;
    FakeView view;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    HomeBatch home{[] { return app::Session{}; }, [](std::function<void()> t) { t(); }};
    TempDir dir;

    LateRig() {
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
        home.setView(&view);
    }
    ~LateRig() {
        home.setView(nullptr);
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
    }
    void import(unsigned long from, unsigned long to) {
        std::string text;
        for (unsigned long n = from; n <= to; ++n) text += hexKey(n) + "\n";
        home.ReadFile(dir.write("keys.txt", text));
    }
    std::vector<Address> shown() const {
        std::vector<Address> out;
        for (const auto& r : view.rows) out.push_back(r.address);
        return out;
    }
};

}  // namespace

TEST(AccountList, ThePageCatchesUpWithEveryChangeInOrder) {
    LateRig rig;
    rig.import(1, 6);
    // Clicks on rows the page does not show yet find their wallets by address.
    auto& list = rig.home.accounts();
    list.setChecked(0, keyOf(2).address(), true);
    list.setChecked(5, keyOf(4).address(), true);
    list.setChecked(3, keyOf(5).address(), true);
    rig.home.DeleteSelect();  // wallets 2, 4, 5
    rig.import(7, 8);
    rig.home.NotSelect();  // every row left
    list.setChecked(-1, keyOf(7).address(), false);
    EXPECT_TRUE(rig.view.rows.empty());  // nothing shown yet

    rig.ui.runAll();
    const std::vector<Address> wallets{keyOf(1).address(), keyOf(3).address(), keyOf(6).address(), keyOf(7).address(),
                                       keyOf(8).address()};
    EXPECT_EQ(list.wallets(), wallets);
    EXPECT_EQ(rig.shown(), wallets);
    EXPECT_EQ(rig.view.checks(), (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(list.marks(), rig.view.checks());
    EXPECT_EQ(list.checked(),
              (std::vector<Address>{keyOf(1).address(), keyOf(3).address(), keyOf(6).address(), keyOf(8).address()}));
    EXPECT_EQ(rig.view.column(home::kColSerial), (std::vector<std::string>{"1", "3", "6", "4", "5"}));
    for (size_t r = 0; r < wallets.size(); ++r)
        EXPECT_EQ(rig.view.rows[r].texts[home::kColAddress], wallets[r].checksum());

    // Cell texts go to the checked rows of their wallets only, where those rows are by then.
    std::unordered_map<Address, home::RowTexts, home::AddressHash> cells;
    for (unsigned long n : {3ul, 7ul, 8ul}) cells[keyOf(n).address()][home::kColEth] = "eth" + std::to_string(n);
    list.showCells(cells, {home::kColEth}, 2);
    rig.ui.runAll();
    EXPECT_EQ(rig.view.column(home::kColEth), (std::vector<std::string>{"-", "eth3", "-", "-", "eth8"}));

    list.clear();
    rig.import(3, 3);
    rig.ui.runAll();
    EXPECT_EQ(rig.shown(), std::vector<Address>{keyOf(3).address()});
    EXPECT_EQ(rig.view.rows[0].texts[home::kColEth], "-");  // the new row of wallet 3, not the old one
}

TEST(AccountList, ALongChangeIsShownASliceAVisit) {
    LateRig rig;
    const unsigned long n = 3 * HomeBatch::kCellRowsPerVisit / 2;  // three import batches per visit
    rig.import(1, n);
    rig.ui.runOne();
    EXPECT_EQ(rig.view.rows.size(), size_t(HomeBatch::kCellRowsPerVisit));
    rig.ui.runAll();
    EXPECT_EQ(rig.view.rows.size(), size_t(n));
    EXPECT_EQ(rig.view.rows.back().texts[home::kColSerial], std::to_string(n));
}

TEST(AccountList, APageAttachedLateStartsWithTheRowsAndMarks) {
    LateRig rig;
    rig.home.setView(nullptr);
    rig.import(1, 3);
    rig.home.accounts().setChecked(1, keyOf(2).address(), true);
    FakeView late;
    rig.home.setView(&late);
    rig.ui.runAll();
    EXPECT_EQ(late.rows.size(), 3u);
    EXPECT_EQ(late.checks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(late.column(home::kColSerial), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(late.rows[2].texts[home::kColAddress], addressOf(3));
    rig.home.setView(&rig.view);
}

// The batches and reads that start from the checked wallets take them from the list: none waits for
// the UI thread for them.
TEST(AccountList, BatchesReadTheCheckedWalletsWithoutWaitingForThePage) {
    struct Case {
        const char* what;
        std::function<void(CheckedRig&)> run;
    } cases[] = {
        {"buy",
         [](CheckedRig& rig) {
             HomeBatch::TradeRequest buy;
             buy.percentMode = false;
             buy.gas = common::GasChoice{true, false, BigInt(5000000000)};
             buy.amount = eth::Decimal::parse("10000000000000000").value();
             buy.slippage = eth::Decimal::parse("5").value();
             rig.home->Buy(buy);
         }},
        {"balance read", [](CheckedRig& rig) { rig.home->QueryETHAndToken(); }},
        {"sell approval", [](CheckedRig& rig) { rig.home->startApproval(HomeBatch::Approval::Sell); }},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        rig.home->setApprovalPause(std::chrono::milliseconds(0));
        TempDir dir;
        seed(rig, dir, 3,
             {{1, {coins("1"), coins("1"), coins("0"), false, true}},
              {2, {coins("1"), coins("1"), coins("0"), false, true}}});
        rig.check(2, false);
        rig.node->calls.clear();
        const uint64_t before = app::UiThread::blockingCalls();
        c.run(rig);
        EXPECT_EQ(app::UiThread::blockingCalls(), before) << c.what;
        EXPECT_FALSE(rig.node->calls.empty()) << c.what;  // the action went past reading its wallets
    }
}
