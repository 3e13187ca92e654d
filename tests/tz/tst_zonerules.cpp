// The tz database's reader against the readers beside it: Qt's, of the same zone files,
// and the C library's, of the same POSIX TZ rules, on whatever tzdata this machine has.
#include "locations/datafile.h"
#include "locations/placezone.h"
#include "tz/zonerules.h"

#include "testfiles.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <optional>

using namespace vintora;

class TestZoneRules : public QObject {
    Q_OBJECT
private slots:
    void zoneKeyShape_data();
    void zoneKeyShape();
    void sameAsQt();
    void posixRule_data();
    void posixRule();
};

void TestZoneRules::zoneKeyShape_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("shaped");
    QTest::newRow("region/city") << QByteArray("Europe/London") << true;
    QTest::newRow("three parts") << QByteArray("America/Argentina/Buenos_Aires") << true;
    QTest::newRow("Etc sign") << QByteArray("Etc/GMT+5") << true;
    QTest::newRow("one part") << QByteArray("UTC") << true;
    QTest::newRow("posix rule") << QByteArray("NST3:30NDT,M3.2.0,M11.1.0") << false;
    QTest::newRow("absolute path") << QByteArray("/etc/passwd") << false;
    QTest::newRow("dot dot") << QByteArray("../../../tmp/zone") << false;
    QTest::newRow("empty part") << QByteArray("Europe//London") << false;
    QTest::newRow("blank inside") << QByteArray("Europe/New York") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestZoneRules::zoneKeyShape()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, shaped);
    QCOMPARE(isZoneKeyShape(key), shaped);
}

// Qt's next change after at that changes anything, as the zone's file has it.
std::optional<qint64> qtNextChange(const QTimeZone &zone, qint64 at)
{
    const QTimeZone::OffsetData now = zone.offsetData(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    QDateTime from = QDateTime::fromSecsSinceEpoch(at, Qt::UTC);
    for (int tries = 0; tries < 8; ++tries) {
        const QTimeZone::OffsetData next = zone.nextTransition(from);
        if (!next.atUtc.isValid() || next.atUtc <= from)
            return std::nullopt;
        if (next.offsetFromUtc != now.offsetFromUtc
            || next.standardTimeOffset != now.standardTimeOffset
            || next.daylightTimeOffset != now.daylightTimeOffset)
            return next.atUtc.toSecsSinceEpoch();
        from = next.atUtc;
    }
    return std::nullopt;
}

void TestZoneRules::sameAsQt()
{
    // The program reads the zone files itself; at every instant it must name the period
    // and the next change that Qt's reading of the same files names, on whatever tzdata
    // this machine has: the first of each month from 2000 to 2036, and a second either side
    // of each of the changes in them. Qt works out no change of a footer's rule from 2038
    // on; past that the reader is right by the file and Qt is silent.
    const qint64 qtHorizon = QDateTime(QDate(2037, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const ParsedDataFile shipped = parseDataFile(readFile(SHIPPED_CATALOGUE));
    const ParsedZoneTies ties = parseZoneTies(readFile(SHIPPED_ZONES), shipped.table);
    QSet<QByteArray> keys(ties.zones.cbegin(), ties.zones.cend());
    keys << "Europe/Dublin"
         << "Africa/Casablanca"
         << "Australia/Lord_Howe"
         << "America/Santiago"
         << "Asia/Kathmandu"
         << "Etc/GMT+5";
    QVERIFY(keys.size() > 100);
    int compared = 0;
    for (const QByteArray &key : std::as_const(keys)) {
        const QTimeZone qt(key);
        const LoadedZone own = loadZone(key);
        QVERIFY2(qt.isValid() && own.rules.valid, key.constData());
        QList<qint64> instants;
        for (int year = 2000; year < 2037; ++year)
            for (int month = 1; month <= 12; ++month)
                instants
                    << QDateTime(QDate(year, month, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        const QDateTime from(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData &d : qt.transitions(from, from.addYears(37)))
            instants << d.atUtc.toSecsSinceEpoch() - 1 << d.atUtc.toSecsSinceEpoch() + 1;
        for (const qint64 at : std::as_const(instants)) {
            const QTimeZone::OffsetData q = qt.offsetData(
                QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
            const ZonePeriod p = zonePeriodAt(own.rules, at);
            const QString where =
                QString("%1 at %2")
                    .arg(key, QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate));
            QVERIFY2(p.total == q.offsetFromUtc && p.standard == q.standardTimeOffset
                         && p.daylight == q.daylightTimeOffset,
                     qPrintable(QString("%1: %2 %3 %4, Qt %5 %6 %7")
                                    .arg(where)
                                    .arg(p.total)
                                    .arg(p.standard)
                                    .arg(p.daylight)
                                    .arg(q.offsetFromUtc)
                                    .arg(q.standardTimeOffset)
                                    .arg(q.daylightTimeOffset)));
            const std::optional<qint64> mine = nextZoneChange(own.rules, at);
            const std::optional<qint64> theirs = qtNextChange(qt, at);
            QVERIFY2(mine == theirs || (!theirs && mine && *mine >= qtHorizon),
                     qPrintable(QString("%1: next %2, Qt %3")
                                    .arg(where)
                                    .arg(mine.value_or(-1))
                                    .arg(theirs.value_or(-1))));
            ++compared;
        }
    }
    qInfo("%d instants compared in %d zones", compared, int(keys.size()));
}

void TestZoneRules::posixRule_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("summer"); // the offset while summer time is on; 0 for none
    QTest::newRow("no summer") << QByteArray("<+0545>-5:45") << true << 20700 << 0;
    QTest::newRow("europe") << QByteArray("GMT0BST,M3.5.0/1,M10.5.0") << true << 0 << 3600;
    QTest::newRow("half hour, south")
        << QByteArray("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0") << true << 37800 << 39600;
    QTest::newRow("negative time")
        << QByteArray("<-02>2<-01>,M3.5.0/-1,M10.5.0/0") << true << -7200 << -3600;
    QTest::newRow("julian days, 25 h")
        << QByteArray("EST5EDT,0/0,J365/25") << true << -18000 << -14400;
    // J60 is 1 March in every year, also when 29 February comes before it.
    QTest::newRow("julian 60, leap years")
        << QByteArray("<+02>-2<+03>,J60/2,J300/3") << true << 7200 << 10800;
    // No dates: the United States' rule, which the zone of that name in the database has.
    QTest::newRow("no dates") << QByteArray("EST5EDT") << true << -18000 << -14400;
    QTest::newRow("west of the sign") << QByteArray("AAA+3") << true << -10800 << 0;
    QTest::newRow("short name") << QByteArray("AB3") << false << 0 << 0;
    QTest::newRow("no offset") << QByteArray("CET") << false << 0 << 0;
    QTest::newRow("week 6") << QByteArray("CET-1CEST,M3.6.0,M10.5.0") << false << 0 << 0;
    QTest::newRow("one date") << QByteArray("CET-1CEST,M3.5.0") << false << 0 << 0;
    QTest::newRow("trailing") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3x") << false << 0 << 0;
    QTest::newRow("open bracket") << QByteArray("<+03-3") << false << 0 << 0;
}

// The C library's offset from UTC at each instant under the POSIX TZ rule; TZ as it was
// afterwards.
QList<long> glibcOffsets(const QByteArray &rule, const QList<qint64> &instants)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", rule);
    tzset();
    QList<long> offsets;
    for (const qint64 at : instants) {
        const std::time_t t = at;
        std::tm local {};
        localtime_r(&t, &local);
        offsets << local.tm_gmtoff;
    }
    qputenv("TZ", before);
    tzset();
    return offsets;
}

void TestZoneRules::posixRule()
{
    QFETCH(QByteArray, rule);
    QFETCH(bool, valid);
    QFETCH(int, standard);
    QFETCH(int, summer);
    const PosixZoneRule r = parsePosixZoneRule(rule);
    QCOMPARE(r.valid, valid);
    if (!valid)
        return;
    QCOMPARE(r.standard, standard);
    QCOMPARE(r.hasDaylight, summer != 0);
    if (summer)
        QCOMPARE(r.daylightTotal, summer);
    ZoneRules z;
    z.valid = true;
    z.footer = r;
    // The C library reads the same rule to the same offsets, mid-month and either side of
    // and at each change the reader names, from 2026 to 2028, a leap year.
    QList<qint64> instants;
    for (int month = 0; month < 36; ++month)
        instants << QDateTime(QDate(2026 + month / 12, month % 12 + 1, 15), QTime(0, 0), Qt::UTC)
                        .toSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(2029, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    int changes = 0;
    for (std::optional<qint64> at = nextZoneChange(z, instants.front()); at && *at < end;
         at = nextZoneChange(z, *at), ++changes)
        instants << *at - 1 << *at;
    QCOMPARE(changes > 0, summer != 0 && rule != "EST5EDT,0/0,J365/25");
    const QList<long> theirs = glibcOffsets(rule, instants);
    for (int n = 0; n < instants.size(); ++n)
        QVERIFY2(
            zonePeriodAt(z, instants[n]).total == theirs[n],
            qPrintable(
                QString("at %1: %2, the C library %3")
                    .arg(QDateTime::fromSecsSinceEpoch(instants[n], Qt::UTC).toString(Qt::ISODate))
                    .arg(zonePeriodAt(z, instants[n]).total)
                    .arg(theirs[n])));
    // Qt reads the rules it takes to the same periods and changes.
    const QTimeZone qt(rule);
    if (!qt.isValid())
        return;
    for (int month = 1; month <= 24; ++month) {
        const qint64 at = QDateTime(QDate(2026 + (month - 1) / 12, (month - 1) % 12 + 1, 15),
                                    QTime(0, 0), Qt::UTC)
                              .toSecsSinceEpoch();
        QCOMPARE(zonePeriodAt(z, at).total,
                 qt.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC)));
        if (rule != "EST5EDT,0/0,J365/25")
            QCOMPARE(nextZoneChange(z, at), qtNextChange(qt, at));
    }
}

QTEST_GUILESS_MAIN(TestZoneRules)

#include "tst_zonerules.moc"
