#pragma once
// The UI thread's longest stall while a benchmark waits for its work.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace bench {

// Serves the UI thread until done() holds (or limitSeconds passed); returns the longest gap between
// two runs of a 1 ms timer (ms) meanwhile.
template <class F>
double serveUntil(F done, double limitSeconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start(1);
    while (!done() && clock.elapsed() < limitSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    worst = std::max(worst, clock.nsecsElapsed() - last);
    return double(worst) / 1e6;
}

}  // namespace bench
