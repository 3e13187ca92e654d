// The shared types: rounding, Variant conversions, date values.
#include "core/datetime.h"
#include "core/rounding.h"
#include "core/twips.h"
#include "core/variant.h"

#include <QDateTime>
#include <QTest>

#include <limits>

using namespace vintora;

// The Variant columns of the tables below rest on Qt's meta-type system, which identifies the type
// of a cell when addColumn<Variant> and QFETCH use it. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(vintora::Variant)

class TestCore : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
    void int32Range();
    void variantNumbers_data();
    void variantNumbers();
    void variantText_data();
    void variantText();
    void fieldKinds();
    void dateSerials_data();
    void dateSerials();
    void dateAddRange();
    void twips();
};

void TestCore::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::addRow("547.5 up to even") << 547.5 << 548.0;
    // A tie goes to the even neighbour, so 547.5 and 548.5 both give 548. Rounding halves up would
    // pass the first row and fail here with 549.
    QTest::addRow("548.5 down to even") << 548.5 << 548.0;
    QTest::addRow("152.25") << 152.25 << 152.0;
    // Negative ties tell half-to-even from its relatives: rounding away from zero would give -3
    // here, and truncation would give -3 for -3.5 below.
    QTest::addRow("-2.5") << -2.5 << -2.0;
    QTest::addRow("-3.5") << -3.5 << -4.0;
    QTest::addRow("330.6") << 330.6 << 331.0;
}

void TestCore::rounding()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

void TestCore::int32Range()
{
    // The limit applies to the rounded value: this input is above the largest 32-bit integer, yet
    // rounds down to it.
    QCOMPARE(toInt32(2147483647.4), std::optional<std::int32_t>(2147483647));
    QCOMPARE(toInt32(-2147483648.0), std::optional<std::int32_t>(-2147483647 - 1));
    QVERIFY(!toInt32(2147483647.5)); // rounds to 2^31
    // NaN compares false with both limits, so a test for "below or above the range" alone would
    // let it through.
    QVERIFY(!toInt32(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!toInt32(std::numeric_limits<double>::infinity()));
}

void TestCore::variantNumbers_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addRow("empty counts as 0") << Variant() << true << 0.0;
    QTest::addRow("whole number") << Variant(-300) << true << -300.0;
    QTest::addRow("double") << Variant(5.5) << true << 5.5;
    QTest::addRow("text of digits") << Variant("330") << true << 330.0;
    QTest::addRow("text with blanks and sign") << Variant("  -60 ") << true << -60.0;
    QTest::addRow("text with exponent") << Variant("1e2") << true << 100.0;
    // Empty text is no number, although an empty Variant counts as 0.
    QTest::addRow("empty text") << Variant("") << false << 0.0;
    QTest::addRow("letters") << Variant("abc") << false << 0.0;
    QTest::addRow("trailing letters") << Variant("60x") << false << 0.0;
    QTest::addRow("nan") << Variant("nan") << false << 0.0;
    QTest::addRow("overflowing text") << Variant("1e999") << false << 0.0;
}

void TestCore::variantNumbers()
{
    QFETCH(Variant, value);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    const auto n = value.toNumber();
    QCOMPARE(n.has_value(), isNumber);
    // The number column is a mere filler where isNumber is false. The has_value comparison has
    // already returned on a mismatch, so the optional is dereferenced only when it holds a value.
    if (isNumber)
        QCOMPARE(*n, number);
}

void TestCore::variantText_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << Variant() << "";
    QTest::addRow("negative whole") << Variant(-300) << "-300";
    // A whole double prints without a decimal point, just like the integer above.
    QTest::addRow("whole double") << Variant(-300.0) << "-300";
    QTest::addRow("fraction") << Variant(5.5) << "5.5";
    QTest::addRow("fifteen digits") << Variant(1.0 / 3) << "0.333333333333333";
    // Fifteen digits would round these past the largest double, to no number at all.
    QTest::addRow("largest double")
        << Variant(std::numeric_limits<double>::max()) << "1.7976931348623157e+308";
    QTest::addRow("most negative double")
        << Variant(std::numeric_limits<double>::lowest()) << "-1.7976931348623157e+308";
    QTest::addRow("text kept") << Variant(" 330") << " 330";
}

void TestCore::variantText()
{
    QFETCH(Variant, value);
    QFETCH(QString, text);
    QCOMPARE(value.toText(), text);
}

void TestCore::fieldKinds()
{
    QCOMPARE(variantFromField("").kind(), Variant::Kind::Empty);
    QCOMPARE(variantFromField("330"), Variant(330));
    QCOMPARE(variantFromField("-2.5"), Variant(-2.5));
    // 3000000000 is above 2147483647, so the expected value is a double.
    QCOMPARE(variantFromField("3000000000"), Variant(3e9));
    QCOMPARE(variantFromField("x1"), Variant("x1"));
}

void TestCore::dateSerials_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("mo");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("mi");
    QTest::addColumn<int>("s");
    QTest::addColumn<double>("serial");
    QTest::addRow("epoch") << 1899 << 12 << 30 << 0 << 0 << 0 << 0.0;
    QTest::addRow("noon of the epoch") << 1899 << 12 << 30 << 12 << 0 << 0 << 0.5;
    // The serial counts days from 1899-12-30 and carries the time as a fraction of a day: 18:00 is
    // 18/24 = 0.75.
    QTest::addRow("2026-07-01 18:00") << 2026 << 7 << 1 << 18 << 0 << 0 << 46204.75;
    // Before the epoch the whole part counts back while the fraction still counts forward from
    // midnight: day -1 at 06:00 is -1.25, not -0.75.
    QTest::addRow("day before the epoch, 06:00") << 1899 << 12 << 29 << 6 << 0 << 0 << -1.25;
    QTest::addRow("first day") << 100 << 1 << 1 << 0 << 0 << 0 << -657434.0;
    QTest::addRow("last day") << 9999 << 12 << 31 << 0 << 0 << 0 << 2958465.0;
    QTest::addRow("leap day") << 2024 << 2 << 29 << 0 << 0 << 0 << 45351.0;
}

void TestCore::dateSerials()
{
    QFETCH(int, y);
    QFETCH(int, mo);
    QFETCH(int, d);
    QFETCH(int, h);
    QFETCH(int, mi);
    QFETCH(int, s);
    QFETCH(double, serial);
    const DateParts parts {y, mo, d, h, mi, s};
    // The optionals are compared exactly, which works because each serial in the table is a whole
    // number of quarter days, which a double holds without error.
    QCOMPARE(dateSerial(parts), std::optional<double>(serial));
    QCOMPARE(dateParts(serial), parts);
    // On the line of UTC seconds, both ways; before 1900 the fraction counts forward too.
    const qint64 unix = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    QCOMPARE(unixSecondsOf(serial), unix);
    QCOMPARE(dateOfUnixSeconds(unix), std::optional<double>(serial));
}

void TestCore::dateAddRange()
{
    // 00:30 on day 0 is about 0.0208. Simply subtracting 60/1440 would give about -0.0208, which
    // reads as 00:30 on day 0 again; the right serial for 23:30 the day before is about -1.979.
    const DateValue t = *dateSerial({1899, 12, 30, 0, 30, 0});
    // Across the epoch, where the fraction changes its sense.
    QCOMPARE(dateParts(*dateAddMinutes(t, -60)), (DateParts {1899, 12, 29, 23, 30, 0}));
    // Parts are compared, not serials, so a last-bit difference after the round trip does not
    // matter.
    QCOMPARE(dateParts(*dateAddMinutes(*dateAddMinutes(t, -60), 60)), dateParts(t));
    // A result past the last or before the first supported day gives no value.
    QVERIFY(!dateAddMinutes(*dateSerial({9999, 12, 31, 23, 59, 0}), 1));
    QVERIFY(!dateAddMinutes(*dateSerial({100, 1, 1, 0, 0, 0}), -1));
    QVERIFY(!dateAddMinutes(t, std::numeric_limits<double>::infinity()));
    // 2026 is no leap year: an impossible date is refused, not rolled over to 1 March.
    QVERIFY(!dateSerial({2026, 2, 29, 0, 0, 0}));
    const std::int64_t first = unixSecondsOf(*dateSerial({100, 1, 1, 0, 0, 0}));
    const std::int64_t last = unixSecondsOf(*dateSerial({9999, 12, 31, 23, 59, 59}));
    QVERIFY(!dateOfUnixSeconds(first - 1));
    QVERIFY(!dateOfUnixSeconds(last + 1));
}

void TestCore::twips()
{
    QCOMPARE(twipsToPixels(1095), 73);
    // A pixel is 15 twips, rounded to the nearest: 5500 / 15 = 366.67 gives 367, where truncation
    // would give 366.
    QCOMPARE(twipsToPixels(5500), 367);
    QCOMPARE(twipsToPixels(1900), 127);
    QCOMPARE(twipsSize(5500, 5400), QSize(367, 360));
}

QTEST_APPLESS_MAIN(TestCore)
#include "tst_core.moc"
