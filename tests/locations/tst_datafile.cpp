// The data file apart from the window: the parser over bytes, the safe reading of the
// file, the warning text, and the sorted names.
#include "locations/datafile.h"
#include "locations/locationtable.h"
#include "testfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <sys/stat.h>
#include <utility>

using namespace vintora;

namespace {

// One record as "name|offset|dst", each value marked with its kind: 330 a whole number,
// 330.5 a double, 'abc' a text, nothing for empty.
QString show(const Variant &v)
{
    // Only a text gets quotes, so an expected "'60'" and "60" are different results: a field kept
    // as text against one read as a number. An empty text would show as '' and an empty value as
    // nothing at all. Numbers leave their form to toText, which is why 1e300 appears as 1e+300 in
    // the expected lists.
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return {};
    case Variant::Kind::Text:
        return "'" + v.toText() + "'";
    default:
        return v.toText();
    }
}

// LocCount is the index of the last record, not a count, so the loop runs up to and including it.
// An empty table has LocCount -1 and gives an empty list. The spare entry after the last record is
// left out here; spareEntry checks it.
QStringList records(const LocationTable &t)
{
    QStringList r;
    for (int i = 0; i <= t.LocCount; ++i)
        r << t.LocName[i] + "|" + show(t.LocOffset[i]) + "|" + show(t.LocDst[i]);
    return r;
}

// The offsets run from 0 to 999 and start again, and the DST change stays at 60, so each value is
// a usable number. A report on these records can then only be about how many there are.
QByteArray manyRecords(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "r" + QByteArray::number(i) + "," + QByteArray::number(i % 1000) + ",60\r\n";
    return b;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table whose rows are passed one by one to the slot of the same name without
// the ending, so the two names must change together.
class TestDataFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void openQuote_data();
    void openQuote();
    void windows1252();
    void unusableNumbers();
    void linearInBlankLines();
    void spareEntry();
    void overCapacity();
    void read_data();
    void read();
    void warningText();
    void sorting();
    void sortingAsTheCollator_data();
    void sortingAsTheCollator();
    void fieldsAsTheTextReader();
    void lookup();
    void dstRounding_data();
    void dstRounding();
    void shippedCatalogue();
};

// Each row gives the bytes of a file, the records it must yield, the line where an incomplete last
// record starts (0 for none) and the lines holding unusable numbers. Lines count from 1.
void TestDataFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("incompleteLine");
    QTest::addColumn<QList<int>>("badLines");

    const QList<int> none;
    QTest::addRow("three records, CR LF")
        << QByteArray("Paris,60,60\r\nTokyo,540,0\r\nDelhi,330,0\r\n")
        << QStringList {"Paris|60|60", "Tokyo|540|0", "Delhi|330|0"} << 0 << none;
    QTest::addRow("LF alone") << QByteArray("Paris,60,60\nTokyo,540,0\n")
                              << QStringList {"Paris|60|60", "Tokyo|540|0"} << 0 << none;
    QTest::addRow("CR alone") << QByteArray("Paris,60,60\rTokyo,540,0\r")
                              << QStringList {"Paris|60|60", "Tokyo|540|0"} << 0 << none;
    QTest::addRow("mixed line ends, none at the end")
        << QByteArray("Paris,60,60\rTokyo,540,0\r\nDelhi,330,0\nLima,-300,0")
        << QStringList {"Paris|60|60", "Tokyo|540|0", "Delhi|330|0", "Lima|-300|0"} << 0 << none;
    QTest::addRow("quoted name with a comma")
        << QByteArray("\"Washington, D.C.\",-300,60\r\n")
        << QStringList {"Washington, D.C.|-300|60"} << 0 << none;
    // The closing quote ends the value: " centre" is skipped up to the comma and does not join the
    // name or become a field of its own.
    QTest::addRow("text after a closing quote is dropped")
        << QByteArray("\"Paris\" centre,60,60\r\n") << QStringList {"Paris|60|60"} << 0 << none;
    // A record is three fields, however they are spread over lines: name, 345 and 0 each end at a
    // line end, and Delhi then starts the next record.
    QTest::addRow("record over three lines")
        << QByteArray("Kathmandu\r\n345\r\n0\r\nDelhi,330,0\r\n")
        << QStringList {"Kathmandu|345|0", "Delhi|330|0"} << 0 << none;
    QTest::addRow("blanks around fields") << QByteArray("  Cape Town  ,  120 ,\t0  \r\n")
                                          << QStringList {"Cape Town|120|0"} << 0 << none;
    // The second record has an empty name, offset 0 and an empty DST change. The line end after
    // its last comma closes that third field, so the record is complete; compare the row below
    // whose file stops right after a comma.
    QTest::addRow("empty fields") << QByteArray("Nowhere,,60\r\n,0,\r\n")
                                  << QStringList {"Nowhere||60", "|0|"} << 0 << none;
    QTest::addRow("empty file") << QByteArray() << QStringList {} << 0 << none;
    // Line ends after the last record are no fields, and here there is no record before them
    // either, so the result is the same as for an empty file and nothing is reported.
    QTest::addRow("only blank lines") << QByteArray("\r\n  \r\n\n") << QStringList {} << 0 << none;
    QTest::addRow("duplicates keep file order")
        << QByteArray("Berlin,60,60\r\nBerlin,120,0\r\n")
        << QStringList {"Berlin|60|60", "Berlin|120|0"} << 0 << none;
    QTest::addRow("trailing blank lines and blanks")
        << QByteArray("Paris,60,60\r\n\r\n   \r\n\t\r\n") << QStringList {"Paris|60|60"} << 0
        << none;
    // The fields that were read are kept and the missing one stays empty; the record is reported,
    // not dropped.
    QTest::addRow("incomplete last record: offset only")
        << QByteArray("Paris,60,60\r\nTokyo,540") << QStringList {"Paris|60|60", "Tokyo|540|"} << 2
        << none;
    QTest::addRow("incomplete last record: name only")
        << QByteArray("Paris,60,60\r\nLima\r\n") << QStringList {"Paris|60|60", "Lima||"} << 2
        << none;
    // A line end separates fields like a comma: a blank line inside the file is an empty
    // field, and the warning then points at what follows.
    QTest::addRow("blank line before the end is a field")
        << QByteArray("Paris,60,60\r\n\r\nLima\r\n") << QStringList {"Paris|60|60", "|'Lima'|"} << 2
        << QList<int> {3};
    // With no line end after the comma, the third field never begins: Rome keeps its offset of 60
    // and is reported as incomplete.
    QTest::addRow("incomplete last record after a comma")
        << QByteArray("Paris,60,60\nRome,60,") << QStringList {"Paris|60|60", "Rome|60|"} << 2
        << none;
    // Quotes do not make a value a text: "60" in quotes comes out as the number 60. Only 'abc' and
    // 'x' are reported, by the lines they stand on.
    QTest::addRow("non-numeric fields are kept as text")
        << QByteArray("Paris,abc,60\r\nTokyo,540,x\r\nOslo,\"60\",60\r\n")
        << QStringList {"Paris|'abc'|60", "Tokyo|540|'x'", "Oslo|60|60"} << 0 << QList<int> {1, 2};
    // -2^31 fits 32 bits, but that many minutes before today is before the year 100.
    QTest::addRow("DST change beyond 32 bits or out of range")
        << QByteArray("Big,0,3000000000\r\nSmall,0,-2147483648\r\nFar,1e300,0\r\n")
        << QStringList {"Big|0|3000000000", "Small|0|-2147483648", "Far|1e+300|0"} << 0
        << QList<int> {1, 2, 3};
    // A quoted name over several lines: every later line number still counts them.
    QTest::addRow("line numbers after quoted names over lines")
        << QByteArray(
               "\"North\r\nPole\",0,x\r\nLima,abc,0\r\n\"Bay\nof\rIslands\",720,y\r\nOslo,60")
        << QStringList {"North\r\nPole|0|'x'", "Lima|'abc'|0", "Bay\nof\rIslands|720|'y'",
                        "Oslo|60|"}
        << 7 << QList<int> {2, 3, 6};
    // A fraction is a usable number: it is kept as a double and not reported.
    QTest::addRow("fractional offset")
        << QByteArray("Odd,330.5,60\r\n") << QStringList {"Odd|330.5|60"} << 0 << none;
    // The three bytes of the mark must go before the first field is read, or they would become
    // part of the name Paris.
    QTest::addRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFParis,60,60\r\n") << QStringList {"Paris|60|60"} << 0 << none;
    QTest::addRow("UTF-8 name") << QByteArray("Z\xC3\xBCrich,60,60\r\n")
                                << QStringList {QString::fromUtf8("Z\u00fcrich|60|60")} << 0
                                << none;
    QTest::addRow("Latin-1 name") << QByteArray("Z\xFCrich,60,60\r\nS\xE3o Paulo,-180,0\r\n")
                                  << QStringList {QString::fromUtf8("Z\u00fcrich|60|60"),
                                                  QString::fromUtf8("S\u00e3o Paulo|-180|0")}
                                  << 0 << none;
    // Each record by itself: one record in the old code page leaves the others UTF-8.
    QTest::addRow("UTF-8 file with one Windows-1252 record")
        << QByteArray("Z\xC3\xBCrich,60,60\r\nS\xE3o Paulo,-180,0\r\nK\xC3\xB8"
                      "benhavn,60,60\r\n")
        << QStringList {QString::fromUtf8("Z\u00fcrich|60|60"),
                        QString::fromUtf8("S\u00e3o Paulo|-180|0"),
                        QString::fromUtf8("K\u00f8benhavn|60|60")}
        << 0 << none;
    // The mark at the start does not settle the encoding of the whole file: the first record is
    // still taken as Windows-1252, and the second as UTF-8.
    QTest::addRow("byte-order mark, then a Windows-1252 record")
        << QByteArray("\xEF\xBB\xBFS\xE3o Paulo,-180,0\r\nZ\xC3\xBCrich,60,60\r\n")
        << QStringList {QString::fromUtf8("S\u00e3o Paulo|-180|0"),
                        QString::fromUtf8("Z\u00fcrich|60|60")}
        << 0 << none;
    // The whole record decides: a stray byte in its DST field makes its name 1252 too.
    QTest::addRow("a record is decoded as a whole")
        << QByteArray("Z\xC3\xBCrich,60,60\xB0\r\n")
        << QStringList {QString::fromUtf8("Z\u00c3\u00bcrich|60|'60\u00b0'")} << 0
        << QList<int> {1};
    // These sequences follow the lead and continuation pattern of UTF-8 but are forbidden in it.
    // Each byte is then read by itself as Windows-1252: ED A0 80 gives U+00ED, U+00A0 and U+20AC,
    // one character for each byte.
    QTest::addRow("overlong and surrogate forms are no UTF-8")
        << QByteArray("\xC0\xAF,0,0\r\n\xED\xA0\x80,0,0\r\n\xF4\x90\x80\x80,0,0\r\n")
        << QStringList {QString::fromUtf8("\u00c0\u00af|0|0"),
                        QString::fromUtf8("\u00ed\u00a0\u20ac|0|0"),
                        QString::fromUtf8("\u00f4\u0090\u20ac\u20ac|0|0")}
        << 0 << none;
}

void TestDataFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, incompleteLine);
    QFETCH(QList<int>, badLines);
    const ParsedDataFile p = parseDataFile(bytes);
    QCOMPARE(records(p.table), expected);
    // LocCount is the last index: three expected records give 2, and an empty list gives -1.
    QCOMPARE(p.table.LocCount, expected.size() - 1);
    QCOMPARE(p.report.incompleteLine, incompleteLine);
    QCOMPARE(p.report.badNumberLines, badLines);
    // No row comes near the capacity or holds binary data, so these two parts of the report must
    // stay unset throughout.
    QCOMPARE(p.report.leftOut, 0);
    QVERIFY(!p.report.notText);
}

// An open quote takes in commas and line ends up to the end of the file, so no record can follow
// it. The rows place it in each of the three fields, because the warning names the field and says
// which values the record lacks as a result.
void TestDataFile::openQuote_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("quoteLine");
    QTest::addColumn<QString>("said");

    // The name swallows the rest, line ends included, and both the offset and the DST change stay
    // empty. That is why the expected record ends in two bars.
    QTest::addRow("in a name") << QByteArray("Paris,60,60\r\n\"Rome,60,60\r\nOslo,60,60\r\n")
                               << QStringList {"Paris|60|60", "Rome,60,60\r\nOslo,60,60\r\n||"} << 2
                               << "The double quote on line 2 is never closed: the rest of the "
                                  "file, from there on, was read as one name, so that record has "
                                  "no offset or DST change.";
    QTest::addRow("in an offset")
        << QByteArray("Paris,\"60,60\nOslo,60,60") << QStringList {"Paris|'60,60\nOslo,60,60'|"}
        << 1
        << "line 1 is never closed: the rest of the file, from there on, was read as one "
           "offset, so that record has no DST change.";
    // The quote opens in the last field, so nothing is missing after it and the sentence ends
    // without naming lost values.
    QTest::addRow("in a DST change")
        << QByteArray("Paris,60,60\nLima,-300,\"0\n\nOslo,60,60\n")
        << QStringList {"Paris|60|60", "Lima|-300|'0\n\nOslo,60,60\n'"} << 2
        << "line 2 is never closed: the rest of the file, from there on, was read as one DST "
           "change.";
}

void TestDataFile::openQuote()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, quoteLine);
    QFETCH(QString, said);
    const ParsedDataFile p = parseDataFile(bytes);
    QCOMPARE(records(p.table), expected);
    QCOMPARE(p.report.openQuoteLine, quoteLine);
    // The second argument is the reason the file could not be read. Empty means that it was read,
    // so the text is built from the report.
    const QString text = dataFileWarning("/opt/zelq/ZELQ.dat", {}, p.report);
    QVERIFY2(text.contains(said), qPrintable(text));
    // The open quote is why the record is incomplete: said once, not twice.
    QVERIFY2(!text.contains("incomplete"), qPrintable(text));
}

void TestDataFile::windows1252()
{
    // Every byte from 0x80 to 0xFF, as the code page has it; the five it leaves
    // unassigned become the C1 controls of the same value.
    QByteArray all;
    // The counter is an int because an 8-bit one could never exceed 0xFF, and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b)
        all += char(b);
    const QString text = fromWindows1252(all);
    // One character for each byte: this is what lets the checks below find byte b at index b -
    // 0x80.
    QCOMPARE(text.size(), 128);
    const QString high = QString::fromUtf8("\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021"
                                           "\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f"
                                           "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014"
                                           "\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178");
    // The first 32 characters stand for 0x80 to 0x9F, the range where Windows-1252 differs from
    // Latin-1. From 0xA0 on, each byte equals its code point, which the loop after this checks.
    QCOMPARE(text.first(32), high);
    for (int b = 0xA0; b <= 0xFF; ++b)
        QCOMPARE(text[b - 0x80].unicode(), char16_t(b));
    QCOMPARE(fromWindows1252("Paris, 60"), QString("Paris, 60"));

    // A hex escape takes in as many hex digits as follow it. The letters after these escapes (i, u
    // and l) are none, so each escape stays one byte; a letter from a to f there would need a
    // split literal.
    const ParsedDataFile p = parseDataFile("\x8Aibenik,60,60\r\n\x8Cuvre \x9Ele,0,0\r\n");
    QCOMPARE(records(p.table), QStringList({QString::fromUtf8("\u0160ibenik|60|60"),
                                            QString::fromUtf8("\u0152uvre \u017ele|0|0")}));

    // A line is UTF-8 only when well formed: no stray continuation byte, no overlong
    // form, no surrogate, nothing beyond U+10FFFF; else it is Windows-1252.
    const auto nameOf = [](const QByteArray &bytes) {
        // An empty string comes back unless the line made exactly one record (LocCount 0). Since
        // the expected names begin with x, a line that yields no record or several fails the
        // comparison.
        const ParsedDataFile line = parseDataFile("x" + bytes + ",0,0\r\n");
        return line.table.LocCount == 0 ? line.table.LocName[0] : QString();
    };
    // The last two are the edges of what is allowed: ED 9F BF is U+D7FF, just below the
    // surrogates, and F4 8F BF BF is U+10FFFF, the highest code point.
    for (const char *valid : {"abc", "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x8C\x8D", "\xED\x9F\xBF",
                              "\xF4\x8F\xBF\xBF"})
        QCOMPARE(nameOf(valid), "x" + QString::fromUtf8(valid));
    // Several of these sit just past an edge: E0 9F BF is an overlong U+07FF, ED A0 80 the first
    // surrogate, F4 90 80 80 one beyond U+10FFFF. C3 and E2 82 are cut short by the comma that
    // follows, and C3 BC BC is a good character with a continuation byte too many.
    for (const char *invalid :
         {"\x80", "\xC3", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
          "\xF5\x80\x80\x80", "\xE2\x82", "\xC3\xBC\xBC", "\xFF"})
        QCOMPARE(nameOf(invalid), "x" + fromWindows1252(invalid));
}

void TestDataFile::unusableNumbers()
{
    // Judged against the time of the load: 3e9 minutes (about 5,700 years) on is within
    // the years 100 to 9999 from 2026, but not from 6500.
    const QByteArray bytes = "Near,4e9,0\r\nBack,-1e9,0\r\nFar,3e9,0\r\n"
                             "Dst,0,2100000000\r\nNeg,-1.1e9,0\r\nHuge,1e300,0\r\n";
    // Both dates are valid, so the results of dateSerial can be dereferenced at once.
    const DateValue y2026 = *dateSerial({2026, 7, 1, 14, 5, 0});
    const DateValue y6500 = *dateSerial({6500, 7, 1, 14, 5, 0});
    // The second argument stands in for the time of the load, so the result does not depend on the
    // day the test runs. From 2026, 4e9 minutes (about 7,600 years) end near 9631, and -1e9 (about
    // 1,900 years) near 125, both in range; -1.1e9 falls before the year 100.
    QCOMPARE(parseDataFile(bytes, y2026).report.badNumberLines, QList<int>({5, 6}));
    QCOMPARE(parseDataFile(bytes, y6500).report.badNumberLines, QList<int>({1, 3, 4, 6}));
    // Kept as read all the same: only the warning tells.
    QCOMPARE(records(parseDataFile(bytes, y2026).table).last(), QString("Huge|1e+300|0"));
}

void TestDataFile::linearInBlankLines()
{
    // A run of line ends is a run of empty fields. Reading it is one pass: sixteen times
    // the lines take about sixteen times as long, where rescanning the rest of the file
    // at each record would take some 256 times as long. Both sizes stay within the
    // capacity, so each record costs the same; the fastest of several runs is compared.
    auto file = [](int lineEnds) {
        // The number of line ends must be a multiple of three. Each one is an empty field, so
        // 6,000 make 2,000 whole empty records and Lima starts a record of its own after them.
        return "Paris,60,60\r\n" + QByteArray(lineEnds, '\n') + "Lima,-300,0\r\n";
    };
    const QByteArray small = file(6000), large = file(16 * 6000);
    // Keeps the shortest time in best and returns the last index, so the caller can check that the
    // blank lines really became records. The parsing is all that happens between start and reading
    // the timer, apart from storing the result.
    auto fastest = [](const QByteArray &bytes, qint64 &best) {
        QElapsedTimer t;
        t.start();
        const ParsedDataFile p = parseDataFile(bytes);
        best = qMin(best, t.nsecsElapsed());
        return p.table.LocCount;
    };
    // Both start at the largest value, so the first run always replaces them.
    qint64 smallNs = std::numeric_limits<qint64>::max(), largeNs = smallNs;
    for (int run = 0; run < 9; ++run) {
        // Paris is index 0, the empty records are 1 to 2000 and Lima is 2001. The large file ends
        // at 32001, still below the capacity of 32767; past it, records would only be counted, and
        // the times could not be compared.
        QCOMPARE_GT(fastest(small, smallNs), 2000);
        QCOMPARE_LT(fastest(large, largeNs), MaxLocations);
        // Tested after both sizes have run, so smallNs is a measured time by now and the product
        // cannot overflow.
        if (largeNs > 128 * smallNs)
            break; // plainly not linear: no need to wait for more runs
    }
    // The limit of 64 lies midway, as a ratio, between the 16 of a single pass and the 256 of
    // rescanning: a factor of four either way for noise in the timing.
    QVERIFY2(largeNs < 64 * smallNs, qPrintable(QString("6,000 line ends: %1 us, 96,000: %2 us")
                                                    .arg(smallNs / 1000)
                                                    .arg(largeNs / 1000)));
}

// findLocation answers LocCount + 1 for a name that is not there, so code that indexes with its
// result relies on this entry being present and empty.
void TestDataFile::spareEntry()
{
    // Indices 0 to N: entry N exists and is empty, also for an empty file.
    for (const QByteArray &bytes :
         {QByteArray("Paris,60,60\r\nTokyo,540,0\r\nDelhi,330,0\r\n"), QByteArray()}) {
        const LocationTable t = parseDataFile(bytes).table;
        // LocCount is the last index, so n is the number of records: 3 for the first file and 0
        // for the empty one, whose lists still hold one entry.
        const int n = t.LocCount + 1;
        QCOMPARE(t.LocName.size(), n + 1);
        QCOMPARE(t.LocOffset.size(), n + 1);
        QCOMPARE(t.LocDst.size(), n + 1);
        QVERIFY(t.LocName[n].isEmpty());
        QVERIFY(t.LocOffset[n].isEmpty());
        QVERIFY(t.LocDst[n].isEmpty());
    }
    // Binary data and UTF-16 are refused whole.
    for (const QByteArray &bytes :
         {QByteArray("Paris,60,60\r\n\0\x01\x02", 16), QByteArray("P\0a\0r\0i\0s\0,\0", 12)}) {
        // The lengths 16 and 12 are passed because the data holds NUL bytes, at which a plain C
        // string would end. Although Paris could be read from the first one, no record is kept:
        // the table is the same as for an empty file.
        const ParsedDataFile p = parseDataFile(bytes);
        QVERIFY(p.report.notText);
        QCOMPARE(p.table.LocCount, -1);
        QCOMPARE(p.table.LocName.size(), 1);
    }
}

void TestDataFile::overCapacity()
{
    // Exactly the capacity is still a clean load: the last index is one below MaxLocations and
    // nothing is left out.
    const ParsedDataFile full = parseDataFile(manyRecords(MaxLocations));
    QCOMPARE(full.table.LocCount, MaxLocations - 1);
    QVERIFY(full.report.isClean());

    // Records beyond the capacity are counted, nothing more: a bad value, an open
    // quote or an incomplete record among them is not reported.
    const ParsedDataFile over = parseDataFile(manyRecords(MaxLocations + 3)
                                              + "bad,x,y\r\n\"open,1");
    // The records kept are the first ones of the file: r0 to r32766, with the spare entry after
    // them at index MaxLocations.
    QCOMPARE(over.table.LocCount, MaxLocations - 1);
    QCOMPARE(over.table.LocName[MaxLocations - 1], QString("r32766"));
    QVERIFY(over.table.LocName[MaxLocations].isEmpty());
    // Three numbered records too many, then "bad" and the unfinished "open" make five. The
    // unfinished one counts as a record as well.
    QCOMPARE(over.report.leftOut, 5);
    QCOMPARE(over.report.incompleteLine, 0);
    QCOMPARE(over.report.openQuoteLine, 0);
    QVERIFY(over.report.badNumberLines.isEmpty());
}

void TestDataFile::read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("regular file") << "file"
                                  << "";
    // The text is the expected reason for the "large" row. Its 65 must agree with the size given
    // to makeBadFile in read(), which is one byte above the limit used there.
    addBadFileRows({"missing", "folder", "fifo", "zero", "large", "unreadable"},
                   "cannot be read: at 65 bytes it is too large for a location data file");
}

void TestDataFile::read()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELQ.dat");
    const QByteArray content = "Paris,60,60\r\n";
    // Root is not held back by file permissions, so the file would be read and the row would fail
    // for no fault of the reader.
    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("root reads every file");
    if (kind == "file")
        QVERIFY(writeFile(path, content));
    else
        QVERIFY(makeBadFile(kind, path, 65, content));
    // The limit is 64 bytes. The 13 bytes of the good file are well under it, and the "large" file
    // of 65 is the smallest that must be refused.
    const DataFileBytes r = readDataFileBytes(path, 64);
    // The reason as the warning gives it after the file's path.
    QCOMPARE(r.error.isEmpty() ? QString() : "cannot be read: " + r.error, reason);
    // A failed read gives no bytes at all, not the part read before the failure.
    QCOMPARE(r.bytes, reason.isEmpty() ? content : QByteArray());
}

void TestDataFile::warningText()
{
    const QString path = "/opt/zelq/ZELQ.dat";
    // An empty text is the sign that there is nothing to warn about: no read error and a clean
    // report.
    QVERIFY(dataFileWarning(path, {}, DataFileReport {}).isEmpty());
    QCOMPARE(dataFileWarning(path, "No such file or directory", {}),
             QString("The location data file /opt/zelq/ZELQ.dat cannot be read: No such file "
                     "or directory.\n\nNo locations are loaded; the location clocks show UTC."));
    // The reason is the same but the consequence is not: during an update the earlier locations
    // stay in use, so the text must not say that none are loaded.
    QCOMPARE(dataFileWarning(path, "No such file or directory", {}, DataFileLoad::Update),
             QString("The location data file /opt/zelq/ZELQ.dat cannot be read: No such file "
                     "or directory.\n\nThe locations loaded before are kept, and the clocks go on "
                     "showing them; run Update Data again once the file is back."));
    DataFileReport binary;
    binary.notText = true;
    QVERIFY(dataFileWarning(path, {}, binary).contains("/opt/zelq/ZELQ.dat is not a text file"));
    // A file that is not text counts as a failed load like an unreadable one, so an update ends
    // with the same words about the locations loaded before.
    QVERIFY(dataFileWarning(path, {}, binary, DataFileLoad::Update)
                .contains("not a text file.\n\nThe locations loaded before are kept"));

    // Several problems at once: the text has to carry all of them, not just the first.
    DataFileReport r;
    r.leftOut = 4;
    r.incompleteLine = 32771;
    // Twelve lines, 3 to 36 in steps of three. The text names the first ten and sums up 33 and 36
    // as "and 2 more".
    for (int line = 1; line <= 12; ++line)
        r.badNumberLines << line * 3;
    const QString text = dataFileWarning(path, {}, r);
    QVERIFY(text.startsWith("The location data file /opt/zelq/ZELQ.dat was loaded with problems"));
    QVERIFY(text.contains("more than 32767 records: the last 4 were left out"));
    QVERIFY(text.contains("on line 32771, is incomplete"));
    QVERIFY(text.contains("On lines 3, 6, 9, 12, 15, 18, 21, 24, 27, 30 and 2 more, an offset"));
    // The report is emptied before each case, so the sentence looked for cannot owe anything to
    // the problems set before.
    r = {};
    r.badNumberLines = {7};
    QVERIFY(dataFileWarning(path, {}, r)
                .contains("On line 7, an offset or DST change is not a number, or is a number "
                          "that cannot be used"));
    r = {};
    r.longNameLines = {4, 8};
    QVERIFY(dataFileWarning(path, {}, r)
                .contains("The names on lines 4, 8 are longer than the 32767 characters a "
                          "picker can hold, so they cannot be chosen."));
    // The first name has exactly MaxNameLength characters and is accepted; the second has one
    // more. The third is also one too long, inside a quote that never closes, and its line is
    // reported all the same.
    const ParsedDataFile longNames = parseDataFile(QByteArray(MaxNameLength, 'a') + ",0,0\n"
                                                   + QByteArray(MaxNameLength + 1, 'b') + ",0,0\n\""
                                                   + QByteArray(MaxNameLength + 1, 'c'));
    QCOMPARE(longNames.report.longNameLines, QList<int>({2, 3}));
    // Counts as a person writes them.
    r = {};
    // A single record needs its own wording, "the last one was" in place of "the last 4 were".
    r.leftOut = 1;
    QVERIFY(dataFileWarning(path, {}, r)
                .contains("It holds more than 32767 records: the last one was left out."));
}

void TestDataFile::sorting()
{
    LocationTable t;
    for (const char *name :
         {"banana", "Apple", "cherry", "apple", "Banana", "Zurich", "\xC3\x89vora", "apple"})
        t.append(QString::fromUtf8(name), {}, {});
    // Case is ignored and ties keep the file order: "Apple" comes before "apple" but "banana"
    // before "Banana", as they were added. Equal names are all kept, and the accented name sorts
    // by its base letter, between cherry and Zurich, not after Z.
    QCOMPARE(sortedNames(t), QStringList({"Apple", "apple", "apple", "banana", "Banana", "cherry",
                                          QString::fromUtf8("\xC3\x89vora"), "Zurich"}));
    QCOMPARE(sortedNames(LocationTable {}), QStringList());
}

// One row for each locale, since the order of letters is a matter of language. The tag is also the
// locale's name, which the test reads back.
void TestDataFile::sortingAsTheCollator_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *l : {"C", "en_GB", "de_DE", "sv_SE", "da_DK", "lt_LT", "tr_TR", "es_ES",
                          "cs_CZ", "ja_JP", "zh_CN", "ar_EG"})
        QTest::newRow(l) << QString::fromLatin1(l);
}

void TestDataFile::sortingAsTheCollator()
{
    // Names that the locales above order each their own way: digraphs, accents, case,
    // punctuation, combining marks out of canonical order (text ICU must normalise),
    // scripts other than Latin, and a name longer than most keys are made for.
    LocationTable t;
    const char *const names[] = {
        "aa",
        "Aa",
        "ab",
        "Ã¥",
        "Ã¤",
        "Ã¶",
        "o",
        "z",
        "y",
        "i",
        "Ä±",
        "I",
        "Ä°",
        "ch",
        "cz",
        "h",
        "ll",
        "lz",
        "Ã±",
        "n",
        "Ä",
        "c",
        "eÌ",
        "Ã©",
        "eÌ£Ì",
        "eÌÌ£",
        "E",
        "e",
        "St. John's",
        "St Johns",
        "st-johns",
        "  lead",
        "12",
        "2",
        "Zurich",
        "Å½",
        "æ±äº¬",
        "å¤§éª",
        "Ø§ÙÙØ§ÙØ±Ø©",
        "ð",
        "",
        "Place 10 on the coast",
        "place 10 on the coast",
        "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch, Isle of Anglesey, Wales"};
    // Three rounds put names that a locale may hold equal, such as "aa" and "Aa", far apart and in
    // turn. Both sorts must then also agree on how ties are placed.
    for (int round = 0; round < 3; ++round)
        for (const char *name : names)
            t.append(QString::fromUtf8(name), {}, {});
    // A default-constructed QLocale is a copy of the current default, kept here so that it can be
    // put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QTest::currentDataTag() == QByteArray("C")
                                    ? QStringLiteral("C")
                                    : QString::fromLatin1(QTest::currentDataTag())));
    // Both lists are made while the row's locale is the default; sorting either one after the next
    // line would compare two different orders.
    const QStringList ours = sortedNames(t), collator = collatorSortedNames(t);
    // Put back before the comparison: a failing QCOMPARE returns from the function at once and
    // would leave the later tests in this row's locale.
    QLocale::setDefault(before);
    QCOMPARE(ours, collator);
}

void TestDataFile::fieldsAsTheTextReader()
{
    // The reader of plain numbers against the decoded text's reader, over the forms it
    // takes and those next to them that it leaves to the other.
    const char *const fields[] = {"0",
                                  "-0",
                                  "00",
                                  "7",
                                  "-300",
                                  "330",
                                  "5.5",
                                  "-5.5",
                                  "0.1",
                                  "1e3",
                                  "1E3",
                                  "1e+3",
                                  "1e-3",
                                  "2147483647",
                                  "2147483648",
                                  "-2147483648",
                                  "-2147483649",
                                  "1.0",
                                  "3.0e0",
                                  "+5",
                                  "+-5",
                                  "--5",
                                  "5.",
                                  ".5",
                                  "-.5",
                                  "-",
                                  ".",
                                  "e",
                                  "1e",
                                  "1e+",
                                  "1e5.5",
                                  "1.2.3",
                                  "0x10",
                                  "1,5",
                                  "1e308",
                                  "1.7976931348623157e308",
                                  "1.8e308",
                                  "1e309",
                                  "-1e309",
                                  "1e-307",
                                  "2.2e-308",
                                  "4.9e-324",
                                  "1e-400",
                                  "0e-400",
                                  "0.000",
                                  "123456789012345678901234567890",
                                  "0.1000000000000000055511151231257827",
                                  "9007199254740993",
                                  "inf",
                                  "nan",
                                  "1 ",
                                  " 1",
                                  "Â "
                                  "5",
                                  "5Â ",
                                  " "
                                  "5",
                                  "ï¼",
                                  "abc",
                                  ""};
    for (const char *f : fields) {
        const QByteArray bytes(f);
        // Each field is read under both encodings. Plain ASCII forms mean the same in either, but
        // the bytes of the others decode to different texts, and fieldValue must follow the one it
        // is told.
        for (bool utf8 : {true, false}) {
            const QString text = utf8 ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
            const Variant expected = variantFromField(text);
            const Variant got = fieldValue(bytes, utf8);
            // The kind is checked beside the value: a number that one reader takes as whole and
            // the other as a double is a difference here, even if the two compare equal.
            QVERIFY2(got == expected && got.kind() == expected.kind(),
                     qPrintable(QStringLiteral("\"%1\" (%2): %3, the text reads %4")
                                    .arg(QString::fromLatin1(f).toHtmlEscaped(),
                                         utf8 ? QStringLiteral("UTF-8") : QStringLiteral("1252"),
                                         show(got), show(expected))));
        }
    }
}

void TestDataFile::lookup()
{
    const LocationTable t = parseDataFile("Berlin,60,60\nberlin,0,0\nBerlin,120,30\n"
                                          "Odd,0,59.5\nText,0,\" 90 \"\nBad,0,x\nHuge,0,1e12\n")
                                .table;
    // Names are matched exactly: case counts, and a trailing blank is not trimmed from the name
    // asked for. A name that is not found gives LocCount + 1, here 7 for seven records, which is
    // the index of the empty spare entry.
    QCOMPARE(findLocation(t, "Berlin"), 0); // the earlier of two equal names
    QCOMPARE(findLocation(t, "berlin"), 1);
    QCOMPARE(findLocation(t, "BERLIN"), t.LocCount + 1);
    QCOMPARE(findLocation(t, "Berlin "), t.LocCount + 1);
    QCOMPARE(dstBiasOf(t.LocDst[3]), 60); // 59.5 rounds half to even
    // A number in quotes counts even with blanks inside them.
    QCOMPARE(dstBiasOf(t.LocDst[4]), 90);
    // What gives no usable number means no DST change: a text that is not a number, a value too
    // large for a bias such as 1e12, and an empty field all give 0.
    QCOMPARE(dstBiasOf(t.LocDst[5]), 0);
    QCOMPARE(dstBiasOf(t.LocDst[6]), 0);
    QCOMPARE(dstBiasOf(Variant()), 0);
}

void TestDataFile::dstRounding_data()
{
    // Halves to the even neighbour, on both sides of zero: halves up would give 61 and
    // -60 for the first and third, halves away from zero 61 and -61.
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("bias");
    QTest::addRow("60.5") << QByteArray("60.5") << 60;
    QTest::addRow("61.5") << QByteArray("61.5") << 62;
    QTest::addRow("-60.5") << QByteArray("-60.5") << -60;
    QTest::addRow("-61.5") << QByteArray("-61.5") << -62;
    // These two are no halves and go to the nearest whole number, so that a rule that merely cuts
    // off the fraction fails: -60.75 would become -60.
    QTest::addRow("60.25") << QByteArray("60.25") << 60;
    QTest::addRow("-60.75") << QByteArray("-60.75") << -61;
    QTest::addRow("quoted text 61.5") << QByteArray("\" 61.5 \"") << 62;
}

void TestDataFile::dstRounding()
{
    QFETCH(QByteArray, field);
    QFETCH(int, bias);
    // The field goes through the parser, not straight into a Variant, so the row covers reading
    // and rounding together.
    const LocationTable t = parseDataFile("Place,0," + field + "\r\n").table;
    QCOMPARE(dstBiasOf(t.LocDst[0]), bias);
}

void TestDataFile::shippedCatalogue()
{
    // SHIPPED_CATALOGUE has to be defined by the build as a string literal, or QStringLiteral does
    // not compile. No limit is passed, so the catalogue must also fit the reader's default size.
    const DataFileBytes file = readDataFileBytes(QStringLiteral(SHIPPED_CATALOGUE));
    QCOMPARE(file.error, QString());
    const ParsedDataFile p = parseDataFile(file.bytes);
    // Clean means no line of the catalogue may give rise to a warning: no bad number, incomplete
    // record, open quote or name too long to choose.
    QVERIFY(p.report.isClean());
    QCOMPARE_GE(p.table.LocCount + 1, 150);
    QSet<int> offsets;
    for (int i = 0; i <= p.table.LocCount; ++i) {
        // The kind is checked first, so a fraction, text or empty field stops the test here and
        // toNumber is only dereferenced for a whole number.
        QCOMPARE(p.table.LocOffset[i].kind(), Variant::Kind::Integer);
        QCOMPARE(p.table.LocDst[i].kind(), Variant::Kind::Integer);
        offsets.insert(int(*p.table.LocOffset[i].toNumber()));
    }
    // Offsets are minutes, and the list includes those that are not whole hours: 345 is 5 h 45
    // min, 525 is 8 h 45 min and -210 is 3 h 30 min behind. Only their presence is checked, not
    // which place has them.
    for (int o : {-600, -300, -210, 0, 330, 345, 525, 570, 765, 840})
        QVERIFY2(offsets.contains(o), qPrintable(QString::number(o)));
    const int washington = findLocation(p.table, "Washington, D.C.");
    // A missing name would give LocCount + 1. Checking this first makes the failure say so, where
    // the next line would merely find the empty spare entry.
    QCOMPARE_LE(washington, p.table.LocCount);
    QCOMPARE(p.table.LocOffset[washington], Variant(-300));
    // Places for the time itself, and for deadlines "anywhere on Earth".
    for (const auto &[name, offset] :
         {std::pair {"UTC", 0}, std::pair {"Anywhere on Earth", -720}}) {
        const int i = findLocation(p.table, name);
        // Deduced by std::pair, name is a plain const char pointer, so it can serve as the failure
        // message directly.
        QVERIFY2(i <= p.table.LocCount, name);
        QCOMPARE(p.table.LocOffset[i], Variant(offset));
        QCOMPARE(p.table.LocDst[i], Variant(0));
    }
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
