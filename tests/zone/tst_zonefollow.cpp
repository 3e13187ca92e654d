// The main window's tick following the system's zone while the program runs, on the real
// clock reading of the program: libfaketime holds the wall clock at the instant written
// in a file, which the test rewrites (a second before a change, a second after), and the
// zone is the C library's own, through TZ, or /etc/localtime replaced in a mount
// namespace of this process. The catalogue's places are all Abidjan (UTC, no DST), so
// the corners must show UTC whatever the local zone does.
#include "clock/clocktable.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "zone/timezoneinformation.h"

#include "form1access.h"
#include "programfolder.h"

#include "testfiles.h"
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace vintora;

namespace {

QString clockFile()
{
    return qEnvironmentVariable("FAKETIME_TIMESTAMP_FILE");
}

// The wall clock stands at this instant until set again.
bool setClock(qint64 utcSeconds)
{
    QFile f(clockFile());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && f.write(QByteArray::number(utcSeconds) + '\n') > 0;
}

DateValue dateValue(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return *dateSerial({d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()});
}

// What the window must show at utcSeconds when the local zone is offsetMinutes ahead of
// UTC and on daylight time or not.
struct Expected {
    DateValue local, utc;
    std::int32_t localToUtc;
    int box0;
};

Expected expected(qint64 utcSeconds, int offsetMinutes, bool daylight)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
    return {dateValue(utc.addSecs(offsetMinutes * 60)), dateValue(utc), -offsetMinutes,
            daylight ? 1 : 0};
}

// Empty when the window shows e after a tick, else what differs.
QString differences(Form1 &w, const Expected &e)
{
    ui(w).Timer_Timer();
    QStringList d;
    const auto show = [](DateValue v) {
        const DateParts p = dateParts(v);
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                                 p.minute, p.second);
    };
    if (ui(w).model.ClockTime[0] != e.local)
        d << "local " + show(ui(w).model.ClockTime[0]) + " for " + show(e.local);
    for (int i = 1; i < CellCount; ++i)
        if (ui(w).model.ClockTime[i] != e.utc)
            d << QString("cell %1 ").arg(i) + show(ui(w).model.ClockTime[i]) + " for "
                     + show(e.utc);
    if (ui(w).model.clocks.LocalToUtc != e.localToUtc)
        d << QString("LocalToUtc %1 for %2").arg(ui(w).model.clocks.LocalToUtc).arg(e.localToUtc);
    if (ui(w).DST[0]->value() != e.box0)
        d << QString("DST(0) %1 for %2").arg(ui(w).DST[0]->value()).arg(e.box0);
    return d.join("; ");
}

// A mount namespace of this process's own, so that /etc/localtime can be replaced for it
// alone: as root, or as root of a user namespace where the system allows one. Empty when
// made, else why not.
QString enterPrivateMounts()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        const int asUser = errno;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QString("unshare: %1, and in a user namespace: %2")
                .arg(std::strerror(asUser), std::strerror(errno));
        const auto put = [](const char *path, const QByteArray &text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return "the user namespace's uid or gid map cannot be written";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        const int error = errno;
        return QString("its mounts cannot be made private: %1%2")
            .arg(std::strerror(error),
                 error == EINVAL ? " (/ is no mount point, as in a chroot)" : "");
    }
    return {};
}

QString privateMountsWhyNot;

} // namespace

class TestZoneFollow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void acrossAChange_data();
    void acrossAChange();
    void manualModeStays();
    void systemZoneReplaced();

private:
    void setZone(const QByteArray &tz);
    QTemporaryDir ownZones_;
    QString ownZoneDir() const { return ownZones_.filePath(QStringLiteral("zoneinfo")); }
};

void TestZoneFollow::initTestCase()
{
    QVERIFY2(!clockFile().isEmpty(), "run under libfaketime with FAKETIME_TIMESTAMP_FILE");
    QVERIFY(setClock(QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
    QCOMPARE(std::time(nullptr),
             QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());

    QVERIFY(ownZones_.isValid());
    const QString zic = compileZones(VINTORA_OWN_ZONES, ownZoneDir());
    QVERIFY2(zic.isEmpty(), qPrintable(zic));
}

void TestZoneFollow::init()
{
    qunsetenv("TZDIR");
}

void TestZoneFollow::setZone(const QByteArray &tz)
{
    if (tz.startsWith("Own/"))
        qputenv("TZDIR", QFile::encodeName(ownZoneDir()));
    qputenv("TZ", tz);
    tzset();
}

void TestZoneFollow::acrossAChange_data()
{
    // The change and the offsets either side: for zones of the machine's database from Qt's
    // own reading of it, the first change of 2027; for the test's own zones from their rules
    // in ownzones.zi.
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<int>("before"); // minutes ahead of UTC, and on DST or not
    QTest::addColumn<bool>("dstBefore");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("dstAfter");
    const QDateTime from(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    for (const char *zone : {"Europe/Berlin", "Australia/Sydney", "Australia/Lord_Howe",
                             "America/St_Johns", "Australia/Adelaide"}) {
        const QTimeZone z(zone);
        if (!z.isValid())
            continue;
        const QTimeZone::OffsetData t = z.nextTransition(from);
        const QTimeZone::OffsetData b = z.previousTransition(t.atUtc);
        const qint64 at = t.atUtc.toSecsSinceEpoch();
        QTest::addRow("%s", zone) << QByteArray(zone) << at << b.offsetFromUtc / 60
                                  << (b.daylightTimeOffset != 0) << t.offsetFromUtc / 60
                                  << (t.daylightTimeOffset != 0);
    }
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2027, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
    };
    // Half an hour of DST from the last Sunday of March, 2:00 at -3:30.
    QTest::addRow("Own/HalfHourDst")
        << QByteArray("Own/HalfHourDst") << utc(3, 28, 5, 30) << -210 << false << -180 << true;
    // The southern summer ends on the last Sunday of March, 2:00 standard time (+10).
    QTest::addRow("Own/South") << QByteArray("Own/South") << utc(3, 27, 16, 0) << 660 << true << 600
                               << false;
}

void TestZoneFollow::acrossAChange()
{
    QFETCH(QByteArray, tz);
    QFETCH(qint64, change);
    QFETCH(int, before);
    QFETCH(bool, dstBefore);
    QFETCH(int, after);
    QFETCH(bool, dstAfter);
    setZone(tz);
    QVERIFY(setClock(change - 1));
    const TestProgramFolder folder("Abidjan,0,0\r\n");
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    ui(w).Timer.stop(); // the test's ticks only
    QVERIFY(clocks.AutoDst);
    QCOMPARE(differences(w, expected(change - 1, before, dstBefore)), QString());
    // The tick at which the change happens shows it in every cell, and no cell shows the
    // time of the former offset on the way.
    QVERIFY(setClock(change + 1));
    std::vector<std::unique_ptr<QSignalSpy>> texts;
    for (int i = 0; i < CellCount; ++i)
        texts.push_back(
            std::make_unique<QSignalSpy>(ui(w).HomeDigitalTime[i], &QLineEdit::textChanged));
    QCOMPARE(differences(w, expected(change + 1, after, dstAfter)), QString());
    for (int i = 0; i < CellCount; ++i)
        for (const QList<QVariant> &shown : *texts[i])
            QCOMPARE(shown.at(0).toString(), ui(w).HomeDigitalTime[i]->text());
    // And back across it, as when the clock is set back.
    QVERIFY(setClock(change - 1));
    QCOMPARE(differences(w, expected(change - 1, before, dstBefore)), QString());
}

void TestZoneFollow::manualModeStays()
{
    // The user's own zone, UTC+1 without DST, across the end of a southern summer: the
    // local cell follows the system clock, the locations keep the user's offset.
    setZone("Own/South");
    const TestProgramFolder folder("Abidjan,0,0\r\n");
    const QString conf = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ZELQ/ZELQ.conf";
    QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Start]\nAuto DST=False\nDST 0=False\nDST 0 Bias=60\nUTC Offset=60\n");
    f.close();
    const qint64 change = QDateTime(QDate(2027, 3, 27), QTime(16, 0), Qt::UTC).toSecsSinceEpoch();
    QVERIFY(setClock(change - 1));
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    ui(w).Timer.stop();
    QVERIFY(!clocks.AutoDst);
    ui(w).Timer_Timer();
    QCOMPARE(clocks.LocalToUtc, -60);
    QVERIFY(setClock(change + 1));
    ui(w).Timer_Timer();
    QCOMPARE(clocks.LocalToUtc, -60);
    QCOMPARE(clocks.UtcOffset[0].toText(), QString("60"));
    QCOMPARE(ui(w).DST[0]->value(), 0);
    // Local +10:00 now; the corners an hour ahead of the local time less ten hours.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(change + 1, Qt::UTC);
    QCOMPARE(ui(w).model.ClockTime[0], dateValue(utc.addSecs(600 * 60)));
    QCOMPARE(ui(w).model.ClockTime[1], dateValue(utc.addSecs((600 - 60) * 60)));
}

void TestZoneFollow::systemZoneReplaced()
{
    // No TZ: the system's zone is /etc/localtime, pointed at the test's own zones in turn.
    if (!privateMountsWhyNot.isEmpty())
        QSKIP(qPrintable("no mount namespace of its own, to replace /etc/localtime in: "
                         + privateMountsWhyNot));
    qunsetenv("TZ");
    const auto pointLocaltimeAt = [this](const char *zone) {
        const QByteArray file = QFile::encodeName(ownZoneDir() + '/' + zone);
        return ::mount(file.constData(), "/etc/localtime", nullptr, MS_BIND, nullptr) == 0;
    };
    // libfaketime reads an absolute instant through the local zone, which would fake the
    // wrong time for a read after the zone changed under it; an offset takes no zone.
    const auto runClock = [](int seconds) {
        return writeClockOffset(clockFile(), seconds);
    };
    // The corners (UTC) lie between two readings of the clock either side of the tick,
    // the centre the zone's offset ahead of them.
    const auto check = [](Form1 &w, int offsetMinutes) {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ui(w).Timer_Timer();
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QStringList d;
        const double from = dateValue(QDateTime::fromSecsSinceEpoch(before, Qt::UTC)) - 1e-9;
        const double to = dateValue(QDateTime::fromSecsSinceEpoch(after, Qt::UTC)) + 1e-9;
        for (int i = 1; i < CellCount; ++i)
            if (ui(w).model.ClockTime[i] < from || ui(w).model.ClockTime[i] > to)
                d << QString("cell %1 is not UTC").arg(i);
        if (dateAddMinutes(ui(w).model.ClockTime[1], offsetMinutes) != ui(w).model.ClockTime[0])
            d << QString("the centre is not %1 minutes ahead of the corners").arg(offsetMinutes);
        if (ui(w).model.clocks.LocalToUtc != -offsetMinutes)
            d << QString("LocalToUtc %1").arg(ui(w).model.clocks.LocalToUtc);
        return d.join("; ");
    };
    QVERIFY(runClock(0));
    QVERIFY(pointLocaltimeAt("Own/Plus0530"));
    tzset();
    const TestProgramFolder folder("Abidjan,0,0\r\n");
    ClockTable clocks;
    Form1 w(clocks, folder.path());
    ui(w).Timer.stop();
    QCOMPARE(check(w, 330), QString());

    QVERIFY(pointLocaltimeAt("Own/Minus0345"));
    // A minute later the C library has been asked again.
    QVERIFY(runClock(60));
    QCOMPARE(check(w, -225), QString());
    QCOMPARE(ui(w).model.clocks.UtcOffset[0].toText(), QString("-225"));
    QVERIFY(runClock(120));
    QCOMPARE(check(w, -225), QString());
}

int main(int argc, char *argv[])
{
    // Before any thread starts: a namespace is a whole process's.
    privateMountsWhyNot = enterPrivateMounts();
    if (ownClockFile("1798761600\n").isEmpty())
        return 1;
    QApplication app(argc, argv);
    TestZoneFollow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zonefollow.moc"
