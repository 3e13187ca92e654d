#include "tz/zonerules.h"

#include "core/regularfile.h"
#include "core/rounding.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

#include <sys/stat.h>

namespace vintora {
namespace {

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
           || c == '-' || c == '+' || c == '.';
}

using Period = ZonePeriod;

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

constexpr qint64 DaySecs = 86400;

qint64 msOf(qint64 secs)
{
    // Some 140 million years either way: far enough, and room left to subtract an instant.
    constexpr qint64 Limit = qint64(1) << 52;
    return std::clamp(secs, -Limit, Limit) * 1000;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

qint64 yearOfDay(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    return yoe + era * 400 + (mp >= 10);
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The day (since 1970) on which a rule's date falls in year y.
qint64 ruleDay(const PosixZoneRule::Date &d, qint64 y)
{
    const qint64 jan1 = daysFromCivil(y, 1, 1);
    if (d.kind == 'J')
        return jan1 + d.day - 1 + (isLeap(y) && d.day >= 60);
    if (d.kind == 'D')
        return jan1 + d.day;
    const qint64 first = daysFromCivil(y, d.month, 1);
    const int weekday = int(((first + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    const int length = int(daysFromCivil(y + (d.month == 12), d.month % 12 + 1, 1) - first);
    int day = (d.day - weekday + 7) % 7 + (d.week - 1) * 7;
    while (day >= length)
        day -= 7;
    return first + day;
}

struct FooterChange {
    qint64 at;
    bool daylight; // summer time from at on
};

// The footer's changes in years y - 1 to y + 1, in order.
std::array<FooterChange, 6> footerChanges(const PosixZoneRule &r, qint64 y)
{
    std::array<FooterChange, 6> c {};
    for (int i = 0; i < 3; ++i) {
        const qint64 year = y - 1 + i;
        c[2 * i] = {ruleDay(r.start, year) * DaySecs + r.start.time - r.standard, true};
        c[2 * i + 1] = {ruleDay(r.end, year) * DaySecs + r.end.time - r.daylightTotal, false};
    }
    std::sort(c.begin(), c.end(),
              [](const FooterChange &a, const FooterChange &b) { return a.at < b.at; });
    return c;
}

// The first transition after t.
std::vector<ZoneRules::Transition>::const_iterator
firstAfter(const std::vector<ZoneRules::Transition> &tr, qint64 t)
{
    return std::upper_bound(tr.begin(), tr.end(), t,
                            [](qint64 v, const ZoneRules::Transition &x) { return v < x.at; });
}

Period footerPeriod(const PosixZoneRule &r, bool daylight)
{
    return daylight ? Period {r.daylightTotal, r.standard, r.daylightTotal - r.standard}
                    : Period {r.standard, r.standard, 0};
}

qint64 yearOfInstant(qint64 utcSecs)
{
    return yearOfDay(floorDiv(utcSecs, DaySecs));
}

Period footerPeriodAt(const PosixZoneRule &r, qint64 t)
{
    if (!r.hasDaylight)
        return footerPeriod(r, false);
    const auto c = footerChanges(r, yearOfInstant(t));
    bool daylight = !c.front().daylight;
    for (const FooterChange &f : c)
        if (f.at <= t)
            daylight = f.daylight;
    return footerPeriod(r, daylight);
}

// Big-endian integers of a TZif file, read with bounds kept.
struct TzifCursor {
    QByteArrayView b;
    qsizetype pos = 0;
    bool ok = true;
    bool has(qint64 n) const { return ok && n >= 0 && n <= b.size() - pos; }
    qint64 integer(int width)
    {
        if (!has(width)) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | quint8(b[pos + i]);
        pos += width;
        if (width == 4)
            return qint32(quint32(v));
        return qint64(v);
    }
};

struct TzifHeader {
    char version = 0;
    qint64 isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

bool readHeader(TzifCursor &c, TzifHeader &h)
{
    if (!c.has(44) || c.b.sliced(c.pos, 4) != "TZif")
        return false;
    h.version = c.b[c.pos + 4];
    c.pos += 20;
    for (qint64 *n : {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt})
        *n = quint32(c.integer(4));
    return c.ok && h.typecnt >= 1 && h.typecnt <= 256;
}

qint64 dataSize(const TzifHeader &h, int timeWidth)
{
    return h.timecnt * (timeWidth + 1) + h.typecnt * 6 + h.charcnt + h.leapcnt * (timeWidth + 4)
           + h.isstdcnt + h.isutcnt;
}

struct TzifType {
    int offset = 0;
    bool daylight = false;
};

// Standard offset and summer time of each transition as Qt's reader of the same file
// splits them, so that both name the same periods: a DST type takes the standard offset
// in force before it, unless the end of that summer time gives a likelier one.
void splitPeriods(ZoneRules &z, const std::vector<TzifType> &types, const std::vector<int> &index)
{
    const qsizetype n = qsizetype(index.size());
    int standard = types.front().offset;
    for (const int i : index)
        if (!types[i].daylight) {
            standard = types[i].offset;
            break;
        }
    // Where each transition's next one to standard time is, found once for all.
    std::vector<qsizetype> nextStandard(size_t(n), -1);
    for (qsizetype i = n - 2; i >= 0; --i)
        nextStandard[size_t(i)] = types[index[size_t(i + 1)]].daylight ? nextStandard[size_t(i + 1)]
                                                                       : i + 1;
    int lastDaylight = 3600;
    for (qsizetype i = 0; i < n; ++i) {
        const TzifType &t = types[index[size_t(i)]];
        if (!t.daylight) {
            standard = t.offset;
        } else if (t.offset != standard + lastDaylight && nextStandard[size_t(i)] >= 0) {
            // Summer time of another amount, or a new standard offset that came with it:
            // the standard offset at its end may be the likelier one.
            const int inferred = t.offset - lastDaylight;
            const int next = types[index[size_t(nextStandard[size_t(i)])]].offset;
            const auto takeNext = [&] {
                if (next == standard)
                    return false;
                if (next == inferred)
                    return true;
                if (t.offset - 3600 == standard)
                    return false;
                if (t.offset - 3600 == next)
                    return true;
                const bool nearer = std::abs(next - inferred) < std::abs(standard - inferred);
                return next < t.offset ? standard >= t.offset || nearer
                                       : standard >= t.offset && nearer;
            };
            if (takeNext())
                standard = next;
            lastDaylight = t.offset - standard;
        } else if (t.offset != standard + lastDaylight) {
            lastDaylight = t.offset - standard;
        }
        z.transitions[size_t(i)].period = {t.offset, standard, t.offset - standard};
    }
}

// A POSIX offset or time, "[+-]hh[:mm[:ss]]", in seconds east of its sign's reading.
bool posixSeconds(QByteArrayView s, qsizetype &pos, int maxHours, int &seconds)
{
    int sign = 1;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        sign = s[pos++] == '-' ? -1 : 1;
    int parts[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (pos >= s.size() || s[pos] != ':')
                break;
            ++pos;
        }
        const qsizetype begin = pos;
        while (pos < s.size() && pos - begin < 3 && s[pos] >= '0' && s[pos] <= '9')
            parts[p] = parts[p] * 10 + (s[pos++] - '0');
        if (pos == begin || (p > 0 && (pos - begin != 2 || parts[p] > 59)))
            return false;
    }
    if (parts[0] > maxHours)
        return false;
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool posixName(QByteArrayView s, qsizetype &pos)
{
    const qsizetype begin = pos;
    if (pos < s.size() && s[pos] == '<') {
        const qsizetype close = s.indexOf('>', pos);
        if (close < 0 || close - pos - 1 < 3)
            return false;
        for (qsizetype i = pos + 1; i < close; ++i)
            if (!isKeyChar(s[i]) || s[i] == '.' || s[i] == '_')
                return false;
        pos = close + 1;
        return true;
    }
    while (pos < s.size() && ((s[pos] >= 'A' && s[pos] <= 'Z') || (s[pos] >= 'a' && s[pos] <= 'z')))
        ++pos;
    return pos - begin >= 3;
}

bool posixDate(QByteArrayView s, qsizetype &pos, PosixZoneRule::Date &d)
{
    auto number = [&](int &v, int max) {
        const qsizetype begin = pos;
        v = 0;
        while (pos < s.size() && pos - begin < 3 && s[pos] >= '0' && s[pos] <= '9')
            v = v * 10 + (s[pos++] - '0');
        return pos > begin && v <= max;
    };
    if (pos < s.size() && s[pos] == 'M') {
        ++pos;
        d.kind = 'M';
        if (!number(d.month, 12) || d.month < 1 || pos >= s.size() || s[pos++] != '.'
            || !number(d.week, 5) || d.week < 1 || pos >= s.size() || s[pos++] != '.'
            || !number(d.day, 6))
            return false;
    } else if (pos < s.size() && s[pos] == 'J') {
        ++pos;
        d.kind = 'J';
        if (!number(d.day, 365) || d.day < 1)
            return false;
    } else {
        d.kind = 'D';
        if (!number(d.day, 365))
            return false;
    }
    d.time = 7200;
    if (pos < s.size() && s[pos] == '/') {
        ++pos;
        int t = 0;
        if (!posixSeconds(s, pos, 167, t))
            return false;
        d.time = t;
    }
    return true;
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

PosixZoneRule parsePosixZoneRule(QByteArrayView s)
{
    PosixZoneRule r;
    qsizetype pos = 0;
    int seconds = 0;
    if (!posixName(s, pos) || !posixSeconds(s, pos, 24, seconds))
        return r;
    r.standard = -seconds; // POSIX counts west of Greenwich
    if (pos < s.size()) {
        if (!posixName(s, pos))
            return r;
        r.hasDaylight = true;
        r.daylightTotal = r.standard + 3600;
        if (pos < s.size() && s[pos] != ',') {
            if (!posixSeconds(s, pos, 24, seconds))
                return r;
            r.daylightTotal = -seconds;
        }
        // A footer always gives its dates; these are the usual default where none is.
        r.start = {'M', 0, 3, 2, 7200};
        r.end = {'M', 0, 11, 1, 7200};
        if (pos < s.size()) {
            if (s[pos++] != ',' || !posixDate(s, pos, r.start) || pos >= s.size() || s[pos++] != ','
                || !posixDate(s, pos, r.end))
                return r;
        }
    }
    r.valid = pos == s.size();
    return r;
}

ZoneRules parseTzif(QByteArrayView bytes)
{
    ZoneRules z;
    TzifCursor c {bytes};
    TzifHeader h;
    if (!readHeader(c, h))
        return z;
    int width = 4;
    if (h.version >= '2') {
        // The version 1 block comes first; the 64-bit one after it is the one to read.
        const qint64 skip = dataSize(h, 4);
        if (!c.has(skip))
            return z;
        c.pos += skip;
        if (!readHeader(c, h))
            return z;
        width = 8;
    }
    if (!c.has(dataSize(h, width)))
        return z;
    std::vector<qint64> times(size_t(h.timecnt));
    for (qint64 &t : times)
        t = c.integer(width);
    std::vector<int> index(size_t(h.timecnt));
    for (int &i : index) {
        i = int(c.integer(1));
        if (i >= h.typecnt)
            return z;
    }
    std::vector<TzifType> types(size_t(h.typecnt));
    for (TzifType &t : types) {
        const qint64 offset = c.integer(4);
        const qint64 daylight = c.integer(1);
        c.integer(1); // the abbreviation
        // RFC 8536's range: more than 25 hours behind UTC, less than 26 ahead.
        if (offset < -89999 || offset > 93599 || daylight > 1)
            return z;
        t = {int(offset), daylight == 1};
    }
    c.pos += h.charcnt + h.leapcnt * (width + 4) + h.isstdcnt + h.isutcnt;
    // Beyond zic's first instant (-2^59) or as far ahead is no time a zone speaks of.
    constexpr qint64 Farthest = qint64(1) << 59;
    for (size_t i = 0; i < times.size(); ++i)
        if ((i > 0 && times[i] <= times[i - 1]) || times[i] < -Farthest || times[i] > Farthest)
            return z;
    if (width == 8) {
        // The footer: a POSIX TZ rule between two newlines, for the times past the table.
        if (!c.has(1) || bytes[c.pos] != '\n')
            return z;
        const qsizetype end = bytes.indexOf('\n', c.pos + 1);
        if (end < 0)
            return z;
        const QByteArrayView text = bytes.sliced(c.pos + 1, end - c.pos - 1);
        if (!text.isEmpty()) {
            z.footer = parsePosixZoneRule(text);
            if (!z.footer.valid)
                return z;
        }
    }
    z.transitions.resize(times.size());
    for (size_t i = 0; i < times.size(); ++i)
        z.transitions[i].at = times[i];
    if (!times.empty())
        splitPeriods(z, types, index);
    const TzifType &first = types.front();
    z.first = first.daylight ? Period {first.offset, first.offset - 3600, 3600}
                             : Period {first.offset, first.offset, 0};
    if (times.empty() && z.footer.valid)
        z.first = footerPeriodAt(z.footer, 0);
    z.valid = true;
    return z;
}

ZonePeriod zonePeriodAt(const ZoneRules &z, qint64 t)
{
    const auto &tr = z.transitions;
    if (tr.empty())
        return z.footer.valid ? footerPeriodAt(z.footer, t) : z.first;
    if (t < tr.front().at)
        return z.first;
    if (t >= tr.back().at && z.footer.valid)
        return footerPeriodAt(z.footer, t);
    return std::prev(firstAfter(tr, t))->period;
}

std::optional<qint64> nextZoneChange(const ZoneRules &z, qint64 t)
{
    const Period now = zonePeriodAt(z, t);
    const auto &tr = z.transitions;
    auto it = firstAfter(tr, t);
    // Past the last transition the footer rules, from that transition on.
    for (; it != tr.end(); ++it)
        if (!(zonePeriodAt(z, it->at) == now))
            return it->at;
    if (!z.footer.valid || !z.footer.hasDaylight)
        return std::nullopt;
    // The footer's changes, a year at a time; a rule whose two dates meet changes nothing.
    const qint64 from = tr.empty() ? t : std::max(t, tr.back().at);
    for (qint64 y = yearOfInstant(from), last = y + 3; y <= last; ++y)
        for (const FooterChange &f : footerChanges(z.footer, y))
            if (f.at > from && !(footerPeriodAt(z.footer, f.at) == now))
                return f.at;
    return std::nullopt;
}

QString zoneFilePath(const QByteArray &key)
{
    if (!isZoneKeyShape(key))
        return {};
    const QString name = QString::fromLatin1(key);
    for (const char *dir : ZoneFolders) {
        const QString path = QLatin1StringView(dir) + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

ZoneFileIdentity zoneFileIdentity(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

LoadedZone loadZone(const QByteArray &key)
{
    LoadedZone zone;
    zone.key = key;
    zone.path = zoneFilePath(key);
    if (zone.path.isEmpty())
        return zone;
    zone.identity = zoneFileIdentity(zone.path);
    const RegularFile file = readRegularFile(zone.path, MaxZoneFileBytes);
    if (file.kind == RegularFile::Read)
        zone.rules = parseTzif(file.bytes);
    return zone;
}

bool reloadIfReplaced(LoadedZone &zone)
{
    if (zoneFileIdentity(zone.path) == zone.identity)
        return false;
    LoadedZone fresh = loadZone(zone.key);
    // A zone file half gone (a package being unpacked) keeps the rules read before; the
    // next look tries again.
    if (!fresh.rules.valid)
        return false;
    zone = std::move(fresh);
    return true;
}

ZoneState zoneStateAt(const ZoneRules &zone, qint64 utcMs)
{
    ZoneState s;
    const qint64 t = floorDiv(utcMs, 1000);
    const Period now = zonePeriodAt(zone, t);

    // Where this period began, and the one before it.
    std::optional<qint64> began;
    Period before {};
    const auto &tr = zone.transitions;
    if (zone.footer.valid && zone.footer.hasDaylight && (tr.empty() || t >= tr.back().at)) {
        for (const FooterChange &f : footerChanges(zone.footer, yearOfInstant(t)))
            if (f.at <= t && (tr.empty() || f.at > tr.back().at))
                began = f.at;
    }
    if (!began) {
        const auto past = firstAfter(tr, t);
        auto run = past;
        while (run != tr.begin() && std::prev(run)->period == now)
            --run;
        if (run != past)
            began = run->at;
        else if (past != tr.begin())
            began = std::prev(past)->at;
    }
    bool haveBefore = false;
    if (began) {
        before = zonePeriodAt(zone, *began - 1);
        haveBefore = !(before == now);
        s.validFrom = msOf(*began);
    }
    const std::optional<qint64> next = nextZoneChange(zone, t);
    const Period after = next ? zonePeriodAt(zone, *next) : Period {};

    const Classified c = classify(now, haveBefore ? &before : nullptr, next ? &after : nullptr);
    s.offsetSeconds = now.total;
    s.standardSeconds = c.standard;
    s.summerSeconds = c.summerAmount;
    s.summer = c.summer;
    s.year = int(yearOfInstant(t + now.total));
    if (!next)
        return s;
    s.validUntil = msOf(*next);

    constexpr qint64 YearMs = 366LL * 24 * 3600 * 1000;
    if (s.validUntil - utcMs > YearMs) {
        // Not named yet: worked out again once the change is a year away.
        s.validUntil -= YearMs;
        return s;
    }
    const std::optional<qint64> afterNext = nextZoneChange(zone, *next);
    const Period afterAfter = afterNext ? zonePeriodAt(zone, *afterNext) : Period {};
    const Classified n = classify(after, &now, afterNext ? &afterAfter : nullptr);
    s.change = n.summer && !c.summer   ? ZoneState::Change::SummerBegins
               : !n.summer && c.summer ? ZoneState::Change::SummerEnds
                                       : ZoneState::Change::OffsetChanges;
    s.changeAtUtc = s.validUntil;
    s.changeOffsetBefore = now.total;
    s.changeOffsetAfter = after.total;
    // The change is named with or without its year by the place's year: a clock set back
    // into the year before needs the state worked out again.
    s.validFrom = std::max(s.validFrom, msOf(daysFromCivil(s.year, 1, 1) * DaySecs - now.total));
    // A change in the place's next year is named with its year until that year begins.
    if (yearOfInstant(*next + now.total) != s.year)
        s.validUntil = std::min(s.validUntil,
                                msOf(daysFromCivil(s.year + 1, 1, 1) * DaySecs - now.total));
    return s;
}

} // namespace vintora
