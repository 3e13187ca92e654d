/*
 * Converts between date values, calendar parts and seconds since 1970, and reads the local clock.
 * Conversions and minute arithmetic pass through whole seconds on a straight line from 30 December
 * 1899, because the doubles themselves do not run evenly before that day. Functions that build a
 * date from parts or seconds check the range first and give nullopt outside it. The formatter
 * keeps recently formatted dates in a small ring, which its const methods update.
 */
#include "core/datetime.h"

#include "core/rounding.h"

#include <QDate>

#include <cmath>
#include <ctime>

namespace vintora {
namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Days from 1 January 1970 in the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil), valid for every year the program handles.
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, so that a leap day is the last day of its year: 1 March gives
    // doy 0, 1 January 306.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t Epoch1899 = daysFromCivil(1899, 12, 30);
constexpr std::int64_t FirstDay = daysFromCivil(100, 1, 1) - Epoch1899;
constexpr std::int64_t EndDay = daysFromCivil(10000, 1, 1) - Epoch1899;

bool inRange(std::int64_t seconds)
{
    return seconds >= FirstDay * SecondsPerDay && seconds < EndDay * SecondsPerDay;
}

// Seconds since 30 December 1899 00:00 on a straight time line.
std::int64_t linearSeconds(DateValue d)
{
    // The fraction counts forward even when the day is negative: -1.25 gives day -1 and 0.25, so
    // -86400 + 21600 = -64800.
    const double day = std::trunc(d);
    const double time = std::fabs(d - day);
    return static_cast<std::int64_t>(day) * SecondsPerDay
           + std::llround(time * double(SecondsPerDay));
}

DateValue fromLinearSeconds(std::int64_t s)
{
    std::int64_t day = s / SecondsPerDay;
    std::int64_t rest = s % SecondsPerDay;
    // Division truncates toward zero, so a negative rest borrows a day: -64800 becomes day -1,
    // rest 21600, and is written as -1 - 0.25 = -1.25.
    if (rest < 0) {
        rest += SecondsPerDay;
        --day;
    }
    const double time = double(rest) / double(SecondsPerDay);
    return day >= 0 ? double(day) + time : double(day) - time;
}

} // namespace

std::optional<DateValue> dateSerial(const DateParts &p)
{
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.hour < 0 || p.hour > 23 || p.minute < 0
        || p.minute > 59 || p.second < 0 || p.second > 59 || p.year < 100 || p.year > 9999)
        return std::nullopt;
    if (!QDate::isValid(p.year, p.month, p.day))
        return std::nullopt;
    const std::int64_t day = daysFromCivil(p.year, p.month, p.day) - Epoch1899;
    return fromLinearSeconds(day * SecondsPerDay + p.hour * 3600 + p.minute * 60 + p.second);
}

DateParts dateParts(DateValue d)
{
    // Rounding comes before the split, so it can carry into the next day: 0.999999 reads as
    // 00:00:00 of day 1, never as second 60.
    const std::int64_t s = linearSeconds(d);
    std::int64_t day = s / SecondsPerDay;
    std::int64_t rest = s % SecondsPerDay;
    if (rest < 0) {
        rest += SecondsPerDay;
        --day;
    }
    // civil_from_days, the inverse of daysFromCivil.
    const std::int64_t z = day + Epoch1899 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; the era's last day, 146096, gives 145999 /
    // 365 = 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    DateParts p;
    p.day = int(doy - (153 * mp + 2) / 5 + 1);
    p.month = int(mp < 10 ? mp + 3 : mp - 9);
    p.year = int(yoe + era * 400 + (p.month <= 2));
    p.hour = int(rest / 3600);
    p.minute = int(rest / 60 % 60);
    p.second = int(rest % 60);
    return p;
}

std::int64_t unixSecondsOf(DateValue d)
{
    return linearSeconds(d) + Epoch1899 * SecondsPerDay;
}

std::optional<DateValue> dateOfUnixSeconds(std::int64_t seconds)
{
    const std::int64_t s = seconds - Epoch1899 * SecondsPerDay;
    if (!inRange(s))
        return std::nullopt;
    return fromLinearSeconds(s);
}

std::optional<DateValue> dateAddMinutes(DateValue d, double minutes)
{
    const double whole = roundHalfEven(minutes);
    // Beyond this no result can be in range; it also keeps the product below exactly.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e10)
        return std::nullopt;
    // Added on the straight line, not to the double: -1.25 plus 360 minutes is -43200 seconds, or
    // -1.5 (12:00), where adding 0.25 would give midnight.
    const std::int64_t s = linearSeconds(d) + static_cast<std::int64_t>(whole) * 60;
    if (!inRange(s))
        return std::nullopt;
    return fromLinearSeconds(s);
}

bool ZoneRefresh::due(std::int64_t seconds)
{
    // Rounds down before 1970 too: -1 falls in minute -1, -61 in minute -2.
    const std::int64_t minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    // Tested for a difference, not for later, so a clock set back to another minute is due as
    // well.
    if (minute == minute_)
        return false;
    minute_ = minute;
    return true;
}

DateValue nowLocal()
{
    return readLocalNow().time;
}

LocalNow readLocalNow(ZoneRefresh *refresh)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Must precede localtime_r, which need not look at the zone again by itself.
    if (refresh && refresh->due(ts.tv_sec))
        tzset();
    tm local {};
    localtime_r(&ts.tv_sec, &local);
    // A leap second arrives as 60, which dateSerial refuses, so it is held at 59.
    const auto d = dateSerial({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, std::min(local.tm_sec, 59)});
    return {d.value_or(0.0), ZoneReading {local.tm_gmtoff, local.tm_isdst > 0}};
}

DateFormatter::DateFormatter() : DateFormatter(QLocale::system()) {}

DateFormatter::DateFormatter(const QLocale &locale)
    : locale_(locale), shortFormat_(locale.dateFormat(QLocale::ShortFormat))
{
}

QString DateFormatter::shortDate(const DateParts &p) const
{
    for (const Formatted &f : recent_)
        if (f.day == p.day && f.month == p.month && f.year == p.year)
            return f.text;
    // The entry stored longest ago is overwritten, however recently it was read.
    Formatted &slot = recent_[next_];
    next_ = (next_ + 1) % recent_.size();
    slot = {p.year, p.month, p.day, format(p)};
    return slot.text;
}

QString DateFormatter::format(const DateParts &p) const
{
    return locale_.toString(QDate(p.year, p.month, p.day), shortFormat_);
}

QString DateFormatter::hhmm(const DateParts &p)
{
    const char text[6] = {char('0' + p.hour / 10),   char('0' + p.hour % 10),   ':',
                          char('0' + p.minute / 10), char('0' + p.minute % 10), 0};
    return QString::fromLatin1(text, 5);
}

} // namespace vintora
