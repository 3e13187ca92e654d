// The tie file's reader on any bytes: it never crashes and stays linear, and what it
// returns hangs together: every tie names a place of the table and a key shaped as the
// database's, every reported line is a line of the file that holds something, no line is
// both kept and reported, and the same bytes give the same result.
#include "fuzzcheck.h"

#include "locations/placezone.h"

#include <QSet>

using namespace vintora;

namespace {

// Lines as the reader counts them: CR LF, LF and CR each end one.
int lineCount(const QByteArray &b)
{
    int lines = 1;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')))
            ++lines;
    return lines;
}

void checkLines(const QList<int> &lines, int last, QSet<int> &seen, const char *what)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i] >= 1 && lines[i] <= last,
                   QStringLiteral("%1 line %2 outside 1..%3").arg(what).arg(lines[i]).arg(last));
        FUZZ_CHECK(i == 0 || lines[i - 1] < lines[i], QStringLiteral("%1 out of order").arg(what));
        FUZZ_CHECK(!seen.contains(lines[i]),
                   QStringLiteral("line %1 reported twice (%2)").arg(lines[i]).arg(what));
        seen.insert(lines[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    static const LocationTable places = [] {
        LocationTable t;
        for (const char *name : {"London", "Washington, D.C.", "A", "Z\xc3\xbcrich", ""})
            t.append(QString::fromUtf8(name), Variant(0), Variant(0));
        return t;
    }();
    const ParsedZoneTies parsed = parseZoneTies(bytes, places);
    const ZoneTieReport &r = parsed.report;

    QSet<int> seen;
    const int last = lineCount(bytes);
    checkLines(r.malformedLines, last, seen, "malformed");
    checkLines(r.unknownZoneLines, last, seen, "unknown zone");
    checkLines(r.repeatedLines, last, seen, "repeated");
    FUZZ_CHECK(seen.size() + parsed.zones.size() <= last,
               QStringLiteral("%1 lines reported and %2 kept of %3")
                   .arg(seen.size())
                   .arg(parsed.zones.size())
                   .arg(last));
    for (auto it = parsed.zones.cbegin(); it != parsed.zones.cend(); ++it) {
        FUZZ_CHECK(places.LocName.contains(it.key()) && !it.key().isEmpty(), it.key());
        FUZZ_CHECK(isZoneKeyShape(it.value()), QString::fromLatin1(it.value()));
        FUZZ_CHECK(!parsed.refused.contains(it.key()), it.key() + QStringLiteral(" both"));
    }
    for (const QString &name : parsed.refused)
        FUZZ_CHECK(places.LocName.contains(name), name);
    FUZZ_CHECK(r.isClean() == seen.isEmpty(), QStringLiteral("isClean disagrees with the lists"));

    const ParsedZoneTies again = parseZoneTies(bytes, places);
    FUZZ_CHECK(again.zones == parsed.zones && again.report.malformedLines == r.malformedLines
                   && again.report.unknownZoneLines == r.unknownZoneLines
                   && again.refused == parsed.refused
                   && again.report.repeatedLines == r.repeatedLines,
               QStringLiteral("the same bytes read differently"));
    return 0;
}
