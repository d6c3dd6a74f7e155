#include "ui/qt_ui_thread.hpp"

#include <QMetaObject>
#include <QTimer>

namespace ui {

QtUiThread::QtUiThread() : uiThread_(QThread::currentThread()) { app::UiThread::setBackend(this); }

QtUiThread::~QtUiThread() { app::UiThread::setBackend(nullptr); }

bool QtUiThread::onUiThread() const { return QThread::currentThread() == uiThread_; }

void QtUiThread::runAndWait(const std::function<void()>& fn) {
    // If the event loop is gone before the call is delivered, the pending call is discarded and
    // the waiting thread released.
    QMetaObject::invokeMethod(
        &receiver_, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtUiThread::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        &receiver_, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void QtUiThread::postAfterEvents(std::function<void()> fn) {
    // A zero timer: the event loop serves the posted events, the other timers and painting before it.
    auto start = [this, fn = std::move(fn)]() mutable {
        auto* timer = new QTimer(&receiver_);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
            timer->deleteLater();
            fn();
        });
        timer->start(0);
    };
    if (onUiThread()) start();
    else QMetaObject::invokeMethod(&receiver_, std::move(start), Qt::QueuedConnection);
}

}  // namespace ui
