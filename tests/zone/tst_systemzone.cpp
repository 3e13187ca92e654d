// GetTimeZoneInformation and the start-up's local zone on the real tz database. Each
// row re-runs this program with the row's TZ and a wall clock fixed by libfaketime, and
// compares what the child printed. Rows name zones of the machine's database, zones of
// the test's own (ownzones.zi, compiled with zic into a temporary TZDIR), or no zone
// file at all (POSIX strings, an empty or unknown TZ).
//
// A row's time is a day, meaning local noon with the clock running from there, or an
// instant to the second ("2026-11-01T01:59:59-07:00"), at which the clock stands still.
#include "clock/clocktable.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "zone/timezoneinformation.h"

#include "programfolder.h"

#include "testfiles.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace vintora;

namespace {

// Where a row's TZ is looked up.
enum class Source {
    Database, // a zone of the machine's tz database; the row is skipped where it is missing
    Own,      // a zone of ownzones.zi
    NoFile,   // read by the C library without a zone file, or not found at all
};

// The child's clock: its local date and the seconds since the epoch.
QStringList clock()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    return {QString::asprintf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
            QString::number(qint64(now))};
}

// Child: the record and result, one field per line.
int printRecord()
{
    TimeZoneInformation tzi;
    tzi.StandardBias = 99; // every field is the call's to write
    const std::uint32_t result = GetTimeZoneInformation(&tzi);
    QStringList out = clock();
    out << QString::number(tzi.Bias) << QString::number(tzi.DaylightBias) << QString::number(result)
        << QString::number(tzi.StandardBias);
    std::fputs(qPrintable(out.join('\n')), stdout);
    return 0;
}

// Child: the main window's start-up, what it made of the local zone, and the times of
// the local cell and of the first location (the catalogue's one place, "Greenwich" at
// UTC) after a tick.
int printStartUp(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ClockTable clocks;
    const TestProgramFolder folder;
    Form1 w(clocks, folder.path());
    ui(w).Timer_Timer();
    QStringList out = clock();
    out << (clocks.AutoDst ? "auto" : "manual")
        << (ui(w).mnuViewDST->isChecked() ? "marked" : "clear")
        << (clocks.UtcOffset[0].kind() == Variant::Kind::Integer ? "whole" : "other")
        << clocks.UtcOffset[0].toText() << QString::number(clocks.DstBias[0])
        << (clocks.DstOn[0] ? "on" : "off") << QString::number(ui(w).DST[0]->value())
        << QString::number(clocks.LocalToUtc) << ui(w).Combo1[0]->currentText()
        << ui(w).HomeDigitalTime[0]->text().right(5) << ui(w).HomeDigitalTime[1]->text().right(5);
    std::fputs(qPrintable(out.join('\n')), stdout);
    return 0;
}

// ownZoneDir: where the zones of ownzones.zi were compiled to.
bool haveZone(const QString &ownZoneDir, Source source, const QString &tz)
{
    switch (source) {
    case Source::Database:
        return QFile::exists(qEnvironmentVariable("TZDIR", "/usr/share/zoneinfo") + '/' + tz);
    case Source::Own:
        return QFile::exists(ownZoneDir + '/' + tz);
    case Source::NoFile:
        return true;
    }
    return false;
}

bool isInstant(const QString &when)
{
    return when.contains('T');
}

qint64 instant(const QString &when)
{
    return QDateTime::fromString(when, Qt::ISODate).toSecsSinceEpoch();
}

QStringList runChild(const QString &ownZoneDir, const QString &mode, Source source,
                     const QString &tz, const QString &when)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", tz);
    if (source == Source::Own)
        env.insert("TZDIR", ownZoneDir);
    if (isInstant(when)) {
        // Seconds since the epoch, so that an hour that a change back repeats is no
        // question; without "@" the clock stands still at them.
        env.insert("FAKETIME_FMT", "%s");
        env.insert("FAKETIME", QString::number(instant(when)));
    } else {
        env.insert("FAKETIME", "@" + when + " 12:00:00");
    }
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("LD_PRELOAD", VINTORA_FAKETIME_LIB);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {mode});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n');
}

// The child's clock was the row's: its day, or its instant to the second.
bool clockWas(const QStringList &out, const QString &when)
{
    return isInstant(when) ? out[1].toLongLong() == instant(when) : out[0] == when;
}

} // namespace

class TestSystemZone : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void record_data();
    void record();
    void startUp_data();
    void startUp();
    void cell_data();
    void cell();

private:
    // The zones of ownzones.zi, compiled once for the whole run.
    QTemporaryDir ownZones_;
    QString ownZoneDir() const { return ownZones_.filePath(QStringLiteral("zoneinfo")); }
};

void TestSystemZone::initTestCase()
{
    QVERIFY(ownZones_.isValid());
    const QString zic = compileZones(VINTORA_OWN_ZONES, ownZoneDir());
    QVERIFY2(zic.isEmpty(), qPrintable(zic));
}

void TestSystemZone::record_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("daylightBias");
    QTest::addColumn<int>("result");

    struct Row {
        Source source;
        const char *tz, *when;
        int bias, daylightBias, result;
    };
    constexpr Source Db = Source::Database, Own = Source::Own, NoFile = Source::NoFile;
    const Row rows[] = {
        // Zones of the database whose rules have stood for many years.
        {Db, "America/New_York", "2026-01-15", 300, -60, 1},
        {Db, "America/New_York", "2026-07-15", 300, -60, 2},
        {Db, "Europe/London", "2026-01-15", 0, -60, 1},
        {Db, "Europe/London", "2026-07-15", 0, -60, 2},
        // The database marks Irish winter as the daylight time, an hour behind summer;
        // reported as London is, with winter standard.
        {Db, "Europe/Dublin", "2026-01-15", 0, -60, 1},
        {Db, "Europe/Dublin", "2026-07-15", 0, -60, 2},
        {Db, "Asia/Kolkata", "2026-07-15", -330, 0, 0},
        {Db, "Asia/Kathmandu", "2026-01-15", -345, 0, 0},
        // Half an hour of DST, in the southern summer.
        {Db, "Australia/Lord_Howe", "2026-01-15", -630, -30, 2},
        {Db, "Australia/Lord_Howe", "2026-07-15", -630, -30, 1},
        {Db, "Pacific/Auckland", "2026-01-15", -720, -60, 2},
        {Db, "Pacific/Auckland", "2026-07-15", -720, -60, 1},
        // The southern summer across the local new year: the last second of the old year
        // and the first of the new one.
        {Db, "Australia/Sydney", "2026-12-31T23:59:59+11:00", -600, -60, 2},
        {Db, "Australia/Sydney", "2027-01-01T00:00:00+11:00", -600, -60, 2},
        {Db, "UTC", "2026-07-15", 0, 0, 0},
        // Two hours of DST.
        {Db, "Antarctica/Troll", "2026-01-15", 0, -120, 1},
        {Db, "Antarctica/Troll", "2026-07-15", 0, -120, 2},
        // DST given up in 2019: no daylight time in the year asked about.
        {Db, "America/Sao_Paulo", "2026-01-15", 180, 0, 0},
        // Where the database has British Columbia keep its summer time as standard time
        // from 1 November 2026, daylight time still counts from PST, not from the later
        // MST (Own/KeepsSummer holds that case on any database); elsewhere an ordinary
        // summer.
        {Db, "America/Vancouver", "2026-07-15", 480, -60, 2},
        // A summer time begun the year before, kept as standard time from March 2025.
        {Db, "America/Coyhaique", "2025-01-15", 240, -60, 2},

        // POSIX TZ strings: the rules are in the string itself.
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-01-15", 300, -60, 1},
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-07-15", 300, -60, 2},
        // The last second of winter time and the first of summer time...
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-03-08T01:59:59-05:00", 300, -60, 1},
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-03-08T03:00:00-04:00", 300, -60, 2},
        // ... and of summer and winter time, where the wall clock repeats the hour.
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-11-01T01:59:59-04:00", 300, -60, 2},
        {NoFile, "EST5EDT,M3.2.0,M11.1.0", "2026-11-01T01:00:00-05:00", 300, -60, 1},
        {NoFile, "<+0545>-5:45", "2026-01-15", -345, 0, 0},
        // A TZ that names no zone: the C library keeps time in UTC then (under the name it
        // was given), and so does the record, so the local cell agrees with the clock.
        {NoFile, "", "2026-07-15", 0, 0, 0},
        {NoFile, "Nowhere/Invalid", "2026-07-15", 0, 0, 0},

        // Keeps its summer time as its new standard time from 1 November 2026. In the
        // last summer, to its last second, daylight time counts from the winter time it
        // left: mid-July and that second lie nearer to the new standard time.
        {Own, "Own/KeepsSummer", "2026-07-15", 480, -60, 2},
        {Own, "Own/KeepsSummer", "2026-11-01T01:59:59-07:00", 480, -60, 2},
        // From the change on, the clock's -7:00 is standard time, with nothing to add.
        {Own, "Own/KeepsSummer", "2026-11-01T02:00:00-07:00", 420, 0, 1},
        {Own, "Own/KeepsSummer", "2027-01-15", 420, 0, 0},
        // Stays on winter time from 2027: DST in the year up to its last second, none in
        // the next from its first. The local year counts, not UTC's, already 2027.
        {Own, "Own/KeepsWinter", "2026-12-31T23:59:59-04:00", 240, -60, 1},
        {Own, "Own/KeepsWinter", "2027-01-01T00:00:00-04:00", 240, 0, 0},
        // Negative DST, reported with winter as standard time and summer as daylight time,
        // to the last second of summer and from the first of winter.
        {Own, "Own/NegativeDst", "2026-01-15", -120, -60, 1},
        {Own, "Own/NegativeDst", "2026-07-15", -120, -60, 2},
        {Own, "Own/NegativeDst", "2026-10-25T03:59:59+03:00", -120, -60, 2},
        {Own, "Own/NegativeDst", "2026-10-25T03:00:00+02:00", -120, -60, 1},
        // Half an hour of DST west of Greenwich.
        {Own, "Own/HalfHourDst", "2026-01-15", 210, -30, 1},
        {Own, "Own/HalfHourDst", "2026-07-15", 210, -30, 2},
        // Southern summer across the new year: the record of the local year (UTC is still
        // in 2026 at both seconds).
        {Own, "Own/South", "2026-07-15", -600, -60, 1},
        {Own, "Own/South", "2026-12-31T23:59:59+11:00", -600, -60, 2},
        {Own, "Own/South", "2027-01-01T00:00:00+11:00", -600, -60, 2},
        // Seconds to minutes, halves to even: 60.5 -> 60, 61.5 -> 62, either side of UTC.
        {Own, "Own/Plus60m30s", "2026-01-15", -60, 0, 0},
        {Own, "Own/Plus61m30s", "2026-01-15", -62, 0, 0},
        {Own, "Own/Minus60m30s", "2026-01-15", 60, 0, 0},
        {Own, "Own/Minus61m30s", "2026-01-15", 62, 0, 0},
        {Own, "Own/Plus60m30sDst", "2026-07-15", -60, -46, 2},
    };
    for (const Row &r : rows)
        QTest::addRow("%s@%s", *r.tz ? r.tz : "(empty)", r.when)
            << r.source << QString(r.tz) << QString(r.when) << r.bias << r.daylightBias << r.result;
}

void TestSystemZone::record()
{
    QFETCH(Source, source);
    QFETCH(QString, tz);
    QFETCH(QString, when);
    if (!haveZone(ownZoneDir(), source, tz)) {
        // The test's own zones are always there; only a database zone may be missing.
        QVERIFY2(source != Source::Own,
                 qPrintable(tz + " was not compiled from the test's own zones"));
        QSKIP("zone file missing from this machine");
    }
    const QStringList out = runChild(ownZoneDir(), "--record", source, tz, when);
    QCOMPARE(out.size(), 6);
    QVERIFY(clockWas(out, when)); // the fixed clock is in force
    QTEST(out[2].toInt(), "bias");
    QTEST(out[3].toInt(), "daylightBias");
    QTEST(out[4].toInt(), "result");
    QCOMPARE(out[5], QString("0"));
}

// The real window's start-up in automatic mode: the zone into cell 0 and its DST(0)
// box, LocalToUtc from them, and after a tick the local cell and a place at UTC, whose
// times are worked out from the zone's rules.
void TestSystemZone::startUp_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("utcOffset");
    QTest::addColumn<int>("dstBias");
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<int>("localToUtc");
    QTest::addColumn<QString>("localTime");
    QTest::addColumn<QString>("greenwichTime");

    struct Row {
        const char *label;
        Source source;
        const char *tz, *when, *utcOffset;
        int dstBias;
        bool dstOn;
        int localToUtc;
        const char *localTime, *greenwichTime;
    };
    constexpr Source Db = Source::Database, Own = Source::Own, NoFile = Source::NoFile;
    const Row rows[] = {
        {"UTC+12 in DST", Db, "Pacific/Auckland", "2026-01-15", "720", 60, true, -780, "12:00",
         "23:00"},
        {"UTC-5 outside DST", Db, "America/New_York", "2026-01-15", "-300", 60, false, 300, "12:00",
         "17:00"},
        {"UTC+5:30 without DST", Db, "Asia/Kolkata", "2026-07-15", "330", 0, false, -330, "12:00",
         "06:30"},
        {"Irish summer", Db, "Europe/Dublin", "2026-07-15", "0", 60, true, -60, "12:00", "11:00"},
        {"half-hour DST", Db, "Australia/Lord_Howe", "2026-01-15", "630", 30, true, -660, "12:00",
         "01:00"},
        {"own half-hour DST", Own, "Own/HalfHourDst", "2026-07-15", "-210", 30, true, 180, "12:00",
         "15:00"},
        {"own negative DST, winter", Own, "Own/NegativeDst", "2026-01-15", "120", 60, false, -120,
         "12:00", "10:00"},
        {"own negative DST, summer", Own, "Own/NegativeDst", "2026-07-15", "120", 60, true, -180,
         "12:00", "09:00"},
        {"keeping summer time, its last summer", Own, "Own/KeepsSummer", "2026-07-15", "-480", 60,
         true, 420, "12:00", "19:00"},
        {"keeping summer time, as new standard time", Own, "Own/KeepsSummer",
         "2026-11-01T02:00:00-07:00", "-420", 0, false, 420, "02:00", "09:00"},
        // The cell holds whole minutes: Greenwich shows 11:00 at 10:59:30 UTC, 13:02 at
        // 13:01:30.
        {"UTC+60.5 minutes", Own, "Own/Plus60m30s", "2026-01-15", "60", 0, false, -60, "12:00",
         "11:00"},
        {"UTC-61.5 minutes", Own, "Own/Minus61m30s", "2026-01-15", "-62", 0, false, 62, "12:00",
         "13:02"},
        // A zone that counts leap seconds: its clock's 1483228826 is 2016-12-31 23:59:60,
        // which the cells show as the minute it ends.
        {"leap second", Db, "right/UTC", "2017-01-01T00:00:26Z", "0", 0, false, 0, "23:59",
         "23:59"},
        {"empty TZ", NoFile, "", "2026-07-15", "0", 0, false, 0, "12:00", "12:00"},
        {"unknown TZ", NoFile, "Nowhere/Invalid", "2026-07-15", "0", 0, false, 0, "12:00", "12:00"},
    };
    for (const Row &r : rows)
        QTest::addRow("%s", r.label)
            << r.source << QString(r.tz) << QString(r.when) << QString(r.utcOffset) << r.dstBias
            << r.dstOn << r.localToUtc << QString(r.localTime) << QString(r.greenwichTime);
}

void TestSystemZone::startUp()
{
    QFETCH(Source, source);
    QFETCH(QString, tz);
    QFETCH(QString, when);
    QFETCH(bool, dstOn);
    if (!haveZone(ownZoneDir(), source, tz)) {
        // The test's own zones are always there; only a database zone may be missing.
        QVERIFY2(source != Source::Own,
                 qPrintable(tz + " was not compiled from the test's own zones"));
        QSKIP("zone file missing from this machine");
    }
    const QStringList out = runChild(ownZoneDir(), "--startup", source, tz, when);
    QCOMPARE(out.size(), 13);
    QVERIFY(clockWas(out, when));
    QCOMPARE(out[2], QString("auto"));
    QCOMPARE(out[3], QString("marked"));
    QCOMPARE(out[4], QString("whole")); // a 32-bit whole number, as the record holds it
    QTEST(out[5], "utcOffset");
    QTEST(out[6].toInt(), "dstBias");
    QCOMPARE(out[7], QString(dstOn ? "on" : "off"));
    QCOMPARE(out[8].toInt(), dstOn ? 1 : 0); // the DST(0) box agrees
    QTEST(out[9].toInt(), "localToUtc");
    QCOMPARE(out[10], QString("Greenwich"));
    QTEST(out[11], "localTime");
    QTEST(out[12], "greenwichTime");
}

// What cell 0 takes from a record, for records the machine's zones cannot give.
void TestSystemZone::cell_data()
{
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("standardBias");
    QTest::addColumn<int>("daylightBias");
    QTest::addColumn<uint>("result");
    QTest::addColumn<int>("utcOffset");
    QTest::addColumn<int>("dstBias");
    QTest::addColumn<bool>("dstOn");

    QTest::addRow("daylight") << -720 << 0 << -60 << TIME_ZONE_ID_DAYLIGHT << 720 << 60 << true;
    QTest::addRow("standard") << 300 << 0 << -60 << TIME_ZONE_ID_STANDARD << -300 << 60 << false;
    QTest::addRow("StandardBias ignored")
        << 300 << -45 << -60 << TIME_ZONE_ID_STANDARD << -300 << 60 << false;
    QTest::addRow("no DST, DaylightBias as given")
        << -330 << 0 << -60 << TIME_ZONE_ID_UNKNOWN << 330 << 60 << false;
    QTest::addRow("failure counts as DST off")
        << 300 << 0 << -60 << TIME_ZONE_ID_INVALID << -300 << 60 << false;
}

void TestSystemZone::cell()
{
    QFETCH(int, bias);
    QFETCH(int, standardBias);
    QFETCH(int, daylightBias);
    QFETCH(uint, result);
    TimeZoneInformation tzi;
    tzi.Bias = bias;
    tzi.StandardBias = standardBias;
    tzi.DaylightBias = daylightBias;
    const SystemZoneCell c = systemZoneCell(tzi, result);
    QTEST(int(c.utcOffset), "utcOffset");
    QTEST(int(c.dstBias), "dstBias");
    QTEST(c.dstOn, "dstOn");
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--record") == 0)
        return printRecord();
    if (argc == 2 && qstrcmp(argv[1], "--startup") == 0)
        return printStartUp(argc, argv);
    QCoreApplication app(argc, argv);
    TestSystemZone test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemzone.moc"
