// Date values as the program keeps them: days since 30 December 1899 as a double, the
// time of day as the fraction (for days before that date the fraction still counts
// forward from midnight, so -1.25 is 29 December 1899 06:00). Arithmetic is in whole
// minutes, parts are read to the nearest second, and values stay within the years
// 100 to 9999; anything that would leave that range is refused, never wrapped.
#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vintora {

using DateValue = double;

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const DateParts &) const = default;
};

// nullopt for a date that does not exist or lies outside the years 100 to 9999.
std::optional<DateValue> dateSerial(const DateParts &p);
DateParts dateParts(DateValue d);

// d plus a number of minutes, the count rounded to the nearest whole minute (halves to
// even); nullopt when the count is not finite or the result leaves the range.
std::optional<DateValue> dateAddMinutes(DateValue d, double minutes);

// A date value read as UTC, to the nearest second: the seconds since 1970 the time it
// names would be there. And back: nullopt outside the years 100 to 9999.
std::int64_t unixSecondsOf(DateValue d);
std::optional<DateValue> dateOfUnixSeconds(std::int64_t seconds);

// The zone a local time was read in: seconds east of UTC and the daylight flag, as the C
// library gives them with the time.
struct ZoneReading {
    long utcOffsetSeconds = 0;
    bool daylight = false;
    bool operator==(const ZoneReading &) const = default;
};

// One reading of the system clock: the local date and time and the zone it is in. A time
// given rather than read (a test's chosen moment) comes with no zone.
struct LocalNow {
    LocalNow(DateValue t = 0, std::optional<ZoneReading> z = std::nullopt) : time(t), zone(z) {}
    DateValue time;
    std::optional<ZoneReading> zone;
};

// The C library reads the system's zone file once; tzset() has it look again (a stat
// while the file is unchanged). Due once a minute of the clock, and after the clock is set.
class ZoneRefresh {
public:
    bool due(std::int64_t seconds);

private:
    std::int64_t minute_ = INT64_MIN;
};

// The system clock's local date and time, in whole seconds, as the program's clock reads it.
DateValue nowLocal();
// The same reading with its zone; with refresh, tzset() first when it is due.
LocalNow readLocalNow(ZoneRefresh *refresh = nullptr);

// "short date" of the user's locale (LC_ALL, LC_TIME, LANG) and the 24-hour "hh:mm".
// The tick asks for the same few dates every second; the locale's formatting runs only
// when a date is not among the last ones formatted.
class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(const QLocale &locale);

    QString shortDate(const DateParts &p) const;
    static QString hhmm(const DateParts &p);

private:
    struct Formatted {
        int year = 0, month = 0, day = 0; // 0: no date held
        QString text;
    };
    QString format(const DateParts &p) const;

    QLocale locale_;
    QString shortFormat_;
    // Five cells span at most three dates (a day either side of the local one), and one
    // more holds the next date while a cell passes midnight.
    mutable std::array<Formatted, 4> recent_ {};
    mutable std::size_t next_ = 0;
};

} // namespace vintora
