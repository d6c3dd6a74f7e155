#include "ui/qt_ui_thread.hpp"

#include <QMetaObject>

namespace ui {

QtUiThread::QtUiThread() : uiThread_(QThread::currentThread()) { app::UiThread::setBackend(this); }

QtUiThread::~QtUiThread() { app::UiThread::setBackend(nullptr); }

bool QtUiThread::onUiThread() const { return QThread::currentThread() == uiThread_; }

void QtUiThread::runAndWait(const std::function<void()>& fn) {
    // If the event loop is gone before the call is delivered, the pending call is discarded and
    // the waiting thread released.
    QMetaObject::invokeMethod(&receiver_, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtUiThread::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&receiver_, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace ui
