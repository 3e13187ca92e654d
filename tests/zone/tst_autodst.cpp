// The "Auto DayLight Saving" command on the real main window, in New Zealand's summer
// (TZ Pacific/Auckland, the wall clock fixed at 2026-01-15 by libfaketime): the
// operating system's zone is UTC+12 with an hour of DST in effect.
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "modal.h"
#include "zone/dstdetails.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include "programfolder.h"
#include <QTest>

using namespace vintora;

namespace {

// Cell 0 as the local zone dialog would leave it in manual mode: UTC-5, not on DST.
void enterManualZone(Form1 &w)
{
    ui(w).model.clocks.UtcOffset[0] = Variant(-300.0);
    ui(w).model.clocks.DstBias[0] = 60;
    ui(w).model.clocks.DstOn[0] = false;
    ui(w).DST[0]->setValue(DstClear);
    ui(w).model.clocks.LocalToUtc = 300;
}

struct Cell0 {
    Variant utcOffset;
    std::int32_t dstBias;
    bool dstOn;
    int box;
    std::int32_t localToUtc;
    bool operator==(const Cell0 &) const = default;
};

Cell0 cell0(const Form1 &w)
{
    return {ui(w).model.clocks.UtcOffset[0], ui(w).model.clocks.DstBias[0],
            ui(w).model.clocks.DstOn[0], ui(w).DST[0]->value(), ui(w).model.clocks.LocalToUtc};
}

const Cell0 NewZealandSummer {Variant(720), 60, true, 1, -780};

} // namespace

class TestAutoDst : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startUpIsAutomatic();
    void confirmation();
    void answerNo_data();
    void answerNo();
    void toManualKeepsCell0();
    void toAutomaticReadsZone();
    void yesTwiceFromManual();

private:
    void command(Form1 &w, QMessageBox::StandardButton answer, SeenBox *seen = nullptr);
    TestProgramFolder dir_;
};

void TestAutoDst::initTestCase()
{
    if (!QFile::exists("/usr/share/zoneinfo/Pacific/Auckland"))
        QSKIP("zone file missing from this machine");
    QCOMPARE(QDate::currentDate(), QDate(2026, 1, 15));
}

// Runs the command through its menu item, answering its question.
void TestAutoDst::command(Form1 &w, QMessageBox::StandardButton answer, SeenBox *seen)
{
    SeenBox local;
    SeenBox *s = seen ? seen : &local;
    const int before = s->count;
    answerBox(answer, s);
    ui(w).mnuViewDST->trigger();
    QCOMPARE(s->count, before + 1);
}

void TestAutoDst::startUpIsAutomatic()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QVERIFY(clocks.AutoDst);
    QVERIFY(ui(w).mnuViewDST->isChecked());
    QVERIFY(ui(w).mnuViewDST->isEnabled());
    QVERIFY(ui(w).mnuFileDST->isEnabled());
    QCOMPARE(cell0(w), NewZealandSummer);
    QCOMPARE(ui(w).model.ZoneInfo.Bias, -720);
    QCOMPARE(ui(w).model.ZoneInfo.DaylightBias, -60);
}

void TestAutoDst::confirmation()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    SeenBox seen;
    command(w, QMessageBox::No, &seen);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.text, QString("Are you sure you wish to change the Automatic DST mode?"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
}

void TestAutoDst::answerNo_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addRow("in automatic mode") << true;
    QTest::addRow("in manual mode") << false;
}

void TestAutoDst::answerNo()
{
    QFETCH(bool, automatic);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    if (!automatic) {
        command(w, QMessageBox::Yes);
        enterManualZone(w);
    }
    const Cell0 before = cell0(w);
    command(w, QMessageBox::No);
    QCOMPARE(ui(w).mnuViewDST->isChecked(), automatic);
    QCOMPARE(clocks.AutoDst, automatic);
    QCOMPARE(cell0(w), before);
}

void TestAutoDst::toManualKeepsCell0()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    ui(w).model.ZoneInfo.Bias = 1; // the switch to manual reads nothing
    command(w, QMessageBox::Yes);
    QVERIFY(!ui(w).mnuViewDST->isChecked());
    QVERIFY(!clocks.AutoDst);
    QCOMPARE(cell0(w), NewZealandSummer);
    QCOMPARE(ui(w).model.ZoneInfo.Bias, 1);
}

void TestAutoDst::toAutomaticReadsZone()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    command(w, QMessageBox::Yes);
    enterManualZone(w);

    ui(w).Timer_Timer();
    // Greenwich, cell 1, as the manual zone UTC-5 puts it: five hours ahead of local time.
    QCOMPARE(ui(w).model.ClockTime[1], *dateAddMinutes(ui(w).model.ClockTime[0], 300));

    QSignalSpy boxClicks(ui(w).DST[0], &DstBox::Click);
    command(w, QMessageBox::Yes);
    QVERIFY(ui(w).mnuViewDST->isChecked());
    QVERIFY(clocks.AutoDst);
    // Cell 0, its box and LocalToUtc at once, the box's handler with them; the locations
    // are right from that moment: Greenwich is 13 hours behind New Zealand's summer.
    QCOMPARE(cell0(w), NewZealandSummer);
    QCOMPARE(boxClicks.count(), 1);
    QCOMPARE(ui(w).model.ClockTime[1], *dateAddMinutes(ui(w).model.ClockTime[0], -780));
    ui(w).Timer_Timer();
    QCOMPARE(ui(w).model.ClockTime[1], *dateAddMinutes(ui(w).model.ClockTime[0], -780));
}

void TestAutoDst::yesTwiceFromManual()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    command(w, QMessageBox::Yes);
    enterManualZone(w);
    command(w, QMessageBox::Yes);
    command(w, QMessageBox::Yes);
    QVERIFY(!clocks.AutoDst);
    QVERIFY(!ui(w).mnuViewDST->isChecked());
    // The operating system's values, read on the way through automatic mode.
    QCOMPARE(cell0(w), NewZealandSummer);
}

QTEST_MAIN(TestAutoDst)
#include "tst_autodst.moc"
