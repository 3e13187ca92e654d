// The face's segments against figures worked out by hand for the layout's faces.
#include "clock/facegeometry.h"

#include <QTest>

#include <cmath>

using namespace vintora;

namespace {

constexpr double Eps = 0.01;

bool near(double a, double b, double eps = Eps) { return std::fabs(a - b) <= eps; }

// Angle of a point around (c, c), clockwise from 12 o'clock, in degrees 0..360.
double clockwiseAngle(double c, double x, double y)
{
    double deg = std::atan2(x - c, c - y) * 180.0 / M_PI;
    return deg < 0 ? deg + 360.0 : deg;
}

double length(double c, double x, double y) { return std::hypot(x - c, y - c); }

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
    QVERIFY(near(s[0].x1, 548) && near(s[0].y1, 153.8));
    QVERIFY(near(s[0].x2, 548) && near(s[0].y2, 55.25));
}

void TestFaceGeometry::marksRunFromInnerToOuterRadius()
{
    const FaceSegments s = faceSegments(1095, 0, 0, 0);
    for (int k = 0; k < 12; ++k) {
        QVERIFY2(near(length(548, s[k].x1, s[k].y1), 0.8 * 492.75, 0.02), qPrintable(QString::number(k)));
        QVERIFY(near(length(548, s[k].x2, s[k].y2), 492.75, 0.02));
        // The constant 3.14159 leaves each mark a hair short of k * 30 degrees.
        QVERIFY(near(clockwiseAngle(548, s[k].x2, s[k].y2), k * 30.0, 0.01) || (k == 0 && near(clockwiseAngle(548, s[k].x2, s[k].y2), 360.0, 0.01)));
    }
    // 3 o'clock lies straight to the right.
    QVERIFY(near(s[3].x2, 548 + 492.75) && near(s[3].y2, 548, 0.05));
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
    QVERIFY(near(s[13].x2, 548) && near(s[13].y2, 55.25));
    QVERIFY(near(s[17].x2, 548) && near(s[17].y2, 203.075));
    QVERIFY(near(s[20].x1, 548) && near(s[20].y1, 548));
    QVERIFY(near(s[20].x2, 548) && near(s[20].y2, 55.25));
}

void TestFaceGeometry::halfPastThreePm()
{
    const FaceSegments s = faceSegments(1095, 15, 30, 0);
    QVERIFY(near(clockwiseAngle(548, s[17].x2, s[17].y2), 105.0));
    QVERIFY(near(s[13].x2, 548, 0.05) && near(s[13].y2, 548 + 492.75)); // minute straight down
    QVERIFY(near(s[20].x2, 548) && near(s[20].y2, 55.25));               // second straight up
}

void TestFaceGeometry::minuteHandIgnoresSeconds()
{
    const FaceSegments before = faceSegments(1095, 10, 20, 59);
    QVERIFY(near(clockwiseAngle(548, before[13].x2, before[13].y2), 120.0));
    QVERIFY(near(clockwiseAngle(548, before[20].x2, before[20].y2), 354.0));
    const FaceSegments after = faceSegments(1095, 10, 21, 0);
    QVERIFY(near(clockwiseAngle(548, after[13].x2, after[13].y2), 126.0));
    // The hour hand moves half a degree a minute: 10:20 is at 310 degrees.
    QVERIFY(near(clockwiseAngle(548, before[17].x2, before[17].y2), 310.0));
    QVERIFY(near(clockwiseAngle(548, after[17].x2, after[17].y2), 310.5));
}

void TestFaceGeometry::widthRoundsCentreToEven()
{
    const FaceSegments s = faceSegments(1097, 0, 0, 0);
    QVERIFY(near(s[20].x1, 548) && near(s[20].y1, 548));
    QVERIFY(near(s[20].y2, 548 - 493.65));
    // The face's height plays no part: the geometry has no height to take.
    const FaceSegments wide = faceSegments(2000, 3, 0, 0);
    QVERIFY(near(wide[20].x1, 1000) && near(wide[20].y1, 1000));
    QVERIFY(near(wide[3].x2, 1000 + 900));
}

void TestFaceGeometry::kiteFiguresAndSideOrder()
{
    const FaceSegments s = faceSegments(1095, 0, 0, 0);
    // Minute kite: C-A, A-T, T-B, B-C; A right of the hand when it points at 12.
    const Segment *m = &s[12];
    QVERIFY(near(m[0].x1, 548) && near(m[0].y1, 548));
    QVERIFY(near(m[0].x2, 548 + 32.85) && near(m[0].y2, 548 - 123.1875));
    QVERIFY(near(m[2].x2, 548 - 32.85) && near(m[2].y2, 548 - 123.1875));
    QVERIFY(near(m[3].x2, 548) && near(m[3].y2, 548));
    for (int i = 0; i < 3; ++i)
        QVERIFY(m[i].x2 == m[i + 1].x1 && m[i].y2 == m[i + 1].y1);
    const Segment *h = &s[16];
    QVERIFY(near(h[0].x2, 548 + 49.275) && near(h[0].y2, 548 - 61.59375));
    QVERIFY(near(h[2].x2, 548 - 49.275) && near(h[2].y2, 548 - 61.59375));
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
