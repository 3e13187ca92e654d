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

// The system clock's local date and time, in whole seconds, as the program's clock reads it.
DateValue nowLocal();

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
