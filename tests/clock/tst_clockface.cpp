// The face's own line drawing against QPainter's one-pixel pen: the same lines to within
// a pixel, and nothing written outside the face, also on a face that is not square. And
// the face the tick draws, which draws again only what moved, against the face drawn
// whole, pixel for pixel, through a day of minutes and every second of a minute.
#include "clock/clockface.h"
#include "clock/facegeometry.h"
#include "clock/paintclock.h"

#include <QPainter>
#include <QTest>

using namespace vintora;

class TestClockFace : public QObject {
    Q_OBJECT
private slots:
    void linesMatchQPainter_data();
    void linesMatchQPainter();
    void tickFaceIsTheWholeDrawing_data();
    void tickFaceIsTheWholeDrawing();
};

namespace {

// Black pixels of a that have no black pixel of b within one pixel.
int blackWithoutNeighbour(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != qRgb(0, 0, 0))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) == qRgb(0, 0, 0);
            count += !near;
        }
    return count;
}

} // namespace

void TestClockFace::linesMatchQPainter_data()
{
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addRow("00:00:00, all hands up") << 1095 << 0 << 0 << 0;
    QTest::addRow("15:30:00") << 1095 << 15 << 30 << 0;
    QTest::addRow("10:20:59") << 1095 << 10 << 20 << 59;
    QTest::addRow("07:45:05") << 1095 << 7 << 45 << 5;
    QTest::addRow("not square, lower half cut off") << 600 << 4 << 37 << 50;
}

void TestClockFace::linesMatchQPainter()
{
    QFETCH(int, heightTwips);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    const FaceSegments segments = faceSegments(1095, hour, minute, second);

    ClockFace face(qRgb(255, 255, 192));
    face.setGeometryTwips(0, 0, 1095, heightTwips);
    face.drawFace(segments);
    const QImage ours = face.image();

    QImage reference(ours.size(), QImage::Format_RGB32);
    reference.fill(qRgb(255, 255, 192));
    QPainter p(&reference);
    p.setPen(QPen(Qt::black, 0));
    for (const Segment &s : segments)
        p.drawLine(QLineF(s.x1 / 15, s.y1 / 15, s.x2 / 15, s.y2 / 15));
    p.end();

    int black = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb px = ours.pixel(x, y);
            if (px != qRgb(0, 0, 0) && px != qRgb(255, 255, 192))
                QFAIL(qPrintable(QString("pixel (%1, %2) is #%3, neither black nor the cell's")
                                     .arg(x)
                                     .arg(y)
                                     .arg(px, 8, 16, QChar('0'))));
            black += px == qRgb(0, 0, 0);
        }
    QCOMPARE_GT(black, 60);
    QCOMPARE(blackWithoutNeighbour(ours, reference), 0);
    QCOMPARE(blackWithoutNeighbour(reference, ours), 0);
}

void TestClockFace::tickFaceIsTheWholeDrawing_data()
{
    QTest::addColumn<int>("heightTwips");
    QTest::addRow("the program's face") << 1095;
    QTest::addRow("not square, lower half cut off") << 600;
}

void TestClockFace::tickFaceIsTheWholeDrawing()
{
    QFETCH(int, heightTwips);
    ClockFace face(qRgb(192, 255, 255));
    face.setGeometryTwips(0, 0, 1095, heightTwips);
    face.show();
    QVERIFY(QTest::qWaitForWindowExposed(&face));

    QImage whole;
    int compared = 0;
    auto check = [&](DateParts p) {
        PaintClock(face, *dateSerial(p));
        whole = QImage(face.image().size(), QImage::Format_RGB32);
        whole.setDevicePixelRatio(face.image().devicePixelRatio());
        drawWholeFace(whole, faceSegments(1095, p.hour, p.minute, p.second), face.background());
        ++compared;
        return face.image() == whole;
    };
    // Every minute of a day, the second hand somewhere else each time; a clear now and
    // then, as the local zone dialog does.
    for (int m = 0; m < 24 * 60; ++m) {
        const DateParts p {2026, 12, 19, m / 60, m % 60, (m * 7) % 60};
        if (!check(p))
            QFAIL(qPrintable(QStringLiteral("%1:%2:%3").arg(p.hour).arg(p.minute).arg(p.second)));
        if (m % 97 == 0)
            face.Cls();
    }
    // Every second of one minute, then into the next.
    for (int s = 0; s < 62; ++s) {
        const int t = 23 * 3600 + 58 * 60 + s;
        const DateParts p {2026, 12, 19, t / 3600, t / 60 % 60, t % 60};
        if (!check(p))
            QFAIL(qPrintable(QStringLiteral("23:58 + %1 s").arg(s)));
    }
    QCOMPARE(compared, 24 * 60 + 62);
}

QTEST_MAIN(TestClockFace)
#include "tst_clockface.moc"
