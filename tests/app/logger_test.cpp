#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/logger.hpp"
#include "app/readiness.hpp"
#include "app/ui_thread.hpp"
#include "chain/log.hpp"
#include "fake_ui_thread.hpp"

namespace {

struct Capture : app::LogOutput {
    std::mutex mu;
    std::vector<std::string> lines;
    size_t write(std::string_view line) override {
        std::lock_guard lock(mu);
        lines.emplace_back(line);
        return line.size();
    }
};

struct Pane : app::LogPane {
    std::mutex mu;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    size_t batches = 0;  // calls of appendLogLines
    void appendLogLines(const std::vector<std::string>& batch) override {
        {
            std::lock_guard lock(mu);
            ++batches;
        }
        app::LogPane::appendLogLines(batch);
    }
    void appendLogLine(const std::string& line) override {
        std::lock_guard lock(mu);
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mu);
        return lines;
    }
};

// 2024-03-05 07:08:09 UTC
constexpr std::time_t kInstant = 1709622489;

class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// Until every queued line has reached the pane (the fake UI thread runs on its own).
void drain(app::LogWriter& writer) {
    while (writer.busy()) std::this_thread::yield();
}

}  // namespace

TEST(LogComposition, PrintPrintLineAndPrintf) {
    auto out = std::make_shared<Capture>();
    app::Logger log;
    log.setOutput(out);
    log.setClock([] { return kInstant; });
    ScopedTz tz("UTC0");

    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        // print: a blank only between two operands that are both not text
        {[&] { log.print("读取私钥失败:", eth::Error{"invalid hex digit"}); }, "读取私钥失败:格式错误"},
        // an error value shows its reason in the user's words: a revert's reason, else its kind
        {[&] { log.print("交易失败：", eth::Error{"eth_call: execution reverted: Cps: slippage (data 0x08c379a0)"}); },
         "交易失败：滑点"},
        {[&] {
             log.print(
                 "查询池子失败：",
                 eth::Error{
                     "queryPool: execution reverted (data 0x08c379a00000000000000000000000000000000000000000000000000000000000000020000000000000000000000000000000000000000000000000000000000000000f4370733a206e6f20563220706169720000000000000000000000000000000000)"});
         },
         "查询池子失败：没有V2池子"},
        {[&] { log.print("授权失败", eth::Error{"execution reverted: TestToken: allowance too low"}); },
         "授权失败未授权"},
        {[&] { log.print("交易失败：", eth::Error{"execution reverted: TestToken: balance too low"}); },
         "交易失败：余额不足"},
        {[&] { log.print("交易失败：", eth::Error{"execution reverted: Meme: closed"}); }, "交易失败：Meme: closed"},
        {[&] {
             log.print("获取gas失败：",
                       eth::Error{"eth_maxPriorityFeePerGas: HTTP status 502", eth::ErrorKind::HttpStatus});
         },
         "获取gas失败：节点请求失败"},
        {[&] { log.print("交易失败：", eth::Error{"金额为零"}); }, "交易失败：金额为零"},
        {[&] { log.print("a", "b"); }, "ab"},
        {[&] { log.print(1, 2); }, "1 2"},
        {[&] { log.print("x", 1, 2, "y", 3); }, "x1 2y3"},
        {[&] { log.print(true, -5, eth::Error{"e"}); }, "true -5 操作失败"},
        {[&] { log.print(app::LogArg::value("0xAbC"), "余额"); }, "0xAbC余额"},
        {[&] { log.print(); }, ""},
        // print-line: a blank between all operands
        {[&] { log.printLine("交易成功:", "0xabc"); }, "交易成功: 0xabc"},
        {[&] { log.printLine("a", 1, "b", eth::Error{"c"}); }, "a 1 b 操作失败"},
        // print-formatted
        {[&] { log.printf("%d个账号空投失败，点击可重试", 3); }, "3个账号空投失败，点击可重试"},
        {[&] { log.printf("账号错误:%s", "0xzz"); }, "账号错误:0xzz"},
        {[&] { log.printf("%.10s余额", "ABCDEFGHIJKLMN"); }, "ABCDEFGHIJ余额"},
        {[&] { log.printf("[%.2s]", "中文字符"); }, "[中文]"},
        {[&] { log.printf("%v|%v|%v", "t", 7, false); }, "t|7|false"},
        {[&] { log.printf("%5d|%-4s|%05d|%+d|%4s", 42, "ab", -7, 3, "中"); }, "   42|ab  |-0007|+3|   中"},
        {[&] { log.printf("%x %X %x", 255, 3054, "hi"); }, "ff BEE 6869"},
        {[&] { log.printf("%q", "a\"b"); }, "\"a\\\"b\""},
        {[&] { log.printf("100%%"); }, "100%"},
        {[&] { log.printf("%s and %d", "one"); }, "one and %!d(MISSING)"},
        {[&] { log.printf("%d", "text"); }, "%!d(text)"},
        {[&] { log.printf("done", 1, "two"); }, "done%!(EXTRA 1, two)"},
        {[&] { log.printf("tail %"); }, "tail %!(NOVERB)"},
        // a message that already ends with a line feed gets no second one
        {[&] { log.print("line\n"); }, "line"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        out->lines.clear();
        cases[i].call();
        ASSERT_EQ(out->lines.size(), 1u) << "case " << i;
        EXPECT_EQ(out->lines[0], "2024/03/05 07:08:09 " + cases[i].message + "\n") << "case " << i;
    }
}

TEST(LogComposition, PrefixIsLocalDateAndTime) {
    struct Case {
        const char* tz;
        std::time_t when;
        const char* prefix;
    };
    const Case cases[] = {
        {"UTC0", kInstant, "2024/03/05 07:08:09 "},   {"CST-8", kInstant, "2024/03/05 15:08:09 "},
        {"EST5", kInstant, "2024/03/05 02:08:09 "},   {"CST-8", 0, "1970/01/01 08:00:00 "},
        {"UTC0", 1704067199, "2023/12/31 23:59:59 "}, {"CST-8", 1704067199, "2024/01/01 07:59:59 "},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(app::logPrefix(c.when), c.prefix) << c.tz << " " << c.when;
    }
}

TEST(LogWriter, DropsLinesUntilAPaneIsAttachedAndAfterItIsDetached) {
    app::LogWriter writer;
    Pane pane;
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.write("2024/03/05 07:08:09 early\n"), 26u);
    writer.attach(&pane);
    writer.write("2024/03/05 07:08:09 shown\n");
    writer.detach(&pane);
    writer.write("2024/03/05 07:08:09 late\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "Debug is off: nothing on standard output";
    EXPECT_EQ(pane.snapshot(), std::vector<std::string>{"2024/03/05 07:08:09 shown"});
}

TEST(LogWriter, DebugCopiesEveryLineToStandardOutput) {
    app::LogWriter writer;
    writer.Debug = true;
    testing::internal::CaptureStdout();
    writer.write("x early\n");
    Pane pane;
    writer.attach(&pane);
    writer.write("x shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x early\nx shown\n");
    EXPECT_EQ(pane.snapshot(), std::vector<std::string>{"x shown"});
    writer.detach(&pane);
}

// A logger writing to a pane attached on a fake UI thread.
class LogWriterToPane : public ::testing::Test {
protected:
    LogWriterToPane() {
        ui.run([&] { writer->attach(&pane); });
        log.setOutput(writer);
    }
    FakeUiThread ui;
    std::shared_ptr<app::LogWriter> writer = std::make_shared<app::LogWriter>();
    Pane pane;
    app::Logger log;
};

TEST_F(LogWriterToPane, BackgroundLinesAreAppendedOnTheUiThread) {
    std::thread([&] { log.print("来自后台"); }).join();
    ui.run([&] { log.print("来自界面"); });
    drain(*writer);
    ui.run([&] { writer->detach(&pane); });

    std::lock_guard lock(pane.mu);
    ASSERT_EQ(pane.lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pane.threads[i], ui.id());
        ASSERT_GE(pane.lines[i].size(), 20u);
        EXPECT_NE(pane.lines[i].back(), '\n');
    }
    EXPECT_EQ(pane.lines[0].substr(20), "来自后台");
    EXPECT_EQ(pane.lines[1].substr(20), "来自界面");
}

// A background task's line is on its way to the UI thread while a handler on the UI thread logs.
// The handler must not wait for anything that waits for the UI thread, and the lines keep the
// order in which the calls took the logger.
TEST_F(LogWriterToPane, UiHandlerLoggingWhileABackgroundLineWaitsDoesNotDeadlock) {
    std::thread background;
    ui.run([&] {
        // In a handler on the UI thread: start a task that logs, wait until its line is queued
        // for this very thread, then log ourselves.
        background = std::thread([&] { log.print("task"); });
        ui.waitForRequests(1);
        log.print("handler");
    });
    background.join();
    drain(*writer);
    ui.run([&] { writer->detach(&pane); });

    auto lines = pane.snapshot();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(20), "task");
    EXPECT_EQ(lines[1].substr(20), "handler");
}

// A task logs while holding a lock of its own that a UI handler is waiting for. Logging must not
// wait for the UI thread, or neither would ever go on.
TEST_F(LogWriterToPane, ALoggingTaskNeverWaitsForTheUiThread) {
    std::mutex homeLock;
    std::atomic<bool> handlerStarted{false};
    std::thread task([&] {
        std::lock_guard hold(homeLock);
        ui.post([&] {
            handlerStarted = true;
            std::lock_guard wait(homeLock);  // the handler waits for the task's lock
        });
        while (!handlerStarted) std::this_thread::yield();
        log.print("持锁记录");
    });
    task.join();
    drain(*writer);
    ui.run([&] { writer->detach(&pane); });
    auto lines = pane.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(20), "持锁记录");
}

TEST_F(LogWriterToPane, AFloodReachesThePaneInBatchesWithTheOverflowCounted) {
    // The UI thread is busy while the lines come: they wait in the queue, which stays bounded.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ui.post([released] { released.wait(); });
    const size_t total = app::kMaxQueuedLogLines + 5000;
    for (size_t i = 0; i < total; ++i) log.printf("%d", int(i));
    release.set_value();
    drain(*writer);
    ui.run([&] { writer->detach(&pane); });

    // The first lines may already be on their way when the queue fills; the rest keep their order
    // and the note counts exactly what was left out.
    auto lines = pane.snapshot();
    std::vector<std::string> kept, notes;
    for (const auto& l : lines) (l.substr(20).starts_with("日志过多") ? notes : kept).push_back(l.substr(20));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_GE(kept.size(), app::kMaxQueuedLogLines);
    EXPECT_LE(kept.size(), app::kMaxQueuedLogLines + app::kLogBatch);
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], std::to_string(i));
    EXPECT_EQ(notes[0], "日志过多,已省略" + std::to_string(total - kept.size()) + "行");
    EXPECT_LE(pane.batches, kept.size() / app::kLogBatch + 3);
}

TEST_F(LogWriterToPane, ManyThreadsLoseNoLineAndKeepEachThreadsOrder) {
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) log.printf("%d:%d", t, i);
        });
    for (int i = 0; i < kLines; ++i) ui.post([&, i] { log.printf("ui:%d", i); });
    for (auto& th : threads) th.join();
    ui.run([] {});  // the posted UI lines have been logged
    drain(*writer);
    ui.run([&] { writer->detach(&pane); });

    auto lines = pane.snapshot();
    ASSERT_EQ(lines.size(), size_t((kThreads + 1) * kLines));
    std::map<std::string, int> next;
    for (const auto& l : lines) {
        std::string body = l.substr(20);
        auto colon = body.find(':');
        std::string who = body.substr(0, colon);
        EXPECT_EQ(std::stoi(body.substr(colon + 1)), next[who]++) << body;
    }
}

TEST(UiThread, RunsOnTheUiThreadAtOnceThereAndOneCallerAtATime) {
    FakeUiThread ui;
    // From the UI thread itself: at once, also nested.
    ui.run([&] {
        int depth = 0;
        app::UiThread::sync([&] {
            ++depth;
            app::UiThread::sync([&] { ++depth; });
        });
        EXPECT_EQ(depth, 2);
    });
    // From background threads: on the UI thread, one caller at a time.
    std::atomic<int> onUi{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                app::UiThread::sync([&] {
                    if (ui.onUiThread()) ++onUi;
                });
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(onUi.load(), 400);
    EXPECT_EQ(ui.maxPending(), 1);
}

TEST(UiThread, AnExceptionReachesTheCaller) {
    FakeUiThread ui;
    std::thread([&] {
        EXPECT_THROW(app::UiThread::sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    }).join();
}

TEST(Readiness, ChecksLogTheirReason) {
    auto out = std::make_shared<Capture>();
    app::logger().setOutput(out);
    struct Case {
        bool client, wallet;
        bool connection, init;
        std::vector<std::string> logged;  // CheckConnection's line, then CheckInit's
    };
    const Case cases[] = {
        {false, false, false, false, {"还未初始化节点", "还未初始化节点"}},
        {false, true, false, false, {"还未初始化节点", "还未初始化节点"}},
        {true, false, true, false, {"还未初始化主账号信息"}},
        {true, true, true, true, {}},
    };
    for (const auto& c : cases) {
        out->lines.clear();
        app::setRpcClientPresent(c.client);
        app::setMainWalletReady(c.wallet);
        EXPECT_EQ(app::CheckConnection(), c.connection);
        EXPECT_EQ(app::CheckInit(), c.init);
        std::vector<std::string> bodies;
        for (const auto& l : out->lines) bodies.push_back(l.substr(20, l.size() - 21));
        EXPECT_EQ(bodies, c.logged) << c.client << c.wallet;
    }
    app::setRpcClientPresent(false);
    app::setMainWalletReady(false);
    app::logger().setOutput(nullptr);
}

TEST(ProcessLogger, ChainLinesReachTheLogPane) {
    app::installProcessLogger();
    Pane pane;
    app::logWriter().attach(&pane);
    chain::printLine({"交易成功:", "0xabc"});
    app::logPrint("还未初始化节点");
    app::logWriter().detach(&pane);
    auto lines = pane.snapshot();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(20), "交易成功: 0xabc");
    EXPECT_EQ(lines[1].substr(20), "还未初始化节点");
    chain::setLogSink(nullptr);
    app::logger().setOutput(nullptr);
}
