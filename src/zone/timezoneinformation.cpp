#include "zone/timezoneinformation.h"

#include "core/rounding.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace vintora {
namespace {

// What the C library says of one instant: the offset east of UTC in seconds, and whether
// the database calls it daylight time.
struct ZoneState {
    long gmtoff = 0;
    bool isdst = false;
};

bool stateAt(std::time_t t, ZoneState &s)
{
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return false;
    s.gmtoff = tm.tm_gmtoff;
    s.isdst = tm.tm_isdst > 0;
    return true;
}

bool sameTime(const ZoneState &a, const ZoneState &b)
{
    return a.gmtoff == b.gmtoff && a.isdst == b.isdst;
}

// A stretch of time with one zone state, from its first second to the next one's.
struct Segment {
    std::time_t begin;
    ZoneState state;
};

// The first second after lo, up to hi, whose state is not a; lo has state a, hi not.
std::time_t firstChange(std::time_t lo, std::time_t hi, const ZoneState &a)
{
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        ZoneState s;
        if (stateAt(mid, s) && sameTime(s, a))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

// A day's step finds every change of a zone that keeps each time for more than a day;
// bisection then pins each change to its second.
constexpr std::time_t ScanStep = 24 * 60 * 60;

bool scan(std::time_t from, std::time_t to, std::vector<Segment> &segments)
{
    ZoneState cur;
    if (!stateAt(from, cur))
        return false;
    segments.push_back({from, cur});
    std::time_t t = from;
    while (t < to) {
        const std::time_t next = std::min(t + ScanStep, to);
        ZoneState s;
        if (!stateAt(next, s))
            return false;
        if (sameTime(s, cur)) {
            t = next;
            continue;
        }
        // Rescan the rest of the step from the change, in case it holds a second one.
        t = firstChange(t, next, cur);
        if (!stateAt(t, cur))
            return false;
        segments.push_back({t, cur});
    }
    return true;
}

// Offsets with seconds (zones of local mean time) round like every other value of the
// program, halves to even: 60.5 minutes give 60, 61.5 give 62.
std::int32_t minutes(long seconds)
{
    return static_cast<std::int32_t>(roundHalfEven(double(seconds) / 60.0));
}

// The segment of the wanted kind nearest to now, the one holding now first; only
// segments that reach into [yearFrom, to) count.
const Segment *nearest(const std::vector<Segment> &segments, std::time_t yearFrom, std::time_t to,
                       std::time_t now, bool isdst)
{
    const Segment *best = nullptr;
    std::time_t bestDistance = std::numeric_limits<std::time_t>::max();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].state.isdst != isdst)
            continue;
        const std::time_t begin = segments[i].begin;
        const std::time_t end = i + 1 < segments.size() ? segments[i + 1].begin : to;
        if (end <= yearFrom)
            continue;
        const std::time_t distance = now < begin ? begin - now : now >= end ? now - end + 1 : 0;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &segments[i];
        }
    }
    return best;
}

} // namespace

std::uint32_t GetTimeZoneInformation(TimeZoneInformation *tzi)
{
    if (!tzi)
        return TIME_ZONE_ID_INVALID;
    tzset(); // localtime_r need not look at TZ again by itself
    return zoneInformationAt(std::time(nullptr), tzi);
}

std::uint32_t zoneInformationAt(std::time_t now, TimeZoneInformation *tzi)
{
    if (!tzi)
        return TIME_ZONE_ID_INVALID;
    ZoneState current;
    std::tm local {};
    if (!stateAt(now, current) || !localtime_r(&now, &local))
        return TIME_ZONE_ID_INVALID;

    // This calendar year, with a day either side so that its changes fall inside.
    std::tm jan1 {};
    jan1.tm_year = local.tm_year;
    jan1.tm_mday = 1;
    std::tm nextJan1 = jan1;
    nextJan1.tm_year += 1;
    const std::time_t yearFrom = timegm(&jan1) - ScanStep;
    const std::time_t to = timegm(&nextJan1) + ScanStep;
    // The year before too, for the standard time a daylight time begun then departed from.
    std::tm lastJan1 = jan1;
    lastJan1.tm_year -= 1;
    std::vector<Segment> segments;
    if (!scan(timegm(&lastJan1), to, segments))
        return TIME_ZONE_ID_INVALID;

    TimeZoneInformation r;
    const Segment *standard = nearest(segments, yearFrom, to, now, false);
    const Segment *daylight = nearest(segments, yearFrom, to, now, true);
    if (current.isdst && standard) {
        // Daylight time counts from the standard time it left, not from a new standard
        // time that a zone giving up DST keeps after it.
        for (std::size_t i = segments.size(); i-- > 0;) {
            if (segments[i].begin <= now && !segments[i].state.isdst) {
                standard = &segments[i];
                break;
            }
        }
    }
    if (!standard || !daylight) {
        // No daylight time this year: the time in effect is the standard time.
        r.Bias = -minutes(current.gmtoff);
        *tzi = r;
        return TIME_ZONE_ID_UNKNOWN;
    }

    // Negative DST: the database's "daylight" time is behind its standard time.
    const bool negative = daylight->state.gmtoff < standard->state.gmtoff;
    if (negative)
        std::swap(standard, daylight);

    // Each time's offset rounds by itself, so either time's clock is at its nearest minute.
    r.Bias = -minutes(standard->state.gmtoff);
    r.DaylightBias = -(minutes(daylight->state.gmtoff) - minutes(standard->state.gmtoff));

    *tzi = r;
    return current.isdst != negative ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

SystemZoneCell systemZoneCell(const TimeZoneInformation &tzi, std::uint32_t result)
{
    // Negating the most negative 32-bit value would overflow; no zone comes near it.
    const auto negate = [](std::int32_t v) {
        return v == std::numeric_limits<std::int32_t>::min()
                   ? std::numeric_limits<std::int32_t>::max()
                   : -v;
    };
    return {negate(tzi.Bias), negate(tzi.DaylightBias), result == TIME_ZONE_ID_DAYLIGHT};
}

ZoneReading currentZoneReading()
{
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    if (!localtime_r(&now, &tm))
        return {};
    return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

bool systemZoneMoved(bool autoDst, const std::optional<ZoneReading> &cell0ReadIn,
                     const std::optional<ZoneReading> &tickReadIn)
{
    return autoDst && cell0ReadIn && tickReadIn && *cell0ReadIn != *tickReadIn;
}

} // namespace vintora
