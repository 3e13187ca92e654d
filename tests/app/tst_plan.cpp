// A planned moment on the real window: the wheel over the faces and the times, the keys
// whatever control has the focus (and those the controls keep), the way back to now, a
// moment across the spring change of the local zone and of the places that follow theirs,
// manual mode, the clocks copied as text, what a screen reader hears, the settings file
// left as it was, and the ends of the range. The local zone is the test's own rule,
// Berlin's (TZ "CET-1CEST,M3.5.0,M10.5.0/3"); libfaketime holds the wall clock at
// 21:07:23 local on Saturday 27 March 2027, the night before the change, and the tick
// reads the same moment through the window's clock, held there. London and New York
// follow their zones of the system's tz database, whose times are worked out here with
// Qt's reader of the same database; Mars Base follows none.
#include "app/dstbox.h"
#include "app/form1.h"
#include "clock/clockface.h"
#include "clock/facegeometry.h"
#include "form1access.h"
#include "programfolder.h"
#include "testfiles.h"
#include "windowsuites.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <memory>

using namespace vintora;

namespace {

constexpr const char *Catalogue = "London,0,60\r\nNew York,-300,60\r\nMars Base,120,60\r\n"
                                  "Kathmandu,345,0\r\n";
constexpr const char *Ties = "London,Europe/London\nNew York,America/New_York\n"
                             "Kathmandu,Asia/Kathmandu\n";
constexpr const char *Places = "[Start]\nLocation 1=London\nLocation 2=New York\n"
                               "Location 3=Mars Base\nDST 3=1\nLocation 4=Kathmandu\n";

// 21:07:23 on 27 March 2027 in Berlin, on winter time: 20:07:23 UTC.
const QDateTime LiveUtc(QDate(2027, 3, 27), QTime(20, 7, 23), Qt::UTC);

DateValue dateValue(const QDateTime &wall)
{
    const QDate d = wall.date();
    const QTime t = wall.time();
    return *dateSerial({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

// A cell's wall time at an instant: local by the test's rule, a place by its zone.
QDateTime berlinWall(const QDateTime &utc)
{
    // Summer time from 01:00 UTC on the last Sundays of March to those of October.
    const QDateTime begins(QDate(2027, 3, 28), QTime(1, 0), Qt::UTC);
    const QDateTime ends(QDate(2027, 10, 31), QTime(1, 0), Qt::UTC);
    return utc.addSecs(utc >= begins && utc < ends ? 7200 : 3600);
}

QDateTime zoneWall(const char *zone, const QDateTime &utc)
{
    return utc.addSecs(QTimeZone(zone).offsetFromUtc(utc));
}

QString digital(const QDateTime &wall)
{
    return wall.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QAction *action(const Form1 &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

QString spoken(QObject *o, QAccessible::Text kind)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(kind) : QString();
}

// inverted: the desktop turns scrolling the other way ("natural" scrolling), so delta's
// sign is the opposite of the wheel's turn.
void wheel(QWidget *over, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool inverted = false)
{
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(over, &e);
}

} // namespace

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void wheelOverFacesAndTimes();
    void keysWhateverHasTheFocus_data();
    void keysWhateverHasTheFocus();
    void keysTheControlsKeep();
    void backToNow_data();
    void backToNow();
    void acrossTheSpringChange();
    void manualMode();
    void heldWhileTimeRuns();
    void copy();
    void accessibleTexts();
    void settingsFileUnchanged();
    void endsOfTheRange();

private:
    // The window on the test's folder, shown and ticked once, its clock held at local_.
    bool open(const QByteArray &conf = Places);
    void close();
    // Empty when every cell shows the instant utc, else what differs; planned or live, as
    // the title label says.
    QString showsAt(const QDateTime &utc, bool planned) const;
    QString label() const { return ui(*w_).Label2->text(); }
    bool planning() const { return label().startsWith(QStringLiteral("Planned: ")); }
    QString confPath() const { return dir_->filePath(QStringLiteral("config/ZELQ/ZELQ.conf")); }

    std::unique_ptr<TestProgramFolder> dir_;
    ClockTable clocks_;
    std::unique_ptr<Form1> w_;
    DateValue local_ = 0;
};

void TestPlan::initTestCase()
{
    QCOMPARE(qgetenv("TZ"), QByteArray("CET-1CEST,M3.5.0,M10.5.0/3"));
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(LiveUtc)) < 600); // libfaketime
    for (const char *zone : {"Europe/London", "America/New_York", "Asia/Kathmandu"})
        QVERIFY2(QTimeZone(zone).isValid(), zone);
}

void TestPlan::init()
{
    dir_ = std::make_unique<TestProgramFolder>(QByteArray(Catalogue));
    QVERIFY(dir_->isValid());
    QVERIFY(writeFile(dir_->filePath(QStringLiteral("ZELQ.zones")), Ties));
    clocks_ = ClockTable();
    local_ = dateValue(berlinWall(LiveUtc));
}

void TestPlan::cleanup()
{
    close();
    QGuiApplication::clipboard()->clear();
}

bool TestPlan::open(const QByteArray &conf)
{
    if (!QDir().mkpath(QFileInfo(confPath()).path()) || !writeFile(confPath(), conf))
        return false;
    w_ = std::make_unique<Form1>(clocks_, dir_->path());
    ui(*w_).Timer.stop(); // each tick is the test's
    ui(*w_).model.SystemClock = [this] {
        return LocalNow(local_, ZoneReading {3600, false});
    };
    w_->show();
    w_->activateWindow();
    if (!QTest::qWaitForWindowActive(w_.get()))
        return false;
    // The places found by their names once the window is on the screen, then a tick.
    QCoreApplication::processEvents();
    ui(*w_).Timer_Timer();
    return true;
}

void TestPlan::close()
{
    if (!w_)
        return;
    exitWindow(*w_);
    w_.reset();
}

QString TestPlan::showsAt(const QDateTime &utc, bool planned) const
{
    const bool manual = !clocks_.AutoDst;
    const QDateTime walls[CellCount] = {
        manual ? utc.addSecs(-60 * qint64(clocks_.LocalToUtc)) : berlinWall(utc),
        zoneWall("Europe/London", utc), zoneWall("America/New_York", utc),
        utc.addSecs((120 + 60) * 60), // Mars Base, its box checked
        zoneWall("Asia/Kathmandu", utc)};
    QString why;
    if (planning() != planned)
        why += QStringLiteral("\n  the label reads \"%1\"").arg(label());
    for (int i = 0; i < CellCount; ++i) {
        const QTime t = walls[i].time();
        ClockFace expected(ui(*w_).HomeTime[i]->background());
        expected.setGeometryTwips(0, 0, 1095, 1095);
        expected.drawFace(faceSegments(1095, t.hour(), t.minute(), t.second()));
        const QString text = ui(*w_).HomeDigitalTime[i]->text();
        const QString said = spoken(ui(*w_).HomeTime[i], QAccessible::Description);
        const QString time = walls[i].toString(QStringLiteral("HH:mm:ss"));
        const bool face = ui(*w_).HomeTime[i]->image() == expected.image();
        if (text != digital(walls[i]) || said != time || !face)
            why +=
                QStringLiteral("\n  cell %1 shows \"%2\", says \"%3\"%4; expected \"%5\", \"%6\"")
                    .arg(i)
                    .arg(text, said, face ? QString() : QStringLiteral(", its face another time"),
                         digital(walls[i]), time);
    }
    return why;
}

void TestPlan::wheelOverFacesAndTimes()
{
    QVERIFY(open());
    QCOMPARE(showsAt(LiveUtc, false), QString());
    const Form1Access c = ui(*w_);

    // The first notch up, over the local face: the next quarter hour of local time.
    wheel(c.HomeTime[0], 120);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), QTime(20, 15), Qt::UTC), true), QString());
    QCOMPARE(label(), QStringLiteral("Planned: +8 min"));
    // Two notches down over a corner's time, in one turn: a quarter hour each.
    wheel(c.HomeDigitalTime[3], -240);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), QTime(19, 45), Qt::UTC), true), QString());
    QCOMPARE(label(), QStringLiteral("Planned: -22 min"));
    // With Shift, an hour; a smooth wheel's small steps make a notch once they add up.
    wheel(c.HomeTime[2], 120, Qt::ShiftModifier);
    wheel(c.HomeDigitalTime[0], 60);
    QCOMPARE(label(), QStringLiteral("Planned: +38 min"));
    wheel(c.HomeDigitalTime[0], 60);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), QTime(21, 0), Qt::UTC), true), QString());
    QCOMPARE(label(), QStringLiteral("Planned: +53 min"));
    // Under natural scrolling a turn away from the user comes as a negative delta: later
    // all the same, and a turn towards the user earlier.
    wheel(c.HomeTime[4], -120, Qt::NoModifier, true);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), QTime(21, 15), Qt::UTC), true), QString());
    wheel(c.HomeDigitalTime[1], 240, Qt::NoModifier, true);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), QTime(20, 45), Qt::UTC), true), QString());
    QCOMPARE(label(), QStringLiteral("Planned: +38 min"));

    // Over a picker the wheel is the picker's own, and over anything else nothing plans.
    action(*w_, "mnuViewNow")->trigger();
    QVERIFY(!planning());
    for (QWidget *other :
         std::initializer_list<QWidget *> {c.Combo1[0], c.DST[1], c.Label2, c.Command1})
        wheel(other, 120);
    QVERIFY2(!planning(), qPrintable(label()));
}

void TestPlan::keysWhateverHasTheFocus_data()
{
    QTest::addColumn<QString>("control");
    for (const char *control : {"picker", "time", "DST box", "EXIT"})
        QTest::newRow(control) << QString::fromLatin1(control);
}

void TestPlan::keysWhateverHasTheFocus()
{
    QFETCH(QString, control);
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    QWidget *focus = control == "picker"    ? static_cast<QWidget *>(c.Combo1[1])
                     : control == "time"    ? static_cast<QWidget *>(c.HomeDigitalTime[2])
                     : control == "DST box" ? static_cast<QWidget *>(c.DST[3])
                                            : static_cast<QWidget *>(c.Command1);
    focus->setFocus();
    QCOMPARE(QApplication::focusWidget(), focus);
    const QString pickerText = c.Combo1[1]->currentText();

    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QTime utc;
    } steps[] = {
        {Qt::AltModifier, Qt::Key_Right, QTime(20, 15)},
        {Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Right, QTime(21, 15)},
        {Qt::AltModifier, Qt::Key_Left, QTime(21, 0)},
        {Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Left, QTime(20, 0)},
        {Qt::AltModifier, Qt::Key_Left, QTime(19, 45)},
        {Qt::AltModifier, Qt::Key_PageDown, QTime(20, 45)},
        {Qt::AltModifier, Qt::Key_PageUp, QTime(19, 45)},
    };
    for (const auto &s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key, s.modifiers);
        QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 27), s.utc, Qt::UTC), true), QString());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!planning());
    QCOMPARE(showsAt(LiveUtc, false), QString());
    // The keys moved the clocks, not the focused control.
    QCOMPARE(c.Combo1[1]->currentText(), pickerText);
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(c.DST[3]->value(), DstChecked);
}

void TestPlan::keysTheControlsKeep()
{
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    // While planning too: the keys of a text field and of a picker stay theirs.
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    QVERIFY(planning());
    const QString planned = label();

    QLineEdit *field = c.Combo1[0]->lineEdit();
    c.Combo1[0]->setFocus();
    field->setCursorPosition(field->text().size());
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(field->cursorPosition(), 0); // "London": one word back
    QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(field->cursorPosition(), field->text().size());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("London"));

    // Up, Down, Page Up and Page Down choose another place in the picker.
    const struct {
        Qt::Key key;
        const char *place;
    } keys[] = {{Qt::Key_Up, "Kathmandu"},
                {Qt::Key_Down, "London"},
                {Qt::Key_PageDown, "Mars Base"},
                {Qt::Key_PageUp, "London"}};
    for (const auto &k : keys) {
        QTest::keyClick(field, k.key);
        QCOMPARE(c.Combo1[0]->currentText(), QString::fromLatin1(k.place));
    }
    QCOMPARE(label(), planned);

    // A read-only time's Ctrl+C copies its selected text.
    c.HomeDigitalTime[4]->setFocus();
    c.HomeDigitalTime[4]->selectAll();
    QTest::keyClick(c.HomeDigitalTime[4], Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), c.HomeDigitalTime[4]->text());
    QCOMPARE(label(), planned);
}

void TestPlan::backToNow_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"Esc", "View command", "label click"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestPlan::backToNow()
{
    QFETCH(QString, way);
    // A desktop whose window text is not black: the label's text takes its colour.
    const QPalette desktop = QApplication::palette();
    const auto restorePalette = qScopeGuard([&desktop] { QApplication::setPalette(desktop); });
    QPalette themed = desktop;
    themed.setColor(QPalette::WindowText, QColor(0, 100, 0));
    QApplication::setPalette(themed);
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    const QRect liveLabel = c.Label2->geometry();
    QCOMPARE(c.Label2->palette().color(QPalette::WindowText), QColor(0, 100, 0));
    QStringList names;
    for (int i = 0; i < CellCount; ++i)
        names << c.HomeTime[i]->accessibleName() << c.HomeDigitalTime[i]->accessibleName();
    const QFont liveFont = c.HomeDigitalTime[0]->font();
    QVERIFY(!action(*w_, "mnuViewNow")->isEnabled());

    // Across the change, so that the boxes of the local cell and of London show summer.
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QVERIFY(planning());
    QVERIFY(c.HomeDigitalTime[0]->font().italic());
    // The title says it too, for the single view, which has no room for the label.
    QCOMPARE(w_->windowTitle(), QStringLiteral("Vintora (Planned: +5 h 8 min)"));
    QCOMPARE(c.DST[1]->value(), DstChecked);
    QVERIFY(action(*w_, "mnuViewNow")->isEnabled());

    if (way == "Esc")
        QTest::keyClick(c.Combo1[2]->lineEdit(), Qt::Key_Escape);
    else if (way == "View command")
        action(*w_, "mnuViewNow")->trigger();
    else
        QTest::mouseClick(c.Label2, Qt::LeftButton, {}, c.Label2->rect().center());

    QCOMPARE(label(), QStringLiteral("Local  Time"));
    QCOMPARE(w_->windowTitle(), QStringLiteral("Vintora"));
    QCOMPARE(c.Label2->geometry(), liveLabel);
    QCOMPARE(showsAt(LiveUtc, false), QString());
    QCOMPARE(c.HomeDigitalTime[0]->font(), liveFont);
    QCOMPARE(c.HomeDigitalTime[2]->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(c.Label2->palette().color(QPalette::WindowText), QColor(0, 100, 0));
    QStringList namesNow;
    for (int i = 0; i < CellCount; ++i)
        namesNow << c.HomeTime[i]->accessibleName() << c.HomeDigitalTime[i]->accessibleName();
    QCOMPARE(namesNow, names);
    QCOMPARE(c.DST[0]->value(), DstClear);
    QCOMPARE(c.DST[1]->value(), DstClear);
    QCOMPARE(c.DST[3]->value(), DstChecked);
    QVERIFY(!action(*w_, "mnuViewNow")->isEnabled());
    // Esc is no longer the window's: nothing to go back from.
    QTest::keyClick(w_.get(), Qt::Key_Escape);
    QCOMPARE(label(), QStringLiteral("Local  Time"));

    // A new start is at now, whatever the run before left.
    QTest::keyClick(w_.get(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(planning());
    close();
    QVERIFY(open(readFile(confPath())));
    QCOMPARE(label(), QStringLiteral("Local  Time"));
    QCOMPARE(showsAt(LiveUtc, false), QString());
}

void TestPlan::acrossTheSpringChange()
{
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    QCOMPARE(c.DST[0]->value(), DstClear);
    QCOMPARE(c.DST[1]->value(), DstClear);
    QCOMPARE(ui(*w_).model.followedZone(1), QByteArray("Europe/London"));
    QCOMPARE(ui(*w_).model.followedZone(4), QByteArray("Asia/Kathmandu"));

    // 21:07 to 21:15, then five hours of real time: 01:15 UTC, 03:15 in Berlin and 02:15
    // in London, both on summer time then; New York has been on it for two weeks.
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    const QDateTime planned(QDate(2027, 3, 28), QTime(1, 15), Qt::UTC);
    QCOMPARE(showsAt(planned, true), QString());
    QCOMPARE(c.HomeDigitalTime[0]->text(), QStringLiteral("28/03/2027 03:15"));
    QCOMPARE(c.HomeDigitalTime[1]->text(), QStringLiteral("28/03/2027 02:15"));
    QCOMPARE(label(), QStringLiteral("Planned: +5 h 8 min"));
    // The boxes say what is in force then: summer time here and in London; Mars Base's,
    // which no zone sets, as it is.
    QCOMPARE(c.DST[0]->value(), DstChecked);
    QCOMPARE(c.DST[1]->value(), DstChecked);
    QCOMPARE(c.DST[2]->value(), DstChecked);
    QCOMPARE(c.DST[3]->value(), DstChecked);
    QVERIFY(spoken(c.HomeDigitalTime[1], QAccessible::Description).contains("UTC+1:00"));

    // An hour back by quarters: across the change again, in real time.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w_.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(showsAt(planned.addSecs(-3600), true), QString());
    QCOMPARE(c.HomeDigitalTime[0]->text(), QStringLiteral("28/03/2027 01:15"));
    QCOMPARE(c.DST[0]->value(), DstClear);
    QCOMPARE(c.DST[1]->value(), DstClear);
}

void TestPlan::manualMode()
{
    // By hand: UTC+1:00, an hour of DST, not on now. The planned local clock keeps those
    // values, summer or not; London still follows its zone.
    QVERIFY(
        open(QByteArray(Places) + "Auto DST=False\nUTC Offset=60\nDST 0 Bias=60\nDST 0=False\n"));
    QVERIFY(!clocks_.AutoDst);
    QCOMPARE(clocks_.LocalToUtc, -60);
    QCOMPARE(showsAt(LiveUtc, false), QString());
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(showsAt(QDateTime(QDate(2027, 3, 28), QTime(1, 15), Qt::UTC), true), QString());
    QCOMPARE(ui(*w_).HomeDigitalTime[0]->text(), QStringLiteral("28/03/2027 02:15"));
    QCOMPARE(ui(*w_).DST[0]->value(), DstClear);
    QCOMPARE(ui(*w_).DST[1]->value(), DstChecked);
}

void TestPlan::heldWhileTimeRuns()
{
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    const QDateTime planned(QDate(2027, 3, 27), QTime(20, 15), Qt::UTC);
    QCOMPARE(showsAt(planned, true), QString());
    std::array<QImage, CellCount> faces;
    for (int i = 0; i < CellCount; ++i)
        faces[i] = c.HomeTime[i]->image();

    // A second on, and a minute: the clocks stay, second hands and all; the label counts
    // from the new minute.
    for (int seconds : {1, 37, 61}) {
        local_ = dateValue(berlinWall(LiveUtc.addSecs(seconds)));
        ui(*w_).Timer_Timer();
        QCOMPARE(showsAt(planned, true), QString());
        for (int i = 0; i < CellCount; ++i)
            QVERIFY(c.HomeTime[i]->image() == faces[i]);
    }
    QCOMPARE(label(), QStringLiteral("Planned: +7 min"));
    // Back at now, the clocks run from the time it is then.
    action(*w_, "mnuViewNow")->trigger();
    QCOMPARE(showsAt(LiveUtc.addSecs(61), false), QString());
}

void TestPlan::copy()
{
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Now, from a picker's text field with a selection in it: the clocks, not the text.
    c.Combo1[0]->lineEdit()->setFocus();
    c.Combo1[0]->lineEdit()->selectAll();
    QTest::keyClick(c.Combo1[0]->lineEdit(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("Local Time: Sat 27 Mar 2027 21:07 (UTC+1:00)\n"
                                               "London: Sat 27 Mar 2027 20:07 (UTC+0:00)\n"
                                               "New York: Sat 27 Mar 2027 16:07 (UTC-4:00)\n"
                                               "Mars Base: Sat 27 Mar 2027 23:07 (UTC+3:00)\n"
                                               "Kathmandu: Sun 28 Mar 2027 01:52 (UTC+5:45)"));
    // Planned, by the File command.
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    clipboard->clear();
    QVERIFY(c.mnuEdit->actions().contains(action(*w_, "mnuFileCopy")));
    action(*w_, "mnuFileCopy")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("Local Time: Sun 28 Mar 2027 03:15 (UTC+2:00)\n"
                                               "London: Sun 28 Mar 2027 02:15 (UTC+1:00)\n"
                                               "New York: Sat 27 Mar 2027 21:15 (UTC-4:00)\n"
                                               "Mars Base: Sun 28 Mar 2027 04:15 (UTC+3:00)\n"
                                               "Kathmandu: Sun 28 Mar 2027 07:00 (UTC+5:45)"));
}

void TestPlan::accessibleTexts()
{
    QVERIFY(open());
    const Form1Access c = ui(*w_);
    const auto says = [&c](int i) {
        return QStringList {spoken(c.HomeTime[i], QAccessible::Name),
                            spoken(c.HomeTime[i], QAccessible::Description),
                            spoken(c.HomeDigitalTime[i], QAccessible::Name),
                            spoken(c.HomeDigitalTime[i], QAccessible::Description)}
            .join(QStringLiteral(" | "));
    };
    for (int i = 0; i < CellCount; ++i)
        QVERIFY2(!says(i).contains(QStringLiteral("planned"), Qt::CaseInsensitive),
                 qPrintable(says(i)));
    QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    for (int i = 0; i < CellCount; ++i) {
        QVERIFY2(spoken(c.HomeTime[i], QAccessible::Name).contains(QStringLiteral("planned")),
                 qPrintable(says(i)));
        QVERIFY2(
            spoken(c.HomeDigitalTime[i], QAccessible::Name).contains(QStringLiteral("planned")),
            qPrintable(says(i)));
    }
    QCOMPARE(spoken(c.Label2, QAccessible::Name), QStringLiteral("Planned: +53 min"));
    // A place's description tells its zone at the planned moment.
    QVERIFY2(spoken(c.HomeDigitalTime[1], QAccessible::Description)
                 .startsWith(QStringLiteral("Planned: Europe/London")),
             qPrintable(says(1)));
}

void TestPlan::settingsFileUnchanged()
{
    // A run that never plans writes the file the runs that plan must write too.
    QVERIFY(open());
    close();
    const QByteArray unplanned = readFile(confPath());
    QVERIFY(unplanned.contains("DST 1=0"));

    for (const bool backFirst : {true, false}) {
        QVERIFY(open(unplanned));
        QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(w_.get(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(ui(*w_).DST[1]->value(), DstChecked);
        if (backFirst)
            action(*w_, "mnuViewNow")->trigger();
        close();
        QCOMPARE(readFile(confPath()), unplanned);
    }
}

void TestPlan::endsOfTheRange()
{
    // At the end of the years the clocks show, a step on stops at the last moment allowed,
    // and every cell still shows a time; the same at the beginning.
    for (const QDateTime &edge : {QDateTime(QDate(9999, 12, 30), QTime(20, 7, 23), Qt::UTC),
                                  QDateTime(QDate(100, 1, 2), QTime(4, 7, 23), Qt::UTC)}) {
        local_ = dateValue(berlinWall(edge));
        QVERIFY(open());
        const bool forward = edge.date().year() == 9999;
        QString last;
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(w_.get(), forward ? Qt::Key_Right : Qt::Key_Left,
                            Qt::AltModifier | Qt::ShiftModifier);
            QVERIFY(planning());
            for (int cell = 0; cell < CellCount; ++cell)
                QVERIFY2(!ui(*w_).HomeDigitalTime[cell]->text().isEmpty(), qPrintable(label()));
        }
        // Stopped: one more step changes nothing.
        const QString stopped = ui(*w_).HomeDigitalTime[0]->text();
        const QString stoppedLabel = label();
        QTest::keyClick(w_.get(), forward ? Qt::Key_Right : Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(ui(*w_).HomeDigitalTime[0]->text(), stopped);
        QCOMPARE(label(), stoppedLabel);
        QVERIFY2(stopped.contains(forward ? QStringLiteral("9999") : QStringLiteral("0100")),
                 qPrintable(stopped));
        // Back the other way, the moment moves again.
        QTest::keyClick(w_.get(), forward ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        QVERIFY(label() != stoppedLabel);
        close();
    }
}

QTEST_MAIN(TestPlan)
#include "tst_plan.moc"
