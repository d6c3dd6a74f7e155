/*
 * Turns log calls into finished lines and carries them to a pane on the UI thread. The compose
 * functions first swap error operands for the user's wording, then join or format them;
 * Logger::output adds the time and the line feed and hands the line on under its own lock.
 * LogWriter appends directly when called on the UI thread with nothing ahead, and otherwise queues
 * the line for one delivery thread. Both paths release the writer's mutex while the pane is being
 * called, so the delivering_ flag keeps them from overtaking each other.
 */
#include "app/logger.hpp"

#include "app/reason_text.hpp"

#include <algorithm>
#include "eth/text.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "app/ui_thread.hpp"
#include "chain/log.hpp"

namespace app {

namespace {

// A rendered value that is not an error: a number (integer or decimal), a truth value, or hex
// ("0x…": an address, a hash).
bool renderedValue(std::string_view s) {
    if (s == "true" || s == "false") return true;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return std::all_of(s.begin() + 2, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // Without this a lone sign or an empty text would pass, since all_of is true for an empty
    // range.
    if (i >= s.size()) return false;
    return std::all_of(s.begin() + i, s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The operands as the user reads them. Of the non-text operands (numbers, truth values, rendered
// values, error values) an error value is the one whose rendering is none of the others: it is
// shown as its reason in the user's words, never as the lower layers' English or hex.
std::vector<LogArg> userWords(std::span<const LogArg> operands) {
    std::vector<LogArg> out(operands.begin(), operands.end());
    // A replaced error keeps isText false, so composePrint still sets a blank between it and a
    // non-text neighbour.
    for (LogArg& a : out)
        if (!a.isText && !renderedValue(a.text)) a.text = reasonText(eth::Error{a.text, a.errorKind});
    return out;
}

}  // namespace

std::string composePrint(std::span<const LogArg> given) {
    const std::vector<LogArg> operands = userWords(given);
    std::string out;
    for (size_t i = 0; i < operands.size(); ++i) {
        // The operands 1, 2, "a", 3 give "1 2a3": a text on either side suppresses the blank.
        if (i > 0 && !operands[i - 1].isText && !operands[i].isText) out += ' ';
        out += operands[i].text;
    }
    return out;
}

std::string composePrintLine(std::span<const LogArg> given) {
    const std::vector<LogArg> operands = userWords(given);
    std::string out;
    for (size_t i = 0; i < operands.size(); ++i) {
        if (i > 0) out += ' ';
        out += operands[i].text;
    }
    return out;
}

namespace {

// The flags, width and precision of one directive. hasPrecision is kept apart from the number
// because "%.s" means a precision of 0, not the absence of one.
struct Spec {
    bool minus = false, plus = false, zero = false, space = false, sharp = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
};

// Fills up to the width and never cuts a longer body. A minus flag wins over a zero flag, and
// zeros go behind the sign: "-5" at width 4 becomes "-005".
std::string pad(std::string body, const Spec& spec, bool numeric) {
    size_t len = eth::utf8Length(body);
    if (len >= spec.width) return body;
    size_t fill = spec.width - len;
    if (spec.minus) return body + std::string(fill, ' ');
    if (spec.zero && numeric) {
        size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
        return body.insert(signEnd, std::string(fill, '0'));
    }
    return std::string(fill, ' ') + body;
}

// Checks the characters without converting them, so an integer too big for any built-in type still
// counts.
bool isIntegerText(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A non-text integer is converted as a number, other operands byte by byte: the number 255 gives
// "ff", the text "255" gives "323535".
std::string hexOf(const LogArg& a, bool upper) {
    static constexpr char lower[] = "0123456789abcdef";
    static constexpr char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lower;
    if (!a.isText && isIntegerText(a.text)) {
        bool negative = a.text[0] == '-';
        std::string_view mag = a.text;
        if (mag[0] == '-' || mag[0] == '+') mag.remove_prefix(1);
        unsigned long long v = 0;
        auto [p, ec] = std::from_chars(mag.data(), mag.data() + mag.size(), v);
        if (ec == std::errc() && p == mag.data() + mag.size()) {
            std::string out;
            // The body runs once even for zero, which therefore gives "0" and not an empty text.
            do {
                out.insert(out.begin(), digits[v & 15]);
                v >>= 4;
            } while (v);
            return negative ? "-" + out : out;
        }
    }
    std::string out;
    // Unsigned, because a negative char from a byte above 0x7f would index before the digit table.
    for (unsigned char c : a.text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + '"';
}

}  // namespace

// Walks the format once, taking one operand per verb. Mistakes in a format never throw here: they
// are written into the line as "%!" markers, so the rest of the message survives.
std::string composePrintf(std::string_view format, std::span<const LogArg> given) {
    const std::vector<LogArg> operands = userWords(given);
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        Spec spec;
        for (; i < format.size(); ++i) {
            char f = format[i];
            if (f == '-') spec.minus = true;
            else if (f == '+') spec.plus = true;
            else if (f == '0') spec.zero = true;
            else if (f == ' ') spec.space = true;
            else if (f == '#') spec.sharp = true;
            else break;
        }
        // Leading zeros were already taken as the flag: "%05d" arrives here as zero set and width
        // 5.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            spec.width = spec.width * 10 + (format[i++] - '0');
        if (i < format.size() && format[i] == '.') {
            ++i;
            spec.hasPrecision = true;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                spec.precision = spec.precision * 10 + (format[i++] - '0');
        }
        // The format ended inside a directive: "50%" prints "50%!(NOVERB)". The operands left over
        // are still listed after the loop.
        if (i >= format.size()) {
            out += "%!(NOVERB)";
            break;
        }
        char verb = format[i++];
        if (verb == '%') {
            out += '%';
            continue;
        }
        if (next >= operands.size()) {
            out += "%!";
            out += verb;
            out += "(MISSING)";
            continue;
        }
        const LogArg& a = operands[next++];
        switch (verb) {
            case 's':
            case 'v': {
                std::string_view body = a.text;
                if (spec.hasPrecision) body = eth::utf8Prefix(body, spec.precision);
                // Judged on the whole operand, not on the part the precision left.
                bool numeric = !a.isText && isIntegerText(a.text);
                std::string text(body);
                if (verb == 'v' && numeric && spec.plus && text[0] != '-') text.insert(0, "+");
                out += pad(std::move(text), spec, numeric);
                break;
            }
            case 'd': {
                // Error operands land here too, already in the user's words, as do decimals: 1.5
                // prints "%!d(1.5)".
                if (a.isText || !isIntegerText(a.text)) {
                    out += "%!d(" + a.text + ")";
                    break;
                }
                std::string text = a.text;
                // Drops a sign the rendering brought along, so the plus flag cannot double it and
                // a plain %d prints "+7" as "7".
                if (text[0] == '+') text.erase(0, 1);
                if (spec.plus && text[0] != '-') text.insert(0, "+");
                else if (spec.space && text[0] != '-') text.insert(0, " ");
                out += pad(std::move(text), spec, true);
                break;
            }
            case 'x':
            case 'X': out += pad(hexOf(a, verb == 'X'), spec, !a.isText); break;
            case 'q': out += pad(quoted(a.text), spec, false); break;
            default:
                out += "%!";
                out += verb;
                out += "(" + a.text + ")";
        }
    }
    // Operands without a verb are shown rather than lost: "%d" with 1 and 2 gives "1%!(EXTRA 2)".
    if (next < operands.size()) {
        out += "%!(EXTRA ";
        for (size_t k = next; k < operands.size(); ++k) {
            if (k > next) out += ", ";
            out += operands[k].text;
        }
        out += ")";
    }
    return out;
}

std::string logPrefix(std::time_t when) {
    std::tm local{};
    // The _r form fills the caller's own struct, so threads formatting at the same moment do not
    // share a buffer.
    localtime_r(&when, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

// ---- LogWriter

LogWriter::~LogWriter() {
    {
        // Set under the lock so the delivery thread cannot test its wait condition, miss the
        // change and then sleep through the notification.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (delivery_.joinable()) delivery_.join();
}

void LogWriter::attach(LogPane* pane) {
    std::lock_guard lock(mu_);
    pane_ = pane;
}

void LogWriter::detach(LogPane* pane) {
    std::lock_guard lock(mu_);
    // A late detach of an old pane must not remove the one attached after it.
    if (pane_ == pane) pane_ = nullptr;
}

bool LogWriter::busy() {
    std::lock_guard lock(mu_);
    // The queue alone is not enough: a batch leaves it before the pane has taken the lines.
    return delivering_ || !queue_.empty();
}

// Reports the full size even for a dropped line, so the result does not tell whether it was shown.
size_t LogWriter::write(std::string_view line) {
    if (Debug) {
        std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cout.flush();
    }
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::unique_lock lock(mu_);
    if (!pane_) return line.size();  // no window yet, or no more: dropped
    // Appending directly while older lines are queued or on their way would put this one ahead of
    // them.
    if (queue_.empty() && !delivering_ && UiThread::isUiThread()) {
        // On the UI thread with nothing ahead of it: appended at once.
        LogPane* pane = pane_;
        // Raised before the unlock, so lines from other threads queue up and the delivery thread
        // holds back until this one is appended.
        delivering_ = true;
        lock.unlock();
        // An exception that escaped would leave delivering_ set, and nothing would be delivered
        // again.
        try {
            pane->appendLogLine(text);
        } catch (...) {}
        lock.lock();
        delivering_ = false;
        // The delivery thread may be waiting for delivering_ to fall, with lines queued in the
        // meantime.
        wake_.notify_all();
        return line.size();
    }
    if (queue_.size() >= kMaxQueuedLogLines) {
        ++dropped_;
        return line.size();
    }
    queue_.push_back(std::move(text));
    // Started with the first line that has to queue; mu_ is held, so two writers cannot both start
    // it.
    if (!delivery_.joinable()) delivery_ = std::thread([this] { deliveryLoop(); });
    wake_.notify_all();
    return line.size();
}

void LogWriter::deliveryLoop() {
    std::unique_lock lock(mu_);
    for (;;) {
        // After stopping_ is set the loop keeps taking batches until the queue is empty, and only
        // then returns.
        wake_.wait(lock, [&] { return (stopping_ || !queue_.empty()) && !delivering_; });
        if (queue_.empty()) return;  // stopping, and everything delivered
        std::vector<std::string> batch;
        const size_t n = std::min(queue_.size(), kLogBatch);
        // One place more than the lines, for the notice about dropped ones.
        batch.reserve(n + 1);
        for (size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        if (dropped_ > 0) {
            batch.push_back(logPrefix(std::time(nullptr)) + "日志过多,已省略" + std::to_string(dropped_) + "行");
            dropped_ = 0;
        }
        delivering_ = true;
        // The UI thread takes mu_ in write, attach and detach, and in the function below; holding
        // it across the wait would deadlock.
        lock.unlock();
        // A failed delivery loses its batch but not the thread: an exception leaving a thread
        // function ends the program.
        try {
            UiThread::sync([&] {
                // Attach and detach happen on the UI thread, so the pane seen here is alive.
                LogPane* pane;
                {
                    std::lock_guard paneLock(mu_);
                    pane = pane_;
                }
                if (pane) pane->appendLogLines(batch);
            });
        } catch (...) {}
        lock.lock();
        delivering_ = false;
    }
}

// ---- Logger

Logger::Logger() : clock_([] { return std::time(nullptr); }) {}

void Logger::setOutput(std::shared_ptr<LogOutput> out) {
    std::lock_guard lock(mu_);
    out_ = std::move(out);
}

void Logger::setClock(Clock clock) {
    std::lock_guard lock(mu_);
    clock_ = std::move(clock);
}

// Time, prefix and write share one lock, so lines reach the output in the order they were stamped.
// The lock is not recursive: neither the clock nor the output may log through this logger.
void Logger::output(std::string_view message) {
    std::lock_guard lock(mu_);
    if (!out_) return;
    std::string line = logPrefix(clock_());
    line += message;
    // back() is valid even for an empty message, as the prefix is already there.
    if (line.back() != '\n') line += '\n';
    try {
        out_->write(line);
    } catch (...) {
        // A line that cannot be written is dropped.
    }
}

Logger& logger() {
    static auto* instance = new Logger;  // never destroyed: background tasks may log during exit
    return *instance;
}

// Also never destroyed, so its destructor does not run at exit and queued lines are not waited
// for.
LogWriter& logWriter() {
    static auto* instance = new LogWriter;
    return *instance;
}

void installProcessLogger() {
    logWriter().Debug = false;
    // The process writer is never destroyed, so a non-owning shared_ptr is safe.
    logger().setOutput(std::shared_ptr<LogOutput>(&logWriter(), [](LogOutput*) {}));
    // Installed after the output is set, since Logger drops lines while it has none.
    chain::setLogSink([](const std::string& line) { logger().output(line); });
}

}  // namespace app
