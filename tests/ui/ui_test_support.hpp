#pragma once
// Shared pieces of the page tests: the test registry, a throw-away home directory, waiting for
// background tasks while the UI thread keeps serving them, and the log pane's lines.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "app/background.hpp"
#include "app/logger.hpp"
#include "ui/main_window.hpp"

namespace uitest {

struct Registered {
    const char* name;
    std::function<QObject*()> make;
};
std::vector<Registered>& registry();

#define DRAVOLK_UI_TEST(Class) \
    static const bool Class##Registered = (uitest::registry().push_back({#Class, [] { return new Class; }}), true)

// Points HOME at a fresh empty directory for the object's lifetime.
class TempHome {
public:
    TempHome() : old_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toLocal8Bit()); }
    ~TempHome() { qputenv("HOME", old_); }
    QString file(const char* name = "evm.conf") const { return dir_.filePath(QString::fromLatin1(name)); }
    std::string conf() const { return file().toStdString(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// Serves the UI thread until every background task has ended and every log line is shown.
inline void waitForBackgroundTasks() {
    while (app::runningBackgroundTasks() > 0 || app::logWriter().busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

inline QStringList logLines(const ui::TForm1& form) {
    return form.control<QPlainTextEdit>("Logs")->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// The message of a log line, without its date-and-time prefix.
inline QString body(const QString& line) { return line.mid(20); }

}  // namespace uitest
