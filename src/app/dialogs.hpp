#pragma once
// Modal dialogs. The toolkit installs its service at start; tests install a ScriptedDialogs and
// answer questions without timers. ShowMessage and AskYesNo may be called from any thread: the
// dialog is shown on the UI thread and the caller waits until the user has closed it.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "eth/secret_text.hpp"

namespace app {

class DialogService {
public:
    virtual ~DialogService() = default;
    // Called on the UI thread.
    virtual void message(const std::string& text) = 0;   // text and an OK button
    virtual bool askYesNo(const std::string& text) = 0;  // warning with Yes and No; true for Yes
    // A password typed into a hidden box; nothing when the user cancels.
    virtual std::optional<eth::SecretText> askPassword(const std::string& text) { return std::nullopt; }
};

// nullptr removes the service: messages are then dropped and questions answered No.
void setDialogService(DialogService* service);

void ShowMessage(const std::string& text);
bool AskYesNo(const std::string& text);
// Nothing when cancelled or when there is no service. The caller wipes the password after use.
std::optional<eth::SecretText> AskPassword(const std::string& text);

// Records what was shown and answers questions from a queue (No when the queue is empty).
class ScriptedDialogs : public DialogService {
public:
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    std::optional<eth::SecretText> askPassword(const std::string& text) override;

    void answerNext(bool yes);
    // The next password prompt gets this text; nullopt: the user cancels it.
    void passwordNext(std::optional<std::string> password);
    std::vector<std::string> passwordPrompts() const;
    std::vector<std::string> messages() const;
    std::vector<std::string> questions() const;
    void clear();

private:
    mutable std::mutex mu_;
    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> passwords_;
    std::vector<std::string> passwordPrompts_;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
};

}  // namespace app
