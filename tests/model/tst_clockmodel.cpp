// The model behind the main window, driven without a window: the cells worked out for an
// instant against what the live tick then shows, the pickers' choice rules, followed
// zones across a change, and Busy. The wall clock is libfaketime's, at the instant in a
// file of the run's own that the test rewrites; the local zone is a POSIX TZ rule the
// test defines, away from UTC.
#include "model/clockmodel.h"

#include "clock/ticklogic.h"

#include "testfiles.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <vector>

using namespace vintora;

namespace {

QString clockFile()
{
    return qEnvironmentVariable("FAKETIME_TIMESTAMP_FILE");
}

bool setClock(qint64 utcSeconds)
{
    return writeFile(clockFile(), QByteArray::number(utcSeconds) + '\n');
}

qint64 utcSeconds(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

void setZone(const QByteArray &tz)
{
    qputenv("TZ", tz);
    tzset();
}

// The C library's reading of the local zone at an instant.
ZoneReading readingAt(qint64 secs)
{
    const std::time_t t = std::time_t(secs);
    std::tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

// The first second after from at which the local zone's reading changes, found by the C
// library's own reading of the rule (none within a year: from itself).
qint64 nextLocalChange(qint64 from)
{
    const ZoneReading first = readingAt(from);
    qint64 lo = from, hi = from + 366 * 86400;
    if (readingAt(hi) == first) {
        for (qint64 t = from; t < hi; t += 86400)
            if (readingAt(t) != first) {
                hi = t;
                break;
            }
        if (readingAt(hi) == first)
            return from;
    }
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (readingAt(mid) == first ? lo : hi) = mid;
    }
    return hi;
}

QString shown(DateValue v)
{
    const DateParts p = dateParts(v);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                             p.minute, p.second);
}

DateValue dateOf(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return *dateSerial({d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()});
}

// Empty when cells are what the model's live tick shows now, else what differs.
QString differences(const ClockModel &m, const CellsAt &cells)
{
    QStringList d;
    for (int i = 0; i < CellCount; ++i) {
        if (cells[i].time != m.ClockTime[i])
            d << QString("cell %1 at %2, live %3")
                     .arg(i)
                     .arg(shown(cells[i].time), shown(m.ClockTime[i]));
        if (cells[i].box != m.dstValue(i))
            d << QString("box %1 %2, live %3").arg(i).arg(cells[i].box).arg(m.dstValue(i));
        if (i > 0 && cells[i].follows
            && m.descriptionAt(i - 1, cells[i]) != m.cellDescription(i - 1))
            d << QString("description %1: %2, live %3")
                     .arg(i)
                     .arg(m.descriptionAt(i - 1, cells[i]), m.cellDescription(i - 1));
    }
    return d.join("; ");
}

// What the model told its display, in order.
struct Recorder : ModelDisplay {
    QStringList seen;
    ClockModel *model = nullptr;
    void boxSet(int cell) override
    {
        seen << QString("box %1=%2 busy %3").arg(cell).arg(model->dstValue(cell)).arg(model->Busy);
    }
    void pickerTextSet(int index) override
    {
        seen << QString("picker %1=%2").arg(index).arg(model->pickerText(index));
    }
};

// A catalogue and its ties in a folder of the test's own, loaded into a model.
struct Catalogue {
    QTemporaryDir dir;
    explicit Catalogue(const QByteArray &places, const QByteArray &ties = {})
    {
        writeFile(dir.filePath("ZELQ.dat"), places);
        if (!ties.isEmpty())
            writeFile(dir.filePath("ZELQ.zones"), ties);
    }
    void into(ClockModel &m) const
    {
        m.DataPath = dir.filePath("ZELQ.dat");
        m.ZonesPath = dir.filePath("ZELQ.zones");
    }
};

const QByteArray Places = "Berlin,60,60\r\nSt John's,-210,60\r\nSydney,600,60\r\n"
                          "Kathmandu,345,0\r\nPlain,330,60\r\n";
const QByteArray Ties = "Berlin,Europe/Berlin\nSt John's,America/St_Johns\n"
                        "Sydney,Australia/Sydney\n";

// A model as start-up leaves it, at the clock's instant: the system's zone read, the
// catalogue and its ties loaded, the four places chosen, every change recorded.
struct Started {
    Catalogue cat {Places, Ties};
    ClockTable clocks;
    ClockModel m {clocks};
    Recorder rec;
    Started()
    {
        cat.into(m);
        rec.model = &m;
        m.setDisplay(&rec);
        clocks.AutoDst = true;
        m.followSystemZone();
        loaded = m.loadCatalogue(false).loaded;
        m.matchDeferredNames();
        for (int k = 0; k < 4; ++k) {
            m.setPickerText(k, QStringList {"Berlin", "St John's", "Sydney", "Plain"}[k]);
            m.lookupAndCopy(k);
        }
    }
    bool loaded = false;
};

} // namespace

class TestClockModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void predictedIsLive_data();
    void predictedIsLive();
    void manualMode();
    void cellsAtTouchesNothing();
    void range();
    void farInstants();
    void followedAcrossAChange();
    void pickers();
    void storedPlacesWhileUnread();
    void busy();
    void localZone_data();
    void localZone();
    void exactNamesOnly_data();
    void exactNamesOnly();
    void dstRounding_data();
    void dstRounding();
};

void TestClockModel::initTestCase()
{
    QVERIFY2(!clockFile().isEmpty(), "run under libfaketime with FAKETIME_TIMESTAMP_FILE");
    QVERIFY(setClock(utcSeconds(2027, 1, 1, 0, 0)));
    QCOMPARE(qint64(std::time(nullptr)), utcSeconds(2027, 1, 1, 0, 0));
    for (const char *zone : {"Europe/Berlin", "America/St_Johns", "Australia/Sydney"})
        if (!QTimeZone(zone).isValid())
            QSKIP("a zone file is missing from this machine");
}

void TestClockModel::init()
{
    setZone("XST-5:45XDT-6:45,M3.5.0/2,M10.5.0/3");
}

void TestClockModel::predictedIsLive_data()
{
    // Local zones the test defines: three quarters of an hour ahead of UTC with an hour of
    // northern DST; half an hour behind with a southern summer; half an hour of DST.
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("north +5:45") << QByteArray("XST-5:45XDT-6:45,M3.5.0/2,M10.5.0/3");
    QTest::newRow("south -3:30") << QByteArray("YST3:30YDT2:30,M10.1.0,M3.2.0");
    QTest::newRow("half hour") << QByteArray("ZST3:30ZDT3,M3.5.0,M10.5.0/3");
}

void TestClockModel::predictedIsLive()
{
    // The cells worked out beforehand for each instant of a table, from a model ticked at
    // the start, are what the live tick then shows: across the local zone's changes and
    // the followed zones' (each a second either side), in both directions.
    QFETCH(QByteArray, tz);
    setZone(tz);
    const qint64 from = utcSeconds(2027, 1, 1, 0, 0);
    std::vector<qint64> instants {from, from + 59, from + 86400 * 200 + 7};
    for (qint64 change = nextLocalChange(from), n = 0; n < 2 && change != from;
         change = nextLocalChange(change), ++n)
        for (qint64 d : {-3601, -1, 0, 1, 3600})
            instants.push_back(change + d);
    for (const char *zone : {"Europe/Berlin", "America/St_Johns", "Australia/Sydney"}) {
        const QTimeZone z(zone);
        const QTimeZone::OffsetData t = z.nextTransition(
            QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
        for (qint64 d : {-1, 0, 1})
            instants.push_back(t.atUtc.toSecsSinceEpoch() + d);
    }
    QVERIFY(instants.size() > 15);

    QVERIFY(setClock(from));
    Started s;
    QVERIFY(s.loaded);
    ClockModel &m = s.m;
    m.setDstValue(4, DstChecked); // an unfollowed place's box, as the user left it
    QVERIFY(m.tick(m.SystemClock()));
    QCOMPARE(m.followedZone(1), QByteArray("Europe/Berlin"));
    std::vector<CellsAt> predicted;
    for (qint64 at : instants)
        predicted.push_back(m.cellsAt(at * 1000 + 500));

    for (std::size_t n = 0; n < instants.size(); ++n) {
        QVERIFY(setClock(instants[n]));
        QVERIFY(m.tick(m.SystemClock()));
        QCOMPARE(m.programUtcMs(), instants[n] * 1000);
        const QString at =
            QDateTime::fromSecsSinceEpoch(instants[n], Qt::UTC).toString(Qt::ISODate);
        QVERIFY2(differences(m, predicted[n]).isEmpty(),
                 qPrintable(at + ": " + differences(m, predicted[n])));
        QVERIFY2(differences(m, m.cellsAt(m.programUtcMs())).isEmpty(), qPrintable(at));
        // Cell 0 is the local time by the rule, and the corners follow UTC by their zones.
        const ZoneReading r = readingAt(instants[n]);
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(instants[n], Qt::UTC);
        QCOMPARE(shown(predicted[n][0].time), shown(dateOf(utc.addSecs(r.utcOffsetSeconds))));
        QCOMPARE(predicted[n][0].box, r.daylight ? DstChecked : DstClear);
        QCOMPARE(shown(predicted[n][1].time),
                 shown(dateOf(utc.toTimeZone(QTimeZone("Europe/Berlin")))));
        QCOMPARE(predicted[n][1].box,
                 QTimeZone("Europe/Berlin").isDaylightTime(utc) ? DstChecked : DstClear);
        QCOMPARE(shown(predicted[n][4].time), shown(dateOf(utc.addSecs(390 * 60))));
    }
}

void TestClockModel::manualMode()
{
    // The user's own zone, UTC+1 on its DST of an hour: the instant less LocalToUtc in
    // cell 0, the boxes as they stand, whatever the system zone does meanwhile.
    QVERIFY(setClock(utcSeconds(2027, 3, 28, 20, 0)));
    Started s;
    QVERIFY(s.loaded);
    ClockTable &clocks = s.clocks;
    ClockModel &m = s.m;
    clocks.AutoDst = false;
    clocks.UtcOffset[0] = Variant(60);
    clocks.DstBias[0] = 60;
    clocks.DstOn[0] = true;
    m.setDstValue(0, DstChecked);
    clocks.LocalToUtc = *computeLocalToUtc(clocks);
    QVERIFY(m.tick(m.SystemClock()));
    QCOMPARE(differences(m, m.cellsAt(m.programUtcMs())), QString());

    const qint64 later = utcSeconds(2027, 11, 2, 9, 30) * 1000;
    const CellsAt c = m.cellsAt(later);
    QCOMPARE(shown(c[0].time), QString("2027-11-02 11:30:00"));
    QCOMPARE(c[0].box, DstChecked);
    QCOMPARE(shown(c[1].time), QString("2027-11-02 10:30:00")); // Berlin in winter
    QCOMPARE(c[1].box, DstClear);
    QVERIFY(c[1].follows);
    QVERIFY(m.descriptionAt(0, c[1]).startsWith("Europe/Berlin"));
    QVERIFY(!c[4].follows);
    QCOMPARE(shown(c[4].time), QString("2027-11-02 15:00:00"));
    // The box clicked: the same instant an hour later in the unfollowed corner.
    m.setDstValue(4, DstChecked);
    QCOMPARE(shown(m.cellsAt(later)[4].time), QString("2027-11-02 16:00:00"));
    QVERIFY(m.descriptionAt(3, m.cellsAt(later)[4]).startsWith("UTC+6:30 now"));
}

void TestClockModel::cellsAtTouchesNothing()
{
    // Far from now in both directions, across every zone's changes: the live state stays.
    QVERIFY(setClock(utcSeconds(2027, 1, 1, 0, 0)));
    Started s;
    QVERIFY(s.loaded);
    ClockTable &clocks = s.clocks;
    ClockModel &m = s.m;
    Recorder &rec = s.rec;
    QVERIFY(m.tick(m.SystemClock()));
    const auto times = m.ClockTime;
    const CellsAt now = m.cellsAt(m.programUtcMs());
    const QString description = m.cellDescription(0);
    const int seen = int(rec.seen.size());
    for (qint64 at :
         {utcSeconds(2027, 7, 1, 0, 0), utcSeconds(1950, 7, 1, 0, 0), utcSeconds(2300, 7, 1, 0, 0)})
        m.cellsAt(at * 1000);
    QCOMPARE(m.ClockTime, times);
    QCOMPARE(m.cellDescription(0), description);
    QCOMPARE(int(rec.seen.size()), seen);
    QCOMPARE(clocks.LocalToUtc, -345);
    QCOMPARE(clocks.UtcOffset[1], Variant(60));
    QVERIFY(m.tick(m.SystemClock()));
    QCOMPARE(differences(m, now), QString());
}

void TestClockModel::range()
{
    ClockTable clocks;
    ClockModel m(clocks);
    const qint64 year100 = utcSeconds(100, 1, 1, 0, 0) * 1000;
    const qint64 end9999 = utcSeconds(9999, 12, 31, 23, 59) * 1000 + 59999;
    // Manual, at UTC: a day inside either end of the date values.
    InstantRange r = m.instantRange();
    QCOMPARE(r.first, year100 + 86400000);
    QCOMPARE(r.last, end9999 - 86400000);
    QCOMPARE(m.clampInstant(std::numeric_limits<qint64>::min()), r.first);
    QCOMPARE(m.clampInstant(std::numeric_limits<qint64>::max()), r.last);
    QCOMPARE(m.clampInstant(12345), qint64(12345));
    // A manual zone far behind UTC moves the first end: cell 0 stays in the year 100.
    clocks.LocalToUtc = 3 * 1440;
    r = m.instantRange();
    QCOMPARE(r.first, year100 + 3 * 86400000LL);
    QCOMPARE(r.last, end9999 - 86400000);
    QCOMPARE(shown(m.cellsAt(r.first)[0].time), QString("0100-01-01 00:00:00"));
    QCOMPARE(shown(m.cellsAt(std::numeric_limits<qint64>::min())[0].time),
             QString("0100-01-01 00:00:00"));
    // The farthest ahead a 32-bit LocalToUtc reaches, some 4,000 years, moves the last.
    clocks.LocalToUtc = std::numeric_limits<std::int32_t>::min();
    r = m.instantRange();
    QCOMPARE(r.first, year100 + 86400000);
    QCOMPARE(r.last, end9999 + qint64(clocks.LocalToUtc) * 60000);
    QCOMPARE(shown(m.cellsAt(std::numeric_limits<qint64>::max())[0].time),
             QString("9999-12-31 23:59:59"));
}

void TestClockModel::farInstants()
{
    // Past the tz database's table (the zone file's rule) and near the ends of the date
    // values, in automatic mode: every cell a date in range, the followed zone by the rule.
    QVERIFY(setClock(utcSeconds(2027, 1, 1, 0, 0)));
    Started s;
    QVERIFY(s.loaded);
    ClockModel &m = s.m;
    const QDateTime july2300(QDate(2300, 7, 1), QTime(12, 0), Qt::UTC);
    const CellsAt c = m.cellsAt(july2300.toMSecsSinceEpoch());
    QCOMPARE(shown(c[0].time), QString("2300-07-01 18:45:00"));
    QCOMPARE(c[0].box, DstChecked);
    QCOMPARE(shown(c[1].time), shown(dateOf(july2300.toTimeZone(QTimeZone("Europe/Berlin")))));
    QCOMPARE(c[1].box, DstChecked);
    for (qint64 at : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        const CellsAt e = m.cellsAt(at);
        for (const CellAt &cell : e) {
            const int year = dateParts(cell.time).year;
            QVERIFY2(year == 100 || year == 9999, qPrintable(shown(cell.time)));
        }
    }
}

void TestClockModel::followedAcrossAChange()
{
    // The live tick across Berlin's spring change: the cell's offset, bias and box move
    // at the second of the change, the box set with a tick held back.
    const QTimeZone berlin("Europe/Berlin");
    const qint64 change =
        berlin.nextTransition(QDateTime::fromSecsSinceEpoch(utcSeconds(2027, 1, 1, 0, 0), Qt::UTC))
            .atUtc.toSecsSinceEpoch();
    QVERIFY(setClock(change - 1));
    Started s;
    QVERIFY(s.loaded);
    ClockTable &clocks = s.clocks;
    ClockModel &m = s.m;
    Recorder &rec = s.rec;
    QVERIFY(m.tick(m.SystemClock()));
    QCOMPARE(m.dstValue(1), DstClear);
    QCOMPARE(clocks.UtcOffset[1], Variant(60));
    rec.seen.clear();
    QVERIFY(setClock(change));
    QVERIFY(m.tick(m.SystemClock()));
    QCOMPARE(m.dstValue(1), DstChecked);
    QCOMPARE(clocks.UtcOffset[1], Variant(60));
    QCOMPARE(clocks.DstBias[1], 60);
    QCOMPARE(rec.seen, QStringList {"box 1=1 busy 1"});
    QVERIFY(!m.Busy);
    QCOMPARE(shown(m.ClockTime[1]), QString("2027-03-28 03:00:00"));
    QVERIFY(!m.dstEnabled(1));
    QVERIFY(m.dstEnabled(4));
    // Auto DST for Locations off: the data file's values, the box as it shows.
    m.mnuViewDSTLocations_Click();
    QVERIFY(m.followedZone(1).isEmpty());
    QVERIFY(m.dstEnabled(1));
    QCOMPARE(m.dstValue(1), DstChecked);
    QVERIFY(m.cellDescription(0).startsWith("Europe/Berlin (Auto DST for Locations is off)"));
}

void TestClockModel::pickers()
{
    // Texts that name no place fall back to the list's first (sorted, not the file's
    // first); a tie line wins over a name; a refused tie follows nothing, not even a zone
    // of its name; a place is matched by its name only once names are no longer deferred.
    QVERIFY(setClock(utcSeconds(2027, 1, 1, 0, 0)));
    const Catalogue cat("Zurich,60,60\r\nKathmandu,345,0\r\nTokyo,540,0\r\nAbidjan,0,0\r\n",
                        "Tokyo,Nowhere/Zone\nAbidjan,Asia/Tokyo\n");
    ClockTable clocks;
    ClockModel m(clocks);
    cat.into(m);
    Recorder rec;
    rec.model = &m;
    m.setDisplay(&rec);
    clocks.AutoDst = true;
    m.followSystemZone();
    const ClockModel::CatalogueLoad load = m.loadCatalogue(false);
    QVERIFY(load.loaded);
    QVERIFY2(load.warning.contains("line 1"), qPrintable(load.warning));
    QCOMPARE(m.names(), QStringList({"Abidjan", "Kathmandu", "Tokyo", "Zurich"}));
    rec.seen.clear();

    struct Row {
        const char *text, *shown;
        Variant offset;
        std::int32_t bias;
        const char *followed;
    };
    const Row before[] = {
        {"zurich", "Abidjan", Variant(540), -1, "Asia/Tokyo"}, // case counts; the tie's zone
        {"Tokyo", "Tokyo", Variant(540), 0, ""},               // refused tie
        {"Kathmandu", "Kathmandu", Variant(345), 0, ""},       // waits for the names
        {"", "Abidjan", Variant(540), -1, "Asia/Tokyo"},
    };
    for (int k = 0; k < 4; ++k) {
        m.setPickerText(k, before[k].text);
        m.lookupAndCopy(k);
        QCOMPARE(m.pickerText(k), QString(before[k].shown));
        QCOMPARE(clocks.UtcOffset[k + 1], before[k].offset);
        if (before[k].bias >= 0)
            QCOMPARE(clocks.DstBias[k + 1], before[k].bias);
        QCOMPARE(m.followedZone(k + 1), QByteArray(before[k].followed));
    }
    QCOMPARE(rec.seen.filter("picker"), QStringList({"picker 0=Abidjan", "picker 3=Abidjan"}));
    QVERIFY(m.cellDescription(1).contains("names no time zone of this system"));
    QVERIFY(m.cellDescription(2).contains("add the line Kathmandu,Area/City"));
    QVERIFY(m.matchDeferredNames());
    QCOMPARE(m.followedZone(3), QByteArray("Asia/Kathmandu"));
    QCOMPARE(m.followedZone(2), QByteArray()); // refused stays refused
    QVERIFY(!m.matchDeferredNames());
    // Zurich's zone is Europe/Zurich at +1:00: found by its name.
    m.setPickerText(0, "Zurich");
    m.lookupAndCopy(0);
    QCOMPARE(m.followedZone(1), QByteArray("Europe/Zurich"));
    QVERIFY(m.boxDescription(0).contains("found by the place's name"));
    QCOMPARE(m.placeToKeep(0), QString("Zurich"));
}

void TestClockModel::storedPlacesWhileUnread()
{
    // No catalogue: the pickers are empty, the stored places are what is kept, until a
    // load that reads one; a failed update keeps the table as it was.
    QTemporaryDir dir;
    ClockTable clocks;
    ClockModel m(clocks);
    m.DataPath = dir.filePath("ZELQ.dat");
    m.ZonesPath = dir.filePath("ZELQ.zones");
    m.setStoredPlaces({QString("Tokyo"), std::nullopt, QString("Lima"), QString()});
    ClockModel::CatalogueLoad load = m.loadCatalogue(false);
    QVERIFY(load.loaded);
    QVERIFY(!load.warning.isEmpty());
    QVERIFY(m.names().isEmpty());
    m.setPickerText(1, "typed");
    QCOMPARE(m.placeToKeep(0), QString("Tokyo"));
    QCOMPARE(m.placeToKeep(1), QString("typed"));
    QCOMPARE(m.placeToKeep(2), QString("Lima"));
    QCOMPARE(m.placeToKeep(3), QString());
    QVERIFY(writeFile(m.DataPath, "Tokyo,540,0\r\n"));
    load = m.loadCatalogue(true);
    QVERIFY(load.loaded);
    QCOMPARE(m.placeToKeep(0), QString());
    QVERIFY(QFile::remove(m.DataPath));
    load = m.loadCatalogue(true);
    QVERIFY(!load.loaded);
    QVERIFY(load.warning.contains("kept"));
    QCOMPARE(m.names(), QStringList {"Tokyo"});
    QCOMPARE(m.Locations.LocCount, 0);
}

void TestClockModel::busy()
{
    // A guard gives back the value it found, nested or not; a tick while busy changes
    // nothing.
    ClockTable clocks;
    ClockModel m(clocks);
    {
        const BusyGuard outer(m.Busy);
        QVERIFY(m.Busy);
        {
            const BusyGuard inner(m.Busy);
            QVERIFY(m.Busy);
        }
        QVERIFY(m.Busy);
        const auto before = m.ClockTime;
        QVERIFY(!m.tick(LocalNow(45000.5)));
        QCOMPARE(m.ClockTime, before);
    }
    QVERIFY(!m.Busy);
    QVERIFY(m.tick(LocalNow(45000.5)));
    QCOMPARE(m.ClockTime[0], 45000.5);
    // The first tick writes every text, the next only those whose minute moved.
    for (int i = 0; i < CellCount; ++i)
        QVERIFY(m.minuteText(i));
    QVERIFY(m.tick(LocalNow(45000.5 + 30.0 / 86400)));
    QVERIFY(!m.minuteText(0));
    QVERIFY(m.tick(LocalNow(45000.5 + 61.0 / 86400)));
    QCOMPARE(m.minuteText(0),
             std::optional<QString>(digitalText(DateFormatter(), 45000.5 + 61.0 / 86400)));
    QCOMPARE(faceDescription(m.ClockTime[0]), QString("12:01:01"));
}

void TestClockModel::localZone_data()
{
    QTest::addColumn<Variant>("offset");
    QTest::addColumn<int>("bias");
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<int>("localToUtc");
    QTest::newRow("whole") << Variant(330) << 60 << false << -330;
    QTest::newRow("half, on DST") << Variant(QString("5.5")) << 60 << true << -66; // half to even
    QTest::newRow("no number") << Variant(QString("abc")) << 0 << false << 0;
    QTest::newRow("too large together") << Variant(std::int32_t(2147483647)) << 60 << true << 0;
}

void TestClockModel::localZone()
{
    // Manual mode: start-up's stored values, LocalToUtc from them (UTC when they give
    // none); after the dialog a cell 0 that gives none keeps the former LocalToUtc.
    QFETCH(Variant, offset);
    QFETCH(int, bias);
    QFETCH(bool, dstOn);
    QFETCH(int, localToUtc);
    ClockTable clocks;
    clocks.DstOn = {true, true, true, true, true};
    ClockModel m(clocks);
    Recorder rec;
    rec.model = &m;
    m.setDisplay(&rec);
    m.startLocalZone(dstOn, bias, offset);
    QCOMPARE(clocks.LocalToUtc, localToUtc);
    QCOMPARE(clocks.UtcOffset[0], offset);
    QCOMPARE(m.dstValue(0), dstOn ? DstChecked : DstClear);
    QCOMPARE(clocks.DstOn, (std::array<bool, CellCount> {dstOn, false, false, false, false}));
    QVERIFY(!m.cell0ReadIn());

    clocks.UtcOffset[0] = Variant(QString("x"));
    clocks.DstOn[0] = !dstOn;
    m.localZoneSet();
    QCOMPARE(clocks.LocalToUtc, localToUtc);
    QCOMPARE(m.dstValue(0), dstOn ? DstClear : DstChecked);
    QCOMPARE(rec.seen.last(), QString("box 0=%1 busy 0").arg(dstOn ? 0 : 1));
    clocks.UtcOffset[0] = Variant(-90);
    m.localZoneSet();
    QCOMPARE(clocks.LocalToUtc, 90 - (dstOn ? 0 : bias)); // DstOn(0) was turned over

    // Switched to automatic: the system's zone at once, +5:45 in January.
    QVERIFY(setClock(utcSeconds(2027, 1, 1, 0, 0)));
    m.setAutoDst(true);
    QCOMPARE(clocks.LocalToUtc, -345);
    QCOMPARE(m.dstValue(0), DstClear);
    QVERIFY(m.cell0ReadIn());
    m.setAutoDst(false);
    QCOMPARE(clocks.LocalToUtc, -345);
}

void TestClockModel::exactNamesOnly_data()
{
    // A text names a place only as the file writes it; any other falls back to the
    // list's first, in alphabetical order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("offset");
    QTest::addRow("exact") << "paris"
                           << "paris" << 60;
    QTest::addRow("other case") << "Paris"
                                << "Adelaide" << 570;
    QTest::addRow("upper case") << "TOKYO"
                                << "Adelaide" << 570;
    QTest::addRow("trailing blank") << "Tokyo "
                                    << "Adelaide" << 570;
    QTest::addRow("leading blank") << " Tokyo"
                                   << "Adelaide" << 570;
    QTest::addRow("partial") << "Kath"
                             << "Adelaide" << 570;
}

void TestClockModel::exactNamesOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, offset);
    const Catalogue cat(PickerCatalogue);
    ClockTable clocks;
    ClockModel m(clocks);
    cat.into(m);
    QVERIFY(m.loadCatalogue(false).loaded);
    m.setPickerText(3, "Delhi");
    m.lookupAndCopy(3);
    m.setPickerText(3, text);
    m.lookupAndCopy(3);
    QCOMPARE(m.pickerText(3), shown);
    QCOMPARE(clocks.UtcOffset[4], Variant(offset));
}

void TestClockModel::dstRounding_data()
{
    // Halves to the even neighbour on both sides of zero, as the picker copies them.
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("bias");
    QTest::addColumn<QString>("time");
    QTest::addRow("60.5") << "Up" << 60 << "2026-07-01 15:05:00";
    QTest::addRow("61.5") << "Odd" << 62 << "2026-07-01 15:07:00";
    QTest::addRow("-60.5") << "Down" << -60 << "2026-07-01 13:05:00";
    QTest::addRow("-61.5") << "Odd down" << -62 << "2026-07-01 13:03:00";
    QTest::addRow("text 61.5") << "Text" << 62 << "2026-07-01 15:07:00";
}

void TestClockModel::dstRounding()
{
    QFETCH(QString, place);
    QFETCH(int, bias);
    QFETCH(QString, time);
    const Catalogue cat("Up,0,60.5\r\nOdd,0,61.5\r\nDown,0,-60.5\r\nOdd down,0,-61.5\r\n"
                        "Text,0,\" 61.5\"\r\n");
    ClockTable clocks;
    ClockModel m(clocks);
    cat.into(m);
    QVERIFY(m.loadCatalogue(false).loaded);
    m.setDstValue(2, DstChecked);
    m.setPickerText(1, place);
    m.lookupAndCopy(1);
    QCOMPARE(clocks.DstBias[2], bias);
    QVERIFY(m.tick(LocalNow(*dateSerial({2026, 7, 1, 14, 5, 0}))));
    QCOMPARE(shown(m.ClockTime[2]), time);
}

int main(int argc, char *argv[])
{
    if (ownClockFile("1798761600\n").isEmpty())
        return 1;
    QCoreApplication app(argc, argv);
    TestClockModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clockmodel.moc"
