#pragma once
// How the tools run their work: a background task (inline in tests) and the retry prompt after a
// run with failures.
#include <cstddef>
#include <functional>
#include <string_view>

namespace tools {

// Starts a background task; tests run it inline.
using TaskRunner = std::function<void(std::function<void()>)>;

// Runs the task with the runner, or on a background task when there is none.
void startTask(const TaskRunner& runner, std::function<void()> task);

// The warning "<count><text>" with Yes and No after a run with failures (UI thread or not).
bool askRetry(std::string_view format, size_t count);

}  // namespace tools
