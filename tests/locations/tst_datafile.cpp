// The data file apart from the window: the parser over bytes, the safe reading of the
// file, the warning text, and the sorted names.
#include "locations/datafile.h"
#include "locations/locationtable.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vintora;

namespace {

// One record as "name|offset|dst", each value marked with its kind: 330 a whole number,
// 330.5 a double, 'abc' a text, nothing for empty.
QString show(const Variant &v)
{
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return {};
    case Variant::Kind::Text:
        return "'" + v.toText() + "'";
    default:
        return v.toText();
    }
}

QStringList records(const LocationTable &t)
{
    QStringList r;
    for (int i = 0; i <= t.LocCount; ++i)
        r << t.LocName[i] + "|" + show(t.LocOffset[i]) + "|" + show(t.LocDst[i]);
    return r;
}

QByteArray manyRecords(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "r" + QByteArray::number(i) + "," + QByteArray::number(i % 1000) + ",60\r\n";
    return b;
}

} // namespace

class TestDataFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void spareEntry();
    void overCapacity();
    void read_data();
    void read();
    void warningText();
    void sorting();
    void lookup();
    void shippedCatalogue();
};

void TestDataFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("incompleteLine");
    QTest::addColumn<QList<int>>("badLines");

    const QList<int> none;
    QTest::addRow("three records, CR LF")
        << QByteArray("Paris,60,60\r\nTokyo,540,0\r\nDelhi,330,0\r\n")
        << QStringList { "Paris|60|60", "Tokyo|540|0", "Delhi|330|0" } << 0 << none;
    QTest::addRow("LF alone") << QByteArray("Paris,60,60\nTokyo,540,0\n")
                              << QStringList { "Paris|60|60", "Tokyo|540|0" } << 0 << none;
    QTest::addRow("CR alone") << QByteArray("Paris,60,60\rTokyo,540,0\r")
                              << QStringList { "Paris|60|60", "Tokyo|540|0" } << 0 << none;
    QTest::addRow("mixed line ends, none at the end")
        << QByteArray("Paris,60,60\rTokyo,540,0\r\nDelhi,330,0\nLima,-300,0")
        << QStringList { "Paris|60|60", "Tokyo|540|0", "Delhi|330|0", "Lima|-300|0" } << 0 << none;
    QTest::addRow("quoted name with a comma")
        << QByteArray("\"Washington, D.C.\",-300,60\r\n")
        << QStringList { "Washington, D.C.|-300|60" } << 0 << none;
    QTest::addRow("text after a closing quote is dropped")
        << QByteArray("\"Paris\" centre,60,60\r\n") << QStringList { "Paris|60|60" } << 0 << none;
    QTest::addRow("record over three lines")
        << QByteArray("Kathmandu\r\n345\r\n0\r\nDelhi,330,0\r\n")
        << QStringList { "Kathmandu|345|0", "Delhi|330|0" } << 0 << none;
    QTest::addRow("blanks around fields") << QByteArray("  Cape Town  ,  120 ,\t0  \r\n")
                                          << QStringList { "Cape Town|120|0" } << 0 << none;
    QTest::addRow("empty fields") << QByteArray("Nowhere,,60\r\n,0,\r\n")
                                  << QStringList { "Nowhere||60", "|0|" } << 0 << none;
    QTest::addRow("empty file") << QByteArray() << QStringList {} << 0 << none;
    QTest::addRow("only blank lines") << QByteArray("\r\n  \r\n\n") << QStringList {} << 0 << none;
    QTest::addRow("duplicates keep file order")
        << QByteArray("Berlin,60,60\r\nBerlin,120,0\r\n")
        << QStringList { "Berlin|60|60", "Berlin|120|0" } << 0 << none;
    QTest::addRow("trailing blank lines and blanks")
        << QByteArray("Paris,60,60\r\n\r\n   \r\n\t\r\n") << QStringList { "Paris|60|60" } << 0
        << none;
    QTest::addRow("incomplete last record: offset only")
        << QByteArray("Paris,60,60\r\nTokyo,540") << QStringList { "Paris|60|60", "Tokyo|540|" }
        << 2 << none;
    QTest::addRow("incomplete last record: name only")
        << QByteArray("Paris,60,60\r\nLima\r\n") << QStringList { "Paris|60|60", "Lima||" } << 2
        << none;
    // A line end separates fields like a comma: a blank line inside the file is an empty
    // field, and the warning then points at what follows.
    QTest::addRow("blank line before the end is a field")
        << QByteArray("Paris,60,60\r\n\r\nLima\r\n") << QStringList { "Paris|60|60", "|'Lima'|" }
        << 2 << QList<int> { 3 };
    QTest::addRow("incomplete last record after a comma")
        << QByteArray("Paris,60,60\nRome,60,") << QStringList { "Paris|60|60", "Rome|60|" } << 2
        << none;
    QTest::addRow("non-numeric fields are kept as text")
        << QByteArray("Paris,abc,60\r\nTokyo,540,x\r\nOslo,\"60\",60\r\n")
        << QStringList { "Paris|'abc'|60", "Tokyo|540|'x'", "Oslo|60|60" } << 0
        << QList<int> { 1, 2 };
    QTest::addRow("DST change beyond 32 bits")
        << QByteArray("Big,0,3000000000\r\nSmall,0,-2147483648\r\n")
        << QStringList { "Big|0|3000000000", "Small|0|-2147483648" } << 0 << QList<int> { 1 };
    QTest::addRow("fractional offset")
        << QByteArray("Odd,330.5,60\r\n") << QStringList { "Odd|330.5|60" } << 0 << none;
    QTest::addRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFParis,60,60\r\n") << QStringList { "Paris|60|60" } << 0 << none;
    QTest::addRow("UTF-8 name") << QByteArray("Z\xC3\xBCrich,60,60\r\n")
                                << QStringList { QString::fromUtf8("Z\u00fcrich|60|60") } << 0
                                << none;
    QTest::addRow("Latin-1 name") << QByteArray("Z\xFCrich,60,60\r\nS\xE3o Paulo,-180,0\r\n")
                                  << QStringList { QString::fromUtf8("Z\u00fcrich|60|60"),
                                         QString::fromUtf8("S\u00e3o Paulo|-180|0") }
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
    QCOMPARE(p.table.LocCount, expected.size() - 1);
    QCOMPARE(p.report.incompleteLine, incompleteLine);
    QCOMPARE(p.report.badNumberLines, badLines);
    QCOMPARE(p.report.leftOut, 0);
    QVERIFY(!p.report.notText);
}

void TestDataFile::spareEntry()
{
    // Indices 0 to N: entry N exists and is empty, also for an empty file.
    for (const QByteArray &bytes :
        { QByteArray("Paris,60,60\r\nTokyo,540,0\r\nDelhi,330,0\r\n"), QByteArray() }) {
        const LocationTable t = parseDataFile(bytes).table;
        const int n = t.LocCount + 1;
        QCOMPARE(t.LocName.size(), n + 1);
        QCOMPARE(t.LocOffset.size(), n + 1);
        QCOMPARE(t.LocDst.size(), n + 1);
        QVERIFY(t.LocName[n].isEmpty());
        QVERIFY(t.LocOffset[n].isEmpty() && t.LocDst[n].isEmpty());
    }
    // Binary data and UTF-16 are refused whole.
    for (const QByteArray &bytes :
        { QByteArray("Paris,60,60\r\n\0\x01\x02", 16), QByteArray("P\0a\0r\0i\0s\0,\0", 12) }) {
        const ParsedDataFile p = parseDataFile(bytes);
        QVERIFY(p.report.notText);
        QCOMPARE(p.table.LocCount, -1);
        QCOMPARE(p.table.LocName.size(), 1);
    }
}

void TestDataFile::overCapacity()
{
    const ParsedDataFile full = parseDataFile(manyRecords(MaxLocations));
    QCOMPARE(full.table.LocCount, MaxLocations - 1);
    QVERIFY(full.report.isClean());

    const ParsedDataFile over = parseDataFile(manyRecords(MaxLocations + 3) + "last,1");
    QCOMPARE(over.table.LocCount, MaxLocations - 1);
    QCOMPARE(over.table.LocName[MaxLocations - 1], QString("r32766"));
    QVERIFY(over.table.LocName[MaxLocations].isEmpty());
    QCOMPARE(over.report.leftOut, 4);
    QCOMPARE(over.report.incompleteLine, 0); // the incomplete record was left out
}

void TestDataFile::read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("regular file") << "file"
                                  << "";
    QTest::addRow("missing") << "missing"
                             << "No such file or directory";
    QTest::addRow("folder") << "folder"
                            << "it is a folder, not a file";
    QTest::addRow("FIFO") << "fifo"
                          << "it is a pipe, not a regular file";
    QTest::addRow("link to /dev/zero") << "zero"
                                       << "it is a device, not a regular file";
    QTest::addRow("too large") << "large"
                               << "at 65 bytes it is too large for a location data file";
    QTest::addRow("unreadable") << "unreadable"
                                << "Permission denied";
}

void TestDataFile::read()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELQ.dat");
    const QByteArray content = "Paris,60,60\r\n";
    if (kind == "file" || kind == "large" || kind == "unreadable") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kind == "large" ? QByteArray(65, 'x') : content);
        f.close();
        if (kind == "unreadable") {
            if (geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
        }
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("ZELQ.dat"));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    }
    const DataFileBytes r = readDataFileBytes(path, 64);
    QCOMPARE(r.error, reason);
    QCOMPARE(r.bytes, reason.isEmpty() ? content : QByteArray());
}

void TestDataFile::warningText()
{
    const QString path = "/opt/zelq/ZELQ.dat";
    QVERIFY(dataFileWarning(path, {}, DataFileReport {}).isEmpty());
    QCOMPARE(dataFileWarning(path, "No such file or directory", {}),
        QString("The location data file /opt/zelq/ZELQ.dat cannot be read: No such file "
                "or directory.\n\nNo locations are loaded; the location clocks show UTC."));
    DataFileReport binary;
    binary.notText = true;
    QVERIFY(dataFileWarning(path, {}, binary).contains("/opt/zelq/ZELQ.dat is not a text file"));

    DataFileReport r;
    r.leftOut = 4;
    r.incompleteLine = 32771;
    for (int line = 1; line <= 12; ++line)
        r.badNumberLines << line * 3;
    const QString text = dataFileWarning(path, {}, r);
    QVERIFY(text.startsWith("The location data file /opt/zelq/ZELQ.dat was loaded with problems"));
    QVERIFY(text.contains("more than 32767 records: the last 4 were left out"));
    QVERIFY(text.contains("on line 32771, is incomplete"));
    QVERIFY(text.contains("on lines 3, 6, 9, 12, 15, 18, 21, 24, 27, 30 and 2 more"));
    r = {};
    r.badNumberLines = { 7 };
    QVERIFY(dataFileWarning(path, {}, r).contains("on line 7: such a value counts as 0"));
}

void TestDataFile::sorting()
{
    LocationTable t;
    for (const char *name :
        { "banana", "Apple", "cherry", "apple", "Banana", "Zurich", "\xC3\x89vora", "apple" })
        t.append(QString::fromUtf8(name), {}, {});
    QCOMPARE(sortedNames(t),
        QStringList({ "Apple", "apple", "apple", "banana", "Banana", "cherry",
            QString::fromUtf8("\xC3\x89vora"), "Zurich" }));
    QCOMPARE(sortedNames(LocationTable {}), QStringList());
}

void TestDataFile::lookup()
{
    const LocationTable t = parseDataFile("Berlin,60,60\nberlin,0,0\nBerlin,120,30\n"
                                          "Odd,0,59.5\nText,0,\" 90 \"\nBad,0,x\nHuge,0,1e12\n")
                                .table;
    QCOMPARE(findLocation(t, "Berlin"), 0); // the earlier of two equal names
    QCOMPARE(findLocation(t, "berlin"), 1);
    QCOMPARE(findLocation(t, "BERLIN"), t.LocCount + 1);
    QCOMPARE(findLocation(t, "Berlin "), t.LocCount + 1);
    QCOMPARE(dstBiasOf(t.LocDst[3]), 60); // 59.5 rounds half to even
    QCOMPARE(dstBiasOf(t.LocDst[4]), 90);
    QCOMPARE(dstBiasOf(t.LocDst[5]), 0);
    QCOMPARE(dstBiasOf(t.LocDst[6]), 0);
    QCOMPARE(dstBiasOf(Variant()), 0);
}

void TestDataFile::shippedCatalogue()
{
    const DataFileBytes file = readDataFileBytes(QStringLiteral(SHIPPED_CATALOGUE));
    QCOMPARE(file.error, QString());
    const ParsedDataFile p = parseDataFile(file.bytes);
    QVERIFY(p.report.isClean());
    QVERIFY(p.table.LocCount + 1 >= 150);
    QSet<int> offsets;
    for (int i = 0; i <= p.table.LocCount; ++i) {
        QCOMPARE(p.table.LocOffset[i].kind(), Variant::Kind::Integer);
        QCOMPARE(p.table.LocDst[i].kind(), Variant::Kind::Integer);
        offsets.insert(int(*p.table.LocOffset[i].toNumber()));
    }
    for (int o : { -600, -300, -210, 0, 330, 345, 525, 570, 765, 840 })
        QVERIFY2(offsets.contains(o), qPrintable(QString::number(o)));
    const int washington = findLocation(p.table, "Washington, D.C.");
    QVERIFY(washington <= p.table.LocCount);
    QCOMPARE(p.table.LocOffset[washington], Variant(-300));
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
