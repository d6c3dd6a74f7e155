#pragma once
// The toolkit's side of UiThread::sync and post: a queued call into the thread that created it,
// waited for or not.
#include <QObject>
#include <QThread>

#include "app/ui_thread.hpp"

namespace ui {

class QtUiThread : public app::UiThread::Backend {
public:
    // Create on the UI thread after the application object; installs itself until destroyed.
    QtUiThread();
    ~QtUiThread() override;
    bool onUiThread() const override;
    void runAndWait(const std::function<void()>& fn) override;
    void post(std::function<void()> fn) override;
    bool queues() const override { return true; }
    void postAfterEvents(std::function<void()> fn) override;

private:
    QObject receiver_;
    QThread* uiThread_;
};

}  // namespace ui
