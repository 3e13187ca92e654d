// The real main window on the offscreen platform, in the zone that TZ names, at a
// wall-clock time fixed by libfaketime (FAKETIME_FMT=%s, FAKETIME=@<seconds since 1970>,
// running on from there). CTest runs it in UTC and in zones far from it, with half and
// three-quarter hours and DST. What a cell must show is worked out here from the instant
// and Qt's own reader of the tz database, never from the program's clock or a table.
#include "app/digitaltext.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "clock/clockface.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimeZone>
#include "programfolder.h"
#include <QTest>

#include <cmath>
#include <functional>
#include <map>

using namespace vintora;

namespace {

QTimeZone testZone()
{
    return QTimeZone(qgetenv("TZ"));
}

// A wall-clock time: a cell's date and time of day, held in a UTC QDateTime.
QDateTime wall(const QDateTime &utc, qint64 minutesAhead)
{
    return utc.toUTC().addSecs(minutesAhead * 60);
}

qint64 zoneMinutes(const QDateTime &utc)
{
    return testZone().offsetFromUtc(utc) / 60;
}

QDateTime localWall(const QDateTime &utc)
{
    return wall(utc, zoneMinutes(utc));
}

QDateTime localStandardWall(const QDateTime &utc)
{
    return wall(utc, testZone().standardTimeOffset(utc) / 60);
}

using WallOf = std::function<QDateTime(const QDateTime &utc)>;

WallOf utcPlus(qint64 minutes)
{
    return [minutes](const QDateTime &utc) {
        return wall(utc, minutes);
    };
}

// Half a minute goes to the even neighbour.
double halfEven(double x)
{
    const double f = std::floor(x);
    if (x - f != 0.5)
        return std::floor(x + 0.5);
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The short date of en_GB, a blank, the hour and the minute.
QString digital(const QDateTime &w)
{
    return w.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Whether cell i shows the wall time w: its text, its face, and the face's description
// as a screen reader reads it.
bool cellShows(const Form1 &f, int i, const QDateTime &w, QString *why)
{
    const QTime t = w.time();
    ClockFace expected(ui(f).HomeTime[i]->background());
    expected.setGeometryTwips(0, 0, 1095, 1095);
    expected.drawFace(faceSegments(1095, t.hour(), t.minute(), t.second()));
    const bool faceAgrees = ui(f).HomeTime[i]->image() == expected.image();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(ui(f).HomeTime[i]);
    const QString text = ui(f).HomeDigitalTime[i]->text();
    const QString spoken = face ? face->text(QAccessible::Description) : QString();
    const QString seconds = w.toString(QStringLiteral("HH:mm:ss"));
    *why += QStringLiteral("\n  cell %1 shows \"%2\", says \"%3\"%4; expected \"%5\", \"%6\"")
                .arg(i)
                .arg(text, spoken,
                     faceAgrees ? QString() : QStringLiteral(", its face another time"), digital(w),
                     seconds);
    return text == digital(w) && spoken == seconds && faceAgrees;
}

// Runs act, which ticks, and checks each cell named against the wall time its function
// gives for the instant; the clock runs on, so for the instant read just before act or
// the one just after.
bool shows(Form1 &f, const std::function<void()> &act, const std::map<int, WallOf> &expected,
           QString *why)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    act();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    for (const QDateTime &at : {before, after}) {
        bool all = true;
        for (const auto &[cell, wallOf] : expected)
            all = cellShows(f, cell, wallOf(at), why) && all;
        if (all)
            return true;
    }
    return false;
}

} // namespace

// clang-format off
#define VERIFY_SHOWS(window, act, ...)                                                             \
    do {                                                                                           \
        QString why_;                                                                              \
        QVERIFY2(shows(window, [&] { act; }, __VA_ARGS__, &why_), qPrintable(why_));               \
    } while (false)
// clang-format on

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layout();
    void menus();
    void firstTickWritesEveryCell();
    void localAndLocationCells();
    void fractionalMinutesRoundHalfToEven_data();
    void fractionalMinutesRoundHalfToEven();
    void dstClickShowsAtOnce();
    void greyedBoxClicksToChecked();
    void busyTickChangesNothing();
    void faceRedrawIsWhole();
    void newMinuteRepaintsTextsInside();
    void iconAfterFirstPaint();
    void firstPaintShowsTheTime();
    void waysOut_data();
    void waysOut();

private:
    TestProgramFolder dir_;
};

void TestForm1::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(testZone().isValid(), qgetenv("TZ").constData());
    // libfaketime is in force: the clock started at the instant FAKETIME names.
    const QByteArray fake = qgetenv("FAKETIME");
    QVERIFY2(fake.startsWith('@') && qgetenv("FAKETIME_FMT") == "%s", fake.constData());
    const qint64 start = fake.mid(1).toLongLong();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(now >= start && now < start + 60, qPrintable(QString::number(now - start)));
    qInfo() << "zone" << testZone().id() << "at" << localWall(QDateTime::currentDateTimeUtc());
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
    QCOMPARE(ui(w).model.DataPath, dir_.path() + "/ZELQ.dat");

    QCOMPARE(ui(w).HomeTime[0]->geometry(), QRect(144, 88, 73, 73));
    QCOMPARE(ui(w).HomeTime[0]->widthTwips(), 1095);
    QCOMPARE(ui(w).HomeTime[4]->geometry(), QRect(264, 184, 73, 73));
    QCOMPARE(ui(w).Combo1[3]->geometry(), QRect(248, 160, 105, 21));
    QCOMPARE(ui(w).HomeDigitalTime[2]->geometry(), QRect(248, 104, 105, 19));
    QCOMPARE(ui(w).DST[3]->geometry(), QRect(72, 288, 17, 17));
    QCOMPARE(ui(w).Label2->text(), QString("Local  Time"));
    QVERIFY(ui(w).Label2->font().bold());
    QCOMPARE(ui(w).Command1->text(), QString("EXIT"));
    QCOMPARE(ui(w).Command1->geometry(), QRect(144, 232, 73, 25));
    QCOMPARE(ui(w).Combo1[0]->currentText(), QString("Greenwich"));
    QCOMPARE(ui(w).HomeTime[2]->background(), qRgb(192, 255, 255));
    QCOMPARE(ui(w).HomeDigitalTime[3]->palette().color(QPalette::Base), QColor(255, 224, 192));
    for (int i = 0; i < CellCount; ++i) {
        QVERIFY(ui(w).HomeDigitalTime[i]->isReadOnly());
        QVERIFY(ui(w).HomeDigitalTime[i]->text().isEmpty()); // blank until the first tick
        QCOMPARE(ui(w).Label1[i]->text(), QString("DST"));
        QVERIFY(!ui(w).DST[i]->accessibleName().isEmpty());
    }
    QCOMPARE(ui(w).HomeDigitalTime[1]->accessibleName(), QString("Location 1 time"));
    // A screen reader on a picker's text hears which cell it chooses for.
    for (int k = 0; k < 4; ++k) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(
            ui(w).Combo1[k]->lineEdit());
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QString("Location %1 place").arg(k + 1));
    }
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
        {ui(w).mnuFileEdit, "&Edit Data", QKeySequence("Ctrl+E")},
        {ui(w).mnuFileUpdate, "&Update Data", QKeySequence("Ctrl+U")},
        {ui(w).mnuFileDST, "&Local Daylight Saving....", QKeySequence("Ctrl+L")},
        {ui(w).mnuFileExit, "E&xit", QKeySequence()},
        {ui(w).mnuViewSingle, "&Single", QKeySequence("Ctrl+W")},
        {ui(w).mnuViewOnTop, "&On Top", QKeySequence("Ctrl+T")},
        {ui(w).mnuViewDST, "Auto &DayLight Saving", QKeySequence("Ctrl+D")},
        {ui(w).mnuViewDSTLocations, "Auto DST for &Locations", QKeySequence("Ctrl+Shift+D")},
        {ui(w).mnuHelpHelp, "&Help", QKeySequence("F1")},
        {ui(w).mnuHelpAbout, "&About Dorvik....", QKeySequence()},
    };
    for (const Item &i : items) {
        QCOMPARE(i.action->text(), QString(i.caption));
        QCOMPARE(i.action->shortcut(), i.key);
    }
    // The planning commands and Copy Clocks, in groups of their own after the others.
    const auto named = [&w](const char *name) {
        return w.findChild<QAction *>(QString::fromLatin1(name));
    };
    const Item planning[] = {
        {named("mnuFileCopy"), "&Copy Clocks", QKeySequence("Ctrl+Shift+C")},
        {named("mnuViewLater"), "A Quarter Hour La&ter", QKeySequence("Alt+Right")},
        {named("mnuViewEarlier"), "A Quarter Hour &Earlier", QKeySequence("Alt+Left")},
        {named("mnuViewHourLater"), "An &Hour Later", QKeySequence("Alt+Shift+Right")},
        {named("mnuViewHourEarlier"), "An Hour Earlie&r", QKeySequence("Alt+Shift+Left")},
        {named("mnuViewNow"), "Back to &Now", QKeySequence("Esc")},
    };
    for (const Item &i : planning) {
        QVERIFY(i.action);
        QCOMPARE(i.action->text(), QString(i.caption));
        QCOMPARE(i.action->shortcut(), i.key);
    }
    const QList<QAction *> file = ui(w).mnuEdit->actions();
    QCOMPARE(file.size(), 8);
    QVERIFY(file[2]->isSeparator());
    QVERIFY(file[4]->isSeparator());
    QCOMPARE(file[5], planning[0].action);
    QVERIFY(file[6]->isSeparator());
    QCOMPARE(file[7], ui(w).mnuFileExit);
    QVERIFY(ui(w).mnuViewOnTop->isCheckable());
    QVERIFY(ui(w).mnuViewDST->isCheckable());
    QVERIFY(ui(w).mnuViewDSTLocations->isCheckable());
    const QList<QAction *> view = ui(w).mnuview->actions();
    QCOMPARE(view.size(), 12);
    QCOMPARE(view[5], ui(w).mnuViewDSTLocations);
    QVERIFY(view[6]->isSeparator());
    for (int k = 1; k < 6; ++k)
        QCOMPARE(view[6 + k], planning[k].action);
    QVERIFY(ui(w).mnuViewDSTLocations->isChecked()); // a first run follows the zones
    QCOMPARE(ui(w).mnuHelp->actions().size(), 3);
}

void TestForm1::firstTickWritesEveryCell()
{
    TestProgramFolder dir; // a first run, whatever the other tests stored
    ClockTable clocks;
    Form1 w(clocks, dir.path());
    // Every picker is on Greenwich, 0 minutes from UTC.
    VERIFY_SHOWS(
        w, ui(w).Timer_Timer(),
        {{0, localWall}, {1, utcPlus(0)}, {2, utcPlus(0)}, {3, utcPlus(0)}, {4, utcPlus(0)}});

    // The timer ticks by itself, about once a second.
    const DateValue first = ui(w).model.ClockTime[0];
    QTRY_VERIFY_WITH_TIMEOUT(ui(w).model.ClockTime[0] != first, 2500);
}

void TestForm1::localAndLocationCells()
{
    TestProgramFolder dir("Greenwich,0,0\r\nKolkata,330,60\r\nWaitangi,765,60\r\n");
    ClockTable clocks;
    Form1 w(clocks, dir.path());
    w.show();
    ui(w).Combo1[1]->setEditText(QStringLiteral("Kolkata"));
    ui(w).Combo1[3]->setEditText(QStringLiteral("Waitangi"));
    VERIFY_SHOWS(w, ui(w).Timer_Timer(),
                 {{0, localWall}, {1, utcPlus(0)}, {2, utcPlus(330)}, {4, utcPlus(765)}});

    QTest::mouseClick(ui(w).DST[2], Qt::LeftButton);
    VERIFY_SHOWS(w, ui(w).Timer_Timer(), {{0, localWall}, {2, utcPlus(390)}, {4, utcPlus(765)}});

    // The local box cleared shows the local standard time and moves no location.
    VERIFY_SHOWS(w, ui(w).DST[0]->setValue(DstClear),
                 {{0, localStandardWall}, {1, utcPlus(0)}, {2, utcPlus(390)}, {4, utcPlus(765)}});
}

void TestForm1::fractionalMinutesRoundHalfToEven_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minutes"); // the offset and the DST change in the file
    QTest::addColumn<int>("dstBias");
    // Halves to even tell apart from halves up (61, 62, -60, -61), away from zero (61,
    // 62, -61, -62), down (60, 61, -61, -62) and truncation (60, 61, -60, -61).
    QTest::addRow("60.5") << "Plus 60.5" << 60.5 << 60;
    QTest::addRow("61.5") << "Plus 61.5" << 61.5 << 62;
    QTest::addRow("-60.5") << "Minus 60.5" << -60.5 << -60;
    QTest::addRow("-61.5") << "Minus 61.5" << -61.5 << -62;
}

void TestForm1::fractionalMinutesRoundHalfToEven()
{
    QFETCH(QString, name);
    QFETCH(double, minutes);
    QFETCH(int, dstBias);
    TestProgramFolder dir("Greenwich,0,0\r\nPlus 60.5,60.5,60.5\r\nPlus 61.5,61.5,61.5\r\n"
                          "Minus 60.5,-60.5,-60.5\r\nMinus 61.5,-61.5,-61.5\r\n");
    ClockTable clocks;
    Form1 w(clocks, dir.path());
    ui(w).Combo1[0]->setEditText(name);
    QCOMPARE(ui(w).Combo1[0]->currentText(), name);
    // LocalToUtc and the offset are added first and the sum rounded, so where the zone's
    // offset is an odd number of minutes (Kathmandu, 345) the half goes the other way.
    const auto location = [minutes](const QDateTime &utc) {
        const qint64 zone = zoneMinutes(utc);
        return wall(utc, zone + qint64(halfEven(minutes - zone)));
    };
    VERIFY_SHOWS(w, ui(w).Timer_Timer(), {{1, location}});
    VERIFY_SHOWS(w, ui(w).DST[1]->setValue(DstChecked),
                 {{1, [&](const QDateTime &utc) {
                       return location(utc).addSecs(dstBias * 60);
                   }}});
}

void TestForm1::dstClickShowsAtOnce()
{
    TestProgramFolder dir;
    ClockTable clocks;
    Form1 w(clocks, dir.path());
    w.show();
    clocks.UtcOffset[2] = Variant(330);
    clocks.DstBias[2] = 60;
    VERIFY_SHOWS(w, ui(w).Timer_Timer(), {{2, utcPlus(330)}});

    VERIFY_SHOWS(w, QTest::mouseClick(ui(w).DST[2], Qt::LeftButton),
                 {{1, utcPlus(0)}, {2, utcPlus(390)}});
    QCOMPARE(ui(w).DST[2]->value(), 1);

    // From code too, before setValue returns.
    VERIFY_SHOWS(w, ui(w).DST[2]->setValue(DstClear), {{2, utcPlus(330)}});
}

void TestForm1::greyedBoxClicksToChecked()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QSignalSpy clicks(ui(w).DST[1], &DstBox::Click);
    ui(w).DST[1]->setValue(DstGreyed);
    QCOMPARE(ui(w).DST[1]->value(), 2);
    ui(w).DST[1]->setValue(DstGreyed); // no change, no handler
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(ui(w).DST[1], Qt::LeftButton);
    QCOMPARE(ui(w).DST[1]->value(), 1);
    QTest::mouseClick(ui(w).DST[1], Qt::LeftButton);
    QCOMPARE(ui(w).DST[1]->value(), 0);
    QTest::mouseClick(ui(w).DST[1], Qt::LeftButton);
    QCOMPARE(ui(w).DST[1]->value(), 1);
    QCOMPARE(clicks.count(), 4);
}

void TestForm1::busyTickChangesNothing()
{
    TestProgramFolder dir;
    ClockTable clocks;
    Form1 w(clocks, dir.path());
    DateValue ahead = 0;
    ui(w).model.SystemClock = [&ahead] {
        return nowLocal() + ahead;
    };
    ui(w).Timer_Timer();
    const auto times = ui(w).model.ClockTime;
    const QString text = ui(w).HomeDigitalTime[3]->text();
    const QString spoken = ui(w).HomeTime[3]->description();
    const QImage face = ui(w).HomeTime[3]->image();
    clocks.UtcOffset[3] = Variant(600);
    ui(w).model.Busy = true;
    ahead = 1.0 / 86400; // a second on, so that a tick would show
    ui(w).Timer_Timer();
    ui(w).DST[3]->setValue(DstChecked);
    QCOMPARE(ui(w).model.ClockTime, times);
    QCOMPARE(ui(w).HomeDigitalTime[3]->text(), text);
    QCOMPARE(ui(w).HomeTime[3]->description(), spoken);
    QCOMPARE(ui(w).HomeTime[3]->image(), face);
    ui(w).model.Busy = false;
    ahead = 0;
    VERIFY_SHOWS(w, ui(w).Timer_Timer(), {{3, utcPlus(600)}}); // the box adds a bias of 0
}

void TestForm1::newMinuteRepaintsTextsInside()
{
    // A new minute repaints each text box inside its frame only (but the focused one),
    // and the window then looks as if painted whole.
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    ui(w).Timer.stop();
    DateParts at {2026, 12, 19, 10, 59, 58};
    ui(w).model.SystemClock = [&at] {
        return *dateSerial(at);
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ui(w).Timer_Timer();
    QTRY_VERIFY(static_cast<DigitalText *>(ui(w).HomeDigitalTime[4])->wholePaints() > 0);
    QCoreApplication::processEvents();
    std::array<int, CellCount> whole {}, interior {};
    for (int i = 0; i < CellCount; ++i) {
        const auto *text = static_cast<DigitalText *>(ui(w).HomeDigitalTime[i]);
        whole[i] = text->wholePaints();
        interior[i] = text->interiorPaints();
    }
    at.second = 59; // the same minute: no text is written
    ui(w).Timer_Timer();
    QCoreApplication::processEvents();
    at = {2026, 12, 19, 11, 0, 0};
    ui(w).Timer_Timer();
    for (int i = 0; i < CellCount; ++i) {
        const auto *text = static_cast<DigitalText *>(ui(w).HomeDigitalTime[i]);
        // The one with the focus repaints whole.
        const bool focus = text->hasFocus();
        QTRY_COMPARE(text->interiorPaints() + text->wholePaints(), interior[i] + whole[i] + 1);
        QCOMPARE(text->wholePaints(), whole[i] + (focus ? 1 : 0));
    }
    QCOMPARE(ui(w).HomeDigitalTime[0]->text(), QString("19/12/2026 11:00"));
    auto onScreen = [&w] {
        return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage inside = onScreen();
    for (QLineEdit *text : ui(w).HomeDigitalTime)
        text->update();
    QTRY_VERIFY(static_cast<DigitalText *>(ui(w).HomeDigitalTime[4])->wholePaints() > whole[4]);
    QCOMPARE(inside, onScreen());
}

void TestForm1::faceRedrawIsWhole()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    ClockFace &face = *ui(w).HomeTime[1];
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
            if (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255))
                QFAIL(qPrintable(QString("pixel (%1, %2) is #%3, neither black nor white")
                                     .arg(x)
                                     .arg(y)
                                     .arg(p, 8, 16, QChar('0'))));
            black += p == qRgb(0, 0, 0);
        }
    QCOMPARE_GT(black, 60);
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
        QTest::mouseClick(ui(w).Command1, Qt::LeftButton);
        break;
    case 1:
        ui(w).mnuFileExit->trigger();
        break;
    default:
        w.close();
        break;
    }
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!ui(w).Timer.isActive());
    w.close();
    QCOMPARE(unloaded.count(), 1);
}

QTEST_MAIN(TestForm1)
void TestForm1::firstPaintShowsTheTime()
{
    // The window's first paint shows the five clocks, not empty faces until the timer's
    // first second.
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    struct FirstPaint : QObject {
        Form1 *window = nullptr;
        int paints = 0;
        QStringList shown; // each cell's face drawn and its text, at the first paint
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && paints++ == 0)
                for (int i = 0; i < CellCount; ++i)
                    shown << QStringLiteral("%1 %2")
                                 .arg(ui(*window).HomeTime[i]->drawings() > 0)
                                 .arg(ui(*window).HomeDigitalTime[i]->text());
            return false;
        }
    } spy;
    spy.window = &w;
    w.centralWidget()->installEventFilter(&spy);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(spy.paints > 0);
    w.centralWidget()->removeEventFilter(&spy);
    QCOMPARE(spy.shown.size(), CellCount);
    for (int i = 0; i < CellCount; ++i)
        QVERIFY2(spy.shown[i].startsWith(u'1') && spy.shown[i].size() > 2,
                 qPrintable(spy.shown[i]));
}

void TestForm1::iconAfterFirstPaint()
{
    // The window's icon is looked up once the window has painted, not before its first
    // frame; it comes without anything else to prompt it.
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QVERIFY(w.windowIcon().isNull());
    struct FirstPaint : QObject {
        Form1 *window = nullptr;
        int paints = 0;
        bool iconAtFirst = true;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && paints++ == 0)
                iconAtFirst = !window->windowIcon().isNull();
            return false;
        }
    } spy;
    spy.window = &w;
    w.centralWidget()->installEventFilter(&spy);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(spy.paints > 0);
    QVERIFY(!spy.iconAtFirst);
    QTRY_VERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(16, 16)));
    w.centralWidget()->removeEventFilter(&spy);
}

#include "tst_form1.moc"
