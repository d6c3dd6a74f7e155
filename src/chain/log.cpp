/*
 * Passes joined progress lines to one replaceable sink, guarded by a mutex.
 */
#include "chain/log.hpp"

#include <memory>
#include <mutex>

namespace chain {

namespace {
std::mutex sinkMu;
std::shared_ptr<LogSink> currentSink;
}  // namespace

void setLogSink(LogSink sink) {
    // An empty function is stored as null, which makes printLine drop its lines.
    auto next = sink ? std::make_shared<LogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMu);
    currentSink = std::move(next);
}

void printLine(std::initializer_list<std::string_view> operands) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(sinkMu);
        // The copy keeps the sink alive and lets it run unlocked, so it may itself call printLine
        // or setLogSink.
        sink = currentSink;
    }
    if (!sink) return;
    std::string line;
    for (auto op : operands) {
        if (!line.empty()) line += ' ';
        line += op;
    }
    (*sink)(line);
}

}  // namespace chain
