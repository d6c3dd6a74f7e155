#pragma once
// The process logger. Every line is "YYYY/MM/DD HH:MM:SS " in local time, the message and a line
// feed. Messages are composed in one of three ways:
//   print          operands joined; a blank only between two neighbours that are both not text
//   print-line     a blank between every two operands
//   print-formatted a format with %s, %d, %v (and %%), width and precision as in printf
// The logger serialises lines in the order the calls take it. No logging thread ever waits for
// the UI thread: the log writer queues each line for the pane and one delivery thread hands them
// to the UI thread in order; a line logged on the UI thread while nothing is queued is appended
// at once. So neither the logger's lock nor any lock a caller holds while logging is ever held
// across a wait for the UI thread.
#include <concepts>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "eth/result.hpp"

namespace app {

// One operand of a log message: its rendered text, and whether the operand was a text.
struct LogArg {
    std::string text;
    bool isText = false;
    eth::ErrorKind errorKind = eth::ErrorKind::Other;  // of an error value: its reason is told by it

    LogArg(const char* s) : text(s ? s : ""), isText(true) {}
    LogArg(std::string_view s) : text(s), isText(true) {}
    LogArg(const std::string& s) : text(s), isText(true) {}
    LogArg(std::string&& s) : text(std::move(s)), isText(true) {}
    LogArg(bool b) : text(b ? "true" : "false") {}
    template <std::integral T>
    requires(!std::same_as<std::remove_cv_t<T>, bool>) LogArg(T n) : text(std::to_string(n)) {}
    // An error value prints its message; it is not a text operand.
    LogArg(const eth::Error& e) : text(e.message), errorKind(e.kind) {}

    // A non-text operand whose rendering the caller made (a big integer, a decimal, an address).
    static LogArg value(std::string rendered) {
        LogArg a{std::string_view{}};
        a.text = std::move(rendered);
        a.isText = false;
        return a;
    }
};

std::string composePrint(std::span<const LogArg> operands);
std::string composePrintLine(std::span<const LogArg> operands);
std::string composePrintf(std::string_view format, std::span<const LogArg> operands);

// "YYYY/MM/DD HH:MM:SS " for the given instant in the local time zone.
std::string logPrefix(std::time_t when);

// Where finished lines go.
class LogOutput {
public:
    virtual ~LogOutput() = default;
    // One complete line, prefix and line feed included. Returns the number of bytes taken.
    virtual size_t write(std::string_view line) = 0;
};

// The log pane of the main window. Called on the UI thread only.
class LogPane {
public:
    virtual ~LogPane() = default;
    // The line without its line feed, to be appended as a new last line.
    virtual void appendLogLine(const std::string& line) = 0;
    // Several lines at once, in order; a pane appends them in one step where it can.
    virtual void appendLogLines(const std::vector<std::string>& lines) {
        for (const auto& line : lines) appendLogLine(line);
    }
};

// The logger's output in the program: hands each line to the log pane on the UI thread, and to
// standard output when Debug is set. A line written while no pane is attached (the window has not
// been shown yet, or is gone) is dropped.
// Lines reach the pane in batches of up to kLogBatch; at most kMaxQueuedLogLines wait, and lines past
// that are dropped and counted in one line of their own.
inline constexpr size_t kLogBatch = 2000;
inline constexpr size_t kMaxQueuedLogLines = 20000;

class LogWriter : public LogOutput {
public:
    bool Debug = false;

    LogWriter() = default;
    ~LogWriter() override;  // waits for the delivery thread, which finishes the queued lines
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Attach and detach on the UI thread.
    void attach(LogPane* pane);
    void detach(LogPane* pane);

    // Never waits for the UI thread.
    size_t write(std::string_view line) override;

    // True while lines wait to be appended. Tests serve the UI thread until it turns false.
    bool busy();

private:
    void deliveryLoop();

    std::mutex mu_;
    std::condition_variable wake_;
    LogPane* pane_ = nullptr;
    std::deque<std::string> queue_;
    size_t dropped_ = 0;       // lines refused since the last delivery
    bool delivering_ = false;  // lines are on their way to the pane
    bool stopping_ = false;
    std::thread delivery_;
};

class Logger {
public:
    using Clock = std::function<std::time_t()>;

    Logger();
    void setOutput(std::shared_ptr<LogOutput> out);
    void setClock(Clock clock);  // for tests; the default is the system clock

    template <typename... A>
    void print(const A&... a) {
        const LogArg args[] = {LogArg(a)..., LogArg("")};
        output(composePrint(std::span(args, sizeof...(A))));
    }
    template <typename... A>
    void printLine(const A&... a) {
        const LogArg args[] = {LogArg(a)..., LogArg("")};
        output(composePrintLine(std::span(args, sizeof...(A))));
    }
    template <typename... A>
    void printf(std::string_view format, const A&... a) {
        const LogArg args[] = {LogArg(a)..., LogArg("")};
        output(composePrintf(format, std::span(args, sizeof...(A))));
    }

    // Prefixes the message, ends it with a line feed unless it has one, and delivers it.
    void output(std::string_view message);

private:
    std::mutex mu_;
    std::shared_ptr<LogOutput> out_;
    Clock clock_;
};

// The process logger and its writer. Both live for the whole process.
Logger& logger();
LogWriter& logWriter();
// Sets the process logger's output to the process LogWriter (Debug off) and routes the chain
// layer's progress lines into it.
void installProcessLogger();

template <typename... A>
void logPrint(const A&... a) {
    logger().print(a...);
}
template <typename... A>
void logPrintLine(const A&... a) {
    logger().printLine(a...);
}
template <typename... A>
void logPrintf(std::string_view format, const A&... a) {
    logger().printf(format, a...);
}

}  // namespace app
