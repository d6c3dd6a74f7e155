#pragma once
// What start-up has to tell before the window exists (a configuration moved aside, a chain record
// dropped): kept here, then shown once the log pane is up: each as a log line, and those marked
// for it also in a message box. Every notice also goes to standard error at once.
#include <string>
#include <vector>

namespace app {

struct StartupNotice {
    std::string text;
    bool box = false;  // also in a message box
};

void noteAtStart(std::string text, bool box = false);
// The notices so far, in order; the store is emptied.
std::vector<StartupNotice> takeStartupNotices();
// Logs every notice taken, and shows those marked in a message box (on the calling thread).
void showStartupNotices();

}  // namespace app
