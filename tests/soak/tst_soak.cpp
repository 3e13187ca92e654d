// The soak: the real main window (offscreen) driven through more than 100,000 ticks by a
// clock of the test's own, across midnights, month ends, the leap day 2028-02-29, the
// year's end and both DST changes of the zone in TZ, which the test defines itself
// (UTC+5:45, +6:45 from the last Sunday of March 02:00 to the last Sunday of October
// 03:00). Each tick's five times, digital texts and face descriptions are checked against
// arithmetic done here on plain seconds, and memory must stay level after the first
// thousand ticks.
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "clock/clockface.h"
#include "programfolder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QComboBox>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>

using namespace vintora;

// AddressSanitizer keeps freed memory aside for a while and counts no heap in mallinfo2:
// there its leak checker speaks for memory instead.
#if defined(__SANITIZE_ADDRESS__)
#define VINTORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTORA_ASAN 1
#endif
#endif

namespace {

// Offset, DST change and the box of each location, as the fixture stores them.
struct Place {
    const char *name;
    int offset, dst, box;
};
constexpr Place Places[4] = {
    {"Alpha", -210, 60, 1},  // half an hour, its DST box checked
    {"Bravo", 630, 30, 1},   // a half-hour DST change
    {"Charlie", -600, 0, 2}, // greyed: no change whatever
    {"Delta", 0, 60, 0},     // UTC
};
constexpr int LocalOffset = 345; // the stored manual zone: UTC+5:45, DST off
constexpr int LocalBias = 60;
constexpr qint64 UnixEpochDay = 25569; // 1 January 1970 in the program's day count

qint64 utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch();
}

// The wall clock of the zone in TZ at a UTC instant, in seconds as if it were UTC.
qint64 wallSeconds(qint64 instant)
{
    const time_t t = time_t(instant);
    tm local {};
    localtime_r(&t, &local);
    return instant + local.tm_gmtoff;
}

QString text(qint64 seconds, const char *format)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QLatin1String(format));
}

struct Memory {
    qint64 residentBytes;
    qint64 heapBytes;
};

Memory memoryNow()
{
    long size = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    const struct mallinfo2 m = mallinfo2();
    return {qint64(resident) * sysconf(_SC_PAGESIZE), qint64(m.uordblks + m.hblkhd)};
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hundredThousandTicks();
};

void TestSoak::initTestCase()
{
    // The zone of TZ is in force, with its two changes where the rule puts them.
    QCOMPARE(wallSeconds(utc(2028, 1, 15, 12, 0)) - utc(2028, 1, 15, 12, 0), 345 * 60);
    QCOMPARE(wallSeconds(utc(2028, 7, 15, 12, 0)) - utc(2028, 7, 15, 12, 0), 405 * 60);
    QCOMPARE(wallSeconds(utc(2028, 3, 25, 20, 15)) - utc(2028, 3, 25, 20, 15), 405 * 60);
    QCOMPARE(wallSeconds(utc(2028, 3, 25, 20, 15) - 1), utc(2028, 3, 26, 1, 59) + 59);
    QCOMPARE(wallSeconds(utc(2028, 10, 28, 20, 15)), utc(2028, 10, 29, 2, 0));
    QCOMPARE(wallSeconds(utc(2028, 10, 28, 20, 15) - 1), utc(2028, 10, 29, 2, 59) + 59);
}

void TestSoak::hundredThousandTicks()
{
    QByteArray data;
    for (const Place &p : Places)
        data += QByteArray(p.name) + ',' + QByteArray::number(p.offset) + ','
                + QByteArray::number(p.dst) + "\r\n";
    TestProgramFolder dir(data);
    QVERIFY(dir.isValid());
    QByteArray conf = "[Start]\nAuto DST=False\nDST 0=False\nDST 0 Bias="
                      + QByteArray::number(LocalBias)
                      + "\nUTC Offset=" + QByteArray::number(LocalOffset) + "\n";
    for (int n = 1; n <= 4; ++n)
        conf += "Location " + QByteArray::number(n) + '=' + Places[n - 1].name + "\nDST "
                + QByteArray::number(n) + '=' + QByteArray::number(Places[n - 1].box) + '\n';
    QVERIFY(QDir().mkpath(dir.filePath("config/ZELQ")));
    {
        QFile f(dir.filePath("config/ZELQ/ZELQ.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(conf) == conf.size());
    }

    // The moments: a second at a time for 8,000 seconds around each event, then the whole
    // year 2028 at a stride of 521 seconds, which meets every midnight and month end.
    const qint64 events[] = {
        utc(2028, 2, 28, 18, 15),  // local midnight into the leap day
        utc(2028, 2, 29, 18, 15),  // out of it, and the month's end
        utc(2028, 3, 25, 20, 15),  // DST begins: 02:00 becomes 03:00
        utc(2028, 10, 28, 20, 15), // DST ends: 03:00 becomes 02:00 again
        utc(2028, 12, 31, 18, 15), // the year's end
    };
    QList<qint64> instants;
    for (const qint64 e : events)
        for (qint64 s = e - 4000; s <= e + 4000; ++s)
            instants.append(s);
    for (qint64 s = utc(2028, 1, 1, 0, 0); s < utc(2029, 1, 1, 0, 0); s += 521)
        instants.append(s);
    QCOMPARE_GE(instants.size(), 100000);

    ClockTable clocks;
    Form1 w(clocks, dir.path());
    ui(w).Timer.stop(); // the test's ticks only
    qint64 instant = 0;
    ui(w).model.SystemClock = [&instant] {
        return double(wallSeconds(instant)) / 86400.0 + double(UnixEpochDay);
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(ui(w).Combo1[n - 1]->currentText(), QString(Places[n - 1].name));
        QCOMPARE(ui(w).DST[n]->value(), Places[n - 1].box);
    }

    QElapsedTimer elapsed;
    elapsed.start();
    Memory baseline {}, highest {};
    int box0 = 0, box4 = 0;
    for (qsizetype k = 0; k < instants.size(); ++k) {
        instant = instants[k];
        // The boxes of the local cell and of one location change now and then; a box's
        // click ticks at once, at the same moment.
        if (k % 7919 == 7918) {
            box0 = 1 - box0;
            ui(w).DST[0]->setValue(DstBoxValue(box0));
        }
        if (k % 5003 == 5002) {
            box4 = 1 - box4;
            ui(w).DST[4]->setValue(DstBoxValue(box4));
        }
        ui(w).Timer_Timer();
        if (k % 16 == 0)
            QCoreApplication::processEvents(); // the repaints the texts asked for

        const qint64 wall = wallSeconds(instant);
        for (int i = 0; i < CellCount; ++i) {
            qint64 s = wall;
            if (i == 0) {
                s += box0 == 1 ? LocalBias * 60 : 0;
            } else {
                const Place &p = Places[i - 1];
                const int box = i == 4 ? box4 : p.box;
                s += qint64(-LocalOffset + p.offset) * 60 + (box == 1 ? p.dst * 60 : 0);
            }
            const double value = double(s) / 86400.0 + double(UnixEpochDay);
            const QString digital = text(s, "dd/MM/yyyy hh:mm");
            const QString face = text(s, "hh:mm:ss");
            if (std::fabs(ui(w).model.ClockTime[i] - value) > 0.25 / 86400.0
                || ui(w).HomeDigitalTime[i]->text() != digital
                || ui(w).HomeTime[i]->description() != face)
                QFAIL(qPrintable(QString("tick %1 at %2 UTC, cell %3: time %4 (expected %5), "
                                         "text \"%6\" (expected \"%7\"), face \"%8\" "
                                         "(expected \"%9\")")
                                     .arg(k)
                                     .arg(text(instant, "yyyy-MM-dd hh:mm:ss"))
                                     .arg(i)
                                     .arg(ui(w).model.ClockTime[i], 0, 'f', 8)
                                     .arg(value, 0, 'f', 8)
                                     .arg(ui(w).HomeDigitalTime[i]->text(), digital,
                                          ui(w).HomeTime[i]->description(), face)));
        }

        if (k == 1000)
            baseline = highest = memoryNow();
        else if (k > 1000 && k % 1000 == 0) {
            const Memory m = memoryNow();
            highest.residentBytes = qMax(highest.residentBytes, m.residentBytes);
            highest.heapBytes = qMax(highest.heapBytes, m.heapBytes);
        }
    }
    const qint64 ms = elapsed.elapsed();
    qInfo("%lld ticks in %lld ms; after tick 1000 resident %lld KiB, heap %lld KiB; highest "
          "since %lld KiB and %lld KiB",
          qint64(instants.size()), ms, baseline.residentBytes / 1024, baseline.heapBytes / 1024,
          highest.residentBytes / 1024, highest.heapBytes / 1024);
#ifdef VINTORA_ASAN
    qInfo("memory not measured under AddressSanitizer, whose leak checker runs instead");
    return;
#endif
    // A leak of even 16 bytes a tick would be 1.5 MiB over the run.
    QVERIFY2(highest.heapBytes - baseline.heapBytes < 256 * 1024,
             qPrintable(
                 QString("the heap grew by %1 bytes").arg(highest.heapBytes - baseline.heapBytes)));
    QVERIFY2(highest.residentBytes - baseline.residentBytes < 2 * 1024 * 1024,
             qPrintable(QString("the resident size grew by %1 bytes")
                            .arg(highest.residentBytes - baseline.residentBytes)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
