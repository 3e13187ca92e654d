#include "tz/zonenames.h"

#include "core/regularfile.h"
#include "tz/zonerules.h"

#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstring>

namespace vintora {
namespace {

// Both tables are some 100 kB; a file far larger is something else.
constexpr qint64 MaxZoneTableBytes = 4 * 1024 * 1024;

// Calls f(line) for each line of text, without its line end.
template <typename F>
void forEachLine(QByteArrayView text, F f)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = nl ? nl : end;
        QByteArrayView line(p, stop - p);
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        f(line);
        p = stop + 1;
    }
}

// The first n fields of a line split at blanks or tabs; false when it has fewer.
template <size_t n>
bool fields(QByteArrayView line, std::array<QByteArrayView, n> &out)
{
    qsizetype pos = 0;
    for (QByteArrayView &f : out) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos == line.size())
            return false;
        qsizetype end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        f = line.sliced(pos, end - pos);
        pos = end;
    }
    return true;
}

void add(ZoneNameIndex &index, QByteArrayView name, QByteArrayView zone)
{
    // A link names a zone of the same table; only the name is checked.
    if (!isZoneKeyShape(name))
        return;
    // The city as cityKey folds it; a key's letters are ASCII.
    QByteArray city = name.sliced(name.lastIndexOf('/') + 1).toByteArray();
    for (char &c : city)
        c = c == '_' ? ' ' : (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    QList<QByteArray> &zones = index.zonesOfCity[city];
    if (!zones.contains(zone))
        zones.append(zone.toByteArray());
}

} // namespace

QByteArray cityKey(QStringView name)
{
    QString key = name.trimmed().toString().toCaseFolded();
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    return key.toUtf8();
}

ZoneNameIndex zoneNamesFromTzdataZi(QByteArrayView text)
{
    ZoneNameIndex index;
    forEachLine(text, [&](QByteArrayView line) {
        // Rules and a zone's further lines are most of the file: one look at each.
        if (line.size() < 2 || line[1] != ' ')
            return;
        if (line[0] == 'Z') {
            std::array<QByteArrayView, 2> f;
            if (fields(line, f))
                add(index, f[1], f[1]);
        } else if (line[0] == 'L') {
            std::array<QByteArrayView, 3> f;
            if (fields(line, f) && isZoneKeyShape(f[1]))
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
        std::array<QByteArrayView, 3> f;
        if (fields(line, f))
            add(index, f[2], f[2]);
    });
    return index;
}

const ZoneNameIndex &systemZoneNames()
{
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

} // namespace vintora
