#ifndef SPINUNTIL_H
#define SPINUNTIL_H

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until the condition holds or the time is up; false
// then. QTest::qWaitFor sleeps between its rounds, which would starve an
// emulator serving this very thread; an event loop sleeps only in poll,
// woken by the sockets.
template <typename Condition>
bool spinUntil(Condition condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

#endif // SPINUNTIL_H
