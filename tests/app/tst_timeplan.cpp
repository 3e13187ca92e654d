// The planned moment's rules on tables of cases, in local zones of the test's own rules:
// the steps of the wheel and the keys, across DST changes and in zones whose offsets are
// not whole hours, and the texts that show it. The range a moment is kept in is the
// window's test (tst_plan).
#include "app/timeplan.h"
#include "tz/zonerules.h"

#include <QDateTime>
#include <QTest>

using namespace vintora;

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

ZoneRules posixZone(const char *rule)
{
    ZoneRules z;
    z.valid = true;
    z.footer = parsePosixZoneRule(rule);
    return z;
}

LocalOffsetAt offsetsOf(const ZoneRules &z)
{
    return [z](qint64 utcMs) {
        return qint64(zonePeriodAt(z, utcMs / 1000).total);
    };
}

// The local time an instant reads as in a zone, "2027-03-28 03:15:00".
QString localText(const ZoneRules &z, qint64 utcMs)
{
    const qint64 local = utcMs + qint64(zonePeriodAt(z, utcMs / 1000).total) * 1000;
    return QDateTime::fromMSecsSinceEpoch(local, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

constexpr const char *Berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *London = "GMT0BST,M3.5.0/1,M10.5.0";

} // namespace

Q_DECLARE_METATYPE(vintora::PlanUnit)

class TestTimePlan : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void fiveHoursAcrossTheSpringChange();
    void wheelNotches();
    void label_data();
    void label();
    void copyText();
};

void TestTimePlan::steps_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<PlanUnit>("unit");
    QTest::addColumn<QString>("localAfter");

    const QString berlin = QString::fromLatin1(Berlin);
    // 21:07:23 in Berlin on 27 March 2027 (UTC+1).
    const qint64 live = utc(2027, 3, 27, 20, 7, 23);
    QTest::addRow("first notch up, to the next quarter")
        << berlin << live << 1 << PlanUnit::Quarter << "2027-03-27 21:15:00";
    QTest::addRow("first notch down, to the previous quarter")
        << berlin << live << -1 << PlanUnit::Quarter << "2027-03-27 21:00:00";
    QTest::addRow("on a quarter, a quarter on")
        << berlin << utc(2027, 3, 27, 20, 15) << 1 << PlanUnit::Quarter << "2027-03-27 21:30:00";
    QTest::addRow("on a quarter, a quarter back")
        << berlin << utc(2027, 3, 27, 20, 15) << -1 << PlanUnit::Quarter << "2027-03-27 21:00:00";
    QTest::addRow("shift, first notch to the next hour")
        << berlin << live << 1 << PlanUnit::Hour << "2027-03-27 22:00:00";
    QTest::addRow("shift, first notch to the previous hour")
        << berlin << live << -1 << PlanUnit::Hour << "2027-03-27 21:00:00";
    QTest::addRow("shift on a quarter keeps the quarter")
        << berlin << utc(2027, 3, 27, 20, 15) << 1 << PlanUnit::Hour << "2027-03-27 22:15:00";
    QTest::addRow("a few seconds past a quarter are not on it")
        << berlin << utc(2027, 3, 27, 20, 15, 1) << -1 << PlanUnit::Quarter
        << "2027-03-27 21:15:00";
    // Real time across the changes: 01:45 CET + 15 min is 03:00 CEST; 02:45 CEST + 15 min
    // is 02:00 CET.
    QTest::addRow("spring forward: a quarter of real time")
        << berlin << utc(2027, 3, 28, 0, 45) << 1 << PlanUnit::Quarter << "2027-03-28 03:00:00";
    QTest::addRow("fall back: a quarter of real time")
        << berlin << utc(2027, 10, 31, 0, 45) << 1 << PlanUnit::Quarter << "2027-10-31 02:00:00";
    QTest::addRow("fall back: an hour back is the first 02:15")
        << berlin << utc(2027, 10, 31, 1, 15) << -1 << PlanUnit::Hour << "2027-10-31 02:15:00";
    // Quarters of local time where the offset is no whole hour.
    QTest::addRow("UTC+5:45, to 16:00 local")
        << "NPT-5:45" << utc(2027, 1, 10, 10, 7) << 1 << PlanUnit::Quarter << "2027-01-10 16:00:00";
    QTest::addRow("UTC+5:45, shift to 16:00 local")
        << "NPT-5:45" << utc(2027, 1, 10, 10, 7) << 1 << PlanUnit::Hour << "2027-01-10 16:00:00";
    QTest::addRow("UTC-3:30, back to 14:00 local")
        << "NST3:30NDT,M3.2.0,M11.1.0" << utc(2027, 1, 10, 17, 37) << -1 << PlanUnit::Quarter
        << "2027-01-10 14:00:00";
    QTest::addRow("UTC-0:20, quarters of local time, not of UTC")
        << "XXX0:20" << utc(2027, 1, 10, 12, 0) << 1 << PlanUnit::Quarter << "2027-01-10 11:45:00";
}

void TestTimePlan::steps()
{
    QFETCH(QString, zone);
    QFETCH(qint64, from);
    QFETCH(int, direction);
    QFETCH(PlanUnit, unit);
    QFETCH(QString, localAfter);
    const ZoneRules z = posixZone(zone.toLatin1().constData());
    QVERIFY(z.footer.valid);
    QCOMPARE(localText(z, planStep(from, direction, unit, offsetsOf(z))), localAfter);
}

void TestTimePlan::fiveHoursAcrossTheSpringChange()
{
    // 20:15 UTC on 27 March 2027, five hours on: 01:15 UTC, which is 03:15 in Berlin and
    // 02:15 in London, both on summer time by then.
    const ZoneRules berlin = posixZone(Berlin), london = posixZone(London);
    qint64 t = utc(2027, 3, 27, 20, 15);
    for (int i = 0; i < 5; ++i)
        t = planStep(t, 1, PlanUnit::Hour, offsetsOf(berlin));
    QCOMPARE(t, utc(2027, 3, 28, 1, 15));
    QCOMPARE(localText(berlin, t), QStringLiteral("2027-03-28 03:15:00"));
    QCOMPARE(localText(london, t), QStringLiteral("2027-03-28 02:15:00"));
    // And back again by quarters: twenty steps, the same real time.
    for (int i = 0; i < 20; ++i)
        t = planStep(t, -1, PlanUnit::Quarter, offsetsOf(berlin));
    QCOMPARE(t, utc(2027, 3, 27, 20, 15));
}

void TestTimePlan::wheelNotches()
{
    WheelNotches w;
    QCOMPARE(w.add(120), 1);
    QCOMPARE(w.add(-240), -2);
    // A smooth wheel's parts add up to a notch, and no further.
    QCOMPARE(w.add(40), 0);
    QCOMPARE(w.add(40), 0);
    QCOMPARE(w.add(50), 1);
    QCOMPARE(w.add(60), 0);
    // Turned back, what was left over in the other direction counts for nothing.
    QCOMPARE(w.add(-100), 0);
    QCOMPARE(w.add(-20), -1);
}

void TestTimePlan::label_data()
{
    QTest::addColumn<qint64>("planned");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("text");

    const qint64 now = utc(2027, 3, 27, 20, 7, 59);
    QTest::addRow("counted from the minute shown")
        << utc(2027, 3, 28, 1, 15) << now << "Planned: +5 h 8 min";
    QTest::addRow("earlier") << utc(2027, 3, 27, 19, 15) << now << "Planned: -52 min";
    QTest::addRow("whole hours") << utc(2027, 3, 27, 22, 7) << now << "Planned: +2 h";
    QTest::addRow("days") << utc(2027, 3, 30, 21, 15) << now << "Planned: +3 d 1 h 8 min";
    QTest::addRow("days back") << utc(2027, 3, 25, 20, 7) << now << "Planned: -2 d";
    QTest::addRow("the same minute") << utc(2027, 3, 27, 20, 7) << now << "Planned: +0 min";
    QTest::addRow("before 1970") << utc(1969, 12, 31, 23, 45) << utc(1970, 1, 1, 0, 0, 30)
                                 << "Planned: -15 min";
}

void TestTimePlan::label()
{
    QFETCH(qint64, planned);
    QFETCH(qint64, now);
    QFETCH(QString, text);
    QCOMPARE(plannedLabelText(planned, now), text);
}

void TestTimePlan::copyText()
{
    const qint64 at = utc(2027, 3, 28, 1, 15);
    const auto cell = [at](const char *name, int offsetMinutes) {
        const DateValue t = *dateAddMinutes(*dateSerial({2027, 3, 28, 1, 15, 0}), offsetMinutes);
        [&] {
            QCOMPARE(offsetMinutesOf(t, at), offsetMinutes);
        }();
        return ClockLine {QString::fromUtf8(name), t, offsetMinutes};
    };
    // The locale's own names (LC_ALL is en_GB here, but a German desktop too) never reach
    // the text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = clocksText(
        {{cell("Local Time", 120), cell("London", 60), cell("New York", -240),
          cell("Kathmandu", 345), cell("100% %1 Ort", -150)}});
    QLocale::setDefault(QLocale::system());
    QCOMPARE(text, QStringLiteral("Local Time: Sun 28 Mar 2027 03:15 (UTC+2:00)\n"
                                  "London: Sun 28 Mar 2027 02:15 (UTC+1:00)\n"
                                  "New York: Sat 27 Mar 2027 21:15 (UTC-4:00)\n"
                                  "Kathmandu: Sun 28 Mar 2027 07:00 (UTC+5:45)\n"
                                  "100% %1 Ort: Sat 27 Mar 2027 22:45 (UTC-2:30)"));
}

QTEST_GUILESS_MAIN(TestTimePlan)
#include "tst_timeplan.moc"
