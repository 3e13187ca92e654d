// The zone record in the layout the Windows API gives it, filled on Linux from the tz
// database. Sign conventions are the Windows ones: Bias is minutes to add to local
// standard time to reach UTC (west positive), DaylightBias the change of Bias while
// daylight time is in effect (-60 in most zones).
#pragma once

#include <array>
#include <cstdint>

namespace vintora {

struct SystemTime {
    std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

struct TimeZoneInformation {
    std::int32_t Bias = 0;
    std::array<char16_t, 32> StandardName {};
    SystemTime StandardDate {};
    std::int32_t StandardBias = 0;
    std::array<char16_t, 32> DaylightName {};
    SystemTime DaylightDate {};
    std::int32_t DaylightBias = 0;
};

constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;
constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;
constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

} // namespace vintora
