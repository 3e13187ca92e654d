// The face's own line drawing against QPainter's one-pixel pen: the same lines to within
// a pixel, and nothing written outside the face, also on a face that is not square.
#include "clock/clockface.h"
#include "clock/facegeometry.h"

#include <QPainter>
#include <QTest>

using namespace vintora;

class TestClockFace : public QObject {
    Q_OBJECT
private slots:
    void linesMatchQPainter_data();
    void linesMatchQPainter();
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
            QVERIFY(px == qRgb(0, 0, 0) || px == qRgb(255, 255, 192));
            black += px == qRgb(0, 0, 0);
        }
    QVERIFY(black > 60);
    QCOMPARE(blackWithoutNeighbour(ours, reference), 0);
    QCOMPARE(blackWithoutNeighbour(reference, ours), 0);
}

QTEST_MAIN(TestClockFace)
#include "tst_clockface.moc"
