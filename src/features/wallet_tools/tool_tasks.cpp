/*
 * Hands a task to the given runner or, without one, to the background, and asks whether failed
 * items should be run again, with their count in the question.
 */
#include "features/wallet_tools/tool_tasks.hpp"

#include "app/background.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"

namespace tools {

void startTask(const TaskRunner& runner, std::function<void()> task) {
    if (runner) runner(std::move(task));
    else app::runInBackground(std::move(task));
}

bool askRetry(std::string_view format, size_t count) {
    const app::LogArg args[] = {app::LogArg(static_cast<uint64_t>(count))};
    return app::AskYesNo(app::composePrintf(format, args));
}

}  // namespace tools
