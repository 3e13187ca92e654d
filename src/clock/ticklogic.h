// The arithmetic of one tick, apart from the widgets: each location's time from the
// system time and the clock table, each cell's DST box, and the texts a cell shows.
// The main window's timer handler takes the five times from clockTimes() and only
// draws and writes them; nothing of the arithmetic is repeated there.
#pragma once

#include "clock/clocktable.h"
#include "core/datetime.h"

#include <QString>

#include <optional>

namespace vintora {

// The system time plus LocalToUtc plus the location's offset, in whole minutes. An
// offset that is no number, or one that would carry the date out of range, counts as 0,
// so no value in the table can stop the clocks.
DateValue locationTime(DateValue now, std::int32_t localToUtc, const Variant &utcOffset);

// The DST box rule: a cell already on DST whose box is clear goes back by dstBias; a
// cell not on DST whose box is checked goes forward; anything else, greyed included,
// leaves the time as it is.
DateValue applyDstBox(DateValue t, bool dstOn, DstBoxValue boxValue, std::int32_t dstBias);

// The five clock times of one tick: cell 0 is now, cells 1 to 4 are now plus LocalToUtc
// plus their offset; then each cell's box (boxes[i], the value of DST(i)) is applied.
// Every cell's DST change is made before anything is shown, so a face and the text of
// its cell always show the same time.
std::array<DateValue, CellCount> clockTimes(DateValue now, const ClockTable &table,
                                            const std::array<DstBoxValue, CellCount> &boxes);

// The tick's timer, kept in phase with the system clock: its events come just after each
// whole second, so a face never shows a second late by the phase at which the program
// happened to start or the clock was set. Times are milliseconds into the system clock's
// second (0 to 999).
constexpr int TickMs = 1000;
constexpr int TickLeadMs = 2;   // how long after the whole second a tick comes
constexpr int TickSlackMs = 30; // how late it may come before the timer is set again

// The interval from a moment msIntoSecond into a second to the tick just after the next
// whole second; a whole second when the moment is itself just after one.
int tickIntervalFrom(int msIntoSecond);
// At an event of the timer running at runningInterval: the interval to start it again
// with, or nullopt while it keeps its phase by itself.
std::optional<int> tickIntervalChange(int msIntoSecond, int runningInterval);

// "short date", a blank, "hh:mm".
QString digitalText(const DateFormatter &format, DateValue t);

// The time a face shows, to the second ("14:05:07"), for those who cannot see the hands.
QString faceDescription(DateValue t);

} // namespace vintora
