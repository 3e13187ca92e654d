// The local zone dialog on the real widgets and through the main window's menu, in
// New Zealand's summer (TZ Pacific/Auckland, 2026-01-15 by libfaketime), where start-up
// leaves cell 0 at UTC+12 on an hour of DST; and the dialog's rules as plain functions.
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "modal.h"
#include "zone/dstdetails.h"
#include "zone/localzoneinput.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "programfolder.h"
#include <QTest>
#include <QWindow>

#include <cmath>
#include <limits>

using namespace vintora;

namespace {

// Clears the flag and the menu tick directly instead of triggering the command, so no confirmation
// box has to be answered. Cell 0 and LocalToUtc keep what start-up read, which is why tests in
// manual mode can still expect NewZealandSummer.
void manualMode(Form1 &w)
{
    ui(w).model.clocks.AutoDst = false;
    ui(w).mnuViewDST->setChecked(false);
}

// Opens the dialog through its menu command and runs act on it once it is up; act
// must close it. False when the dialog never came.
template <typename F>
bool throughMenu(Form1 &w, F act)
{
    bool ran = false;
    // Set up before the trigger, because ran is read as soon as trigger returns. The callback
    // holds ran and act by reference, so it has to run within this call.
    whenModal<DSTDetails>([&](DSTDetails *d) {
        ran = true;
        act(d);
    });
    ui(w).mnuFileDST->trigger();
    return ran;
}

// Enters a field as the user does, by its focus (which selects its text), and types.
void typeInto(DSTDetails *d, int index, const QString &text)
{
    // A field takes focus, and selects its text, only in the active window; a modal
    // window may become active a little after it opens.
    QVERIFY(QTest::qWaitForWindowActive(d));
    // When the dialog has just opened, Text1[0] already has the focus with its text selected (fill
    // checks this), so typing replaces the old value there too.
    d->Text1[index]->setFocus(Qt::TabFocusReason);
    // keyClicks with an empty string would send nothing and leave the old value in place;
    // Backspace deletes the selected text instead.
    if (text.isEmpty())
        QTest::keyClick(d->Text1[index], Qt::Key_Backspace);
    else
        QTest::keyClicks(d->Text1[index], text);
}

// Leaves the box in state on. It clicks only when the state differs, since a click on a box that
// is already right would turn it over.
void setCheck(DSTDetails *d, bool on)
{
    if (d->Check1->isChecked() != on)
        QTest::mouseClick(d->Check1, Qt::LeftButton);
}

// What Accept may write to cell 0 of the clock table. LocalToUtc is left out because
// autoModeRefuses expects it to change while these three stay as they were.
struct Cell0 {
    Variant utcOffset;
    std::int32_t dstBias;
    bool dstOn;
    bool operator==(const Cell0 &) const = default;
};

Cell0 cell0(const ClockTable &c)
{
    return {c.UtcOffset[0], c.DstBias[0], c.DstOn[0]};
}

// Cell 0 as start-up reads it. The matching LocalToUtc is -(720 + 60) = -780, the value the tests
// below expect wherever nothing was accepted.
const Cell0 NewZealandSummer {Variant(720), 60, true};

} // namespace

// The tests before layout call plain functions with no window; those from layout on build a fresh
// ClockTable and Form1 each, so no cell value carries over from one row or test to the next. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestDstDetails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readFieldNumber_data();
    void readFieldNumber();
    void typedCharacter_data();
    void typedCharacter();
    void readManualZone_data();
    void readManualZone();

    void layout();
    void fill_data();
    void fill();
    void accept_data();
    void accept();
    void autoModeRefuses();
    void closeWithoutWriting_data();
    void closeWithoutWriting();
    void outOfRange_data();
    void outOfRange();
    void keyFilter_data();
    void keyFilter();
    void controlKeys();
    void label3Click();
    void tabSelects();

private:
    // One folder for the whole run, passed to each Form1 the tests build.
    TestProgramFolder dir_;
};

// The expected values hold only for Auckland in its summer, so the zone file and the fixed date
// are checked first. A skip or failure here keeps the other tests from running.
void TestDstDetails::initTestCase()
{
    if (!QFile::exists("/usr/share/zoneinfo/Pacific/Auckland"))
        QSKIP("zone file missing from this machine");
    QCOMPARE(QDate::currentDate(), QDate(2026, 1, 15));
}

// The rule the rows pin down: blanks are passed over, the longest start of the text that forms a
// number counts, and reading stops at the first character that does not fit. Text that does not
// start with a number gives 0, not an error.
void TestDstDetails::readFieldNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addRow("whole") << "-300" << -300.0;
    QTest::addRow("empty") << "" << 0.0;
    QTest::addRow("12 then (") << "12(" << 12.0;
    QTest::addRow("( then 12") << "(12" << 0.0;
    QTest::addRow("# first") << "#5" << 0.0;
    QTest::addRow("minus inside stops") << "12-3" << 12.0;
    QTest::addRow("blanks anywhere") << " - 3 0 0 " << -300.0;
    QTest::addRow("plus sign") << "+7" << 7.0;
    QTest::addRow("sign alone") << "-" << 0.0;
    QTest::addRow("two signs") << "--5" << 0.0;
    // The key filter drops a typed point, yet a field can still hold one: fill shows a stored
    // offset of 5.5 as it is.
    QTest::addRow("fraction") << "5.5" << 5.5;
    QTest::addRow("point first") << ".5" << 0.5;
    QTest::addRow("second point stops") << "1.2.3" << 1.2;
    QTest::addRow("exponent") << "1.5e2x" << 150.0;
    // An exponent counts only with digits after it, so "7e+" falls back to the 7 before it, while
    // "1.5e2x" above uses its exponent and gives 150.
    QTest::addRow("exponent without digits") << "7e+" << 7.0;
    QTest::addRow("comma is no point") << "2,5" << 2.0;
    // Overflow gives an infinity, not 0 or the largest double, and readManualZone relies on that
    // to refuse the field.
    QTest::addRow("beyond a double") << "1e999" << inf;
    QTest::addRow("beyond a double, negative") << "-1e999" << -inf;
    QTest::addRow("wide digits are no digits") << QString::fromUtf8("\uFF11\uFF12") << 0.0;
}

void TestDstDetails::readFieldNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // The namespace is needed: inside the class the plain name finds the test slot, which hides
    // the function. The same goes for typedCharacter and readManualZone below.
    QCOMPARE(vintora::readFieldNumber(text), value);
}

// Code 0 stands for a key that types no character. Such keys are not filtered out: controlKeys
// shows Delete and the arrows still working in a field.
void TestDstDetails::typedCharacter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addRow("digit") << int(Qt::Key_5) << 0 << "5" << int('5');
    // With Ctrl held, the event's text may be the letter or the control code, and both forms must
    // give the control code: C is the third letter, so 3, and V the twenty-second, so 22.
    QTest::addRow("Ctrl+C as the letter") << int(Qt::Key_C) << int(Qt::ControlModifier) << "c" << 3;
    QTest::addRow("Ctrl+V as its control code")
        << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16" << 22;
    QTest::addRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 8;
    // Delete arrives with a text of its own, 0x7f, which must not be taken for a typed character;
    // Backspace above does count as one, code 8.
    QTest::addRow("Delete types nothing") << int(Qt::Key_Delete) << 0 << "\x7f" << 0;
    QTest::addRow("Tab moves the focus") << int(Qt::Key_Tab) << 0 << "\t" << 0;
    QTest::addRow("arrow") << int(Qt::Key_Left) << 0 << "" << 0;
}

void TestDstDetails::typedCharacter()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QTEST(vintora::typedCharacter(key, Qt::KeyboardModifiers(modifiers), text), "code");
}

// Both numbers must end in 32 bits: the change, rounded, as DstBias, and LocalToUtc, which is
// minus the sum of the offset and, with DST on, the change. In refusedField 0 is the offset and 1
// the change; dstBias is not looked at in refused rows.
void TestDstDetails::readManualZone_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<int>("refusedField"); // -1: accepted
    QTest::addColumn<int>("dstBias");

    QTest::addRow("change rounds half to even") << "0"
                                                << "2.5" << true << -1 << 2;
    // -2147483648.5 lies halfway and rounds to the even -2147483648, the least 32-bit value, so it
    // is accepted. The expected value is written as a subtraction because 2147483648 does not fit
    // an int literal.
    QTest::addRow("least change") << "0"
                                  << "-2147483648.5" << false << -1 << -2147483647 - 1;
    // Rounding comes before the range check: 2147483647.5 goes to the even 2147483648, one too
    // many, so the change is refused.
    QTest::addRow("change beyond 32 bits") << "0"
                                           << "2147483647.5" << false << 1 << 0;
    // The sign turns over, so the offset may reach 2147483648: LocalToUtc is then -2147483648,
    // which still fits. One minute more, in the next row, does not.
    QTest::addRow("offset giving the least LocalToUtc") << "2147483648"
                                                        << "0" << false << -1 << 0;
    QTest::addRow("offset beyond LocalToUtc") << "2147483649"
                                              << "0" << false << 0 << 0;
    // -(-2147483647 - 60) is 2147483707, beyond 32 bits. The offset is the field refused, though
    // it would fit without the change, as the next row shows.
    QTest::addRow("DST pushes LocalToUtc beyond") << "-2147483647"
                                                  << "-60" << true << 0 << 0;
    QTest::addRow("DST off leaves it inside") << "-2147483647"
                                              << "-60" << false << -1 << -60;
    // -2147483647.5 - 1 rounds to the even -2147483648 as a whole, not to -2147483649.
    QTest::addRow("a half LocalToUtc rounds as a whole") << "2147483647.5"
                                                         << "1" << true << -1 << 1;
    QTest::addRow("offset beyond a double") << "1e999"
                                            << "0" << false << 0 << 0;
    // With both fields out of range only one is reported, and it is the change.
    QTest::addRow("both beyond: the change first") << "1e999"
                                                   << "1e999" << false << 1 << 0;
}

void TestDstDetails::readManualZone()
{
    QFETCH(QString, offset);
    QFETCH(QString, change);
    QFETCH(bool, dstOn);
    QFETCH(int, refusedField);
    QFETCH(int, dstBias);
    const auto r = vintora::readManualZone(offset, change, dstOn);
    // A refusal carries no zone, so the row ends here once the field is checked.
    if (refusedField >= 0) {
        const auto *refusal = std::get_if<FieldRefusal>(&r);
        QVERIFY(refusal);
        QCOMPARE(int(refusal->field), refusedField);
        return;
    }
    const auto *zone = std::get_if<ManualZone>(&r);
    QVERIFY(zone);
    // The offset is kept as read, fraction and all; for 2147483647.5 only the change and
    // LocalToUtc are rounded.
    QCOMPARE(zone->utcOffset, vintora::readFieldNumber(offset));
    QCOMPARE(zone->dstBias, dstBias);
    QCOMPARE(zone->dstOn, dstOn);
}

void TestDstDetails::layout()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    DSTDetails d(clocks, &w);
    d.show();
    QCOMPARE(d.windowTitle(), QString("Dorvik Local Time Details"));
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!d.windowIcon().isNull());
    // The outer size is 313 x 102 pixels, frame included, but the client area never
    // shrinks below the controls and their margin (313 x 97).
    const QMargins m = d.windowHandle()->frameMargins();
    // The native window, and with it the frame margins, exists only after show(). For example,
    // margins of 4 left, right and bottom and 24 on top would leave 305 x 74, which the minimum
    // raises to 313 x 97; without a frame the size is 313 x 102.
    QCOMPARE(d.size(), QSize(std::max(313 - m.left() - m.right(), 313),
                             std::max(102 - m.top() - m.bottom(), 97)));
    // Equal limits mean that the user cannot resize the dialog.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.pos(), QPoint(197, 184));

    // A null text marks the edit fields, which neither cast in the loop below matches, so their
    // content is left to fill. The check box is a button too, and its caption must be empty:
    // Label3 carries the words.
    struct Place {
        QWidget *widget;
        QRect rect;
        const char *text;
    };
    const Place places[] = {
        {d.Label1, {8, 8, 73, 17}, "UTC Offset"},
        {d.Text1[0], {96, 8, 33, 19}, nullptr},
        {d.Label4, {136, 8, 169, 17}, "Minutes ahead(+) or behind(-) UTC"},
        {d.Label2, {8, 40, 73, 17}, "DST Change"},
        {d.Text1[1], {96, 40, 33, 19}, nullptr},
        {d.Label5, {136, 40, 169, 17}, "Minutes ahead when DST is On"},
        {d.Label3, {8, 72, 105, 17}, "Daylight Saving On"},
        {d.Check1, {112, 72, 17, 17}, ""},
        {d.Command1, {152, 64, 73, 25}, "Cancel"},
        {d.Command2, {240, 64, 65, 25}, "Accept"},
    };
    for (const Place &p : places) {
        QCOMPARE(p.widget->geometry(), p.rect);
        QVERIFY(d.rect().contains(p.rect));
        if (auto *l = qobject_cast<QLabel *>(p.widget))
            QCOMPARE(l->text(), QString(p.text));
        if (auto *b = qobject_cast<QAbstractButton *>(p.widget))
            QCOMPARE(b->text(), QString(p.text));
    }
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a field would
    // then press it. The Enter row of closeWithoutWriting depends on this being off.
    for (QPushButton *b : {d.Command1, d.Command2}) {
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
}

void TestDstDetails::fill_data()
{
    QTest::addColumn<Variant>("utcOffset");
    QTest::addColumn<int>("dstBias");
    QTest::addColumn<bool>("dstOn");
    QTest::addColumn<QString>("offsetText");
    // The offset may be held as a whole number, a double or text. A whole double shows without a
    // decimal point, and text shows exactly as stored, with its leading blank.
    QTest::addRow("from the system") << Variant(720) << 60 << true << "720";
    QTest::addRow("accepted before") << Variant(-300.0) << 60 << false << "-300";
    QTest::addRow("fraction") << Variant(5.5) << -30 << true << "5.5";
    QTest::addRow("stored text, unchanged") << Variant(" 330") << 0 << false << " 330";
}

void TestDstDetails::fill()
{
    QFETCH(Variant, utcOffset);
    QFETCH(int, dstBias);
    QFETCH(bool, dstOn);
    QFETCH(QString, offsetText);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    // Written after Form1 is built, since start-up puts the system's zone in cell 0, and before
    // the dialog is built, so that it finds these values.
    clocks.UtcOffset[0] = utcOffset;
    clocks.DstBias[0] = dstBias;
    clocks.DstOn[0] = dstOn;
    DSTDetails d(clocks, &w);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.Text1[0]->text(), offsetText);
    QCOMPARE(d.Text1[1]->text(), QString::number(dstBias));
    QCOMPARE(d.Check1->isChecked(), dstOn);
    QCOMPARE(d.focusWidget(), d.Text1[0]);
    QCOMPARE(d.Text1[0]->selectedText(), offsetText); // typing replaces the offset
}

// LocalToUtc is worked out as -(-300 + 60) = 240 with DST on and 300 with it off, where the change
// is still stored but not counted.
void TestDstDetails::accept_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<double>("utcOffset");
    QTest::addColumn<int>("dstBias");
    QTest::addColumn<int>("localToUtc");

    QTest::addRow("UTC-5 on DST") << "-300"
                                  << "60" << true << -300.0 << 60 << 240;
    QTest::addRow("UTC-5 off DST") << "-300"
                                   << "60" << false << -300.0 << 60 << 300;
    // "(" passes the key filter, so such texts can really be typed: "12(" is read as 12 and "(12"
    // as 0.
    QTest::addRow("change 12(") << "0"
                                << "12(" << true << 0.0 << 12 << -12;
    QTest::addRow("change (12") << "0"
                                << "(12" << true << 0.0 << 0 << 0;
    QTest::addRow("emptied offset is UTC") << ""
                                           << "60" << false << 0.0 << 60 << 0;
}

void TestDstDetails::accept()
{
    QFETCH(QString, offset);
    QFETCH(QString, change);
    QFETCH(bool, checked);
    QFETCH(double, utcOffset);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    manualMode(w);
    QStringList typed;
    QVERIFY(throughMenu(w, [&](DSTDetails *d) {
        typeInto(d, 0, offset);
        typeInto(d, 1, change);
        setCheck(d, checked);
        // Copied while the dialog is open; its widgets are not touched once act has closed it.
        typed = {d->Text1[0]->text(), d->Text1[1]->text()};
        QTest::mouseClick(d->Command2, Qt::LeftButton);
    }));
    // Shows that the keys arrived as meant, so a wrong value further down comes from reading the
    // fields and not from typing them.
    QCOMPARE(typed, QStringList({offset, change}));
    // Accept stores a double even for whole minutes, whereas start-up leaves the integer 720.
    QCOMPARE(clocks.UtcOffset[0].kind(), Variant::Kind::Double);
    QCOMPARE(clocks.UtcOffset[0].toNumber(), utcOffset);
    QTEST(int(clocks.DstBias[0]), "dstBias");
    QCOMPARE(clocks.DstOn[0], checked);
    QCOMPARE(ui(w).DST[0]->value(), checked ? 1 : 0);
    QTEST(int(clocks.LocalToUtc), "localToUtc");
}

void TestDstDetails::autoModeRefuses()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    // A value that fits neither the system's zone nor the typed one, so the -780 at the end can
    // only come from a new calculation.
    clocks.LocalToUtc = 300; // as before a switch to automatic mode
    SeenBox seen;
    bool ticked = false, closed = false;
    QVERIFY(throughMenu(w, [&](DSTDetails *d) {
        // The main window's timer keeps ticking under the dialog.
        const DateValue before = ui(w).model.ClockTime[0];
        ticked = QTest::qWaitFor([&] { return ui(w).model.ClockTime[0] != before; }, 20000);
        typeInto(d, 0, "-300");
        setCheck(d, false);
        // Prepared before the click, because the message box comes up while the click is still
        // being handled.
        answerBox(QMessageBox::Ok, &seen);
        QTest::mouseClick(d->Command2, Qt::LeftButton);
        closed = !d->isVisible();
        // If Accept left the dialog open, it is closed here so that the test can go on and fail at
        // QVERIFY(closed) instead of hanging.
        if (!closed)
            d->reject();
    }));
    QVERIFY(ticked);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.text,
             QString("Automatic DST is set for Vintora. These changes will have no effect."));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(closed);
    // The typed -300 and the cleared check box were dropped: cell 0 still holds the system's zone.
    QCOMPARE(cell0(clocks), NewZealandSummer);
    QCOMPARE(clocks.LocalToUtc, -780); // recomputed all the same
}

void TestDstDetails::closeWithoutWriting_data()
{
    QTest::addColumn<int>("way");
    QTest::addRow("Cancel") << 0;
    QTest::addRow("close box") << 1;
    QTest::addRow("Escape and Enter press nothing, then Cancel") << 2;
}

// However the dialog is left, the typed values must be dropped and the main window's DST(0) box
// set back to match DstOn(0).
void TestDstDetails::closeWithoutWriting()
{
    QFETCH(int, way);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    manualMode(w);
    QTest::mouseClick(ui(w).DST[0], Qt::LeftButton); // the user clears DST(0)
    QCOMPARE(ui(w).DST[0]->value(), 0);
    bool stayed = true;
    // The typed values all differ from the stored 720, 60 and on, so if any were written the
    // comparison of cell 0 would fail.
    QVERIFY(throughMenu(w, [&](DSTDetails *d) {
        typeInto(d, 0, "-300");
        typeInto(d, 1, "30");
        setCheck(d, false);
        // Escape is tried both in a field and on the dialog itself, since QDialog closes on Escape
        // by default. The dialog must still be up afterwards, and this row then leaves by Cancel.
        if (way == 2) {
            QTest::keyClick(d->Text1[1], Qt::Key_Escape);
            QTest::keyClick(d->Text1[1], Qt::Key_Return);
            QTest::keyClick(d, Qt::Key_Escape);
            stayed = d->isVisible();
        }
        if (way == 1)
            d->close();
        else
            QTest::mouseClick(d->Command1, Qt::LeftButton);
    }));
    QVERIFY(stayed);
    QCOMPARE(cell0(clocks), NewZealandSummer);
    QCOMPARE(ui(w).DST[0]->value(), 1); // agrees with DstOn(0) again
    QCOMPARE(clocks.LocalToUtc, -780);
}

void TestDstDetails::outOfRange_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("message");

    QTest::addRow("DST change beyond 32 bits")
        << "0"
        << "2147483648" << false << 1
        << "The DST Change must be from -2147483648 to 2147483647 minutes.";
    // Without DST the limits are those of a 32-bit LocalToUtc with the sign turned over: from
    // -2147483647 to 2147483648.
    QTest::addRow("offset beyond LocalToUtc")
        << "2147483649"
        << "60" << false << 0 << "The UTC Offset must be from -2147483647 to 2147483648 minutes.";
    // With DST on, the limits move by minus the change: -2147483647 + 60 = -2147483587 and
    // 2147483648 + 60 = 2147483708. The message then names the change, since the limits depend on
    // it.
    QTest::addRow("offset beyond LocalToUtc with DST on")
        << "-2147483647"
        << "-60" << true << 0
        << "The UTC Offset must be from -2147483587 to 2147483708 minutes when the DST Change "
           "is -60 and Daylight Saving is on.";
}

// Unlike the refusal in automatic mode, this one keeps the dialog open with the typed text in
// place, so the test has to close it itself.
void TestDstDetails::outOfRange()
{
    QFETCH(QString, offset);
    QFETCH(QString, change);
    QFETCH(bool, checked);
    QFETCH(int, field);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    manualMode(w);
    SeenBox seen;
    bool stayed = false;
    QStringList texts;
    QWidget *focus = nullptr;
    QVERIFY(throughMenu(w, [&](DSTDetails *d) {
        typeInto(d, 0, offset);
        typeInto(d, 1, change);
        setCheck(d, checked);
        answerBox(QMessageBox::Ok, &seen);
        QTest::mouseClick(d->Command2, Qt::LeftButton);
        stayed = d->isVisible();
        texts = {d->Text1[0]->text(), d->Text1[1]->text()};
        // Afterwards the pointer is only tested for null, never followed, so it does not matter
        // whether the dialog still exists.
        focus = d->focusWidget() == d->Text1[field] ? d->Text1[field] : nullptr;
        d->reject();
    }));
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QTEST(seen.text, "message");
    QVERIFY(stayed);
    QCOMPARE(texts, QStringList({offset, change}));
    QVERIFY(focus); // on the field to put right
    QCOMPARE(cell0(clocks), NewZealandSummer);
    QCOMPARE(clocks.LocalToUtc, -780);
}

// Accepted are the digits, the minus sign, Backspace and the run of characters from # to (. A
// refused key is dropped without ending the input, so "5.5" becomes "55".
void TestDstDetails::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addRow("digits and minus") << "-0123456789"
                                      << "-0123456789";
    QTest::addRow("accepted punctuation") << "#$%&'("
                                          << "#$%&'(";
    QTest::addRow("letter") << "7a"
                            << "7";
    QTest::addRow("blank") << "7 "
                           << "7";
    QTest::addRow("plus sign") << "+7"
                               << "7";
    QTest::addRow("decimal point") << "5.5"
                                   << "55";
    QTest::addRow("other punctuation") << ")*,/:;="
                                       << "";
    // The \b is sent as the Backspace key: it takes away the 2, and the 3 then follows the 1.
    QTest::addRow("backspace") << "12\b3"
                               << "13";
}

void TestDstDetails::keyFilter()
{
    QFETCH(QString, typed);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    DSTDetails d(clocks, &w);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    for (QLineEdit *field : d.Text1) {
        field->setFocus(Qt::TabFocusReason);
        // Empties the value the dialog filled in, so that the field ends up holding only what the
        // filter let through.
        field->clear();
        QTest::keyClicks(field, typed);
        QTEST(field->text(), "shown");
    }
}

void TestDstDetails::controlKeys()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    DSTDetails d(clocks, &w);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QLineEdit *field = d.Text1[1];
    // Set before the focus arrives, so that focusing selects all of it. With everything selected,
    // a working Ctrl+X or Ctrl+V would change the text, and a working Ctrl+C the clipboard.
    field->setText("123");
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(field->selectedText(), QString("123"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("999");
    for (Qt::Key k : {Qt::Key_V, Qt::Key_X, Qt::Key_C, Qt::Key_A}) {
        QTest::keyClick(field, k, Qt::ControlModifier);
        QCOMPARE(field->text(), QString("123"));
        QCOMPARE(clipboard->text(), QString("999"));
    }
    // Keys that type no character still edit.
    QTest::keyClick(field, Qt::Key_Home);
    // Home drops the selection, so Delete removes only the 1. After End and Left the cursor stands
    // between 2 and 3, and Backspace removes the 2.
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QString("23"));
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString("3"));
}

// A click on the label must act as a click on the check box does, turning it over and giving it
// the focus.
void TestDstDetails::label3Click()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    DSTDetails d(clocks, &w);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(d.Check1->isChecked()); // on DST now
    QTest::mouseClick(d.Label3, Qt::LeftButton);
    QVERIFY(!d.Check1->isChecked());
    QVERIFY(d.Check1->hasFocus());
    QTest::mouseClick(d.Label3, Qt::LeftButton);
    QVERIFY(d.Check1->isChecked());
    QCOMPARE(cell0(clocks), NewZealandSummer); // only Accept writes
}

void TestDstDetails::tabSelects()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    DSTDetails d(clocks, &w);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.focusWidget(), d.Text1[0]);
    // Tab passes over the labels, and after Accept it wraps round to the first field.
    const QList<QWidget *> order {d.Text1[1], d.Check1, d.Command1, d.Command2, d.Text1[0]};
    for (QWidget *next : order) {
        // Each key goes to the widget that has the focus at that moment, so the walk follows the
        // real tab order and a wrong step shows at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(d.Text1[0]->selectedText(), QString("720"));
    // Four steps back from Text1[0]: Command2, Command1, Check1, then Text1[1], whose text must be
    // selected when the focus comes from behind too.
    QTest::keyClick(d.Text1[0], Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), d.Text1[1]);
    QCOMPARE(d.Text1[1]->selectedText(), QString("60"));
    QTest::keyClick(d.Text1[1], Qt::Key_5); // replaces the selected text
    QCOMPARE(d.Text1[1]->text(), QString("5"));
}

QTEST_MAIN(TestDstDetails)
#include "tst_dstdetails.moc"
