// The face's segments against figures worked out by hand for the layout's faces.
#include "clock/facegeometry.h"

#include <QTest>

#include <cmath>

using namespace vintora;

namespace {

constexpr double Eps = 0.01;

bool near(double a, double b, double eps = Eps)
{
    return std::fabs(a - b) <= eps;
}

// "x = 548.02, expected 548 within 0.01" when a figure is off, so a failure shows both.
QString offBy(const char *what, double actual, double expected, double eps = Eps)
{
    if (near(actual, expected, eps))
        return {};
    return QString("%1 = %2, expected %3 within %4")
        .arg(what)
        .arg(actual, 0, 'g', 10)
        .arg(expected, 0, 'g', 10)
        .arg(eps);
}

} // namespace

#define VERIFY_NEAR(actual, ...)                                                                   \
    do {                                                                                           \
        const QString off_ = offBy(#actual, actual, __VA_ARGS__);                                  \
        QVERIFY2(off_.isEmpty(), qPrintable(off_));                                                \
    } while (false)

namespace {

// Angle of a point around (c, c), clockwise from 12 o'clock, in degrees 0..360.
double clockwiseAngle(double c, double x, double y)
{
    double deg = std::atan2(x - c, c - y) * 180.0 / M_PI;
    return deg < 0 ? deg + 360.0 : deg;
}

double length(double c, double x, double y)
{
    return std::hypot(x - c, y - c);
}

} // namespace

class TestFaceGeometry : public QObject {
    Q_OBJECT
private slots:
    void twelveOClockMark();
    void marksRunFromInnerToOuterRadius();
    void handsPointUp_data();
    void handsPointUp();
    void halfPastThreePm();
    void minuteHandIgnoresSeconds();
    void widthRoundsCentreToEven();
    void kiteFiguresAndSideOrder();
    void afternoonDrawsAsMorning();
};

void TestFaceGeometry::twelveOClockMark()
{
    const FaceSegments s = faceSegments(1095, 0, 0, 0);
    VERIFY_NEAR(s[0].x1, 548);
    VERIFY_NEAR(s[0].y1, 153.8);
    VERIFY_NEAR(s[0].x2, 548);
    VERIFY_NEAR(s[0].y2, 55.25);
}

void TestFaceGeometry::marksRunFromInnerToOuterRadius()
{
    const FaceSegments s = faceSegments(1095, 0, 0, 0);
    for (int k = 0; k < 12; ++k) {
        VERIFY_NEAR(length(548, s[k].x1, s[k].y1), 0.8 * 492.75, 0.02);
        VERIFY_NEAR(length(548, s[k].x2, s[k].y2), 492.75, 0.02);
        // The constant 3.14159 leaves each mark a hair short of k * 30 degrees.
        // 12 o'clock may come out a hair below 360 degrees rather than above 0.
        const double angle = clockwiseAngle(548, s[k].x2, s[k].y2);
        VERIFY_NEAR(angle, k == 0 && angle > 180 ? 360.0 : k * 30.0, 0.01);
    }
    // 3 o'clock lies straight to the right.
    VERIFY_NEAR(s[3].x2, 548 + 492.75);
    VERIFY_NEAR(s[3].y2, 548, 0.05);
}

void TestFaceGeometry::handsPointUp_data()
{
    QTest::addColumn<int>("hour");
    QTest::addRow("00:00:00") << 0;
    QTest::addRow("12:00:00") << 12;
}

void TestFaceGeometry::handsPointUp()
{
    QFETCH(int, hour);
    const FaceSegments s = faceSegments(1095, hour, 0, 0);
    // Minute tip: end of segment A-T; hour tip likewise; second hand ends at its tip.
    VERIFY_NEAR(s[13].x2, 548);
    VERIFY_NEAR(s[13].y2, 55.25);
    VERIFY_NEAR(s[17].x2, 548);
    VERIFY_NEAR(s[17].y2, 203.075);
    VERIFY_NEAR(s[20].x1, 548);
    VERIFY_NEAR(s[20].y1, 548);
    VERIFY_NEAR(s[20].x2, 548);
    VERIFY_NEAR(s[20].y2, 55.25);
}

void TestFaceGeometry::halfPastThreePm()
{
    const FaceSegments s = faceSegments(1095, 15, 30, 0);
    VERIFY_NEAR(clockwiseAngle(548, s[17].x2, s[17].y2), 105.0);
    VERIFY_NEAR(s[13].x2, 548, 0.05); // minute straight down
    VERIFY_NEAR(s[13].y2, 548 + 492.75);
    VERIFY_NEAR(s[20].x2, 548); // second straight up
    VERIFY_NEAR(s[20].y2, 55.25);
}

void TestFaceGeometry::minuteHandIgnoresSeconds()
{
    const FaceSegments before = faceSegments(1095, 10, 20, 59);
    VERIFY_NEAR(clockwiseAngle(548, before[13].x2, before[13].y2), 120.0);
    VERIFY_NEAR(clockwiseAngle(548, before[20].x2, before[20].y2), 354.0);
    const FaceSegments after = faceSegments(1095, 10, 21, 0);
    VERIFY_NEAR(clockwiseAngle(548, after[13].x2, after[13].y2), 126.0);
    // The hour hand moves half a degree a minute: 10:20 is at 310 degrees.
    VERIFY_NEAR(clockwiseAngle(548, before[17].x2, before[17].y2), 310.0);
    VERIFY_NEAR(clockwiseAngle(548, after[17].x2, after[17].y2), 310.5);
}

void TestFaceGeometry::widthRoundsCentreToEven()
{
    const FaceSegments s = faceSegments(1097, 0, 0, 0);
    VERIFY_NEAR(s[20].x1, 548);
    VERIFY_NEAR(s[20].y1, 548);
    VERIFY_NEAR(s[20].y2, 548 - 493.65);
    // The face's height plays no part: the geometry has no height to take.
    const FaceSegments wide = faceSegments(2000, 3, 0, 0);
    VERIFY_NEAR(wide[20].x1, 1000);
    VERIFY_NEAR(wide[20].y1, 1000);
    VERIFY_NEAR(wide[3].x2, 1000 + 900);
}

void TestFaceGeometry::kiteFiguresAndSideOrder()
{
    const FaceSegments s = faceSegments(1095, 0, 0, 0);
    // Minute kite: C-A, A-T, T-B, B-C; A right of the hand when it points at 12.
    const Segment *m = &s[12];
    VERIFY_NEAR(m[0].x1, 548);
    VERIFY_NEAR(m[0].y1, 548);
    VERIFY_NEAR(m[0].x2, 548 + 32.85);
    VERIFY_NEAR(m[0].y2, 548 - 123.1875);
    VERIFY_NEAR(m[2].x2, 548 - 32.85);
    VERIFY_NEAR(m[2].y2, 548 - 123.1875);
    VERIFY_NEAR(m[3].x2, 548);
    VERIFY_NEAR(m[3].y2, 548);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m[i].x2, m[i + 1].x1);
        QCOMPARE(m[i].y2, m[i + 1].y1);
    }
    const Segment *h = &s[16];
    VERIFY_NEAR(h[0].x2, 548 + 49.275);
    VERIFY_NEAR(h[0].y2, 548 - 61.59375);
    VERIFY_NEAR(h[2].x2, 548 - 49.275);
    VERIFY_NEAR(h[2].y2, 548 - 61.59375);
}

void TestFaceGeometry::afternoonDrawsAsMorning()
{
    for (int h = 1; h <= 11; ++h) {
        const FaceSegments am = faceSegments(1095, h, 17, 42);
        const FaceSegments pm = faceSegments(1095, h + 12, 17, 42);
        for (int i = 0; i < FaceSegmentCount; ++i)
            QVERIFY(std::memcmp(&am[i], &pm[i], sizeof(Segment)) == 0);
    }
}

QTEST_APPLESS_MAIN(TestFaceGeometry)
#include "tst_facegeometry.moc"
