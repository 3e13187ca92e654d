// The location catalogue on the real main window (offscreen), with a data file in a
// temporary program folder, settings in a temporary XDG_CONFIG_HOME and the wall clock
// fixed by libfaketime at 2026-07-01 14:05:00 UTC. The window's own timer is stopped:
// a test calls Timer_Timer() where "the next tick" comes.
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "clock/clockface.h"
#include "locations/datafile.h"
#include "locations/locationtable.h"
#include "modal.h"
#include "testfiles.h"
#include "watch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace vintora;

namespace {

// Returns the entries in row order, so comparing the result with a QStringList checks the sorting
// as well as the contents.
QStringList listOf(const QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpAsFirstRun();
    void choiceFromList();
    void pastedName();
    void typedCharacterFallsBack();
    void duplicatesUseEarlierRecord();
    void emptyOffsetShowsUtc();
    void emptyTable();
    void busyCopiesButDrawsNothing();
    void updateAfterNameRemoved();
    void updateAfterOffsetChanged();
    void updateKeepsPlacesWhenUnreadable_data();
    void updateKeepsPlacesWhenUnreadable();
    void updateWarnsAfterPutBack();
    void updateKeepsNamesOfMixedEncodings();
    void longName();
    void badFiles_data();
    void badFiles();
    void problemsInOneBox();
    void fullCatalogue();
    void longRunOfLineEnds();
    void editDataFile();
    void editorCannotStart();

private:
    // A main window whose program folder holds data as "ZELQ.dat".
    std::unique_ptr<Form1> open(const QByteArray &data);
    // Opens a window on a folder that the caller has filled, or left without a data file on
    // purpose.
    std::unique_ptr<Form1> openFolder(const QString &folder);
    // How many ticks ran since the last call.
    void startCounting(Form1 &w);
    int ticksSince(Form1 &w);

    // Holds the data file, so it has to outlive the window under test. The windows are locals of
    // the test functions and are gone before cleanup() deletes the folder.
    std::unique_ptr<QTemporaryDir> dir_;
    // Collects the text, title and icon of each message box. A test that expects a box has to take
    // or clear its text, as cleanup() fails on whatever is left.
    std::unique_ptr<BoxAnswerer> boxes_;
    // Shared with the window, which writes the chosen place's offset and DST change into it. The
    // tests read the results here, and may put values in before the window opens.
    ClockTable clocks_;
    // The draw count of face 0 at the last startCounting() or ticksSince(), the base for the next
    // difference.
    qint64 drawings_ = 0;
};

// Gives each test a new folder, a new box collector and a blank clock table, so that no offset
// copied by an earlier test can satisfy a later check.
void TestCatalogue::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    boxes_ = std::make_unique<BoxAnswerer>();
    clocks_ = ClockTable {};
}

void TestCatalogue::cleanup()
{
    // An unexpected warning fails the test that raised it, with the box's text as the message.
    // This is why the tests use takeFirst() or clear() once they have checked a box.
    QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join("\n")));
    boxes_.reset();
    dir_.reset();
}

// Writes data as ZELQ.dat into the test's folder and opens a window there. A failed write ends the
// program through qFatal, since QVERIFY returns without a value and cannot be used in a function
// that returns one.
std::unique_ptr<Form1> TestCatalogue::open(const QByteArray &data)
{
    if (!writeFile(dir_->filePath("ZELQ.dat"), data))
        qFatal("cannot write the fixture");
    return openFolder(dir_->path());
}

std::unique_ptr<Form1> TestCatalogue::openFolder(const QString &folder)
{
    auto w = std::make_unique<Form1>(clocks_, folder);
    ui(*w).Timer.stop();
    ui(*w).Timer_Timer();
    startCounting(*w);
    return w;
}

void TestCatalogue::startCounting(Form1 &w)
{
    drawings_ = ui(w).HomeTime[0]->drawings();
}

// Works out the ticks from how often one face was drawn, then moves the base forward. Reading
// therefore also resets: several tests call it and drop the result just to leave earlier ticks out
// of the next count.
int TestCatalogue::ticksSince(Form1 &w)
{
    // Each tick draws every face once.
    const qint64 drawings = ui(w).HomeTime[0]->drawings();
    const qint64 steps = drawings - drawings_;
    drawings_ = drawings;
    return int(steps);
}

void TestCatalogue::startUpAsFirstRun()
{
    QVERIFY(writeFile(dir_->filePath("ZELQ.dat"), PickerCatalogue));
    Form1 w(clocks_, dir_->path());
    const QStringList sorted {"Adelaide",  "Berlin",  "Berlin", "Delhi",
                              "Kathmandu", "Nowhere", "paris",  "Tokyo"};
    QCOMPARE(ui(w).model.Locations.LocCount, 7);
    // A first run's four places where the catalogue has them (Tokyo), else its first.
    for (int k = 0; k < 4; ++k) {
        const bool tokyo = k == 2;
        QCOMPARE(listOf(ui(w).Combo1[k]), sorted);
        QCOMPARE(ui(w).Combo1[k]->currentText(), QString(tokyo ? "Tokyo" : "Adelaide"));
        QCOMPARE(clocks_.UtcOffset[k + 1], Variant(tokyo ? 540 : 570));
        QCOMPARE(clocks_.DstBias[k + 1], tokyo ? 0 : 570 - 510);
        QCOMPARE(ui(w).DST[k + 1]->value(), 0);
        // Busy held during the restore: nothing drawn before the first tick.
        QVERIFY(ui(w).HomeDigitalTime[k + 1]->text().isEmpty());
    }
    QVERIFY(!ui(w).model.Busy);
    QVERIFY(ui(w).Command2->isEnabled());
    QVERIFY(ui(w).Command3->isEnabled());
    QVERIFY(ui(w).mnuFileEdit->isEnabled());
    QVERIFY(ui(w).mnuFileUpdate->isEnabled());
    ui(w).Timer_Timer();
    QCOMPARE(ui(w).HomeDigitalTime[1]->text(), QString("01/07/2026 23:35"));
}

void TestCatalogue::choiceFromList()
{
    auto w = open(PickerCatalogue);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    startCounting(*w);
    QComboBox *c = ui(*w).Combo1[0];
    ui(*w).DST[1]->setValue(DstChecked);
    ui(*w).Timer_Timer();
    ticksSince(*w);

    // Tokyo, the last entry, clicked in the open list.
    c->showPopup();
    QAbstractItemView *view = c->view();
    QTRY_VERIFY(view->isVisible());
    const QRect item = view->visualRect(view->model()->index(7, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(c->currentText(), QString("Tokyo"));
    QCOMPARE(clocks_.UtcOffset[1], Variant(540));
    QCOMPARE(clocks_.DstBias[1], 0);
    // Copied, but drawn only at the next tick; the DST box is the cell's own.
    QCOMPARE(ticksSince(*w), 0);
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("02/07/2026 00:35"));
    QCOMPARE(ui(*w).DST[1]->value(), 1);
    ui(*w).Timer_Timer();
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 23:05"));

    // From the keyboard too: one entry up is a choice from the list.
    QTest::keyClick(c, Qt::Key_Up);
    QCOMPARE(c->currentText(), QString("paris"));
    QCOMPARE(clocks_.UtcOffset[1], Variant(60));
    QCOMPARE(ticksSince(*w), 1); // the tick called above
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 23:05"));
}

void TestCatalogue::pastedName()
{
    auto w = open(PickerCatalogue);
    w->show();
    startCounting(*w);
    QLineEdit *edit = ui(*w).Combo1[1]->lineEdit();
    QApplication::clipboard()->setText("Kathmandu");
    edit->selectAll();
    edit->paste();
    QCOMPARE(ui(*w).Combo1[1]->currentText(), QString("Kathmandu"));
    QCOMPARE(clocks_.UtcOffset[2], Variant(345));
    // Drawn at once, by one tick.
    QCOMPARE(ticksSince(*w), 1);
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("01/07/2026 19:50"));
    // Set from code: the handler has run before setEditText returns.
    ui(*w).Combo1[1]->setEditText("Delhi");
    QCOMPARE(clocks_.UtcOffset[2], Variant(330));
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("01/07/2026 19:35"));
}

void TestCatalogue::typedCharacterFallsBack()
{
    auto w = open(PickerCatalogue);
    w->show();
    startCounting(*w);
    QComboBox *c = ui(*w).Combo1[2];
    c->setEditText("Kathmandu");
    ticksSince(*w);
    c->lineEdit()->selectAll();
    QTest::keyClick(c->lineEdit(), Qt::Key_T); // the first letter of Tokyo is no name
    QCOMPARE(c->currentText(), QString("Adelaide"));
    QCOMPARE(clocks_.UtcOffset[3], Variant(570));
    QCOMPARE(clocks_.DstBias[3], 60);
    QCOMPARE(ticksSince(*w), 2); // the nested run's and the outer run's
    QCOMPARE(ui(*w).HomeDigitalTime[3]->text(), QString("01/07/2026 23:35"));
    // Choosing the shown entry from the list again is a choice, not an edit.
    QTest::keyClick(c, Qt::Key_Down);
    QCOMPARE(c->currentText(), QString("Berlin"));
    QCOMPARE(ticksSince(*w), 0);
}

void TestCatalogue::duplicatesUseEarlierRecord()
{
    auto w = open(PickerCatalogue);
    QComboBox *c = ui(*w).Combo1[0];
    QCOMPARE(c->itemText(1), QString("Berlin"));
    QCOMPARE(c->itemText(2), QString("Berlin"));
    for (int row : {2, 1}) {
        c->setCurrentIndex(0);
        c->setCurrentIndex(row);
        emit c->activated(row);
        QCOMPARE(clocks_.UtcOffset[1], Variant(60));
        QCOMPARE(clocks_.DstBias[1], 60);
    }
    c->setEditText("Tokyo");
    c->setEditText("Berlin");
    QCOMPARE(clocks_.UtcOffset[1], Variant(60));
}

void TestCatalogue::emptyOffsetShowsUtc()
{
    auto w = open(PickerCatalogue);
    ui(*w).Combo1[1]->setEditText("Nowhere");
    QVERIFY(clocks_.UtcOffset[2].isEmpty());
    QCOMPARE(clocks_.DstBias[2], 30);
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("01/07/2026 14:05"));
    ui(*w).DST[2]->setValue(DstChecked);
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("01/07/2026 14:35"));
}

void TestCatalogue::emptyTable()
{
    clocks_.UtcOffset[1] = Variant(600);
    clocks_.DstBias[1] = 60;
    auto w = open(QByteArray());
    QCOMPARE(ui(*w).model.Locations.LocCount, -1);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(ui(*w).Combo1[k]->count(), 0);
        QCOMPARE(ui(*w).Combo1[k]->currentText(), QString());
        QVERIFY(clocks_.UtcOffset[k + 1].isEmpty()); // the spare entry
        QCOMPARE(clocks_.DstBias[k + 1], 0);
        QCOMPARE(ui(*w).HomeDigitalTime[k + 1]->text(), QString("01/07/2026 14:05"));
    }
    // A typed letter falls back to the empty first entry, and the handler ends.
    w->show();
    startCounting(*w);
    QTest::keyClick(ui(*w).Combo1[0]->lineEdit(), Qt::Key_X);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString());
    QCOMPARE(ticksSince(*w), 2);
    ui(*w).DST[1]->setValue(DstChecked);
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 14:05"));
}

void TestCatalogue::busyCopiesButDrawsNothing()
{
    auto w = open(PickerCatalogue);
    const QString before = ui(*w).HomeDigitalTime[4]->text();
    ui(*w).model.Busy = true;
    ui(*w).Combo1[3]->setEditText("Tokyo");
    QCOMPARE(clocks_.UtcOffset[4], Variant(540));
    ui(*w).Combo1[3]->setEditText("T"); // the fallback too
    QCOMPARE(clocks_.UtcOffset[4], Variant(570));
    QCOMPARE(ticksSince(*w), 0);
    QCOMPARE(ui(*w).HomeDigitalTime[4]->text(), before);
    ui(*w).model.Busy = false;
}

void TestCatalogue::updateAfterNameRemoved()
{
    auto w = open(PickerCatalogue);
    ui(*w).Combo1[0]->setEditText("Tokyo");
    ui(*w).Combo1[1]->setEditText("Delhi");
    ui(*w).Combo1[2]->setEditText("Kathmandu");
    ui(*w).DST[2]->setValue(DstChecked);
    QByteArray changed = PickerCatalogue;
    changed.replace("Delhi,330,0\r\n", "");
    changed.replace("Kathmandu,345,0", "Kathmandu,350,15");
    QVERIFY(writeFile(ui(*w).model.DataPath, changed));
    const QString shown = ui(*w).HomeDigitalTime[3]->text();
    ticksSince(*w);

    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(ui(*w).Combo1[1]->count(), 7);
    QCOMPARE(ui(*w).Combo1[1]->currentText(), QString("Adelaide"));
    QCOMPARE(clocks_.UtcOffset[2], Variant(570));
    QCOMPARE(clocks_.DstBias[2], 60);
    QCOMPARE(ui(*w).DST[2]->value(), 1);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString("Tokyo"));
    QCOMPARE(ui(*w).Combo1[2]->currentText(), QString("Kathmandu"));
    QCOMPARE(clocks_.UtcOffset[3], Variant(350));
    QCOMPARE(clocks_.DstBias[3], 15);
    QCOMPARE(ui(*w).Combo1[3]->currentText(), QString("Adelaide"));
    // Busy during the put-back: shown at the next tick.
    QVERIFY(!ui(*w).model.Busy);
    QCOMPARE(ticksSince(*w), 0);
    QCOMPARE(ui(*w).HomeDigitalTime[3]->text(), shown);
    ui(*w).Timer_Timer();
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("02/07/2026 00:35"));
    QCOMPARE(ui(*w).HomeDigitalTime[3]->text(), QString("01/07/2026 19:55"));
}

void TestCatalogue::updateAfterOffsetChanged()
{
    auto w = open(PickerCatalogue);
    ui(*w).Combo1[0]->setEditText("Adelaide");
    ui(*w).DST[1]->setValue(DstChecked);
    QByteArray changed = PickerCatalogue;
    changed.replace("Adelaide,570,60", "Adelaide,630,60");
    QVERIFY(writeFile(ui(*w).model.DataPath, changed));
    ui(*w).mnuFileUpdate->trigger(); // the menu entry runs the button's action
    QCOMPARE(clocks_.UtcOffset[1], Variant(630));
    QCOMPARE(ui(*w).DST[1]->value(), 1);
    ui(*w).Timer_Timer();
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("02/07/2026 01:35"));

    // A file that had no records gains some: the pickers take their first entries.
    QVERIFY(writeFile(ui(*w).model.DataPath, QByteArray()));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(ui(*w).Combo1[2]->currentText(), QString());
    QVERIFY(clocks_.UtcOffset[3].isEmpty());
    QVERIFY(writeFile(ui(*w).model.DataPath, PickerCatalogue));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(ui(*w).Combo1[2]->currentText(), QString("Adelaide"));
    QCOMPARE(clocks_.UtcOffset[3], Variant(570));
    // Each load replaces a picker's list; the old ones are gone.
    QCOMPARE(
        ui(*w).Combo1[2]->findChildren<QAbstractItemModel *>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestCatalogue::updateKeepsPlacesWhenUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    addBadFileRows({"missing", "folder", "unreadable", "binary"});
}

void TestCatalogue::updateKeepsPlacesWhenUnreadable()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("root reads every file");
    auto w = open(PickerCatalogue);
    const QStringList chosen {"Tokyo", "Delhi", "Kathmandu", "paris"};
    for (int k = 0; k < 4; ++k)
        ui(*w).Combo1[k]->setEditText(chosen[k]);
    ui(*w).DST[3]->setValue(DstChecked);
    const ClockTable before = clocks_;

    // An editor saving by delete and rename: for a moment the file is not there.
    const QString path = ui(*w).model.DataPath;
    QVERIFY(QFile::remove(path));
    QVERIFY(makeBadFile(kind, path, 0, PickerCatalogue));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(boxes_->texts.size(), 1);
    const QString text = boxes_->texts.takeFirst();
    QVERIFY2(text.contains(path + " " + reason), qPrintable(text));
    QVERIFY2(text.contains("The locations loaded before are kept"), qPrintable(text));
    QCOMPARE(ui(*w).model.Locations.LocCount, 7);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(ui(*w).Combo1[k]->count(), 8);
        QCOMPARE(ui(*w).Combo1[k]->currentText(), chosen[k]);
        QCOMPARE(clocks_.UtcOffset[k + 1], before.UtcOffset[k + 1]);
        QCOMPARE(clocks_.DstBias[k + 1], before.DstBias[k + 1]);
    }
    QCOMPARE(ui(*w).DST[3]->value(), 1);
    QVERIFY(!ui(*w).model.Busy);

    // The file is back, with one change: every picker keeps its place.
    if (kind == "folder")
        QVERIFY(QDir().rmdir(path));
    QFile::remove(path);
    QByteArray changed = PickerCatalogue;
    changed.replace("Kathmandu,345,0", "Kathmandu,350,15");
    QVERIFY(writeFile(path, changed));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(ui(*w).Combo1[k]->currentText(), chosen[k]);
    QCOMPARE(clocks_.UtcOffset[3], Variant(350));
    QCOMPARE(clocks_.DstBias[3], 15);
    ui(*w).Timer_Timer();
    QCOMPARE(ui(*w).HomeDigitalTime[3]->text(), QString("01/07/2026 20:10"));
}

void TestCatalogue::updateWarnsAfterPutBack()
{
    auto w = open(PickerCatalogue);
    const QStringList chosen {"Tokyo", "Delhi", "Kathmandu", "paris"};
    for (int k = 0; k < 4; ++k)
        ui(*w).Combo1[k]->setEditText(chosen[k]);
    QVERIFY(writeFile(ui(*w).model.DataPath, PickerCatalogue + "Oslo,60"));
    QStringList shown;
    QList<Variant> offsets;
    bool busy = true;
    boxes_->onBox = [&] {
        for (int k = 0; k < 4; ++k) {
            shown << ui(*w).Combo1[k]->currentText();
            offsets << clocks_.UtcOffset[k + 1];
        }
        busy = ui(*w).model.Busy;
    };
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(boxes_->texts.size(), 1);
    QVERIFY(boxes_->texts.takeFirst().contains("on line 9, is incomplete"));
    // Behind the box the window already shows the places again, ticking.
    QCOMPARE(shown, chosen);
    QCOMPARE(offsets, QList<Variant>({Variant(540), Variant(330), Variant(345), Variant(60)}));
    QVERIFY(!busy);
    QCOMPARE(ui(*w).Combo1[0]->count(), 9);
}

void TestCatalogue::updateKeepsNamesOfMixedEncodings()
{
    auto w = open(PickerCatalogue
                  + "Z\xC3\xBCrich,60,60\r\nK\xC3\xB8"
                    "benhavn,60,60\r\n");
    ui(*w).Combo1[0]->setEditText(QString::fromUtf8("Z\u00fcrich"));
    ui(*w).Combo1[1]->setEditText(QString::fromUtf8("K\u00f8benhavn"));
    // One record added by a program that writes the old code page.
    QVERIFY(writeFile(ui(*w).model.DataPath,
                      PickerCatalogue
                          + "Z\xC3\xBCrich,60,60\r\nS\xE3o Paulo,-180,0\r\nK\xC3\xB8"
                            "benhavn,60,60\r\n"));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString::fromUtf8("Z\u00fcrich"));
    QCOMPARE(ui(*w).Combo1[1]->currentText(), QString::fromUtf8("K\u00f8benhavn"));
    QCOMPARE(clocks_.UtcOffset[1], Variant(60));
    ui(*w).Combo1[2]->setEditText(QString::fromUtf8("S\u00e3o Paulo"));
    QCOMPARE(clocks_.UtcOffset[3], Variant(-180));
}

void TestCatalogue::longName()
{
    // A picker holds a name of MaxNameLength characters; the load's warning names the
    // line of a longer one, which the picker's text field cuts short.
    const QString atLimit = "Y" + QString(MaxNameLength - 1, u'y');
    const QString beyond = "Z" + QString(MaxNameLength, u'z');
    auto w = open(PickerCatalogue + atLimit.toUtf8() + ",600,0\r\n" + beyond.toUtf8()
                  + ",660,0\r\n");
    QCOMPARE(boxes_->texts.size(), 1);
    const QString text = boxes_->texts.takeFirst();
    QVERIFY2(text.contains("The name on line 10 is longer than the 32767 characters a picker "
                           "can hold, so it cannot be chosen."),
             qPrintable(text.left(500)));
    QVERIFY2(!text.contains("line 9"), qPrintable(text.left(500)));

    ui(*w).Combo1[0]->setEditText(atLimit);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), atLimit);
    QCOMPARE(clocks_.UtcOffset[1], Variant(600));
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("02/07/2026 00:05"));
    QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
    boxes_->texts.clear();
    QCOMPARE(ui(*w).Combo1[0]->currentText(), atLimit);
    QCOMPARE(clocks_.UtcOffset[1], Variant(600));

    // The longer one, chosen from the list, falls back like any text that is no name.
    QComboBox *c = ui(*w).Combo1[1];
    const int row = c->findText(beyond, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QCOMPARE(row, c->count() - 1);
    c->setCurrentIndex(row);
    emit c->activated(row);
    QCOMPARE(c->currentText(), QString("Adelaide"));
    QCOMPARE(clocks_.UtcOffset[2], Variant(570));
}

void TestCatalogue::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    addBadFileRows({"missing", "folder", "fifo", "zero", "large", "binary"},
                   QString("cannot be read: at %1 bytes it is too large for a location data file")
                       .arg(MaxDataFileBytes + 1));
}

void TestCatalogue::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = dir_->filePath("ZELQ.dat");
    QVERIFY(makeBadFile(kind, path, MaxDataFileBytes + 1));
    clocks_.UtcOffset[2] = Variant(600);
    std::unique_ptr<Form1> w;
    {
        HangGuard guard("reading a catalogue that is no regular file");
        w = openFolder(dir_->path());
    }
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles[0], QString("Vintora"));
    QCOMPARE(boxes_->icons[0], QMessageBox::Warning);
    QVERIFY2(boxes_->texts[0].contains(path + " " + reason), qPrintable(boxes_->texts[0]));
    boxes_->texts.clear();
    // The program goes on with an empty table: the cells show UTC.
    QCOMPARE(ui(*w).model.Locations.LocCount, -1);
    QCOMPARE(ui(*w).Combo1[1]->count(), 0);
    QVERIFY(clocks_.UtcOffset[2].isEmpty());
    QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), QString("01/07/2026 14:05"));
}

void TestCatalogue::problemsInOneBox()
{
    auto w = open("Paris,60,sixty\r\nTokyo,nine,0\r\nFar,1e300,0\r\nLima,-300,0\r\nOslo,60");
    QCOMPARE(boxes_->texts.size(), 1);
    const QString text = boxes_->texts.takeFirst();
    QVERIFY2(text.contains("on line 5, is incomplete"), qPrintable(text));
    QVERIFY2(text.contains("On lines 1, 2, 3, an offset or DST change is not a number"),
             qPrintable(text));
    QCOMPARE(ui(*w).model.Locations.LocCount, 4);
    QCOMPARE(ui(*w).Combo1[0]->count(), 5);
    // A number that would carry the date out of range counts as 0 too: the cell shows UTC.
    ui(*w).Combo1[0]->setEditText("Far");
    QCOMPARE(clocks_.UtcOffset[1], Variant(1e300));
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 14:05"));
    // A value that is no number counts as 0 where it is used; the ticks go on, silently.
    ui(*w).Combo1[0]->setEditText("Tokyo");
    QCOMPARE(clocks_.UtcOffset[1], Variant("nine"));
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 14:05"));
    ui(*w).Combo1[0]->setEditText("Paris");
    QCOMPARE(clocks_.DstBias[1], 0);
    ui(*w).DST[1]->setValue(DstChecked);
    QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), QString("01/07/2026 15:05"));
    ui(*w).Combo1[0]->setEditText("Oslo");
    QCOMPARE(clocks_.DstBias[1], 0);
    QTest::qWait(50);
    QVERIFY(boxes_->texts.isEmpty());
}

void TestCatalogue::fullCatalogue()
{
    QByteArray bytes;
    // Numbers the places downwards, so that the last two lines of the file are "Place 2" and
    // "Place 1". These are the two over the capacity.
    for (int i = 0; i < MaxLocations + 2; ++i)
        bytes += "Place " + QByteArray::number(MaxLocations + 2 - i) + ",60,60\r\n";
    std::unique_ptr<Form1> w;
    {
        HangGuard guard("reading a catalogue over the capacity");
        w = open(bytes);
    }
    QCOMPARE(boxes_->texts.size(), 1);
    QVERIFY(boxes_->texts.takeFirst().contains("the last 2 were left out"));
    QCOMPARE(ui(*w).Combo1[3]->count(), MaxLocations);
    // With "Place 1" left out, "Place 10" is first in the sorted list. Finding it here proves that
    // the records were cut in file order, before sorting.
    QCOMPARE(ui(*w).Combo1[3]->itemText(0), QString("Place 10"));
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString("Place 10"));
}

void TestCatalogue::longRunOfLineEnds()
{
    // 600 KB of places, a run of line ends and one more record, read by the window as it
    // starts. Sixteen times the line ends take about sixteen times as long to start on,
    // where rescanning the rest of the file at each record (over six seconds for 300,000)
    // takes some 256 times as long; the fastest of several starts of each is compared.
    QByteArray places;
    while (places.size() < 600 * 1024)
        places += PickerCatalogue;
    const int firstBlank = int(places.count('\n')) + 1;
    const auto fastest = [&](int lineEnds, qint64 &best) {
        const QByteArray bytes = places + QByteArray(lineEnds, '\n') + "Last,0,0\r\n";
        QElapsedTimer time;
        time.start();
        auto w = open(bytes);
        best = qMin(best, time.nsecsElapsed());
        // Mostly blank lines, yet "records" left out: the warning says why, and from where.
        const bool warned =
            boxes_->texts.size() == 1
            && boxes_->texts.takeFirst().contains(
                "were left out. A blank line counts as an empty field, so every three make a "
                "record: the "
                + QString::number(lineEnds) + " blank lines from line "
                + QString::number(firstBlank) + " on were read as records.");
        boxes_->texts.clear();
        return warned && ui(*w).Combo1[0]->count() == MaxLocations;
    };
    qint64 smallNs = std::numeric_limits<qint64>::max(), largeNs = smallNs;
    for (int run = 0; run < 5; ++run) {
        QVERIFY(fastest(20000, smallNs));
        QVERIFY(fastest(16 * 20000, largeNs));
        if (largeNs > 128 * smallNs)
            break; // plainly not linear: no need to wait for more runs
    }
    const QString times =
        QString("20,000 line ends: %1 us, 320,000: %2 us").arg(smallNs / 1000).arg(largeNs / 1000);
    qInfo("%s", qPrintable(times));
    QVERIFY2(largeNs < 64 * smallNs, qPrintable(times));
}

void TestCatalogue::editDataFile()
{
    // A stand-in editor that writes down its arguments, in a folder whose name would
    // run a second command if it went through a shell, and runs on until the test lets it
    // end: a window that waited for its editor would never come back from the command.
    const QString folder = dir_->filePath("my clocks; touch injected");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/ZELQ.dat", PickerCatalogue));
    const QString log = dir_->filePath("args.txt");
    const QString release = dir_->filePath("release"), ended = dir_->filePath("ended");
    const QString editor = dir_->filePath("editor.sh");
    QVERIFY(writeFile(
        editor,
        QString("#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"$a\"; "
                "done; } > '%1.part'\nmv '%1.part' '%1'\n"
                "for i in $(seq 2400); do [ -e '%2' ] && break; sleep 0.05; done\n: > '%3'\n")
            .arg(log, release, ended)
            .toUtf8()));
    QVERIFY(QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ZELQ", "ZELQ");
        store.setValue("Start/Editor", editor);
    }
    auto w = openFolder(folder);
    QCOMPARE(ui(*w).model.EditorSetting, editor);
    for (int way = 0; way < 2; ++way) {
        QFile::remove(log);
        QFile::remove(release);
        QFile::remove(ended);
        {
            HangGuard guard("Edit Data, while its editor runs");
            if (way == 0)
                QTest::mouseClick(ui(*w).Command2, Qt::LeftButton);
            else
                ui(*w).mnuFileEdit->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 20000);
        QVERIFY(writeFile(release, {}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ended), 20000);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 "2\n" + folder + "/ZELQ.dat\n" + folder + "/ZELQ.zones\n");
    }
    QVERIFY(!QFile::exists(folder + "/injected"));
    QVERIFY(!QFile::exists("injected"));
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZELQ", "ZELQ").remove("Start/Editor");
}

void TestCatalogue::editorCannotStart()
{
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ZELQ", "ZELQ");
        store.setValue("Start/Editor", "/nonexistent/editor");
    }
    auto w = open(PickerCatalogue);
    QTest::mouseClick(ui(*w).Command2, Qt::LeftButton);
    QTRY_COMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles[0], QString("Vintora"));
    QVERIFY(boxes_->texts.takeFirst().contains("\"/nonexistent/editor\" could not be started"));
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZELQ", "ZELQ").remove("Start/Editor");
}

int main(int argc, char *argv[])
{
    // Settings of the test's own, never the user's.
    QTemporaryDir config;
    // Has to come before the first use of QSettings, which takes its folder from this variable.
    // The temporary folder is declared first, so it is removed only after the application and the
    // test object are gone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    TestCatalogue test;
    // Returns the number of failed tests, so the exit code is 0 only when everything passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue.moc"
