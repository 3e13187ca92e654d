// The cost of one tick as the program pays it: Form1's timer handler (five times, five
// faces, five texts) and the repaint that Qt then does of what it changed, on a shown
// window, each moving every second hand. Two kinds of tick: the usual one, whose texts
// stay as they were, and the one at a new minute, which rewrites all five texts. Run
// natively it prints the time a tick takes; under callgrind, collection is toggled on benchTick alone, so the instruction
// count divided by the ticks is one tick.
#include "clock/clocktable.h"
#include "app/form1.h"
#include "form1access.h"
#include "clock/paintclock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Outside the count: each face as it was a second before its last tick, so that the tick
// to come moves every second hand, as a tick of the wall clock does.
__attribute__((noinline)) void secondBefore(vintora::Form1 &w)
{
    for (int i = 0; i < vintora::CellCount; ++i)
        vintora::PaintClock(*ui(w).HomeTime[i], w.ClockTime[i] - 1.0 / 86400);
    QCoreApplication::processEvents();
}

extern "C" __attribute__((noinline)) void benchTick(vintora::Form1 &w, bool newMinute)
{
    // Within one second of the wall clock the texts would stay; emptying them stands in
    // for the change of minute.
    if (newMinute)
        for (QLineEdit *text : ui(w).HomeDigitalTime)
            text->clear();
    w.Timer_Timer();
    QCoreApplication::processEvents();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    const bool newMinute = argc > 2 && std::strcmp(argv[2], "minute") == 0;

    vintora::ClockTable clocks;
    vintora::Form1 w(clocks, QCoreApplication::applicationDirPath());
    ui(w).Timer.stop(); // only the ticks asked for here
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    // Fonts, glyphs and the backing store are set up by the first ticks, not by a tick.
    for (int i = 0; i < 20; ++i) {
        secondBefore(w);
        benchTick(w, newMinute);
    }

    qint64 ns = 0;
    for (int i = 0; i < ticks; ++i) {
        secondBefore(w);
        QElapsedTimer timer;
        timer.start();
        benchTick(w, newMinute);
        ns += timer.nsecsElapsed();
    }
    std::printf("tick%s: %.1f us a tick (%d ticks)\n", newMinute ? " at a new minute" : "",
                double(ns) / ticks / 1000.0, ticks);
    return 0;
}
