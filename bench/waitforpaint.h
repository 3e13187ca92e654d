// What the bench's two popup counts share, the program's and the floor's: the wait for a
// list's rows to be painted, so that both stop counting at the same moment.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Until the list's rows have painted, or 20 s; then the flush that brings them to the
// screen.
inline void waitForPaint(QWidget *rows)
{
    struct Painted : QObject {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            seen = seen || e->type() == QEvent::Paint;
            return false;
        }
    } painted;
    rows->installEventFilter(&painted);
    QElapsedTimer t;
    t.start();
    while (!painted.seen && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    rows->removeEventFilter(&painted);
}
