#pragma once
// Background tasks started by event handlers: each runs on the process-wide worker pool; an
// exception ends the task quietly at its edge. Running tasks end with the process.
#include <functional>

namespace app {

void runInBackground(std::function<void()> task);
// How many background tasks have started and not yet finished.
int runningBackgroundTasks();

}  // namespace app
