// A shown face repaints only where a drawing changed it: every pixel that differs from
// the drawing before lies in what the face asks Qt to repaint, so the screen never keeps
// an old hand; and a drawing that changes nothing asks for no repaint. The same for a
// face shown by a board, whose window must then show the face's picture.
#include "clock/clockface.h"
#include "clock/faceboard.h"
#include "clock/facegeometry.h"

#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <memory>
#include <utility>

using namespace vintora;

namespace {

// The regions of the paint events a widget receives.
class PaintRegions : public QObject {
public:
    QRegion painted;
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++events;
        }
        return false;
    }
};

} // namespace

class TestFaceUpdate : public QObject {
    Q_OBJECT
private slots:
    void repaintCoversEveryChange_data();
    void repaintCoversEveryChange();
};

void TestFaceUpdate::repaintCoversEveryChange_data()
{
    QTest::addColumn<QTime>("before");
    QTest::addColumn<QTime>("after");
    // Drawn from segments, or from the time as the tick draws it (which, within a
    // minute, draws the second hand alone).
    QTest::addColumn<bool>("byTime");
    // Shown by a board in a window, among other controls, or as a window of its own.
    QTest::addColumn<bool>("onBoard");
    const std::pair<const char *, std::pair<QTime, QTime>> cases[] = {
        {"a second", {QTime(12, 0, 0), QTime(12, 0, 1)}},
        {"second hand across 12", {QTime(7, 44, 59), QTime(7, 45, 0)}},
        {"minute hand moves", {QTime(10, 20, 59), QTime(10, 21, 0)}},
        {"midnight, every hand", {QTime(23, 59, 59), QTime(0, 0, 0)}},
        {"a jump of the clock", {QTime(3, 10, 20), QTime(15, 40, 50)}},
        {"the same time", {QTime(9, 30, 15), QTime(9, 30, 15)}},
        {"ten seconds on", {QTime(9, 30, 15), QTime(9, 30, 25)}},
    };
    for (const bool onBoard : {false, true})
        for (const bool byTime : {false, true})
            for (const auto &[name, times] : cases)
                QTest::addRow("%s%s%s", name, byTime ? ", by time" : "",
                              onBoard ? ", on a board" : "")
                    << times.first << times.second << byTime << onBoard;
}

void TestFaceUpdate::repaintCoversEveryChange()
{
    QFETCH(QTime, before);
    QFETCH(QTime, after);
    QFETCH(bool, byTime);
    QFETCH(bool, onBoard);
    QWidget window;
    ClockFace *const own = onBoard ? nullptr : new ClockFace(qRgb(192, 255, 255));
    std::unique_ptr<ClockFace> ownFace(own);
    ClockFace &face = onBoard ? *new ClockFace(qRgb(192, 255, 255), &window) : *own;
    FaceBoard *board = nullptr;
    QWidget *shown = &face;
    if (onBoard) {
        window.resize(200, 160);
        face.setGeometryTwips(1650, 1200, 1095, 1095);
        board = new FaceBoard(&window);
        board->adopt(&face);
        // A second face, above and to the left: the board's place is not this face's.
        auto *other = new ClockFace(qRgb(255, 255, 192), &window);
        other->setGeometryTwips(0, 0, 1095, 1095);
        board->adopt(other);
        // A control made after the board, beside the face.
        (new QLabel(QStringLiteral("DST"), &window))->setGeometry(110, 20, 40, 20);
        shown = &window;
    } else {
        face.setGeometryTwips(0, 0, 1095, 1095);
    }
    const auto draw = [&face, byTime](QTime t) {
        if (byTime)
            face.drawTime(t.hour(), t.minute(), t.second());
        else
            face.drawFace(faceSegments(1095, t.hour(), t.minute(), t.second()));
    };
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    draw(before);
    QCoreApplication::processEvents();
    const QImage old = face.image().copy();

    PaintRegions paints, facePaints;
    QWidget *painted = onBoard ? static_cast<QWidget *>(board) : &face;
    painted->installEventFilter(&paints);
    if (onBoard)
        face.installEventFilter(&facePaints);
    draw(after);
    QCoreApplication::processEvents();
    painted->removeEventFilter(&paints);
    face.removeEventFilter(&facePaints);
    if (onBoard) {
        // In the face's own pixels; the face itself is never painted.
        paints.painted.translate(board->pos() - face.pos());
        QCOMPARE(facePaints.events, 0);
        // What the window shows where the face is, is the face's picture; the same in
        // a grab of the window, which renders it elsewhere. (Qt's offscreen screen gives
        // its grab in logical pixels.)
        const qreal dpr = face.image().devicePixelRatio();
        const QRect shownFace((QPointF(face.pos()) * dpr).toPoint(), face.image().size());
        if (dpr == 1.0) {
            const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
            QCOMPARE(screen.copy(shownFace).convertToFormat(QImage::Format_RGB32), face.image());
        }
        const QImage rendered = window.grab().toImage();
        QCOMPARE(rendered.copy(shownFace).convertToFormat(QImage::Format_RGB32), face.image());
    }

    const QImage now = face.image();
    // The repaints are in logical pixels, the picture in the device's.
    const qreal ratio = now.devicePixelRatio();
    int changed = 0, missed = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
            if (now.pixel(x, y) != old.pixel(x, y)) {
                ++changed;
                missed += !paints.painted.contains(QPoint(int(x / ratio), int(y / ratio)));
            }
    QCOMPARE(missed, 0);
    // Whichever way it was drawn, the face shows that time's drawing.
    ClockFace expected(qRgb(192, 255, 255));
    expected.setGeometryTwips(0, 0, 1095, 1095);
    expected.drawFace(faceSegments(1095, after.hour(), after.minute(), after.second()));
    QCOMPARE(now, expected.image());
    if (before == after) {
        QCOMPARE(changed, 0);
        QCOMPARE(paints.events, 0);
    } else {
        QCOMPARE_GT(changed, 0);
        // Less than the whole face where only the second hand moved.
        if (before.secsTo(after) == 1 && before.minute() == after.minute())
            QVERIFY(paints.painted.boundingRect().width() * paints.painted.boundingRect().height()
                    < now.width() * now.height());
    }
}

QTEST_MAIN(TestFaceUpdate)
#include "tst_faceupdate.moc"
