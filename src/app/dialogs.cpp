/*
 * Puts messages, yes/no questions and password prompts to the installed dialog service on the UI
 * thread, with the caller waiting for the outcome. Without a service a message is dropped, a
 * question counts as no and a password prompt gives nothing. ScriptedDialogs stands in for the
 * user: it answers from queues filled beforehand and records each text it is shown, all under its
 * own mutex.
 */
#include "app/dialogs.hpp"

#include <atomic>

#include "app/ui_thread.hpp"

namespace app {

namespace {
// Not owned: whoever installs a service keeps it alive until another, or null, has replaced it and
// no dialog is still using it.
std::atomic<DialogService*> currentService{nullptr};
}

void setDialogService(DialogService* service) { currentService.store(service); }

void ShowMessage(const std::string& text) {
    UiThread::sync([&] {
        if (DialogService* s = currentService.load()) s->message(text);
    });
}

bool AskYesNo(const std::string& text) {
    // Stays false when no service is installed, so an action that needs consent does not go ahead.
    bool yes = false;
    UiThread::sync([&] {
        if (DialogService* s = currentService.load()) yes = s->askYesNo(text);
    });
    return yes;
}

std::optional<eth::SecretText> AskPassword(const std::string& text) {
    std::optional<eth::SecretText> password;
    UiThread::sync([&] {
        if (DialogService* s = currentService.load()) password = s->askPassword(text);
    });
    return password;
}

void ScriptedDialogs::message(const std::string& text) {
    std::lock_guard lock(mu_);
    messages_.push_back(text);
}

bool ScriptedDialogs::askYesNo(const std::string& text) {
    std::lock_guard lock(mu_);
    // Recorded before the queue is looked at, so a question without a prepared answer can still be
    // found. After answerNext(true) one question gets true and the next gets false.
    questions_.push_back(text);
    if (answers_.empty()) return false;
    bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

std::optional<eth::SecretText> ScriptedDialogs::askPassword(const std::string& text) {
    std::lock_guard lock(mu_);
    passwordPrompts_.push_back(text);
    if (passwords_.empty()) return std::nullopt;
    std::optional<std::string> next = std::move(passwords_.front());
    passwords_.pop_front();
    // A queued nullopt uses up one prompt and gives no password, which lets a test place a
    // declined prompt between two answered ones.
    if (!next) return std::nullopt;
    return eth::SecretText(std::move(*next));
}

void ScriptedDialogs::passwordNext(std::optional<std::string> password) {
    std::lock_guard lock(mu_);
    passwords_.push_back(std::move(password));
}

std::vector<std::string> ScriptedDialogs::passwordPrompts() const {
    std::lock_guard lock(mu_);
    return passwordPrompts_;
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

// Empties the prepared answers as well as the records, so nothing queued for one scenario answers
// a prompt in the next.
void ScriptedDialogs::clear() {
    std::lock_guard lock(mu_);
    answers_.clear();
    passwords_.clear();
    passwordPrompts_.clear();
    messages_.clear();
    questions_.clear();
}

}  // namespace app
