/*
 * Splits t into parts and hands only the time of day to drawTime().
 */
#include "clock/paintclock.h"

#include "clock/clockface.h"

namespace vintora {

void PaintClock(ClockFace &obj, DateValue t)
{
    const DateParts p = dateParts(t);
    obj.drawTime(p.hour, p.minute, p.second);
}

} // namespace vintora
