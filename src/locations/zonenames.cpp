/*
 * Maps the last part of each tz zone name to the zones that bear it, and uses that map to find the
 * zone a place follows by its name alone. systemZoneNames picks one table of the system's tz
 * database and hands it to the parser for its format, and both parsers feed the same index.
 * matchZoneByName then looks a place up there, loads the zone's rules and compares standard
 * offsets. The index lives in function statics and is rebuilt when the table's path or file
 * identity changes.
 */
#include "locations/zonenames.h"

#include "core/regularfile.h"

#include <QFileInfo>

#include <cmath>

namespace vintora {
namespace {

// Both tables are some 100 kB; a file far larger is something else.
constexpr qint64 MaxZoneTableBytes = 4 * 1024 * 1024;

// Calls f(line) for each line of text, without its line end.
template <typename F>
void forEachLine(QByteArrayView text, F f)
{
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.first(end);
        if (line.endsWith('\r'))
            line.chop(1);
        f(line);
        // The last line may lack a line end; end + 1 would then lie past the text.
        text = text.sliced(std::min(end + 1, text.size()));
    }
}

// The fields of a line split at blanks or tabs, up to n.
QList<QByteArrayView> fields(QByteArrayView line, int n)
{
    // A run of blanks counts as one separator, and a short line gives fewer than n fields, so
    // callers check the size.
    QList<QByteArrayView> out;
    qsizetype pos = 0;
    while (out.size() < n) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos == line.size())
            break;
        qsizetype end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        out.append(line.sliced(pos, end - pos));
        pos = end;
    }
    return out;
}

void add(ZoneNameIndex &index, QByteArrayView name, QByteArrayView zone)
{
    if (!isZoneKeyShape(name) || !isZoneKeyShape(zone))
        return;
    const qsizetype slash = name.lastIndexOf('/');
    // Without a slash, lastIndexOf gives -1 and the whole name is taken; America/New_York is filed
    // under "new york".
    const QString city = cityKey(QString::fromLatin1(name.sliced(slash + 1)));
    QList<QByteArray> &zones = index.zonesOfCity[city];
    // A zone and its link may share a city, as America/Buenos_Aires does with
    // America/Argentina/Buenos_Aires; listed twice, the zone would look ambiguous to
    // matchZoneByName.
    if (!zones.contains(zone))
        zones.append(zone.toByteArray());
}

} // namespace

QString cityKey(QStringView name)
{
    QString key = name.trimmed().toString().toCaseFolded();
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    return key;
}

ZoneNameIndex zoneNamesFromTzdataZi(QByteArrayView text)
{
    ZoneNameIndex index;
    forEachLine(text, [&](QByteArrayView line) {
        if (line.startsWith("Z ")) {
            const auto f = fields(line, 2);
            if (f.size() == 2)
                add(index, f[1], f[1]);
        } else if (line.startsWith("L ")) {
            // A link line gives the target first, then the link's name: "L Asia/Kolkata
            // Asia/Calcutta" files Asia/Kolkata under "calcutta".
            const auto f = fields(line, 3);
            if (f.size() == 3)
                add(index, f[2], f[1]);
        }
    });
    return index;
}

ZoneNameIndex zoneNamesFromZoneTab(QByteArrayView text)
{
    ZoneNameIndex index;
    forEachLine(text, [&](QByteArrayView line) {
        if (line.startsWith('#'))
            return;
        const auto f = fields(line, 3);
        if (f.size() == 3)
            add(index, f[2], f[2]);
    });
    return index;
}

const ZoneNameIndex &systemZoneNames()
{
    // Callers get a reference to this one object, whose contents a later call may replace.
    static ZoneNameIndex index;
    static QString path;
    static ZoneFileIdentity identity;
    static bool read = false;
    QString found;
    bool zi = false;
    for (const char *dir :
         {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"}) {
        for (const char *table : {"tzdata.zi", "zone.tab"}) {
            const QString candidate = QLatin1StringView(dir) + QLatin1StringView(table);
            if (QFileInfo(candidate).isFile()) {
                found = candidate;
                zi = qstrcmp(table, "tzdata.zi") == 0;
                break;
            }
        }
        if (!found.isEmpty())
            break;
    }
    // Taken before the read, so a table replaced meanwhile differs at the next call and is read
    // again.
    const ZoneFileIdentity now = zoneFileIdentity(found);
    if (read && found == path && now == identity)
        return index;
    read = true;
    path = found;
    identity = now;
    const RegularFile file = found.isEmpty() ? RegularFile {}
                                             : readRegularFile(found, MaxZoneTableBytes);
    index = file.kind != RegularFile::Read ? ZoneNameIndex {}
            : zi                           ? zoneNamesFromTzdataZi(file.bytes)
                                           : zoneNamesFromZoneTab(file.bytes);
    return index;
}

NameMatch matchZoneByName(const QString &name, const Variant &offset, qint64 utcMs,
                          const ZoneNameIndex &index)
{
    NameMatch m;
    const QList<QByteArray> zones = index.zonesNamed(name);
    // Several zones of one name are as good as none: no choice is made between them.
    if (zones.size() != 1)
        return m;
    m.zone = loadZone(zones.front());
    if (!m.zone.rules.valid)
        return m;
    m.key = zones.front();
    m.standard = zoneStateAt(m.zone.rules, utcMs).standardSeconds;
    const std::optional<double> minutes = offset.toNumber();
    // An offset of 330 minutes matches a standard of 19800 seconds. On a mismatch the key stays
    // set, so lookupAndCopy can still name the zone in its hint.
    m.follows = minutes && *minutes * 60 == double(m.standard);
    return m;
}

QString zoneTieLine(const QString &name, const QByteArray &key)
{
    // The tie file trims a name that is not in quotes; the data file keeps its blanks.
    const QString field = name.contains(QLatin1Char(',')) || name != name.trimmed()
                              ? QLatin1Char('"') + name + QLatin1Char('"')
                              : name;
    return field + QLatin1Char(',') + QString::fromLatin1(key);
}

} // namespace vintora
