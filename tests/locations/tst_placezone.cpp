// Places tied to zones: the tie file's reader, the zone state at real transitions, and
// the window that follows them. The transitions run through the real window's tick in a
// child of this program, its wall clock frozen by libfaketime a second before and a
// second after each change; what a cell must show is worked out here from the same zone
// by another route (QDateTime's conversion). A zone of the test's own, compiled with
// zic, is seen by the child as the system's tz database through a mount namespace, so
// that its rows depend on no tzdata.
#include "clock/clocktable.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "clock/clockface.h"
#include "clock/ticklogic.h"
#include "locations/datafile.h"
#include "locations/placezone.h"
#include "tz/zonenames.h"

#include "modal.h"
#include "form1access.h"
#include "programfolder.h"
#include "testfiles.h"
#include "watch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintora;

namespace {

LocationTable places(const QStringList &names)
{
    LocationTable t;
    for (const QString &n : names)
        t.append(n, Variant(0), Variant(0));
    return t;
}

// Child: the window as the program starts it in folder, one tick, and what cell 1 shows;
// then, for each later instant, the clock moved on to it (the time file rewritten) and
// the next tick. "-r from to" first renames from over to, as a package upgrade puts a
// new file in place.
int printCell(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ClockTable clocks;
    Form1 w(clocks, QString::fromLocal8Bit(argv[2]));
    ui(w).Timer.stop();
    QStringList out;
    auto tick = [&] {
        ui(w).Timer_Timer();
        out << faceDescription(ui(w).model.ClockTime[1])
            << QString::number(int(ui(w).DST[1]->value()))
            << (ui(w).DST[1]->isEnabled() ? "enabled" : "disabled")
            << ui(w).HomeDigitalTime[1]->toolTip();
    };
    tick();
    for (int a = 4; a < argc; ++a) {
        if (qstrcmp(argv[a], "-r") == 0 && a + 2 < argc) {
            if (std::rename(argv[a + 1], argv[a + 2]) != 0)
                return 1;
            a += 2;
            continue;
        }
        // libfaketime reads the file at every call of the clock.
        if (!writeFile(QString::fromLocal8Bit(argv[3]), argv[a]))
            return 1;
        tick();
    }
    std::fputs(qPrintable(out.join('\n')), stdout);
    return 0;
}

struct Cell {
    QString time, box, enabled, tip;
};

// The child's cell at each instant (seconds since 1970, the clock standing still at
// each): started at the first, then moved on to each later one while it runs. With
// folder as the program's folder and its own settings; rename: two paths, the first
// renamed over the second after the first tick.
QList<Cell> cellsAt(const QString &folder, qint64 first, const QList<qint64> &later = {},
                    const QStringList &rename = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString clock = folder + "/clock";
    if (!writeFile(clock, QByteArray::number(first)))
        return {};
    env.remove("FAKETIME");
    env.insert("FAKETIME_FMT", "%s");
    env.insert("FAKETIME_TIMESTAMP_FILE", clock);
    env.insert("FAKETIME_NO_CACHE", "1");
    // File times as they are: faked, every zone file would look replaced at each move of
    // the clock, and its reading again would hide a change missed at its own second.
    env.insert("NO_FAKE_STAT", "1");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args {"--cell", folder, clock};
    if (!rename.isEmpty())
        args << "-r" << rename;
    for (const qint64 at : later)
        args << QString::number(at);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    QList<Cell> cells;
    for (int i = 0; i + 3 < out.size(); i += 4)
        cells.append(Cell {out[i], out[i + 1], out[i + 2], out[i + 3]});
    return cells;
}

// The minutes ahead of UTC of an offset as a description writes it.
int minutesOf(const QString &text)
{
    const QStringList hm = text.mid(4).split(':');
    const int m = hm.value(0).toInt() * 60 + hm.value(1).toInt();
    return text.startsWith("UTC-") ? -m : m;
}

// A program folder whose one place, "Here", is tied to zone, with file values that are
// no zone's (7 minutes, 11 of DST), and the settings that choose it.
bool makeFolder(const QString &folder, const QByteArray &zone, const QByteArray &settings = {})
{
    return writeFile(folder + "/ZELQ.dat", "Here,7,11\r\nThere,0,0\r\n")
           && writeFile(folder + "/ZELQ.zones", "# one tie\r\nHere," + zone + "\r\n")
           && writeFile(folder + "/config/ZELQ/ZELQ.conf",
                        "[Start]\nLocation 1=Here\nDST 1=1\n" + settings);
}

QString zoneTime(const QTimeZone &zone, qint64 instant)
{
    return QDateTime::fromSecsSinceEpoch(instant, QTimeZone::utc())
        .toTimeZone(zone)
        .toString("hh:mm:ss");
}

// The test's own zone: summer time of an hour in 2026, of half an hour at other dates in
// 2027, none from 2028 on, when the standard offset moves from +2:00 to +2:30. Beside it
// a zone whose one change is years away.
const char OwnZone[] = "Rule\tShf\t2026\tonly\t-\tMar\t29\t1:00u\t1:00\tD\n"
                       "Rule\tShf\t2026\tonly\t-\tOct\t25\t1:00u\t0\tS\n"
                       "Rule\tShf\t2027\tonly\t-\tApr\t4\t1:00u\t0:30\tD\n"
                       "Rule\tShf\t2027\tonly\t-\tSep\t26\t1:00u\t0\tS\n"
                       "Zone\tOwn/Shifting\t2:00\tShf\tA%sT\t2028 Jan 1 0:00\n"
                       "\t\t\t2:30\t-\tXST\n"
                       "Zone\tOwn/Later\t2:00\t-\tXST\t2030 Jun 1 0:00\n"
                       "\t\t\t3:00\t-\tYST\n";

// The same zone after an update of the database: five hours ahead, no summer time.
const char OwnZoneUpdated[] = "Zone\tOwn/Shifting\t5:00\t-\tXST\n";

} // namespace

class TestPlaceZone : public QObject {
    Q_OBJECT
    bool insideOwnDatabase(const char *test);
private slots:
    void tieFile();
    void tieKeysThatAreNoZone();
    void tieKeyThatIsAPipe();
    void transitions_data();
    void transitions();
    void ownZone();
    void databaseUpdate();
    void switchAndSettings();
    void clockSetAcrossChanges();
    void badTieFiles_data();
    void badTieFiles();
    void trimmedCatalogue();
    void placesByName();
    void tieLineReadsBack();
    void byteOrderMarks();
    void offsetRange();
    void offsetOutOfRangeShowsFileValues();
};

void TestPlaceZone::tieKeysThatAreNoZone()
{
    // Files and folders of the database that are not zones are no zone to tie to.
    const ParsedZoneTies t = parseZoneTies("Folder,Europe\n"
                                           "Table,zone1970.tab\n"
                                           "Zone,Europe/Berlin\n",
                                           places({"Folder", "Table", "Zone"}));
    QCOMPARE(t.report.unknownZoneLines, (QList<int> {1, 2}));
    QCOMPARE(t.zones.keys(), QStringList {"Zone"});
}

void TestPlaceZone::tieKeyThatIsAPipe()
{
    // A key whose name in the database is a FIFO is no zone, and looking at it does not
    // wait for a writer that never comes.
    if (!insideOwnDatabase("tieKeyThatIsAPipe"))
        return;
    QCOMPARE(::mkfifo("/usr/share/zoneinfo/Own/Pipe", 0644), 0);
    HangGuard guard("the tie to a FIFO of the database");
    const ParsedZoneTies t = parseZoneTies("Pipe,Own/Pipe\nZone,Own/Shifting\n",
                                           places({"Pipe", "Zone"}));
    guard.release();
    QCOMPARE(t.report.unknownZoneLines, QList<int> {1});
    QCOMPARE(t.zones.keys(), QStringList {"Zone"});
}

void TestPlaceZone::tieFile()
{
    // Line by line: what is kept and what each bad line is reported as.
    const QByteArray file = "# comment\r\n"                             // 1
                            "London,Europe/London\r\n"                  // 2
                            "\"Washington, D.C.\" , America/New_York\n" // 3
                            "\r\n"                                      // 4
                            "Kathmandu\r\n"                             // 5: no key
                            "Sydney,Australia/Sydney,extra\r"           // 6: a third field
                            "Nowhere,Mars/Olympus_Mons\r\n"             // 7: no such zone
                            "Lima,America/Lima\r\n"                     // 8: no such place
                            "London,Europe/Paris\r\n"                   // 9: tied before
                            "\"Open,Asia/Tokyo\r\n"                     // 10: quote left open
                            "Z\xfcrich,Europe/Zurich\r\n"               // 11: Windows-1252
                            "Bad,NST3:30\r\n"                           // 12: a POSIX rule
                            "  ,Europe/Rome\r\n"                        // 13: no name
                            "Posix,ABC5\r\n"                            // 14: a rule that Qt takes
                            "Link,Etc/GMT+5\r\n"                        // 15: not in the zone table
                            "Atlantis,Mars/Base";                       // 16: neither
    const ParsedZoneTies t = parseZoneTies(
        file, places({"London", "Washington, D.C.", "Kathmandu", "Sydney", "Nowhere", "Open",
                      QString::fromUtf8("Zürich"), "Bad", "Posix", "Link"}));
    QCOMPARE(t.zones.size(), 4);
    QCOMPARE(t.zones.value("Link"), QByteArray("Etc/GMT+5"));
    QCOMPARE(t.zones.value("London"), QByteArray("Europe/London"));
    QCOMPARE(t.zones.value("Washington, D.C."), QByteArray("America/New_York"));
    QCOMPARE(t.zones.value(QString::fromUtf8("Zürich")), QByteArray("Europe/Zurich"));
    QCOMPARE(t.report.malformedLines, (QList<int> {5, 6, 10, 13}));
    // A place the catalogue lacks is no problem, whatever its line says (8, 16).
    QCOMPARE(t.report.unknownZoneLines, (QList<int> {7, 12, 14}));
    QCOMPARE(t.report.repeatedLines, QList<int> {9});
    // Places whose line names no zone follow none, not even one of their name.
    QCOMPARE(t.refused, (QSet<QString> {"Nowhere", "Bad", "Posix"}));

    const QString text = zoneTieWarning("/x/ZELQ.zones", {}, t.report);
    for (const char *part :
         {"/x/ZELQ.zones", "On lines 5, 6, 10, 13", "On lines 7, 12, 14", "On line 9"})
        QVERIFY2(text.contains(part), qPrintable(part + QString(" in: ") + text));
    QVERIFY2(!text.contains("line 8") && !text.contains("16"), qPrintable(text));
    QVERIFY(zoneTieWarning("/x/ZELQ.zones", {}, ZoneTieReport {}).isEmpty());

    // The shipped tie file names only zones this system has, and only places of the
    // shipped catalogue.
    const ParsedDataFile shipped = parseDataFile(readFile(SHIPPED_CATALOGUE));
    const ParsedZoneTies ties = parseZoneTies(readFile(SHIPPED_ZONES), shipped.table);
    QVERIFY2(ties.report.isClean(), qPrintable(zoneTieWarning(SHIPPED_ZONES, {}, ties.report)));
    QVERIFY(ties.zones.size() > 150);
}

void TestPlaceZone::transitions_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("change"); // a second before it, at it, a second after it
    QTest::addColumn<int>("boxBefore");
    QTest::addColumn<int>("boxAfter");
    QTest::addColumn<qint64>("later");       // an instant far into the period after; 0: none
    QTest::addColumn<QString>("textBefore"); // the offset the tooltip names before
    // The first two changes of 2026 in each zone, as the machine's database has them:
    // north and south, half an hour of DST, negative DST, DST suspended for Ramadan.
    auto add = [](const char *label, const char *name, qint64 at, qint64 later,
                  const QString &textBefore, bool summerChange = true) {
        const QTimeZone zone(name);
        const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at - 1, Qt::UTC));
        const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
        // Summer time is the higher offset of the change, however the database marks it.
        QTest::addRow("%s", label) << QByteArray(name) << at << int(summerChange && before > after)
                                   << int(summerChange && after > before) << later
                                   << (textBefore.isEmpty() ? offsetText(before) : textBefore);
    };
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (const char *name :
         {"Europe/London", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
          "Europe/Dublin", "Africa/Casablanca", "America/Santiago"}) {
        const QTimeZone zone(name);
        if (!zone.isValid())
            continue;
        const auto changes = zone.transitions(from, from.addYears(1));
        for (int n = 0; n < qMin(2, int(changes.size())); ++n)
            add(qPrintable(QString("%1 %2").arg(name).arg(n + 1)), name,
                changes[n].atUtc.toSecsSinceEpoch(), 0, {});
    }
    // Casablanca's table of Ramadans ends in 2087; the year after, the period before the
    // last change still tells which side of it is summer.
    const QTimeZone casablanca("Africa/Casablanca");
    const auto last = casablanca.previousTransition(
        QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    if (last.atUtc.isValid() && last.atUtc.date().year() > 2037)
        add("Africa/Casablanca, far ahead", "Africa/Casablanca", last.atUtc.toSecsSinceEpoch(),
            last.atUtc.toSecsSinceEpoch() + 400 * 86400, {});
    // Liberia kept -0:44:30 until 1972: the description rounds it to the minute.
    const QTimeZone monrovia("Africa/Monrovia");
    const auto y1972 = monrovia.nextTransition(QDateTime(QDate(1971, 1, 1), QTime(0, 0), Qt::UTC));
    if (y1972.atUtc.isValid() && y1972.atUtc.date().year() == 1972
        && monrovia.offsetFromUtc(y1972.atUtc.addSecs(-1)) == -2670)
        add("Africa/Monrovia 1972", "Africa/Monrovia", y1972.atUtc.toSecsSinceEpoch(), 0,
            "UTC-0:45", false);
    QTest::newRow("Asia/Kathmandu, no change") << QByteArray("Asia/Kathmandu") << qint64(1782914700)
                                               << 0 << 0 << qint64(0) << QString("UTC+5:45");
}

void TestPlaceZone::transitions()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, change);
    QFETCH(int, boxBefore);
    QFETCH(int, boxAfter);
    QFETCH(qint64, later);
    QFETCH(QString, textBefore);
    const QTimeZone tz(zone);
    QTemporaryDir dir;
    QVERIFY(makeFolder(dir.path(), zone));
    // Started a second before the change; the tick then meets it at its own second, a
    // second after, and far after.
    QList<qint64> instants {change - 1, change, change + 1};
    if (later)
        instants << later;
    const QList<Cell> cells = cellsAt(dir.path(), change - 1, instants.mid(1));
    QCOMPARE(cells.size(), instants.size());
    for (int n = 0; n < instants.size(); ++n) {
        const qint64 instant = instants[n];
        const int box = n ? boxAfter : boxBefore;
        const Cell &cell = cells[n];
        const QString at = QDateTime::fromSecsSinceEpoch(instant, Qt::UTC).toString(Qt::ISODate);
        // The cell keeps whole minutes: the time of the offset its description names.
        const QString time = n ? zoneTime(tz, instant)
                               : QDateTime::fromSecsSinceEpoch(instant + minutesOf(textBefore) * 60,
                                                               Qt::UTC)
                                     .toString("hh:mm:ss");
        QVERIFY2(cell.time == time, qPrintable(at + ": " + cell.time));
        QVERIFY2(cell.box.toInt() == box, qPrintable(at + ": box " + cell.box));
        QCOMPARE(cell.enabled, QString("disabled"));
        const int offset = tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
        const QString text = n ? offsetText(offset) : textBefore;
        QVERIFY2(cell.tip.startsWith(zone + ", " + text + (box ? " (summer time)" : "") + " now; "),
                 qPrintable(at + ": " + cell.tip));
    }
    if (zone == "Asia/Kathmandu")
        QVERIFY2(cells[1].tip.endsWith("UTC+5:45 now; no change this year"),
                 qPrintable(cells[1].tip));
}

void TestPlaceZone::ownZone()
{
    // The rows follow from OwnZone alone: (instant in UTC, time shown, box, the change the
    // tooltip names, which names its year when that is not the place's year). A row with a
    // later instant moves the running window's clock on to it: across the place's New
    // Year the year goes from the description, and comes back with a clock set back.
    struct Row {
        const char *utc, *time;
        int box;
        const char *next;
        const char *laterUtc = nullptr, *laterNext = nullptr;
        const char *zone = "Own/Shifting";
    };
    const Row rows[] = {
        {"2026-03-29T00:59:59Z", "02:59:59", 0, "summer time begins Sun 29 Mar 03:00"},
        {"2026-03-29T01:00:01Z", "04:00:01", 1, "summer time ends Sun 25 Oct 04:00"},
        {"2026-10-25T00:59:59Z", "03:59:59", 1, "summer time ends Sun 25 Oct 04:00"},
        {"2026-10-25T01:00:01Z", "03:00:01", 0, "summer time begins Sun 4 Apr 2027 03:00"},
        {"2026-12-31T21:59:59Z", "23:59:59", 0, "summer time begins Sun 4 Apr 2027 03:00",
         "2026-12-31T22:00:00Z", "summer time begins Sun 4 Apr 03:00"},
        {"2027-01-01T00:00:00Z", "02:00:00", 0, "summer time begins Sun 4 Apr 03:00",
         "2026-12-31T21:59:59Z", "summer time begins Sun 4 Apr 2027 03:00"},
        {"2027-04-04T00:59:59Z", "02:59:59", 0, "summer time begins Sun 4 Apr 03:00"},
        {"2027-04-04T01:00:01Z", "03:30:01", 1, "summer time ends Sun 26 Sep 03:30"},
        {"2027-09-26T01:00:01Z", "03:00:01", 0, "UTC+2:30 from Sat 1 Jan 2028 00:00"},
        {"2027-12-31T21:59:59Z", "23:59:59", 0, "UTC+2:30 from Sat 1 Jan 2028 00:00"},
        {"2027-12-31T22:00:01Z", "00:30:01", 0, "no change this year"},
        // A change more than a year ahead is named once the year before it has come.
        {"2028-03-01T00:00:00Z", "02:00:00", 0, "no change this year", "2029-07-01T00:00:00Z",
         "UTC+3:00 from Sat 1 Jun 2030 00:00", "Own/Later"},
    };

    if (!insideOwnDatabase("ownZone"))
        return;
    for (const Row &r : rows) {
        const QTimeZone own(r.zone);
        QVERIFY(own.isValid());
        const qint64 instant = QDateTime::fromString(r.utc, Qt::ISODate).toSecsSinceEpoch();
        // The rows agree with Qt's own reading of the zone...
        QCOMPARE(zoneTime(own, instant), QString(r.time));
        QTemporaryDir dir;
        QVERIFY(makeFolder(dir.path(), r.zone));
        QList<qint64> later;
        if (r.laterUtc)
            later << QDateTime::fromString(r.laterUtc, Qt::ISODate).toSecsSinceEpoch();
        const QList<Cell> cells = cellsAt(dir.path(), instant, later);
        QVERIFY2(cells.size() == 1 + later.size(), r.utc);
        // ...and the window shows them.
        QCOMPARE(cells[0].time, QString(r.time));
        QCOMPARE(cells[0].box.toInt(), r.box);
        QVERIFY2(cells[0].tip.endsWith(QString("now; ") + r.next), qPrintable(cells[0].tip));
        if (r.laterUtc)
            QVERIFY2(cells[1].tip.endsWith(QString("now; ") + r.laterNext),
                     qPrintable(cells[1].tip));
    }
}

// The test's own zones as the system's tz database: OwnZone in it, and OwnZoneUpdated
// compiled beside it (VINTORA_UPDATED_TZDIR), for a tz database update. Outside, this
// compiles them and runs the test again in a mount namespace of its own, where the
// folder is bound over /usr/share/zoneinfo (Qt reads no other), and returns false; inside
// it returns true.
bool TestPlaceZone::insideOwnDatabase(const char *test)
{
    const QString tzdir = qEnvironmentVariable("VINTORA_OWN_TZDIR");
    if (!tzdir.isEmpty()) {
        // Inside: the own zones are the system's tz database for this process and its children.
        [&] {
            QCOMPARE(QProcess::execute("mount", {"--bind", tzdir, "/usr/share/zoneinfo"}), 0);
        }();
        return !QTest::currentTestFailed();
    }
    [&] {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("own.zi"), OwnZone));
        QVERIFY(writeFile(dir.filePath("updated.zi"), OwnZoneUpdated));
        QCOMPARE(compileZones(dir.filePath("own.zi"), dir.filePath("zoneinfo")), QString());
        QCOMPARE(compileZones(dir.filePath("updated.zi"), dir.filePath("updated")), QString());
        if (QStandardPaths::findExecutable("unshare").isEmpty())
            QSKIP(
                "unshare is missing: the zone of the test's own cannot stand in for the database");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VINTORA_OWN_TZDIR", dir.filePath("zoneinfo"));
        env.insert("VINTORA_UPDATED_TZDIR", dir.filePath("updated"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args;
        if (::getuid() != 0)
            args << "--user"
                 << "--map-root-user";
        args << "--mount" << QCoreApplication::applicationFilePath() << test;
        child.start("unshare", args);
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        if (!out.contains("Start testing of TestPlaceZone"))
            QSKIP(qPrintable("no mount namespace here: " + out.trimmed()));
        QVERIFY2(child.exitCode() == 0
                     && out.contains(QString("PASS   : TestPlaceZone::%1()").arg(test)),
                 qPrintable(out.right(3000)));
    }();
    return false;
}

void TestPlaceZone::databaseUpdate()
{
    if (!insideOwnDatabase("databaseUpdate"))
        return;
    // The window runs with the zone as first compiled: summer time on 1 July, 2:00 + 1:00.
    const qint64 july = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    QTemporaryDir dir;
    QVERIFY(makeFolder(dir.path(), "Own/Shifting"));
    // The update comes as a new file renamed over the old one, as a package puts it, while
    // the window runs; the clock then moves on a minute, and the cell has the new rules.
    const QString installed = "/usr/share/zoneinfo/Own/Shifting";
    const QString incoming = installed + ".dpkg-new";
    QVERIFY(QFile::copy(qEnvironmentVariable("VINTORA_UPDATED_TZDIR") + "/Own/Shifting", incoming));
    const QList<Cell> cells = cellsAt(dir.path(), july, {july + 60}, {incoming, installed});
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells[0].time, QString("15:00:00"));
    QCOMPARE(cells[0].box.toInt(), 1);
    QVERIFY2(cells[0].tip.startsWith("Own/Shifting, UTC+3:00 (summer time) now; summer time ends"),
             qPrintable(cells[0].tip));
    QCOMPARE(cells[1].time, QString("17:01:00"));
    QCOMPARE(cells[1].box.toInt(), 0);
    QCOMPARE(cells[1].enabled, QString("disabled"));
    QVERIFY2(cells[1].tip.endsWith("Own/Shifting, UTC+5:00 now; no change this year"),
             qPrintable(cells[1].tip));
}

void TestPlaceZone::switchAndSettings()
{
    // A settings file from before ties: no "Auto DST Locations", both boxes stored checked.
    const TestProgramFolder folder("London,0,0\r\nMumbai,330,0\r\n");
    QVERIFY(writeFile(folder.filePath("ZELQ.zones"), "London,Europe/London\r\n"));
    const QString conf = folder.filePath("config/ZELQ/ZELQ.conf");
    // London's box stored clear in its summer: the zone's state wins over it.
    QVERIFY(writeFile(conf, "[Start]\nLocation 1=London\nDST 1=0\nLocation 2=Mumbai\nDST 2=1\n"));
    const QTimeZone london("Europe/London");
    auto londonSummer = [&] {
        return london.offsetFromUtc(QDateTime::currentDateTimeUtc()) > 0 ? 1 : 0;
    };
    // Cell i's offset from the local cell, in minutes, at the last tick.
    auto offsetOf = [](const Form1 &w, int cell) {
        return qRound((ui(w).model.ClockTime[cell] - ui(w).model.ClockTime[0]) * 1440.0);
    };
    const int local = QDateTime::currentDateTime().offsetFromUtc() / 60;
    {
        ClockTable clocks;
        Form1 w(clocks, folder.path());
        QVERIFY(ui(w).model.AutoDstLocations);
        QVERIFY(ui(w).mnuViewDSTLocations->isChecked());
        QCOMPARE(ui(w).mnuViewDSTLocations->text(), QString("Auto DST for &Locations"));
        QCOMPARE(ui(w).model.followedZone(1), QByteArray("Europe/London"));
        QCOMPARE(ui(w).model.followedZone(2), QByteArray());
        ui(w).Timer_Timer();
        // The tied place: the zone's time and state, its box not the user's.
        QCOMPARE(int(ui(w).DST[1]->value()), londonSummer());
        QVERIFY(!ui(w).DST[1]->isEnabled());
        QVERIFY(ui(w).DST[1]->toolTip().contains("Europe/London"));
        QCOMPARE(offsetOf(w, 1),
                 london.offsetFromUtc(QDateTime::currentDateTimeUtc()) / 60 - local);
        QVERIFY(
            ui(w).HomeDigitalTime[1]->accessibleDescription().startsWith("Europe/London, UTC+"));
        // The untied place: its stored box and the file's values, as before.
        QCOMPARE(int(ui(w).DST[2]->value()), 1);
        QVERIFY(ui(w).DST[2]->isEnabled());
        QCOMPARE(offsetOf(w, 2), 330 - local);

        // Off: the file's values, the box as it stood and the user's again.
        const int shown = int(ui(w).DST[1]->value());
        ui(w).mnuViewDSTLocations->trigger();
        QVERIFY(!ui(w).model.AutoDstLocations);
        QVERIFY(!ui(w).mnuViewDSTLocations->isChecked());
        QCOMPARE(ui(w).model.followedZone(1), QByteArray());
        QVERIFY(ui(w).DST[1]->isEnabled());
        QCOMPARE(int(ui(w).DST[1]->value()), shown);
        QCOMPARE(clocks.UtcOffset[1], Variant(0));
        QCOMPARE(offsetOf(w, 1), -local);
        QTest::mouseClick(ui(w).DST[1], Qt::LeftButton);
        QCOMPARE(int(ui(w).DST[1]->value()), 1 - shown);
        w.close();
    }
    // Written after the sixteen keys, and read back at the next start.
    const QByteArray written = readFile(conf);
    QVERIFY2(written.contains("Left=")
                 && written.indexOf("Auto DST Locations=False") > written.indexOf("Left="),
             written.constData());
    {
        ClockTable clocks;
        Form1 w(clocks, folder.path());
        QVERIFY(!ui(w).model.AutoDstLocations);
        QVERIFY(!ui(w).mnuViewDSTLocations->isChecked());
        QVERIFY(ui(w).DST[1]->isEnabled());
        // On again: the zone's state is back.
        QCOMPARE(ui(w).mnuViewDSTLocations->shortcut(), QKeySequence("Ctrl+Shift+D"));
        ui(w).mnuViewDSTLocations->trigger();
        QVERIFY(ui(w).model.AutoDstLocations);
        QCOMPARE(int(ui(w).DST[1]->value()), londonSummer());
        QVERIFY(!ui(w).DST[1]->isEnabled());

        // Update Data reads the tie file again: untied, London keeps its box, by hand.
        QVERIFY(writeFile(folder.filePath("ZELQ.zones"), "# none\r\n"));
        ui(w).Command3_Click();
        QCOMPARE(ui(w).model.followedZone(1), QByteArray());
        QVERIFY(ui(w).DST[1]->isEnabled());
        w.close();
    }
    QVERIFY(readFile(conf).contains("Auto DST Locations=True"));
}

void TestPlaceZone::clockSetAcrossChanges()
{
    // The system clock set forward past London's next change, then back before the
    // change its state began at: the tick works the state out again both ways.
    const TestProgramFolder folder("London,0,0\r\n");
    QVERIFY(writeFile(folder.filePath("ZELQ.zones"), "London,Europe/London\r\n"));
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    ui(w).Timer.stop();
    const QTimeZone london("Europe/London");
    for (const char *utc :
         {"2027-01-15T12:00:00Z", "2026-06-01T12:00:00Z", "2026-12-01T12:00:00Z"}) {
        const QDateTime at = QDateTime::fromString(utc, Qt::ISODate);
        // The local date value whose UTC, to the program, is at.
        const DateValue local = at.toSecsSinceEpoch() / 86400.0 + 25569.0
                                - clocks.LocalToUtc / 1440.0;
        ui(w).model.SystemClock = [local] {
            return local;
        };
        ui(w).Timer_Timer();
        QCOMPARE(faceDescription(ui(w).model.ClockTime[1]),
                 zoneTime(london, at.toSecsSinceEpoch()));
        QCOMPARE(int(ui(w).DST[1]->value()), london.isDaylightTime(at) ? 1 : 0);
    }
}

void TestPlaceZone::badTieFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("bad lines") << "lines"
                               << "On line 2, the zone key names no time zone";
    addBadFileRows(
        {"fifo", "large", "folder"},
        QString("cannot be read: it is too large (%1 bytes)").arg(MaxZoneTieFileBytes + 1));
    // No catalogue: its warning alone, not one about every tie.
    QTest::newRow("no catalogue") << "no catalogue"
                                  << "The location data file";
}

void TestPlaceZone::badTieFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const TestProgramFolder folder("London,0,60\r\nParis,60,60\r\n");
    const QString ties = folder.filePath("ZELQ.zones");
    if (kind == "lines") {
        QVERIFY(writeFile(ties, "London\r\nLondon,Europe/Londres\r\n"));
    } else if (kind == "fifo" || kind == "folder" || kind == "large") {
        QVERIFY(makeBadFile(kind, ties, MaxZoneTieFileBytes + 1));
    } else {
        QVERIFY(writeFile(ties, "London,Europe/London\r\n"));
        QVERIFY(QFile::remove(folder.filePath("ZELQ.dat")));
    }
    QVERIFY(writeFile(folder.filePath("config/ZELQ/ZELQ.conf"),
                      "[Start]\nLocation 1=London\nDST 1=1\n"));
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    QTRY_COMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    if (kind == "no catalogue") {
        QVERIFY2(seen.text.contains(says), qPrintable(seen.text));
        QVERIFY2(!seen.text.contains("ZELQ.zones"), qPrintable(seen.text));
        QCOMPARE(ui(w).model.Locations.LocCount, std::int16_t(-1));
        return;
    }
    QVERIFY2(seen.text.contains(QDir::toNativeSeparators(ties)), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(says), qPrintable(seen.text));
    if (kind == "lines")
        QVERIFY2(seen.text.contains("On line 1, the line is not"), qPrintable(seen.text));
    // The place falls back to the file, and nothing of the catalogue is lost.
    QCOMPARE(ui(w).model.Locations.LocCount, std::int16_t(1));
    QCOMPARE(ui(w).model.followedZone(1), QByteArray());
    QVERIFY(ui(w).DST[1]->isEnabled());
    QCOMPARE(int(ui(w).DST[1]->value()), 1);
    QCOMPARE(clocks.UtcOffset[1], Variant(0));
    QCOMPARE(clocks.DstBias[1], 60);
}

void TestPlaceZone::trimmedCatalogue()
{
    // The shipped tie file beside a catalogue cut down to two places, and one line of the
    // user's that ties Berlin again: that line alone is reported, once.
    const TestProgramFolder folder("Berlin,60,60\r\nTokyo,540,0\r\n");
    QByteArray ties = readFile(SHIPPED_ZONES);
    QVERIFY(ties.size() > 1000);
    if (!ties.endsWith('\n'))
        ties += "\r\n";
    const int repeated = int(ties.count('\n')) + 1;
    QVERIFY(writeFile(folder.filePath("ZELQ.zones"), ties + "Berlin,Europe/Paris\r\n"));
    QVERIFY(writeFile(folder.filePath("config/ZELQ/ZELQ.conf"),
                      "[Start]\nLocation 1=Berlin\nLocation 2=Tokyo\n"));
    BoxAnswerer boxes;
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0],
             QString("The zone file %1 was loaded with problems:\n\nOn line %2, the place was tied "
                     "on an earlier line already; the first tie holds.\n\nThose places show the "
                     "offset and DST change of the location data file, and their DST boxes work "
                     "by hand.")
                 .arg(QDir::toNativeSeparators(folder.filePath("ZELQ.zones")))
                 .arg(repeated));
    QCOMPARE(ui(w).model.followedZone(1), QByteArray("Europe/Berlin"));
    QCOMPARE(ui(w).model.followedZone(2), QByteArray("Asia/Tokyo"));

    // The shipped file alone beside it: no word at all.
    QVERIFY(writeFile(folder.filePath("ZELQ.zones"), ties));
    ui(w).Command3_Click();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(ui(w).model.followedZone(1), QByteArray("Europe/Berlin"));
}

void TestPlaceZone::placesByName()
{
    // Places the user added without a tie line, and two with one.
    const TestProgramFolder folder("Chisinau,120,60\r\n"    // its zone, at its offset
                                   "kuala lumpur,480,0\r\n" // letter case is no matter
                                   "Vilnius,-300,60\r\n"    // its zone is at +2:00
                                   "Pacific,-480,60\r\n"    // the city of two zones
                                   "London,0,60\r\n"        // tied to another zone
                                   "Paris,60,60\r\n"        // its line names no zone
                                   "\"Washington, D.C.\",-300,60\r\n");
    const QString ties = folder.filePath("ZELQ.zones");
    QVERIFY(writeFile(ties, "London,Europe/Dublin\r\nParis,Europe/Pariss\r\n"));
    QVERIFY(writeFile(folder.filePath("config/ZELQ/ZELQ.conf"),
                      "[Start]\nLocation 1=Chisinau\nLocation 2=kuala lumpur\n"
                      "Location 3=Vilnius\nDST 3=1\nLocation 4=London\n"));
    BoxAnswerer boxes; // the line that names no zone
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    ui(w).Timer.stop();
    // Not before the first frame: the zone list is not read on the way to it.
    QCOMPARE(ui(w).model.followedZone(1), QByteArray());
    QCOMPARE(ui(w).model.followedZone(4), QByteArray("Europe/Dublin"));
    w.show();
    QTRY_COMPARE(ui(w).model.followedZone(1), QByteArray("Europe/Chisinau"));
    QCOMPARE(ui(w).model.followedZone(2), QByteArray("Asia/Kuala_Lumpur"));
    QCOMPARE(ui(w).model.followedZone(3), QByteArray());
    QCOMPARE(ui(w).model.followedZone(4), QByteArray("Europe/Dublin"));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains("On line 2, the zone key names no time zone"),
             qPrintable(boxes.texts[0]));

    // The followed place: its zone's time and summer state, its box not the user's.
    const QTimeZone chisinau("Europe/Chisinau");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QCOMPARE(qRound((ui(w).model.ClockTime[1] - ui(w).model.ClockTime[0]) * 1440.0),
             (chisinau.offsetFromUtc(now) - QDateTime::currentDateTime().offsetFromUtc()) / 60);
    QCOMPARE(int(ui(w).DST[1]->value()), chisinau.isDaylightTime(now) ? 1 : 0);
    QVERIFY(!ui(w).DST[1]->isEnabled());
    const QString where = QDir::toNativeSeparators(ties);
    QVERIFY2(ui(w).DST[1]->toolTip().contains("Europe/Chisinau, found by the place's name")
                 && ui(w).DST[1]->toolTip().contains(where),
             qPrintable(ui(w).DST[1]->toolTip()));

    // The place whose zone is at another offset stays the user's, box and all, and says
    // how to tie it.
    QVERIFY(ui(w).DST[3]->isEnabled());
    QCOMPARE(int(ui(w).DST[3]->value()), 1);
    auto hint = [&](int cell) {
        const QString tip = ui(w).HomeDigitalTime[cell]->toolTip();
        [&] {
            QCOMPARE(ui(w).HomeDigitalTime[cell]->accessibleDescription(), tip);
        }();
        return tip;
    };
    QCOMPARE(hint(3), QString("UTC-4:00 now, from the location data file; its DST box adds 60 "
                              "minutes while checked. The time zone Europe/Vilnius bears its "
                              "name but is at UTC+2:00, not at UTC-5:00. To have it follow a "
                              "time zone, add the line Vilnius,Europe/Vilnius to %1.")
                          .arg(where));

    // Chosen while the window runs: found or not at once, each with its hint.
    ui(w).Combo1[2]->setEditText("Pacific");
    QCOMPARE(ui(w).model.followedZone(3), QByteArray());
    QVERIFY2(hint(3).endsWith(QString(". To have it follow a time zone, add the line "
                                      "Pacific,Area/City to %1, with its zone's key in the tz "
                                      "database, such as Europe/Paris, for Area/City.")
                                  .arg(where)),
             qPrintable(hint(3)));
    ui(w).Combo1[2]->setEditText("Washington, D.C.");
    QVERIFY2(hint(3).contains("add the line \"Washington, D.C.\",Area/City to"),
             qPrintable(hint(3)));
    ui(w).Combo1[2]->setEditText("Paris");
    QCOMPARE(ui(w).model.followedZone(3), QByteArray());
    QVERIFY2(hint(3).endsWith(QString(". Its line in %1 names no time zone of this system: give "
                                      "it the key of a zone of the tz database.")
                                  .arg(where)),
             qPrintable(hint(3)));
    ui(w).Combo1[2]->setEditText("Chisinau");
    QCOMPARE(ui(w).model.followedZone(3), QByteArray("Europe/Chisinau"));

    // A tie line added and read by Update Data wins over the name.
    QVERIFY(writeFile(ties, "London,Europe/Dublin\r\nChisinau,Europe/Bucharest\r\n"));
    ui(w).Command3_Click();
    QCOMPARE(ui(w).model.followedZone(1), QByteArray("Europe/Bucharest"));
    QVERIFY(!ui(w).DST[1]->toolTip().contains("name"));
    // Off, a place found by its name is the user's as a tied one is.
    ui(w).mnuViewDSTLocations->trigger();
    QCOMPARE(ui(w).model.followedZone(2), QByteArray());
    QVERIFY(ui(w).DST[2]->isEnabled());
    QVERIFY2(hint(2).startsWith("Asia/Kuala_Lumpur (Auto DST for Locations is off): "),
             qPrintable(hint(2)));
    w.close();
}

void TestPlaceZone::tieLineReadsBack()
{
    // The line an untied place's hint gives ties that place when the user adds it as it
    // stands: names as the data file reads them, some of which the tie file reads
    // otherwise unless they are quoted.
    const ParsedDataFile data = parseDataFile("Oslo,60,60\r\n"
                                              "\"Washington, D.C.\",-300,60\r\n"
                                              "\"  Camp  \",0,0\r\n"
                                              "#2 Office,60,60\r\n"
                                              "Say \"hi\",0,0\r\n");
    QCOMPARE(data.table.LocCount + 1, 5);
    for (int i = 0; i <= data.table.LocCount; ++i) {
        const QString name = data.table.LocName[i];
        const QString line = zoneTieLine(name, "Europe/Oslo");
        const ParsedZoneTies t = parseZoneTies(line.toUtf8() + "\r\n", data.table);
        QVERIFY2(t.zones.value(name) == "Europe/Oslo" && t.report.isClean(),
                 qPrintable(QString("%1 read as no tie of [%2]").arg(line, name)));
    }
}

void TestPlaceZone::byteOrderMarks()
{
    // Tie files pasted together bring a byte-order mark to the start of later lines: a
    // name after one is that name; a mark alone is no name, also where the catalogue has
    // a place without one.
    const QByteArray file = "\xEF\xBB\xBFLondon,Europe/London\r\n" // 1
                            "\xEF\xBB\xBFParis,Europe/Paris\r\n"   // 2
                            "\xEF\xBB\xBF,Asia/Tokyo\r\n"          // 3
                            "\"\xEF\xBB\xBF\",Asia/Tokyo\r\n";     // 4
    const ParsedZoneTies t = parseZoneTies(file, places({"London", "Paris", ""}));
    QCOMPARE(t.zones.size(), 2);
    QCOMPARE(t.zones.value("London"), QByteArray("Europe/London"));
    QCOMPARE(t.zones.value("Paris"), QByteArray("Europe/Paris"));
    QCOMPARE(t.report.malformedLines, (QList<int> {3, 4}));
}

namespace {

// A zone file's bytes with every local time type of its 64-bit data at offset seconds.
QByteArray withOffsets(QByteArray b, qint32 offset)
{
    // The header's counts: isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt.
    const auto count = [&b](qsizetype header, int i) {
        return qsizetype(qFromBigEndian<quint32>(b.constData() + header + 20 + 4 * i));
    };
    const qsizetype second = 44 + count(0, 3) * 5 + count(0, 4) * 6 + count(0, 5) + count(0, 2) * 8
                             + count(0, 1) + count(0, 0);
    const qsizetype types = second + 44 + count(second, 3) * 9;
    for (qsizetype i = 0; i < count(second, 4); ++i)
        qToBigEndian(offset, b.data() + types + 6 * i);
    return b;
}

} // namespace

void TestPlaceZone::offsetRange()
{
    // Offsets as RFC 8536 bounds them, more than 25 hours behind UTC and less than 26
    // ahead; a file with any other is no zone file.
    const QByteArray london = readFile("/usr/share/zoneinfo/Europe/London");
    QVERIFY(parseTzif(london).valid);
    const struct {
        qint32 offset;
        bool valid;
    } rows[] = {{93599, true},   {-89999, true},         {93600, false},
                {-90000, false}, {7 * 86400 - 1, false}, {-7 * 86400 + 1, false}};
    for (const auto &r : rows)
        QVERIFY2(parseTzif(withOffsets(london, r.offset)).valid == r.valid,
                 qPrintable(QString::number(r.offset)));
}

void TestPlaceZone::offsetOutOfRangeShowsFileValues()
{
    // A zone file that Qt takes, with an offset of a week: the tied place shows the data
    // file's offset and DST change, as for any zone file that is no use, not a date a
    // week on.
    if (!insideOwnDatabase("offsetOutOfRangeShowsFileValues"))
        return;
    const QByteArray own = readFile("/usr/share/zoneinfo/Own/Shifting");
    QVERIFY(writeFile("/usr/share/zoneinfo/Own/Far", withOffsets(own, 7 * 86400 - 1)));
    const qint64 july = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    QTemporaryDir dir;
    QVERIFY(makeFolder(dir.path(), "Own/Far"));
    const QList<Cell> cells = cellsAt(dir.path(), july);
    QCOMPARE(cells.size(), 1);
    // 12:00 UTC, 7 minutes and 11 of DST ahead.
    QCOMPARE(cells[0].time, QString("12:18:00"));
    QCOMPARE(cells[0].box.toInt(), 1);
    QCOMPARE(cells[0].enabled, QString("enabled"));
    QVERIFY2(cells[0].tip.startsWith("Own/Far (its zone file cannot be used): UTC+0:18 now, "
                                     "from the location data file"),
             qPrintable(cells[0].tip));
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--cell") == 0)
        return printCell(argc, argv);
    QApplication app(argc, argv);
    TestPlaceZone test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placezone.moc"
