#include "clock/paintclock.h"

#include "clock/clockface.h"
#include "clock/facegeometry.h"

namespace vintora {

void PaintClock(ClockFace &obj, DateValue t)
{
    const DateParts p = dateParts(t);
    obj.drawFace(faceSegments(double(obj.widthTwips()), p.hour, p.minute, p.second));
}

} // namespace vintora
