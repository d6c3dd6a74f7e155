#pragma once
// Modal dialogs. The toolkit installs its service at start; tests install a ScriptedDialogs and
// answer questions without timers. ShowMessage and AskYesNo may be called from any thread: the
// dialog is shown on the UI thread and the caller waits until the user has closed it.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace app {

class DialogService {
public:
    virtual ~DialogService() = default;
    // Called on the UI thread.
    virtual void message(const std::string& text) = 0;  // text and an OK button
    virtual bool askYesNo(const std::string& text) = 0;  // warning with Yes and No; true for Yes
};

// nullptr removes the service: messages are then dropped and questions answered No.
void setDialogService(DialogService* service);

void ShowMessage(const std::string& text);
bool AskYesNo(const std::string& text);

// Records what was shown and answers questions from a queue (No when the queue is empty).
class ScriptedDialogs : public DialogService {
public:
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;

    void answerNext(bool yes);
    std::vector<std::string> messages() const;
    std::vector<std::string> questions() const;
    void clear();

private:
    mutable std::mutex mu_;
    std::deque<bool> answers_;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
};

}  // namespace app
