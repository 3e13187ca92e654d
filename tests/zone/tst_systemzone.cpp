// GetTimeZoneInformation and the start-up's local zone on the real tz database. Each
// row re-runs this program with the row's TZ and a wall clock fixed by libfaketime at
// the row's date, and compares what the child printed.
#include "app/clocktable.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "zone/timezoneinformation.h"

#include "programfolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace vintora;

namespace {

QString name(const std::array<char16_t, 32> &n)
{
    QString s;
    for (char16_t c : n) {
        if (!c)
            break;
        s += QChar(c);
    }
    return s;
}

QString date(const SystemTime &d)
{
    return QString::asprintf("%d/%d/%d %02d:%02d", d.wMonth, d.wDayOfWeek, d.wDay, d.wHour,
                             d.wMinute);
}

QString today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    return QString::asprintf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Child: the record and result, one field per line.
int printRecord()
{
    TimeZoneInformation tzi;
    tzi.StandardBias = 99; // every field is the call's to write
    const std::uint32_t result = GetTimeZoneInformation(&tzi);
    const QStringList out {today(),
                           QString::number(tzi.Bias),
                           QString::number(tzi.DaylightBias),
                           QString::number(result),
                           name(tzi.StandardName),
                           name(tzi.DaylightName),
                           date(tzi.DaylightDate),
                           date(tzi.StandardDate),
                           QString::number(tzi.StandardBias)};
    std::fputs(qPrintable(out.join('\n')), stdout);
    return 0;
}

// Child: the main window's start-up, and what it made of the local zone.
int printStartUp(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ClockTable clocks;
    const TestProgramFolder folder;
    Form1 w(clocks, folder.path());
    const QStringList out {today(),
                           clocks.AutoDst ? "auto" : "manual",
                           w.mnuViewDST->isChecked() ? "marked" : "clear",
                           clocks.UtcOffset[0].kind() == Variant::Kind::Integer ? "whole" : "other",
                           clocks.UtcOffset[0].toText(),
                           QString::number(clocks.DstBias[0]),
                           clocks.DstOn[0] ? "on" : "off",
                           QString::number(w.DST[0]->value()),
                           QString::number(clocks.LocalToUtc)};
    std::fputs(qPrintable(out.join('\n')), stdout);
    return 0;
}

bool haveZone(const QString &tz)
{
    const QString dir = qEnvironmentVariable("TZDIR", "/usr/share/zoneinfo");
    return QFile::exists(dir + '/' + tz);
}

QStringList runChild(const QString &mode, const QString &tz, const QString &day)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", tz);
    env.insert("FAKETIME", "@" + day + " 12:00:00");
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

} // namespace

class TestSystemZone : public QObject {
    Q_OBJECT
private slots:
    void record_data();
    void record();
    void startUp_data();
    void startUp();
    void cell_data();
    void cell();
};

void TestSystemZone::record_data()
{
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("daylightBias");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("daylightDate"); // month/weekday/week hh:mm, week 5 = last
    QTest::addColumn<QString>("standardDate");

    struct Row {
        const char *tz, *day;
        int bias, daylightBias, result;
        const char *names, *daylightDate, *standardDate;
    };
    const Row rows[] = {
        {"America/New_York", "2026-01-15", 300, -60, 1, "EST EDT", "3/0/2 02:00", "11/0/1 02:00"},
        {"America/New_York", "2026-07-15", 300, -60, 2, "EST EDT", "3/0/2 02:00", "11/0/1 02:00"},
        {"Europe/London", "2026-01-15", 0, -60, 1, "GMT BST", "3/0/5 01:00", "10/0/5 02:00"},
        {"Europe/London", "2026-07-15", 0, -60, 2, "GMT BST", "3/0/5 01:00", "10/0/5 02:00"},
        // The database marks Irish winter as the daylight time, an hour behind summer;
        // reported as London is, with winter standard.
        {"Europe/Dublin", "2026-01-15", 0, -60, 1, "GMT IST", "3/0/5 01:00", "10/0/5 02:00"},
        {"Europe/Dublin", "2026-07-15", 0, -60, 2, "GMT IST", "3/0/5 01:00", "10/0/5 02:00"},
        {"Asia/Kolkata", "2026-07-15", -330, 0, 0, "IST IST", "0/0/0 00:00", "0/0/0 00:00"},
        {"Asia/Kathmandu", "2026-01-15", -345, 0, 0, "+0545 +0545", "0/0/0 00:00", "0/0/0 00:00"},
        // Half an hour of DST, in the southern summer.
        {"Australia/Lord_Howe", "2026-01-15", -630, -30, 2, "+1030 +11", "10/0/1 02:00",
         "4/0/1 02:00"},
        {"Australia/Lord_Howe", "2026-07-15", -630, -30, 1, "+1030 +11", "10/0/1 02:00",
         "4/0/1 02:00"},
        {"Pacific/Auckland", "2026-01-15", -720, -60, 2, "NZST NZDT", "9/0/5 02:00", "4/0/1 03:00"},
        {"Pacific/Auckland", "2026-07-15", -720, -60, 1, "NZST NZDT", "9/0/5 02:00", "4/0/1 03:00"},
        {"UTC", "2026-07-15", 0, 0, 0, "UTC UTC", "0/0/0 00:00", "0/0/0 00:00"},
        // Two hours of DST.
        {"Antarctica/Troll", "2026-01-15", 0, -120, 1, "+00 +02", "3/0/5 01:00", "10/0/5 03:00"},
        {"Antarctica/Troll", "2026-07-15", 0, -120, 2, "+00 +02", "3/0/5 01:00", "10/0/5 03:00"},
        // DST given up in 2019: no daylight time in the year asked about.
        {"America/Sao_Paulo", "2026-01-15", 180, 0, 0, "-03 -03", "0/0/0 00:00", "0/0/0 00:00"},
        // The last summer before staying on summer time as the new standard time (from
        // 1 November 2026): daylight time still counts from PST, not from the later MST.
        {"America/Vancouver", "2026-07-15", 480, -60, 2, "PST PDT", "3/0/2 02:00", "11/0/1 02:00"},
        // A summer time begun the year before, kept as standard time from March 2025.
        {"America/Coyhaique", "2025-01-15", 240, -60, 2, "-04 -03", "0/0/0 00:00", "3/4/3 00:00"},
    };
    for (const Row &r : rows)
        QTest::addRow("%s@%s", r.tz, r.day)
            << QString(r.tz) << QString(r.day) << r.bias << r.daylightBias << r.result
            << QString(r.names) << QString(r.daylightDate) << QString(r.standardDate);
}

void TestSystemZone::record()
{
    QFETCH(QString, tz);
    QFETCH(QString, day);
    if (!haveZone(tz))
        QSKIP("zone file missing from this machine");
    const QStringList out = runChild("--record", tz, day);
    QCOMPARE(out.size(), 9);
    QCOMPARE(out[0], day); // the fixed clock is in force
    QTEST(out[1].toInt(), "bias");
    QTEST(out[2].toInt(), "daylightBias");
    QTEST(out[3].toInt(), "result");
    QTEST(out[4] + ' ' + out[5], "names");
    QTEST(out[6], "daylightDate");
    QTEST(out[7], "standardDate");
    QCOMPARE(out[8], QString("0"));
}

void TestSystemZone::startUp_data()
{
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("utcOffset");
    QTest::addColumn<int>("dstBias");
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<int>("localToUtc");

    QTest::addRow("UTC+12 in DST") << "Pacific/Auckland" << "2026-01-15" << "720" << 60 << true
                                   << -780;
    QTest::addRow("UTC-5 outside DST") << "America/New_York" << "2026-01-15" << "-300" << 60
                                       << false << 300;
    QTest::addRow("UTC+5:30 without DST") << "Asia/Kolkata" << "2026-07-15" << "330" << 0 << false
                                          << -330;
    QTest::addRow("Irish summer") << "Europe/Dublin" << "2026-07-15" << "0" << 60 << true << -60;
    QTest::addRow("half-hour DST") << "Australia/Lord_Howe" << "2026-01-15" << "630" << 30 << true
                                   << -660;
}

void TestSystemZone::startUp()
{
    QFETCH(QString, tz);
    QFETCH(QString, day);
    QFETCH(bool, dstOn);
    if (!haveZone(tz))
        QSKIP("zone file missing from this machine");
    const QStringList out = runChild("--startup", tz, day);
    QCOMPARE(out.size(), 9);
    QCOMPARE(out[0], day);
    QCOMPARE(out[1], QString("auto"));
    QCOMPARE(out[2], QString("marked"));
    QCOMPARE(out[3], QString("whole")); // a 32-bit whole number, as the record holds it
    QTEST(out[4], "utcOffset");
    QTEST(out[5].toInt(), "dstBias");
    QCOMPARE(out[6], QString(dstOn ? "on" : "off"));
    QCOMPARE(out[7].toInt(), dstOn ? 1 : 0); // the DST(0) box agrees
    QTEST(out[8].toInt(), "localToUtc");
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
    QTest::addRow("StandardBias ignored") << 300 << -45 << -60 << TIME_ZONE_ID_STANDARD << -300
                                          << 60 << false;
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
