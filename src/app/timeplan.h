// A planned moment: the five clocks moved together to another instant, by steps of
// quarter hours or hours, and the texts that say so. Plain functions, apart from the
// window, which only turns wheel notches and keys into steps and shows what comes out.
#pragma once

#include "clock/clocktable.h"
#include "core/datetime.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace vintora {

enum class PlanUnit { Quarter, Hour };

// The local clock's offset from UTC at an instant (ms since 1970, UTC), in seconds east:
// what the local cell shows there minus UTC. planStep takes and gives such instants.
using LocalOffsetAt = std::function<qint64(qint64 utcMs)>;

// One step later (direction > 0) or earlier (direction < 0). A moment on a quarter hour
// of local time moves by a quarter hour, or by an hour with PlanUnit::Hour, of real time,
// so a step across a change of the local offset is still 15 or 60 minutes of UTC. Any
// other moment, such as the live one at 21:07:23, goes to the next (previous) quarter
// hour, 21:15 (21:00), or with PlanUnit::Hour whole hour, 22:00 (21:00), of local time.
// The caller keeps the result within the instants the clocks can show.
qint64 planStep(qint64 fromUtcMs, int direction, PlanUnit unit, const LocalOffsetAt &localOffset);

// A wheel's rotation in whole notches (120 eighths of a degree each). Touchpads and
// smooth wheels send parts of a notch; the parts add up until they make one, and a
// turn the other way drops what was left over.
class WheelNotches {
public:
    int add(int angleDelta);

private:
    int rest_ = 0;
};

// "Planned: +5 h 8 min", "Planned: -45 min", "Planned: +2 d 3 h": how far the planned
// moment is from now, as the clocks' minutes read (seconds are not shown, so 21:07:59
// to 02:15 is counted from 21:07).
QString plannedLabelText(qint64 plannedUtcMs, qint64 nowUtcMs);

// One clock of the text Copy puts on the clipboard.
struct ClockLine {
    QString name;          // "Local Time", or the place
    DateValue time = 0;    // what the cell shows, its DST box applied
    int offsetMinutes = 0; // that time minus UTC
};

// "Local Time: Sun 28 Mar 2027 03:15 (UTC+2:00)", one line per clock, in the given order.
// Day and month names are English whatever the locale, so a message pasted to a team
// elsewhere reads the same for all of them.
QString clocksText(const std::array<ClockLine, CellCount> &lines);

// The minutes a cell's time is ahead of UTC, the instant in ms since 1970.
int offsetMinutesOf(DateValue cellTime, qint64 utcMs);

} // namespace vintora
