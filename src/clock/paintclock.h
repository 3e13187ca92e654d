#pragma once

#include "core/datetime.h"

namespace vintora {

class ClockFace;

// Clears the face and draws the time of day held in t: 12 marks and three hands, black.
void PaintClock(ClockFace &obj, DateValue t);

} // namespace vintora
