#include "locations/placezone.h"

#include "core/regularfile.h"
#include "locations/datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintora {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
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
    // A quoted name may hold commas: "Paris, Texas",America/Chicago gives the name Paris, Texas,
    // and the search for the separating comma starts only after the closing quote. Blanks inside
    // the quotes stay part of the name.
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
    // Both branches leave pos negative when there is no separating comma.
    if (pos < 0)
        return false;
    key = trimmed(line.sliced(pos + 1));
    // A comma left in the key means a third field, which makes the line malformed.
    return !name.isEmpty() && !key.isEmpty() && !key.contains(',');
}

bool zoneExists(const QByteArray &key)
{
    // A zone of the database is a file of it in its own format, links and Etc zones
    // alike; a POSIX rule such as "ABC5", which Qt would also take, is none. Only the
    // file's first bytes are read: Qt's list of zones would read the database's zone table,
    // and a zone made by Qt the whole file, while the window waits to show.
    // The folders zoneFilePath searches, in its order, and as it does, past a folder of
    // that name.
    if (!isZoneKeyShape(key))
        return false;
    for (const char *dir : ZoneFolders) {
        // Non-blocking: a FIFO of that name opens at once and reads as no zone.
        const int fd = ::open((QByteArray(dir) + key).constData(),
                              O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        char magic[4] = {};
        const ssize_t n = ::read(fd, magic, sizeof magic);
        ::close(fd);
        if (n < 0)
            continue; // a folder
        return n == sizeof magic && std::memcmp(magic, "TZif", sizeof magic) == 0;
    }
    return false;
}

QString onLines(const QList<int> &lines)
{
    return (lines.size() == 1 ? QStringLiteral("On line ") : QStringLiteral("On lines "))
           + lineList(lines);
}

} // namespace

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
        const QString name = nameBytes.isValidUtf8() ? QString::fromUtf8(nameBytes)
                                                     : fromWindows1252(nameBytes);
        // The decoder drops a byte-order mark that begins the name (files pasted together
        // each bring one): a name of nothing else is no name.
        if (name.isEmpty()) {
            report.malformedLines.append(line);
            continue;
        }
        if (!names.contains(name))
            continue;
        const QByteArray key = keyBytes.toByteArray();
        auto k = known.find(key);
        if (k == known.end())
            k = known.insert(key, zoneExists(key));
        if (!*k) {
            report.unknownZoneLines.append(line);
            if (!result.zones.contains(name))
                result.refused.insert(name);
            continue;
        }
        if (result.zones.contains(name)) {
            report.repeatedLines.append(line);
            continue;
        }
        result.zones.insert(name, key);
        result.refused.remove(name);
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
    if (!report.repeatedLines.isEmpty())
        points << onLines(report.repeatedLines)
                      + QStringLiteral(", the place was tied on an earlier line already; the "
                                       "first tie holds.");
    return QStringLiteral("The zone file %1 was loaded with problems:\n\n%2\n\n%3")
        .arg(where, points.join(QStringLiteral("\n\n")), fallBack);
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
        const QString when = QLocale::c().toString(
            local, local.date().year() == state.year ? QStringLiteral("ddd d MMM hh:mm")
                                                     : QStringLiteral("ddd d MMM yyyy hh:mm"));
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

// Rounded, since a day fraction in a double rarely hits a whole millisecond. A date value of
// 25569.5 with -60 minutes gives 43200000 - 3600000 = 39600000, which is 11:00 UTC on the first
// day.
qint64 utcMsOf(double dateValue, int localToUtcMinutes)
{
    // Day 25569 of the date values is 1 January 1970.
    return std::llround((dateValue - 25569.0) * 86400000.0) + qint64(localToUtcMinutes) * 60000;
}

NameMatch matchZoneByName(const QString &name, const Variant &offset, qint64 utcMs,
                          const ZoneNameIndex &index)
{
    NameMatch m;
    const QList<QByteArray> zones = index.zonesNamed(name);
    if (zones.size() != 1)
        return m;
    m.zone = loadZone(zones.front());
    if (!m.zone.rules.valid)
        return m;
    m.key = zones.front();
    m.standard = zoneStateAt(m.zone.rules, utcMs).standardSeconds;
    const std::optional<double> minutes = offset.toNumber();
    m.follows = minutes && *minutes * 60 == double(m.standard);
    return m;
}

QString zoneTieLine(const QString &name, const QByteArray &key)
{
    // The tie file trims a name that is not in quotes, and takes a line that begins with
    // "#" for a comment; the data file keeps both.
    const QString field = name.contains(QLatin1Char(',')) || name != name.trimmed()
                                  || name.startsWith(QLatin1Char('#'))
                              ? QLatin1Char('"') + name + QLatin1Char('"')
                              : name;
    return field + QLatin1Char(',') + QString::fromLatin1(key);
}

} // namespace vintora
