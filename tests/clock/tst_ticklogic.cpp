// One tick's arithmetic on tables of cases: location times, the DST box rule, the
// digital text, the timer's phase.
#include "clock/ticklogic.h"

#include <QTest>

using namespace vintora;

namespace {

DateValue at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return *dateSerial({y, mo, d, h, mi, s});
}

QString hm(DateValue t)
{
    const DateParts p = dateParts(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                             p.minute, p.second);
}

} // namespace

Q_DECLARE_METATYPE(vintora::Variant)

class TestTickLogic : public QObject {
    Q_OBJECT
private slots:
    void locationTimes_data();
    void locationTimes();
    void dstBoxRule_data();
    void dstBoxRule();
    void workedExample();
    void halfMinutesOfTheSum_data();
    void halfMinutesOfTheSum();
    void faceDescription();
    void digitalText_data();
    void digitalText();
    void timerPhase_data();
    void timerPhase();
    void everyMomentTicksJustAfterASecond();
};

void TestTickLogic::locationTimes_data()
{
    QTest::addColumn<int>("localToUtc");
    QTest::addColumn<Variant>("offset");
    QTest::addColumn<QString>("expected");

    // System clock 2026-07-01 14:05:00 throughout.
    QTest::addRow("empty offset shows UTC") << -120 << Variant() << "2026-07-01 12:05:00";
    QTest::addRow("whole number") << -120 << Variant(330) << "2026-07-01 17:35:00";
    QTest::addRow("text 330 works like 330") << -120 << Variant("330") << "2026-07-01 17:35:00";
    QTest::addRow("text with blanks") << -120 << Variant(" 330 ") << "2026-07-01 17:35:00";
    QTest::addRow("330.6 applied as 331") << -120 << Variant(330.6) << "2026-07-01 17:36:00";
    QTest::addRow("half minute to even (down)") << 0 << Variant(0.5) << "2026-07-01 14:05:00";
    QTest::addRow("half minute to even (up)") << 0 << Variant(1.5) << "2026-07-01 14:07:00";
    QTest::addRow("negative offset") << -120 << Variant(-300) << "2026-07-01 07:05:00";
    QTest::addRow("own date after midnight") << 0 << Variant(600) << "2026-07-02 00:05:00";
    QTest::addRow("own date before midnight") << 0 << Variant(-846) << "2026-06-30 23:59:00";
    // Values the program never writes, but a file or a store might hold: counted as 0.
    QTest::addRow("text that is no number") << -120 << Variant("abc") << "2026-07-01 12:05:00";
    QTest::addRow("text inf is no number") << -120 << Variant("inf") << "2026-07-01 12:05:00";
    QTest::addRow("huge number") << -120 << Variant(1e300) << "2026-07-01 12:05:00";
    QTest::addRow("beyond year 9999") << -120 << Variant(5e9) << "2026-07-01 12:05:00";
}

void TestTickLogic::locationTimes()
{
    QFETCH(int, localToUtc);
    QFETCH(Variant, offset);
    QFETCH(QString, expected);
    QCOMPARE(hm(locationTime(at(2026, 7, 1, 14, 5), localToUtc, offset)), expected);
}

void TestTickLogic::dstBoxRule_data()
{
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("bias");
    QTest::addColumn<QString>("expected");

    // Base time 14:05; locations are never on DST, cell 0 may be.
    QTest::addRow("location, clear") << false << 0 << 60 << "2026-07-01 14:05:00";
    QTest::addRow("location, checked") << false << 1 << 60 << "2026-07-01 15:05:00";
    QTest::addRow("location, greyed") << false << 2 << 60 << "2026-07-01 14:05:00";
    QTest::addRow("location, checked, no DST") << false << 1 << 0 << "2026-07-01 14:05:00";
    QTest::addRow("location, checked, 30 min") << false << 1 << 30 << "2026-07-01 14:35:00";
    QTest::addRow("local on DST, clear") << true << 0 << 60 << "2026-07-01 13:05:00";
    QTest::addRow("local on DST, checked") << true << 1 << 60 << "2026-07-01 14:05:00";
    QTest::addRow("local on DST, greyed") << true << 2 << 60 << "2026-07-01 14:05:00";
    QTest::addRow("local off DST, checked") << false << 1 << 120 << "2026-07-01 16:05:00";
    QTest::addRow("bias reaching before year 100 ignored")
        << true << 0 << 2147483647 << "2026-07-01 14:05:00";
}

void TestTickLogic::dstBoxRule()
{
    QFETCH(bool, dstOn);
    QFETCH(int, box);
    QFETCH(int, bias);
    QFETCH(QString, expected);
    QCOMPARE(hm(applyDstBox(at(2026, 7, 1, 14, 5), dstOn, DstBoxValue(box), bias)), expected);
}

void TestTickLogic::workedExample()
{
    // Local zone UTC+1 on DST (LocalToUtc -120), clock at 14:05; a location at +330 with
    // a DST change of 60 in cells 1 (clear) and 2 (checked); cell 0 checked here.
    ClockTable t;
    t.UtcOffset = {Variant(60), Variant(330), Variant(330), Variant(), Variant()};
    t.DstBias = {60, 60, 60, 0, 0};
    t.DstOn = {true, false, false, false, false};
    t.LocalToUtc = *computeLocalToUtc(t);
    QCOMPARE(t.LocalToUtc, -120);

    const auto checked = clockTimes(at(2026, 7, 1, 14, 5), t,
                                    {DstChecked, DstClear, DstChecked, DstChecked, DstClear});
    QCOMPARE(hm(checked[0]), QString("2026-07-01 14:05:00"));
    QCOMPARE(hm(checked[1]), QString("2026-07-01 17:35:00"));
    QCOMPARE(hm(checked[2]), QString("2026-07-01 18:35:00"));
    QCOMPARE(hm(checked[3]), QString("2026-07-01 12:05:00")); // never picked: UTC, box adds 0
    QCOMPARE(hm(checked[4]), QString("2026-07-01 12:05:00"));

    // Clearing DST(0) moves cell 0 alone.
    const auto cleared = clockTimes(at(2026, 7, 1, 14, 5), t,
                                    {DstClear, DstClear, DstChecked, DstChecked, DstClear});
    QCOMPARE(hm(cleared[0]), QString("2026-07-01 13:05:00"));
    for (int i = 1; i < CellCount; ++i)
        QCOMPARE(cleared[i], checked[i]);
}

void TestTickLogic::halfMinutesOfTheSum_data()
{
    QTest::addColumn<int>("localToUtc");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("expected");

    // The tick adds LocalToUtc and the offset first and rounds the sum, halves to even:
    // 60, 62, -60, -62 minutes, where halves up give 61, 62, -60, -61 and halves away from
    // zero 61, 62, -61, -62. With an odd LocalToUtc (UTC+5:45: -345) the sum's half
    // goes the other way: -284.5 to -284, -406.5 to -406.
    QTest::addRow("60.5") << 0 << 60.5 << "2026-07-01 15:05:00";
    QTest::addRow("61.5") << 0 << 61.5 << "2026-07-01 15:07:00";
    QTest::addRow("-60.5") << 0 << -60.5 << "2026-07-01 13:05:00";
    QTest::addRow("-61.5") << 0 << -61.5 << "2026-07-01 13:03:00";
    QTest::addRow("60.5 from UTC+5:45") << -345 << 60.5 << "2026-07-01 09:21:00";
    QTest::addRow("-61.5 from UTC+5:45") << -345 << -61.5 << "2026-07-01 07:19:00";
}

void TestTickLogic::halfMinutesOfTheSum()
{
    QFETCH(int, localToUtc);
    QFETCH(double, offset);
    QFETCH(QString, expected);
    ClockTable t;
    t.LocalToUtc = localToUtc;
    t.UtcOffset[3] = Variant(offset);
    const auto times = clockTimes(at(2026, 7, 1, 14, 5), t, {});
    QCOMPARE(hm(times[3]), expected);
}

void TestTickLogic::faceDescription()
{
    // To the second, which the digital text leaves out; the hour on the 24-hour clock.
    QCOMPARE(vintora::faceDescription(at(1999, 12, 31, 14, 5, 59)), QString("14:05:59"));
    QCOMPARE(vintora::faceDescription(at(2026, 1, 1, 0, 0, 7)), QString("00:00:07"));
}

void TestTickLogic::digitalText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addRow("en_GB") << "en_GB"
                           << "31/12/1999 14:05";
    QTest::addRow("en_US") << "en_US"
                           << "12/31/99 14:05";
    QTest::addRow("de_DE") << "de_DE"
                           << "31.12.99 14:05";
}

void TestTickLogic::digitalText()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const DateFormatter format {QLocale(locale)};
    // Seconds never show, and the hour is on the 24-hour clock.
    QCOMPARE(vintora::digitalText(format, at(1999, 12, 31, 14, 5, 59)), expected);
}

void TestTickLogic::timerPhase_data()
{
    QTest::addColumn<int>("ms");      // into the system clock's second, at the event
    QTest::addColumn<int>("running"); // the timer's interval
    QTest::addColumn<int>("start");   // the interval from that moment to the next tick
    QTest::addColumn<int>("change");  // the interval the timer is set to; 0: left running
    QTest::addRow("in phase") << 2 << 1000 << 1000 << 0;
    QTest::addRow("at the whole second") << 0 << 1000 << 1000 << 0;
    QTest::addRow("a little late") << 30 << 1000 << 1000 << 0;
    QTest::addRow("late: set again") << 31 << 1000 << 971 << 971;
    QTest::addRow("started 500 ms in") << 500 << 1000 << 502 << 502;
    QTest::addRow("the short step, still on its way") << 500 << 502 << 502 << 0;
    QTest::addRow("back in phase after the short step") << 2 << 502 << 1000 << 1000;
    QTest::addRow("clock set back: just before the second") << 999 << 1000 << 3 << 3;
    QTest::addRow("clock set back, two before") << 998 << 1000 << 4 << 4;
    QTest::addRow("clock set on by 300 ms") << 302 << 1000 << 700 << 700;
    // Out of range: a clock that gave no sound fraction of its second.
    QTest::addRow("below 0") << -5 << 1000 << 1000 << 0;
    QTest::addRow("beyond the second") << 1000 << 1000 << 3 << 3;
}

void TestTickLogic::timerPhase()
{
    QFETCH(int, ms);
    QFETCH(int, running);
    QFETCH(int, start);
    QFETCH(int, change);
    QCOMPARE(tickIntervalFrom(ms), start);
    QCOMPARE(tickIntervalChange(ms, running).value_or(0), change);
}

void TestTickLogic::everyMomentTicksJustAfterASecond()
{
    // From any moment of a second, the next tick comes in the first 30 ms of a second and
    // no sooner than a few milliseconds from now; a tick in phase keeps the timer as is.
    for (int ms = 0; ms < 1000; ++ms) {
        const int interval = tickIntervalFrom(ms);
        const int lands = (ms + interval) % 1000;
        QVERIFY2(interval >= 3 && interval <= 1000, qPrintable(QString::number(ms)));
        QVERIFY2(lands <= 30, qPrintable(QString::number(ms)));
        QVERIFY2(!tickIntervalChange(lands, 1000), qPrintable(QString::number(ms)));
    }
}

QTEST_APPLESS_MAIN(TestTickLogic)
#include "tst_ticklogic.moc"
