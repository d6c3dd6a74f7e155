// The home controller's account list against a fake page: import, and the list commands
// (check marks, ordering, selections, delete and clear).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "home_scripts.hpp"

using namespace hometest;
using home::HomeBatch;
using home::Input;
using home::Output;
using home::SortOrder;

// =============================================================================================
// Import

TEST(HomeImport, LineFormsBadLinesAndLogLines) {
    CheckedRig rig;
    TempDir dir;
    const std::string a = addressOf(50);
    // Keys 1 to 4 are in accepted forms and 5 to 7 are not. A line of two parts takes its key from
    // the second, so key 5 before an address and key 7 before nothing both fail. With three parts
    // the first one is the key, as for key 4. A lower-case 0x is allowed, an upper-case 0X is not.
    std::string file = "0x" + hexKey(1) + "\r\n" + hexKey(2) + "\r\n" + a + "----" + hexKey(3) + "\n" + hexKey(4) +
                       "----remark----more\n" + hexKey(5) + "----" + a + "\n\n" + "0X" + hexKey(6) + "\n" + hexKey(7) +
                       "----\n";
    rig.home->ReadFile(dir.write("keys.sol", file));

    ASSERT_EQ(rig.view.rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Serials and addresses line up with keys 1 to 4, so rows keep the order of the file.
        const auto& r = rig.view.rows[i];
        EXPECT_EQ(r.texts[home::kColSerial], std::to_string(i + 1));
        EXPECT_EQ(r.texts[home::kColAddress], addressOf(i + 1));
        for (int c : {home::kColBuyApprove, home::kColSellApprove, home::kColEth, home::kColBase})
            EXPECT_EQ(r.texts[c], "-");
        for (int c : {home::kColToken, home::kColPercent, home::kColWorth, home::kColOps}) EXPECT_EQ(r.texts[c], "");
        // The page's mark and the record's Check differ after an import: the row starts unticked
        // while the record says true. Code that reads one cannot assume the other.
        EXPECT_FALSE(r.checked);
        auto record = rig.home->account(keyOf(i + 1).address());
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Check);
        EXPECT_EQ(record->EthBalance, 0);
        EXPECT_EQ(record->Ops, 0);
    }
    auto lines = rig.log->all();
    // Six lines are one for the read, four for bad lines and one for the count. The blank line is
    // reported as a bad one, next to keys 5, 6 and 7.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "文件读取成功");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].rfind("账号解析错误私钥格式错误", 0), 0u) << lines[i];
    EXPECT_EQ(lines[5], "账号数量4");
    // No log line may contain a private key, whether its line was accepted or refused. Error texts
    // must therefore never quote the input.
    for (const auto& l : lines)
        for (unsigned long n = 1; n <= 7; ++n) EXPECT_EQ(l.find(hexKey(n)), std::string::npos);

    // The same file again adds nothing; the count is the whole list's.
    rig.log->clear();
    rig.home->ReadFile(dir.write("keys.sol", file));
    EXPECT_EQ(rig.view.rows.size(), 4u);
    EXPECT_TRUE(rig.log->has("账号数量4"));
}

TEST(HomeImport, BadFilesImportWhatTheyCanAndNeverCrash) {
    // A fixed seed gives the same bytes on every run, because the standard defines the output of
    // mt19937 exactly. The expected row counts depend on that.
    std::mt19937 random(7);
    std::string binary(4096, '\0');
    for (char& c : binary) c = char(random());
    const std::string k1 = hexKey(11), k2 = hexKey(12);
    struct Case {
        const char* what;
        std::string content;
        size_t rows;
        bool readError;
    } cases[] = {
        {"binary data", binary, 0, false},
        {"binary around keys", binary.substr(0, 100) + "\n" + k1 + "\n" + binary.substr(100, 50), 1, false},
        {"a 70,000-byte line after good lines", k1 + "\n" + k2 + "\n" + std::string(70000, 'f') + "\n", 0, true},
        {"CRLF line ends", k1 + "\r\n" + k2 + "\r\n", 2, false},
        {"blank lines", "\n\n" + k1 + "\n\n\n" + k2 + "\n\n", 2, false},
        {"0X prefix", "0X" + k1 + "\n0x" + k2 + "\n", 1, false},
        {"key with an empty remark", k1 + "----\n----" + k2 + "\n", 1, false},
        {"empty file", "", 0, false},
    };
    // Each case gets its own rig, since accounts stay in the list between reads and would add to
    // the next count.
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        rig.home->ReadFile(dir.write("k.txt", c.content));
        EXPECT_EQ(rig.view.rows.size(), c.rows) << c.what;
        EXPECT_EQ(rig.home->accountCount(), c.rows) << c.what;
        if (c.readError) {
            // An overlong line fails the whole read. The two good keys before it are not imported,
            // and neither the success line nor the count line is logged.
            ASSERT_EQ(rig.log->all().size(), 1u) << c.what;
            EXPECT_EQ(rig.log->all()[0].rfind("文件读取错误文件行过长", 0), 0u);
        } else {
            EXPECT_TRUE(rig.log->has("文件读取成功")) << c.what;
            EXPECT_TRUE(rig.log->has("账号数量" + std::to_string(c.rows))) << c.what;
        }
    }
}

TEST(HomeImport, LargeFileKeepsTheFileOrderOfRowsAndLogLines) {
    CheckedRig rig;
    TempDir dir;
    // Record rows and log lines in one sequence.
    struct Tap : FakeView {
        // The capture is shared with the rig, so rows and real log lines land in one vector and
        // their relative order can be compared.
        std::shared_ptr<LogCapture> log;
        void appendRows(std::vector<home::ListRow> in) override {
            // LogCapture drops the first 20 characters of a line as date and time, so 20 blanks
            // are put in front and "row" survives. The loop runs before the vector is moved on to
            // the base class.
            for (auto& r : in) log->write("                    row " + r.texts[home::kColAddress] + "\n");
            FakeView::appendRows(std::move(in));
        }
    } tap;
    tap.log = rig.log;
    rig.home->setView(&tap);

    // The bad lines include the very first and the very last, so the ends of the file are covered
    // as well as its middle.
    const std::set<size_t> bad = {0, 700, 1500, 2999};
    std::string file;
    // The scalar is i + 1 because keyOf needs at least 1. The expected addresses below use the
    // same shift.
    for (size_t i = 0; i < 3000; ++i) file += bad.count(i) ? std::string("nonsense\n") : hexKey(i + 1) + "\n";
    rig.home->ReadFile(dir.write("big.txt", file));

    std::vector<std::string> expected{"文件读取成功"};
    for (size_t i = 0; i < 3000; ++i)
        expected.push_back(bad.count(i) ? "账号解析错误私钥格式错误" : "row " + addressOf(i + 1));
    expected.push_back("账号数量2996");
    // Comparing the whole sequence means an error line must sit exactly between the rows of its
    // neighbours. Handling the file in parallel or in blocks must not change that.
    EXPECT_EQ(rig.log->all(), expected);
    ASSERT_EQ(tap.rows.size(), 2996u);
    // Bad lines use up no serial: 3000 lines less 4 bad ones leave 2996.
    EXPECT_EQ(tap.rows.back().texts[home::kColSerial], "2996");
    // tap is declared after rig and is destroyed first, so the controller must be pointed back at
    // the rig's own page before the scope ends.
    rig.home->setView(&rig.view);
}

TEST(HomeImport, SerialIsTheCountAfterAddingAndTheDialogStartsIt) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 5);
    // Rows count from 0, so these two clicks tick wallets 2 and 3.
    rig.check(1);
    rig.check(2);
    rig.home->DeleteSelect();
    // Deleting does not renumber; the remaining rows keep the serials they were given on import.
    EXPECT_EQ(rig.view.column(home::kColSerial), (std::vector<std::string>{"1", "4", "5"}));
    EXPECT_EQ(rig.home->accountCount(), 3u);
    // The record has to go together with the row, otherwise a later import of the same key would
    // be taken for a duplicate.
    EXPECT_FALSE(rig.home->account(keyOf(2).address()));

    rig.log->clear();
    rig.view.importPath = dir.write("more.sol", keyLines({6}));
    rig.home->ImportFile();
    // Three accounts are left and one is added, so the new serial is 4 although another row
    // already shows 4. Serials are therefore no unique key for a row; the address is.
    EXPECT_EQ(rig.view.rows.back().texts[home::kColSerial], "4");
    EXPECT_EQ(rig.log->all().front(), "读取文件" + *rig.view.importPath);

    rig.log->clear();
    rig.view.importPath.reset();  // dialog cancelled
    rig.home->ImportFile();
    EXPECT_TRUE(rig.log->all().empty());
}

// =============================================================================================
// List commands

TEST(HomeList, CheckAllInvertAndClear) {
    // The command unticks only when every row is ticked. One unticked row is enough to make it
    // tick all of them.
    struct Case {
        std::vector<bool> before, after;
    } cases[] = {
        {{true, true, true}, {false, false, false}},
        {{true, false, true}, {true, true, true}},
        {{false, false, false}, {true, true, true}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        CheckedRig rig;
        TempDir dir;
        if (!c.before.empty()) importKeys(rig, dir, 1, c.before.size());
        rig.checkRows(c.before);
        rig.home->CheckAll();
        EXPECT_EQ(rig.view.checks(), c.after);
        EXPECT_EQ(rig.view.depth, 0);
        // The counter is never reset, so 1 covers the whole case: the command opens a single
        // update bracket, even for an empty list, and the import and the clicks open none.
        EXPECT_EQ(rig.view.brackets, 1);
    }

    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 3);
    rig.check(1);
    rig.home->NotSelect();
    EXPECT_EQ(rig.view.checks(), (std::vector<bool>{true, false, true}));

    rig.log->clear();
    rig.home->CleanList();
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{"清除列表账号"});
    EXPECT_TRUE(rig.view.rows.empty());
    EXPECT_EQ(rig.home->accountCount(), 0u);
}

TEST(HomeList, OrderingFlipsTheIndicatorAndKeepsCheckMarks) {
    CheckedRig rig;
    TempDir dir;
    // ETH 3, 1, 2 for wallets 1, 2, 3; token 10, 30, 20.
    seed(rig, dir, 3,
         {{1, {coins("3"), coins("3"), coins("10")}},
          {2, {coins("1"), coins("1"), coins("30")}},
          {3, {coins("2"), coins("2"), coins("20")}}});
    // Starts from a known state with just wallet 2 ticked, so the marks can be followed through
    // each reordering.
    rig.checkRows(std::vector<bool>(rig.view.rows.size(), false));
    rig.check(rig.view.rowOf(addressOf(2)));

    struct Step {
        // The steps build on each other, because the indicators carry over. FakeView starts these
        // columns as ascending and a click flips the indicator before sorting, which makes the
        // first click on a column descending. Each column keeps its own state: the base column
        // still starts fresh after two clicks on ETH.
        int column;
        std::vector<unsigned long> order;
        SortOrder indicator;
    } steps[] = {
        {home::kColEth, {1, 3, 2}, SortOrder::Descending},  // the first click: largest first
        {home::kColEth, {2, 3, 1}, SortOrder::Ascending},      {home::kColBase, {1, 3, 2}, SortOrder::Descending},
        {home::kColPercent, {2, 3, 1}, SortOrder::Descending},  // token columns sort by the token balance
        {home::kColWorth, {2, 3, 1}, SortOrder::Descending},   {home::kColToken, {2, 3, 1}, SortOrder::Descending},
        {home::kColToken, {1, 3, 2}, SortOrder::Ascending},
    };
    for (const auto& s : steps) {
        // Percent, worth and token columns share one command, and the column number passed in
        // tells it whose indicator to flip.
        switch (s.column) {
            case home::kColEth: rig.home->OrderBySolAmount(s.column); break;
            case home::kColBase: rig.home->OrderByBaseTokenAmount(s.column); break;
            default: rig.home->OrderByTokenAmount(s.column); break;
        }
        std::vector<std::string> addresses;
        for (unsigned long n : s.order) addresses.push_back(addressOf(n));
        EXPECT_EQ(rig.view.column(home::kColAddress), addresses) << "column " << s.column;
        // Unlike deleting, ordering renumbers the rows from the top.
        EXPECT_EQ(rig.view.column(home::kColSerial), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(rig.view.sort[s.column], s.indicator);
        // The mark belongs to the wallet and not to the position, so it has to move with its row.
        // The count below catches a mark that was copied or left behind.
        EXPECT_TRUE(rig.view.rows[rig.view.rowOf(addressOf(2))].checked);
        std::vector<bool> marks = rig.view.checks();
        EXPECT_EQ(std::count(marks.begin(), marks.end(), true), 1);
        EXPECT_EQ(rig.view.depth, 0);
    }
    // Rows are rebuilt from the records: every column written.
    const auto& top = rig.view.rows[0].texts;  // wallet 1
    EXPECT_EQ(top[home::kColEth], "3.0000");
    EXPECT_EQ(top[home::kColToken], "10.0000");
    EXPECT_EQ(top[home::kColPercent], "0.0010");
    EXPECT_EQ(top[home::kColOps], "0");
    EXPECT_EQ(top[home::kColBuyApprove], "✘");

    // A column without an indicator sorts ascending and keeps none.
    rig.view.sort[home::kColOps] = SortOrder::None;
    rig.home->OrderByOpts(home::kColOps);
    EXPECT_EQ(rig.view.sort[home::kColOps], SortOrder::None);
    EXPECT_EQ(rig.view.rows.size(), 3u);
}

TEST(HomeList, SelectionCodes) {
    CheckedRig rig;
    TempDir dir;
    // Wallet: ETH/base, token, sell approved, buy approved.
    seed(rig, dir, 4,
         {{1, {coins("0.1"), coins("0.1"), coins("0"), false, true}},
          {2, {coins("0.2"), coins("0.2"), coins("5"), true, true}},
          {3, {coins("0.25"), coins("0.25"), coins("1000"), true, false}},
          {4, {coins("0"), coins("0"), coins("1"), false, false}}});
    // Sets the marks, runs one selection and returns the marks after it. Starting from all or none
    // shows whether a code replaces the earlier marks or adds to them.
    auto run = [&](int code, std::vector<bool> before) {
        rig.checkRows(before);
        rig.home->SelectAccount(code);
        return rig.view.checks();
    };
    const std::vector<bool> none(4, false), all(4, true);
    using V = std::vector<bool>;
    // Wallet 1 loses its mark because it holds no token, so this code replaces the selection and
    // does not merely add to it.
    EXPECT_EQ(run(HomeBatch::kHaveToken, all), (V{false, true, true, true}));
    EXPECT_EQ(run(HomeBatch::kHaveNoToken, all), (V{true, false, false, false}));
    EXPECT_EQ(run(HomeBatch::kHaveBase, none), (V{true, true, true, false}));
    EXPECT_EQ(run(HomeBatch::kHaveNoBase, none), (V{false, false, false, true}));
    // Wallets 3 and 4 were seeded with the last flag, buy approved, as false. The sell code below
    // reads the flag before it, which is false for wallets 1 and 4.
    EXPECT_EQ(run(HomeBatch::kBuyUnapproved, all), (V{false, false, true, true}));
    EXPECT_EQ(run(HomeBatch::kSellUnapproved, all), (V{true, false, false, true}));
    // 0.1 to 0.2 base tokens, both ends included.
    EXPECT_EQ(run(HomeBatch::kBaseRange, all), (V{true, true, false, false}));
    // Worth: selling 5 tokens into 100 : 1,000,000 yields about 0.0005; 1000 about 0.0997.
    rig.view.inputs[Input::SelectTokenMin] = "0.0004";
    rig.view.inputs[Input::SelectTokenMax] = "0.09";
    // Wallet 4's single token is worth about 0.0001 and falls below the minimum, wallet 3 at about
    // 0.0997 lies above the maximum, and wallet 1 has nothing to sell. Only wallet 2 is inside.
    EXPECT_EQ(run(HomeBatch::kWorthRange, all), (V{false, true, false, false}));

    // Highlighted rows: 选中当前项 adds them, 复制账号 copies the first one's address.
    rig.view.rows[1].highlighted = rig.view.rows[3].highlighted = true;
    // Wallet 1 is not highlighted but keeps its mark, so this code adds to the selection where the
    // ones above replace it.
    EXPECT_EQ(run(HomeBatch::kSelectCurrent, V{true, false, false, false}), (V{true, true, false, true}));
    rig.home->SelectAccount(HomeBatch::kCopyAccount);
    // Wallets 2 and 4 are both highlighted, and the upper row wins. Copying leaves the marks as
    // they were.
    EXPECT_EQ(rig.view.clipboard, addressOf(2));
    EXPECT_EQ(rig.view.checks(), (V{true, true, false, true}));
    for (auto& r : rig.view.rows) r.highlighted = false;
    // A known text is placed first, so that writing an empty string to the clipboard would be
    // noticed.
    rig.view.clipboard = "unchanged";
    rig.home->SelectAccount(HomeBatch::kCopyAccount);
    EXPECT_EQ(rig.view.clipboard, "unchanged");

    // The main wallet's row.
    rig.setCtx([](app::Session& c) { c.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(3)); });
    // The main wallet is read from the session at the time of the call, so a changed key takes
    // effect at once. The other marks are cleared.
    EXPECT_EQ(run(HomeBatch::kSelectMain, all), (V{false, false, true, false}));
}

TEST(HomeList, RangeSelectorMessages) {
    CheckedRig rig;
    TempDir dir;
    importKeys(rig, dir, 1, 2);
    // The minimum is checked before the maximum. A maximum that is empty, malformed or below the
    // minimum gets the same message, as with 1 and 0.5.
    struct Case {
        int code;
        const char *min, *max, *message;
    } cases[] = {
        {HomeBatch::kBaseRange, "x", "0.2", "最小主币范围设置错误"},
        {HomeBatch::kBaseRange, "1", "0.5", "最大主币范围设置错误"},
        {HomeBatch::kBaseRange, "0.1", "", "最大主币范围设置错误"},
        {HomeBatch::kWorthRange, "", "1", "最小Token价值设置错误"},
        {HomeBatch::kWorthRange, "2", "1", "最大Token价值设置错误"},
        {HomeBatch::kWorthRange, "1", "1e", "最大Token价值设置错误"},
    };
    for (const auto& c : cases) {
        bool base = c.code == HomeBatch::kBaseRange;
        rig.view.inputs[base ? Input::SelectSolMin : Input::SelectTokenMin] = c.min;
        rig.view.inputs[base ? Input::SelectSolMax : Input::SelectTokenMax] = c.max;
        // One row ticked and one not, so a selection that ran in spite of the bad range, ticking
        // all or none, would show.
        rig.check(0, true);
        rig.check(1, false);
        rig.dialogs.clear();
        rig.home->SelectAccount(c.code);
        EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(rig.view.checks(), (std::vector<bool>{true, false}));  // marks unchanged
    }
    // The log line comes first; an empty list does nothing at all.
    EXPECT_EQ(rig.log->count("选择指定主币范围"), 3u);
    rig.home->CleanList();
    // CleanList writes a log line of its own, which has to go before the log can be checked for
    // silence.
    rig.log->clear();
    rig.dialogs.clear();
    // The base range still holds the empty maximum of the third case, so silence here also shows
    // that an empty list is noticed before the range is checked.
    rig.home->SelectAccount(HomeBatch::kBaseRange);
    rig.home->SelectAccount(HomeBatch::kHaveToken);
    EXPECT_TRUE(rig.log->all().empty());
    EXPECT_TRUE(rig.dialogs.messages().empty());
}
