/*
 * Works out what one tick shows and when the next one comes, keeping no state between calls.
 * clockTimes() takes cells 1 to 4 through locationTime(), then all five through applyDstBox().
 * Where a date sum fails, an earlier time in the chain is used instead.
 */
#include "clock/ticklogic.h"

namespace vintora {

DateValue locationTime(DateValue now, std::int32_t localToUtc, const Variant &utcOffset)
{
    const double offset = utcOffset.toNumber().value_or(0.0);
    if (const auto t = dateAddMinutes(now, double(localToUtc) + offset))
        return *t;
    // The location's offset is given up first, and LocalToUtc only if the sum still fails.
    return dateAddMinutes(now, double(localToUtc)).value_or(now);
}

DateValue applyDstBox(DateValue t, bool dstOn, DstBoxValue boxValue, std::int32_t dstBias)
{
    double change = 0;
    if (dstOn && boxValue == DstClear)
        change = -double(dstBias);
    else if (!dstOn && boxValue == DstChecked)
        change = double(dstBias);
    else
        return t;
    return dateAddMinutes(t, change).value_or(t);
}

std::array<DateValue, CellCount> clockTimes(DateValue now, const ClockTable &table,
                                            const std::array<DstBoxValue, CellCount> &boxes)
{
    std::array<DateValue, CellCount> t {};
    t[0] = now;
    for (int i = 1; i < CellCount; ++i)
        t[i] = locationTime(now, table.LocalToUtc, table.UtcOffset[i]);
    for (int i = 0; i < CellCount; ++i)
        t[i] = applyDstBox(t[i], table.DstOn[i], boxes[i], table.DstBias[i]);
    return t;
}

int tickIntervalFrom(int msIntoSecond)
{
    const int ms = qBound(0, msIntoSecond, TickMs - 1);
    // At 400 ms the interval is 602, ending 2 ms into the next second; at 30 ms or less it is a
    // full 1000.
    return ms <= TickSlackMs ? TickMs : TickMs - ms + TickLeadMs;
}

std::optional<int> tickIntervalChange(int msIntoSecond, int runningInterval)
{
    // A precise timer keeps its phase; it needs setting again only when the system clock
    // was set, or an event came late.
    const int interval = tickIntervalFrom(msIntoSecond);
    // After a 602 ms interval, an event at 2 ms asks for 1000; later punctual events then change
    // nothing.
    if (interval == runningInterval)
        return std::nullopt;
    return interval;
}

QString digitalText(const DateFormatter &format, DateValue t)
{
    const DateParts p = dateParts(t);
    return format.shortDate(p) + QLatin1Char(' ') + DateFormatter::hhmm(p);
}

QString faceDescription(DateValue t)
{
    const DateParts p = dateParts(t);
    const char text[9] = {char('0' + p.hour / 10),   char('0' + p.hour % 10),   ':',
                          char('0' + p.minute / 10), char('0' + p.minute % 10), ':',
                          char('0' + p.second / 10), char('0' + p.second % 10), 0};
    // The length 8 leaves out the closing zero.
    return QString::fromLatin1(text, 8);
}

} // namespace vintora
