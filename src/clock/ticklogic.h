// The arithmetic of one tick, apart from the widgets: each location's time from the
// system time and the clock table, each cell's DST box, and the digital text.
// The main window's timer handler calls these in the tick's order and shows the results.
#pragma once

#include "app/clocktable.h"
#include "core/datetime.h"

#include <QString>

namespace vintora {

// Values of a DST box.
enum DstBoxValue { DstClear = 0, DstChecked = 1, DstGreyed = 2 };

// The system time plus LocalToUtc plus the location's offset, in whole minutes. An
// offset that is no number, or one that would carry the date out of range, counts as 0,
// so no value in the table can stop the clocks.
DateValue locationTime(DateValue now, std::int32_t localToUtc, const Variant &utcOffset);

// The DST box rule: a cell already on DST whose box is clear goes back by dstBias; a
// cell not on DST whose box is checked goes forward; anything else, greyed included,
// leaves the time as it is.
DateValue applyDstBox(DateValue t, bool dstOn, int boxValue, std::int32_t dstBias);

// All five clock times of one tick, for callers that need no drawing in between.
std::array<DateValue, CellCount> clockTimes(DateValue now, const ClockTable &table,
                                            const std::array<int, CellCount> &boxes);

// "short date", a blank, "hh:mm".
QString digitalText(const DateFormatter &format, DateValue t);

} // namespace vintora
