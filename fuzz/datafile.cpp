// The data-file parser on any bytes: it never crashes, never takes more than linear time
// (the fuzzer's -timeout), and what it returns hangs together: the table, the pickers'
// name list and the report agree whatever the file holds, and the same bytes always give
// the same result. Its faster readers (numbers straight from the bytes, the names' order
// from ICU) give what the plain ones give.
#include "fuzzcheck.h"

#include "locations/datafile.h"
#include "locations/locationtable.h"

#include <algorithm>
#include <cmath>

using namespace vintora;

namespace {

bool sameReport(const DataFileReport &a, const DataFileReport &b)
{
    return a.notText == b.notText && a.incompleteLine == b.incompleteLine && a.leftOut == b.leftOut
           && a.badNumberLines == b.badNumberLines && a.longNameLines == b.longNameLines
           && a.openQuoteLine == b.openQuoteLine && a.openQuoteField == b.openQuoteField;
}

// Lines as the reader counts them: CR LF, LF and CR each end one.
int lineCount(const QByteArray &b)
{
    int lines = 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

void checkLines(const QList<int> &lines, int last, const char *what)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i] >= 1 && lines[i] <= last,
                   QStringLiteral("%1 line %2 outside 1..%3").arg(what).arg(lines[i]).arg(last));
        FUZZ_CHECK(i == 0 || lines[i - 1] <= lines[i], QStringLiteral("%1 out of order").arg(what));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // A fixed "now", so that the usable range of an offset does not move between runs.
    static const DateValue now = *dateSerial({2026, 7, 1, 14, 5, 0});
    const ParsedDataFile parsed = parseDataFile(bytes, now);
    const LocationTable &t = parsed.table;
    const DataFileReport &r = parsed.report;

    // The table: three lists of N + 1 entries, LocCount = N - 1, the spare entry empty.
    const qsizetype n = t.LocCount + 1;
    FUZZ_CHECK(t.LocCount >= -1 && t.LocCount < MaxLocations, QString::number(t.LocCount));
    FUZZ_CHECK(t.LocName.size() == n + 1 && t.LocOffset.size() == n + 1 && t.LocDst.size() == n + 1,
               QStringLiteral("sizes %1 %2 %3 for LocCount %4")
                   .arg(t.LocName.size())
                   .arg(t.LocOffset.size())
                   .arg(t.LocDst.size())
                   .arg(t.LocCount));
    FUZZ_CHECK(t.LocName[n].isEmpty() && t.LocOffset[n].isEmpty() && t.LocDst[n].isEmpty(),
               QStringLiteral("spare entry not empty"));
    if (r.notText)
        FUZZ_CHECK(bytes.contains('\0') && t.LocCount == -1, QStringLiteral("notText"));
    if (r.leftOut > 0)
        FUZZ_CHECK(n == MaxLocations, QStringLiteral("records left out of a table of %1").arg(n));

    // Values are kept as read: a text only when it spells no number.
    for (qsizetype i = 0; i < n; ++i) {
        for (const Variant *v : {&t.LocOffset[i], &t.LocDst[i]}) {
            if (v->kind() == Variant::Kind::Text)
                FUZZ_CHECK(!parseNumber(v->toText()), QStringLiteral("number kept as text"));
            if (v->kind() == Variant::Kind::Double)
                FUZZ_CHECK(std::isfinite(*v->toNumber()), QStringLiteral("value not finite"));
        }
    }

    // Every line the report names is a line of the file, in file order.
    const int lines = lineCount(bytes);
    checkLines(r.badNumberLines, lines, "bad number");
    checkLines(r.longNameLines, lines, "long name");
    FUZZ_CHECK(r.incompleteLine >= 0 && r.incompleteLine <= lines,
               QString::number(r.incompleteLine));
    FUZZ_CHECK(r.openQuoteLine >= 0 && r.openQuoteLine <= lines, QString::number(r.openQuoteLine));
    FUZZ_CHECK(r.openQuoteField >= 0 && r.openQuoteField <= 2, QString::number(r.openQuoteField));
    const auto longNames = std::count_if(t.LocName.cbegin(), t.LocName.cend(),
                                         [](const QString &s) { return s.size() > MaxNameLength; });
    FUZZ_CHECK(longNames == r.longNameLines.size(), QStringLiteral("long names not all reported"));

    // The reader of plain numbers gives what the decoded text's reader gives, the input
    // taken as one field; and the pickers' order is QCollator's own.
    if (size <= 4096) {
        const QByteArrayView field(bytes);
        for (bool utf8 : {true, false}) {
            const Variant expected = variantFromField(utf8 ? QString::fromUtf8(field)
                                                           : fromWindows1252(field));
            const Variant got = fieldValue(field, utf8);
            FUZZ_CHECK(
                got == expected && got.kind() == expected.kind(),
                QStringLiteral("field \"%1\" reads %2, its text %3")
                    .arg(QString::fromLatin1(bytes.left(80)), got.toText(), expected.toText()));
        }
    }
    QStringList listed = sortedNames(t);
    FUZZ_CHECK(listed == collatorSortedNames(t), QStringLiteral("another order than QCollator's"));

    // The pickers' list: every name of the table once per record, nothing else.
    QStringList names = t.LocName.mid(0, n);
    FUZZ_CHECK(listed.size() == n,
               QStringLiteral("%1 names listed of %2").arg(listed.size()).arg(n));
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    FUZZ_CHECK(listed == names, QStringLiteral("the list is not the table's names"));

    // A name looks up a record that bears it, at or before its own index; a sample
    // keeps the check linear on a full file.
    for (qsizetype i = 0; i < n; i += 1 + n / 64) {
        const int found = findLocation(t, t.LocName[i]);
        FUZZ_CHECK(found >= 0 && found <= i && t.LocName[found] == t.LocName[i],
                   QStringLiteral("record %1 found at %2").arg(i).arg(found));
    }

    // The same bytes, the same table and report.
    const ParsedDataFile again = parseDataFile(QByteArray(bytes), now);
    FUZZ_CHECK(again.table.LocCount == t.LocCount && again.table.LocName == t.LocName
                   && again.table.LocOffset == t.LocOffset && again.table.LocDst == t.LocDst,
               QStringLiteral("a second parse gave another table"));
    FUZZ_CHECK(sameReport(again.report, r), QStringLiteral("a second parse gave another report"));
    return 0;
}
