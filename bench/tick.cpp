// The cost of one tick as the program pays it: Form1's timer handler (five faces, five
// texts) and the repaint that Qt then does of what it changed, on a shown window. Two
// kinds of tick: the usual one, where every second hand moves and the texts stay, and
// the one at a new minute, where the hour and minute hands move and all five texts are
// written. The clock the handler reads is set for each tick, so both are what the wall
// clock makes them. Run natively it prints the time a tick takes; under callgrind,
// collection is toggled on benchTick alone, so the instruction count divided by the
// ticks is one tick. Run it on the platform to be measured (xcb under Xvfb: what the X
// connection costs is part of the tick).
#include "app/form1.h"
#include "app/qtplatform.h"
#include "clock/clocktable.h"
#include "form1access.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Tick n of a run: in a plain run the seconds 0 to 58 of one minute over and over (each
// second hand moves, the minute never does); at a new minute, 61 s after the tick before.
vintora::DateValue tickTime(long n, bool newMinute)
{
    const long s = newMinute ? 61 * n : n % 59;
    vintora::DateParts p {2026, 12, 19, 10, 0, 0};
    p.hour += int(s / 3600 % 12);
    p.minute = int(s / 60 % 60);
    p.second = int(s % 60);
    return *vintora::dateSerial(p);
}

long tickNumber = 0;

} // namespace

extern "C" __attribute__((noinline)) void benchTick(vintora::Form1 &w)
{
    ui(w).Timer_Timer();
    QCoreApplication::processEvents();
}

// The same, outside the count.
__attribute__((noinline)) void warmUpTick(vintora::Form1 &w)
{
    ui(w).Timer_Timer();
    QCoreApplication::processEvents();
}

int main(int argc, char *argv[])
{
    // Made as main() makes it: a tick paints as the program's does.
    std::optional<QApplication> app;
    {
        const vintora::SocketPaints socketPaints;
        app.emplace(argc, argv);
    }
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    const bool newMinute = argc > 2 && std::strcmp(argv[2], "minute") == 0;

    // A focused text field's cursor blinks at the wall clock's pace, not the ticks'.
    QApplication::setCursorFlashTime(0);
    vintora::ClockTable clocks;
    vintora::Form1 w(clocks, QCoreApplication::applicationDirPath());
    ui(w).Timer.stop(); // only the ticks asked for here
    ui(w).model.SystemClock = [newMinute] {
        return tickTime(tickNumber, newMinute);
    };
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    // Fonts, glyphs and the backing store are set up by the first ticks, not by a tick.
    for (int i = 0; i < 20; ++i, ++tickNumber)
        warmUpTick(w);

    qint64 ns = 0;
    for (int i = 0; i < ticks; ++i, ++tickNumber) {
        QElapsedTimer timer;
        timer.start();
        benchTick(w);
        ns += timer.nsecsElapsed();
    }
    std::printf("tick%s: %.1f us a tick (%d ticks)\n", newMinute ? " at a new minute" : "",
                double(ns) / ticks / 1000.0, ticks);
    return 0;
}
