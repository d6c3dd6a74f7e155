#include "app/dialogs.hpp"

#include <atomic>

#include "app/ui_thread.hpp"

namespace app {

namespace {
std::atomic<DialogService*> currentService{nullptr};
}

void setDialogService(DialogService* service) { currentService.store(service); }

void ShowMessage(const std::string& text) {
    UiThread::sync([&] {
        if (DialogService* s = currentService.load()) s->message(text);
    });
}

bool AskYesNo(const std::string& text) {
    bool yes = false;
    UiThread::sync([&] {
        if (DialogService* s = currentService.load()) yes = s->askYesNo(text);
    });
    return yes;
}

void ScriptedDialogs::message(const std::string& text) {
    std::lock_guard lock(mu_);
    messages_.push_back(text);
}

bool ScriptedDialogs::askYesNo(const std::string& text) {
    std::lock_guard lock(mu_);
    questions_.push_back(text);
    if (answers_.empty()) return false;
    bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

void ScriptedDialogs::answerNext(bool yes) {
    std::lock_guard lock(mu_);
    answers_.push_back(yes);
}

std::vector<std::string> ScriptedDialogs::messages() const {
    std::lock_guard lock(mu_);
    return messages_;
}

std::vector<std::string> ScriptedDialogs::questions() const {
    std::lock_guard lock(mu_);
    return questions_;
}

void ScriptedDialogs::clear() {
    std::lock_guard lock(mu_);
    answers_.clear();
    messages_.clear();
    questions_.clear();
}

}  // namespace app
