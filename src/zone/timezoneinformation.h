// The zone record of the Windows API, as far as the program reads it, filled on Linux
// from the tz database. Sign conventions are the Windows ones: Bias is minutes to add to
// local standard time to reach UTC (west positive), DaylightBias the change of Bias while
// daylight time is in effect (-60 in most zones). Offsets with seconds round to whole
// minutes, halves to even. ReadSystemZone takes Bias and DaylightBias into cell 0; the
// Windows record's names and dates of the changes, which nothing reads, are left out.
// StandardBias stays (always 0 here): a record's non-zero one must change nothing.
#pragma once

#include "core/datetime.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace vintora {

struct TimeZoneInformation {
    std::int32_t Bias = 0;
    std::int32_t StandardBias = 0;
    std::int32_t DaylightBias = 0;
};

constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;
constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;
constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Fills *tzi with the zone the C library uses now (TZ honoured) and returns
// TIME_ZONE_ID_UNKNOWN for a zone without daylight time this year, _STANDARD or
// _DAYLIGHT by the time in effect now, or _INVALID with *tzi untouched on failure. A
// zone whose database calls its winter time "daylight" (negative DST) is reported with
// winter as standard time, as Windows does.
std::uint32_t GetTimeZoneInformation(TimeZoneInformation *tzi);
// The same for the instant now (seconds since 1970), in the zone as the C library last
// read it: no tzset().
std::uint32_t zoneInformationAt(std::time_t now, TimeZoneInformation *tzi);

// What cell 0 takes from a record and its result: -Bias, -DaylightBias and whether
// the result is TIME_ZONE_ID_DAYLIGHT. Nothing else of either is looked at.
struct SystemZoneCell {
    std::int32_t utcOffset = 0;
    std::int32_t dstBias = 0;
    bool dstOn = false;
};
SystemZoneCell systemZoneCell(const TimeZoneInformation &tzi, std::uint32_t result);

// The zone the C library puts the present moment in, as a reading of the clock gives it.
ZoneReading currentZoneReading();

// Whether a tick must read cell 0 again before it computes its times: in automatic mode,
// when the zone its reading of the clock was made in (a DST change, the system's zone
// replaced) is not the one cell 0 was last read in. A time without a zone, or a cell 0
// that was never read from the system, gives nothing to compare.
bool systemZoneMoved(bool autoDst, const std::optional<ZoneReading> &cell0ReadIn,
                     const std::optional<ZoneReading> &tickReadIn);

} // namespace vintora
