// The real main window on the offscreen platform, at a wall-clock time fixed by
// libfaketime (2026-07-01 14:05:00 UTC, running on from there).
#include "app/dstbox.h"
#include "app/form1.h"
#include "clock/clockface.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include "programfolder.h"
#include <QTest>

using namespace vintora;

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layout();
    void menus();
    void firstTickWritesEveryCell();
    void dstClickShowsAtOnce();
    void greyedBoxClicksToChecked();
    void busyTickChangesNothing();
    void faceRedrawIsWhole();
    void waysOut_data();
    void waysOut();

private:
    TestProgramFolder dir_;
};

void TestForm1::initTestCase()
{
    QVERIFY(dir_.isValid());
    QCOMPARE(QDate::currentDate(), QDate(2026, 7, 1)); // libfaketime is in force
}

void TestForm1::layout()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(w.windowTitle(), QString("Vintora"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Without a window manager the client area takes the whole outer size.
    QCOMPARE(w.size(), QSize(367, 360));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.DataPath, dir_.path() + "/ZELQ.dat");

    QCOMPARE(w.HomeTime[0]->geometry(), QRect(144, 88, 73, 73));
    QCOMPARE(w.HomeTime[0]->widthTwips(), 1095);
    QCOMPARE(w.HomeTime[4]->geometry(), QRect(264, 184, 73, 73));
    QCOMPARE(w.Combo1[3]->geometry(), QRect(248, 160, 105, 21));
    QCOMPARE(w.HomeDigitalTime[2]->geometry(), QRect(248, 104, 105, 19));
    QCOMPARE(w.DST[3]->geometry(), QRect(72, 288, 17, 17));
    QCOMPARE(w.Label2->text(), QString("Local  Time"));
    QVERIFY(w.Label2->font().bold());
    QCOMPARE(w.Command1->text(), QString("EXIT"));
    QCOMPARE(w.Command1->geometry(), QRect(144, 232, 73, 25));
    QCOMPARE(w.Combo1[0]->currentText(), QString("Greenwich"));
    QCOMPARE(w.HomeTime[2]->background(), qRgb(192, 255, 255));
    QCOMPARE(w.HomeDigitalTime[3]->palette().color(QPalette::Base), QColor(255, 224, 192));
    for (int i = 0; i < CellCount; ++i) {
        QVERIFY(w.HomeDigitalTime[i]->isReadOnly());
        QVERIFY(w.HomeDigitalTime[i]->text().isEmpty()); // blank until the first tick
        QCOMPARE(w.Label1[i]->text(), QString("DST"));
        QVERIFY(!w.DST[i]->accessibleName().isEmpty());
    }
    QCOMPARE(w.HomeDigitalTime[1]->accessibleName(), QString("Location 1 time"));
    // Every control lies inside the client area below the menu bar.
    w.show();
    const QRect client = w.centralWidget()->rect();
    for (QWidget *child : w.centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(client.contains(child->geometry()), qPrintable(child->accessibleName()));
}

void TestForm1::menus()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    const QList<QAction *> top = w.menuBar()->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QString("&File"));
    QCOMPARE(top[1]->text(), QString("&View"));
    QCOMPARE(top[2]->text(), QString("&Help"));

    struct Item {
        QAction *action;
        const char *caption;
        QKeySequence key;
    };
    const Item items[] = {
        {w.mnuFileEdit, "&Edit Data", QKeySequence("Ctrl+E")},
        {w.mnuFileUpdate, "&Update Data", QKeySequence("Ctrl+U")},
        {w.mnuFileDST, "&Local Daylight Saving....", QKeySequence("Ctrl+L")},
        {w.mnuFileExit, "E&xit", QKeySequence()},
        {w.mnuViewSingle, "&Single", QKeySequence("Ctrl+W")},
        {w.mnuViewOnTop, "&On Top", QKeySequence("Ctrl+T")},
        {w.mnuViewDST, "Auto &DayLight Saving", QKeySequence("Ctrl+D")},
        {w.mnuHelpHelp, "&Help", QKeySequence("F1")},
        {w.mnuHelpAbout, "&About Dorvik....", QKeySequence()},
    };
    for (const Item &i : items) {
        QCOMPARE(i.action->text(), QString(i.caption));
        QCOMPARE(i.action->shortcut(), i.key);
    }
    const QList<QAction *> file = w.mnuEdit->actions();
    QCOMPARE(file.size(), 6);
    QVERIFY(file[2]->isSeparator() && file[4]->isSeparator());
    QCOMPARE(file[5], w.mnuFileExit);
    QVERIFY(w.mnuViewOnTop->isCheckable() && w.mnuViewDST->isCheckable());
    QCOMPARE(w.mnuview->actions().size(), 5);
    QCOMPARE(w.mnuHelp->actions().size(), 3);
}

void TestForm1::firstTickWritesEveryCell()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.Timer_Timer();
    QCOMPARE(w.HomeDigitalTime[0]->text(), QString("01/07/2026 14:05"));
    // The locations show UTC, which is local time here.
    for (int i = 1; i < CellCount; ++i)
        QCOMPARE(w.HomeDigitalTime[i]->text(), QString("01/07/2026 14:05"));

    // The timer ticks by itself, about once a second.
    const DateValue first = w.ClockTime[0];
    QTRY_VERIFY_WITH_TIMEOUT(w.ClockTime[0] != first, 2500);
}

void TestForm1::dstClickShowsAtOnce()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    clocks.UtcOffset[2] = Variant(330);
    clocks.DstBias[2] = 60;
    w.Timer_Timer();
    QCOMPARE(w.HomeDigitalTime[2]->text(), QString("01/07/2026 19:35"));

    QTest::mouseClick(w.DST[2], Qt::LeftButton);
    QCOMPARE(w.DST[2]->value(), 1);
    QCOMPARE(w.HomeDigitalTime[2]->text(), QString("01/07/2026 20:35"));
    QCOMPARE(w.HomeDigitalTime[1]->text(), QString("01/07/2026 14:05"));

    // From code too, before setValue returns.
    w.DST[2]->setValue(0);
    QCOMPARE(w.HomeDigitalTime[2]->text(), QString("01/07/2026 19:35"));
}

void TestForm1::greyedBoxClicksToChecked()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QSignalSpy clicks(w.DST[1], &DstBox::Click);
    w.DST[1]->setValue(2);
    QCOMPARE(w.DST[1]->value(), 2);
    w.DST[1]->setValue(2); // no change, no handler
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(w.DST[1], Qt::LeftButton);
    QCOMPARE(w.DST[1]->value(), 1);
    QTest::mouseClick(w.DST[1], Qt::LeftButton);
    QCOMPARE(w.DST[1]->value(), 0);
    QTest::mouseClick(w.DST[1], Qt::LeftButton);
    QCOMPARE(w.DST[1]->value(), 1);
    QCOMPARE(clicks.count(), 4);
}

void TestForm1::busyTickChangesNothing()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.Timer_Timer();
    const auto times = w.ClockTime;
    const QImage face = w.HomeTime[3]->image();
    clocks.UtcOffset[3] = Variant(600);
    w.Busy = true;
    w.Timer_Timer();
    w.DST[3]->setValue(1);
    QCOMPARE(w.ClockTime, times);
    QCOMPARE(w.HomeDigitalTime[3]->text(), QString("01/07/2026 14:05"));
    QCOMPARE(w.HomeTime[3]->image(), face);
    w.Busy = false;
    w.Timer_Timer();
    QCOMPARE(w.HomeDigitalTime[3]->text(), QString("02/07/2026 00:05")); // the box adds a bias of 0
}

void TestForm1::faceRedrawIsWhole()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    ClockFace &face = *w.HomeTime[1];
    face.drawFace(faceSegments(1095, 15, 30, 0));
    const QImage once = face.image();
    face.drawFace(faceSegments(1095, 9, 0, 45));
    face.drawFace(faceSegments(1095, 15, 30, 0));
    QCOMPARE(face.image(), once);
    // Black lines on the cell's white, nothing else.
    int black = 0;
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x) {
            const QRgb p = once.pixel(x, y);
            QVERIFY(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
            black += p == qRgb(0, 0, 0);
        }
    QVERIFY(black > 60);
    // The second hand at 12 reaches the top mark: column 36 is black near the top.
    QCOMPARE(once.pixel(36, 5), qRgb(0, 0, 0));
}

void TestForm1::waysOut_data()
{
    QTest::addColumn<int>("way");
    QTest::addRow("EXIT button") << 0;
    QTest::addRow("File > Exit") << 1;
    QTest::addRow("close box") << 2;
}

void TestForm1::waysOut()
{
    QFETCH(int, way);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy unloaded(&w, &Form1::unloaded);
    switch (way) {
    case 0:
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        break;
    case 1:
        w.mnuFileExit->trigger();
        break;
    default:
        w.close();
        break;
    }
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Timer.isActive());
    w.close();
    QCOMPARE(unloaded.count(), 1);
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
