#include "locations/placezone.h"

#include "locations/datafile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace vintora {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
           || c == '-' || c == '+' || c == '.';
}

QByteArrayView trimmed(QByteArrayView b)
{
    while (!b.isEmpty() && isBlank(b.front()))
        b = b.sliced(1);
    while (!b.isEmpty() && isBlank(b.back()))
        b.chop(1);
    return b;
}

// name and key of one line; false when the line is not "name,key".
bool splitTie(QByteArrayView line, QByteArrayView &name, QByteArrayView &key)
{
    qsizetype pos = 0;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (pos < line.size() && line[pos] == '"') {
        const qsizetype close = line.indexOf('"', pos + 1);
        if (close < 0)
            return false;
        name = line.sliced(pos + 1, close - pos - 1);
        // As in the data file, whatever follows the closing quote up to the comma is dropped.
        pos = line.indexOf(',', close + 1);
    } else {
        const qsizetype comma = line.indexOf(',', pos);
        name = trimmed(line.sliced(pos, (comma < 0 ? line.size() : comma) - pos));
        pos = comma;
    }
    if (pos < 0)
        return false;
    key = trimmed(line.sliced(pos + 1));
    return !name.isEmpty() && !key.isEmpty() && !key.contains(',');
}

bool zoneExists(const QByteArray &key)
{
    if (!isZoneKeyShape(key))
        return false;
    // The list of the database's zone table is cheap to ask. Links and Etc zones are not
    // in it: they count when they are a file where Qt looks and Qt can read it, since Qt
    // also takes a POSIX rule such as "ABC5" for a zone, which is no zone of the database.
    if (QTimeZone::isTimeZoneIdAvailable(key))
        return true;
    const QString name = QString::fromLatin1(key);
    for (const char *dir : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"})
        if (QFileInfo(QLatin1StringView(dir) + name).isFile())
            return QTimeZone(key).isValid();
    return false;
}

QString lineList(const QList<int> &lines)
{
    constexpr int Shown = 10;
    QStringList shown;
    for (int i = 0; i < qMin<qsizetype>(Shown, lines.size()); ++i)
        shown << QString::number(lines[i]);
    QString list = shown.join(QStringLiteral(", "));
    if (lines.size() > Shown)
        list += QStringLiteral(" and %1 more").arg(lines.size() - Shown);
    return list;
}

QString onLines(const QList<int> &lines)
{
    return (lines.size() == 1 ? QStringLiteral("On line ") : QStringLiteral("On lines "))
           + lineList(lines);
}

struct Period {
    int total = 0, standard = 0, daylight = 0;
};

Period periodOf(const QTimeZone::OffsetData &d)
{
    return {d.offsetFromUtc, d.standardTimeOffset, d.daylightTimeOffset};
}

bool samePeriod(const Period &a, const Period &b)
{
    return a.total == b.total && a.standard == b.standard && a.daylight == b.daylight;
}

struct Classified {
    int standard = 0, summerAmount = 0;
    bool summer = false;
};

// A period's summer state from its own DST and that of the periods either side: a period
// without DST next to one with negative DST is the summer of that pair.
Classified classify(const Period &p, const Period *before, const Period *after)
{
    if (p.daylight > 0)
        return {p.total - p.daylight, p.daylight, true};
    if (p.daylight < 0)
        return {p.total, -p.daylight, false};
    for (const Period *n : {after, before})
        if (n && n->daylight < 0 && n->total < p.total)
            return {n->total, p.total - n->total, true};
    for (const Period *n : {after, before})
        if (n && n->daylight > 0)
            return {p.total, n->daylight, false};
    return {p.total, 0, false};
}

// The next transition after utcMs that changes anything; Qt reports some that do not
// (the end of 32-bit time in a zone without changes).
bool nextRealTransition(const QTimeZone &zone, qint64 utcMs, const Period &now,
                        QTimeZone::OffsetData &next)
{
    QDateTime from = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    for (int tries = 0; tries < 4; ++tries) {
        next = zone.nextTransition(from);
        if (!next.atUtc.isValid() || next.atUtc <= from)
            return false;
        if (!samePeriod(periodOf(next), now))
            return true;
        from = next.atUtc;
    }
    return false;
}

} // namespace

bool isZoneKeyShape(QByteArrayView key)
{
    if (key.isEmpty() || key.size() > 255)
        return false;
    qsizetype start = 0;
    while (start <= key.size()) {
        qsizetype end = key.indexOf('/', start);
        if (end < 0)
            end = key.size();
        const QByteArrayView part = key.sliced(start, end - start);
        if (part.isEmpty() || part == "." || part == "..")
            return false;
        for (const char c : part)
            if (!isKeyChar(c))
                return false;
        start = end + 1;
    }
    return true;
}

ParsedZoneTies parseZoneTies(QByteArrayView bytes, const LocationTable &places)
{
    ParsedZoneTies result;
    ZoneTieReport &report = result.report;
    QSet<QString> names;
    for (int i = 0; i <= places.LocCount; ++i)
        names.insert(places.LocName[i]);
    QHash<QByteArray, bool> known; // each key is looked up once
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    int line = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        ++line;
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView text = bytes.sliced(pos, end - pos);
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r')
            ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos; // LF, or the LF of CR LF

        const QByteArrayView content = trimmed(text);
        if (content.isEmpty() || content.front() == '#')
            continue;
        QByteArrayView nameBytes, keyBytes;
        if (content.contains('\0') || !splitTie(content, nameBytes, keyBytes)) {
            report.malformedLines.append(line);
            continue;
        }
        const QString name = isValidUtf8(nameBytes) ? QString::fromUtf8(nameBytes)
                                                    : fromWindows1252(nameBytes);
        const QByteArray key = keyBytes.toByteArray();
        auto k = known.find(key);
        if (k == known.end())
            k = known.insert(key, zoneExists(key));
        if (!*k) {
            report.unknownZoneLines.append(line);
            continue;
        }
        if (!names.contains(name)) {
            report.unknownPlaceLines.append(line);
            continue;
        }
        if (result.zones.contains(name)) {
            report.repeatedLines.append(line);
            continue;
        }
        result.zones.insert(name, key);
    }
    return result;
}

QString zoneTieWarning(const QString &path, const QString &readError, const ZoneTieReport &report)
{
    const QString where = QDir::toNativeSeparators(path);
    const QString fallBack = QStringLiteral(
        "Those places show the offset and DST change of the location data file, and their "
        "DST boxes work by hand.");
    if (!readError.isEmpty())
        return QStringLiteral("The zone file %1 cannot be read: %2.\n\nNo place is tied to a "
                              "time zone. %3")
            .arg(where, readError, fallBack);
    if (report.isClean())
        return {};
    QStringList points;
    if (!report.malformedLines.isEmpty())
        points << onLines(report.malformedLines)
                      + QStringLiteral(", the line is not a place's name, a comma and a zone key "
                                       "(such as London,Europe/London); it was left out.");
    if (!report.unknownZoneLines.isEmpty())
        points << onLines(report.unknownZoneLines)
                      + QStringLiteral(", the zone key names no time zone of this system's tz "
                                       "database; that place is tied to no zone.");
    if (!report.unknownPlaceLines.isEmpty())
        points << onLines(report.unknownPlaceLines)
                      + QStringLiteral(", the name is no place of the location data file.");
    if (!report.repeatedLines.isEmpty())
        points << onLines(report.repeatedLines)
                      + QStringLiteral(", the place was tied on an earlier line already; the "
                                       "first tie holds.");
    return QStringLiteral("The zone file %1 was loaded with problems:\n\n%2\n\n%3")
        .arg(where, points.join(QStringLiteral("\n\n")), fallBack);
}

ZoneState zoneStateAt(const QTimeZone &zone, qint64 utcMs)
{
    ZoneState s;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    const Period now = periodOf(zone.offsetData(at));

    // The period before this one: the offsets just before the transition that began it.
    Period before {};
    bool haveBefore = false;
    const QTimeZone::OffsetData began = zone.previousTransition(at.addMSecs(1));
    if (began.atUtc.isValid()) {
        before = periodOf(zone.offsetData(began.atUtc.addSecs(-1)));
        haveBefore = !samePeriod(before, now);
    }
    QTimeZone::OffsetData next;
    const bool haveNext = nextRealTransition(zone, utcMs, now, next);
    const Period after = haveNext ? periodOf(next) : Period {};

    const Classified c = classify(now, haveBefore ? &before : nullptr, haveNext ? &after : nullptr);
    s.offsetSeconds = now.total;
    s.standardSeconds = c.standard;
    s.summerSeconds = c.summerAmount;
    s.summer = c.summer;
    s.validFrom = began.atUtc.isValid() ? began.atUtc.toMSecsSinceEpoch()
                                        : std::numeric_limits<qint64>::min();
    if (!haveNext)
        return s;
    s.validUntil = next.atUtc.toMSecsSinceEpoch();

    constexpr qint64 YearMs = 366LL * 24 * 3600 * 1000;
    if (s.validUntil - utcMs > YearMs)
        return s;
    QTimeZone::OffsetData afterNext;
    const bool haveAfterNext = nextRealTransition(zone, s.validUntil, after, afterNext);
    const Period afterAfter = haveAfterNext ? periodOf(afterNext) : Period {};
    const Classified n = classify(after, &now, haveAfterNext ? &afterAfter : nullptr);
    s.change = n.summer && !c.summer   ? ZoneState::Change::SummerBegins
               : !n.summer && c.summer ? ZoneState::Change::SummerEnds
                                       : ZoneState::Change::OffsetChanges;
    s.changeAtUtc = s.validUntil;
    s.changeOffsetBefore = now.total;
    s.changeOffsetAfter = after.total;
    return s;
}

QString utcOffsetText(int seconds)
{
    const int minutes = int(std::lround(std::abs(seconds) / 60.0));
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 && minutes > 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString zoneDescription(const QByteArray &key, const ZoneState &state)
{
    QString next;
    if (state.change == ZoneState::Change::None) {
        next = QStringLiteral("no change this year");
    } else {
        // The local time at which the clocks change, read on the clocks before it.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(
            state.changeAtUtc + qint64(state.changeOffsetBefore) * 1000, Qt::UTC);
        const QString when = QLocale::c().toString(local, QStringLiteral("ddd d MMM hh:mm"));
        switch (state.change) {
        case ZoneState::Change::SummerBegins:
            next = QStringLiteral("summer time begins %1").arg(when);
            break;
        case ZoneState::Change::SummerEnds:
            next = QStringLiteral("summer time ends %1").arg(when);
            break;
        default:
            next = QStringLiteral("%1 from %2").arg(utcOffsetText(state.changeOffsetAfter), when);
            break;
        }
    }
    return QStringLiteral("%1, %2%3 now; %4")
        .arg(QString::fromLatin1(key), utcOffsetText(state.offsetSeconds),
             state.summer ? QStringLiteral(" (summer time)") : QString(), next);
}

qint64 utcMsOf(double dateValue, int localToUtcMinutes)
{
    // Day 25569 of the date values is 1 January 1970.
    return std::llround((dateValue - 25569.0) * 86400000.0) + qint64(localToUtcMinutes) * 60000;
}

} // namespace vintora
