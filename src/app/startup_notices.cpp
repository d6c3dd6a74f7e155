/*
 * Buffers start-up messages behind a mutex; taking them drains the buffer, so a notice is shown
 * once.
 */
#include "app/startup_notices.hpp"

#include <iostream>
#include <mutex>

#include "app/dialogs.hpp"
#include "app/logger.hpp"

namespace app {

namespace {

std::mutex noticesMu;
std::vector<StartupNotice>& notices() {
    // Never deleted, so destructors of other static objects can still use it at exit.
    static auto* n = new std::vector<StartupNotice>;
    return *n;
}

}  // namespace

void noteAtStart(std::string text, bool box) {
    std::cerr << "dravolk: " << text << '\n';
    std::lock_guard lock(noticesMu);
    notices().push_back(StartupNotice{std::move(text), box});
}

std::vector<StartupNotice> takeStartupNotices() {
    std::lock_guard lock(noticesMu);
    std::vector<StartupNotice> out;
    // Emptied under the lock, which is free again before logging or a message box begins.
    out.swap(notices());
    return out;
}

void showStartupNotices() {
    for (const StartupNotice& n : takeStartupNotices()) {
        logPrint(n.text);
        if (n.box) ShowMessage(n.text);
    }
}

}  // namespace app
