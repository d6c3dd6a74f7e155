#pragma once
// Where chain-level progress lines go. The application installs its logger here at start;
// until then lines are dropped.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace chain {

using LogSink = std::function<void(const std::string& line)>;

void setLogSink(LogSink sink);
// Operands joined with one blank between each two.
void printLine(std::initializer_list<std::string_view> operands);

}  // namespace chain
