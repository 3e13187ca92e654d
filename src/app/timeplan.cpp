/*
 * Works out the planned moment and the texts that describe it. Wheel rotation is gathered into
 * whole notches, planStep moves a UTC instant by quarter hours or hours of local time, and the
 * rest turns instants and cell times into the label and the copied lines. Only WheelNotches keeps
 * state between calls.
 */
#include "app/timeplan.h"

#include "core/rounding.h"
#include "locations/placezone.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vintora {
namespace {

constexpr qint64 MinuteMs = 60000;

} // namespace

qint64 planStep(qint64 fromUtcMs, int direction, PlanUnit unit, const LocalOffsetAt &localOffset)
{
    if (direction == 0)
        return fromUtcMs;
    constexpr qint64 QuarterMs = 15 * MinuteMs;
    const qint64 unitMs = unit == PlanUnit::Quarter ? QuarterMs : 4 * QuarterMs;
    const qint64 local = fromUtcMs + localOffset(fromUtcMs) * 1000;
    qint64 to;
    // Tested against the quarter even when the unit is an hour, so 21:15 steps to 22:15 and not to
    // 22:00.
    if (local - floorDiv(local, QuarterMs) * QuarterMs == 0) {
        to = fromUtcMs + (direction > 0 ? unitMs : -unitMs);
    } else {
        // The local time's distance past the last boundary: the step is that far back, or
        // the rest of the unit on; both in real time, from the same offset.
        const qint64 past = local - floorDiv(local, unitMs) * unitMs;
        // From 21:07:23, past is 443000 ms, so a quarter on adds 457000 ms and lands on 21:15:00.
        to = direction > 0 ? fromUtcMs + (unitMs - past) : fromUtcMs - past;
    }
    return to;
}

int WheelNotches::add(int angleDelta)
{
    if ((rest_ > 0 && angleDelta < 0) || (rest_ < 0 && angleDelta > 0))
        rest_ = 0;
    rest_ += angleDelta;
    // Division rounds toward zero, so both directions keep their remainder: -150 gives -1 notch
    // and leaves -30.
    const int notches = rest_ / 120;
    rest_ -= notches * 120;
    return notches;
}

QString plannedLabelText(qint64 plannedUtcMs, qint64 nowUtcMs)
{
    // Each instant is cut to its minute before subtracting; 3060 minutes then read "+2 d 3 h", and
    // equal minutes "+0 min".
    const qint64 minutes = floorDiv(plannedUtcMs, MinuteMs) - floorDiv(nowUtcMs, MinuteMs);
    const qint64 m = minutes < 0 ? -minutes : minutes;
    const qint64 days = m / 1440, hours = m / 60 % 24, mins = m % 60;
    QStringList parts;
    if (days)
        parts << QStringLiteral("%1 d").arg(days);
    if (hours)
        parts << QStringLiteral("%1 h").arg(hours);
    if (mins || parts.isEmpty())
        parts << QStringLiteral("%1 min").arg(mins);
    return QStringLiteral("Planned: %1%2")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(parts.join(QLatin1Char(' ')));
}

int offsetMinutesOf(DateValue cellTime, qint64 utcMs)
{
    // Rounded, not cut: a difference of 7199600 ms is 120 minutes, where cutting would give 119.
    return int(std::llround(double(unixSecondsOf(cellTime) * 1000 - utcMs) / double(MinuteMs)));
}

QString clocksText(const std::array<ClockLine, CellCount> &lines)
{
    static constexpr const char *Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char *Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList out;
    for (const ClockLine &l : lines) {
        const DateParts p = dateParts(l.time);
        // Qt counts Monday as 1 and Sunday as 7, but gives 0 for an invalid date, so the cell's
        // time must be a real date.
        const int weekday = QDate(p.year, p.month, p.day).dayOfWeek();
        // One arg() for all, so that a place's name with a "%1" in it stays as it is.
        out << QStringLiteral("%1: %2 %3 %4 %5 %6 (%7)")
                   .arg(l.name, QLatin1String(Days[weekday - 1]), QString::number(p.day),
                        QLatin1String(Months[p.month - 1]), QString::number(p.year),
                        DateFormatter::hhmm(p), utcOffsetText(l.offsetMinutes * 60));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace vintora
