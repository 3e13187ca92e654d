// Data files that are no catalogue, on the real main window (offscreen) with its files in
// temporary folders: what the user is told, and that the places chosen survive it. Also:
// a run that uses every command leaves the data file exactly as it was.
// The local zone is TZ "XST-5:45", UTC+5:45 without DST; the tick reads a clock fixed by
// the test.
#include "modal.h"
#include "folderwatch.h"
#include "killtally.h"
#include "testfiles.h"
#include "windowsuites.h"
#include "watch.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "app/helpwindow.h"
#include "core/settings.h"
#include "info/frmsplash.h"
#include "info/infoform.h"
#include "locations/datafile.h"
#include "locations/locationtable.h"
#include "zone/dstdetails.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vintora;

namespace {

QString utcText(int minutesFromLocal)
{
    // The fixed local time less the zone's 5:45, plus the minutes given.
    return QDateTime(QDate(2026, 7, 1), QTime(14, 5), Qt::UTC)
        .addSecs(qint64(minutesFromLocal - 345) * 60)
        .toString("dd/MM/yyyy hh:mm");
}

} // namespace

class TestDataFileFaults : public QObject, protected FaultsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dataFileNeverWritten();
    void unreadableDataFileKeepsPlaces_data();
    void unreadableDataFileKeepsPlaces();
    void garbageDataFile_data();
    void garbageDataFile();
};

void TestDataFileFaults::initTestCase()
{
    checkZone();
}

void TestDataFileFaults::init()
{
    setUp();
}

void TestDataFileFaults::cleanup()
{
    tearDown();
}

void TestDataFileFaults::dataFileNeverWritten()
{
    // A stand-in editor that only writes down what it was given, outside the program's folder.
    const QString log = dir_->filePath("editor.log");
    const QString editor = dir_->filePath("editor.sh");
    QVERIFY(
        writeFile(editor, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log).toUtf8()));
    QVERIFY(QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::copy(VINTORA_HELP_FILE, programFolder() + "/zelq.HLP"));
    writeConf("[Start]\nEditor=" + QFile::encodeName(editor) + "\nLocation 4=Delhi\n");

    const FileSnapshot before = stampOf(dataPath());
    QVERIFY(before.ok);
    FolderWatch watch(programFolder(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE
                                           | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    QVERIFY(watch.isValid());
    QTRY_VERIFY(clockPassed(before)); // a write now would show in the times, however quick

    {
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // Edit Data, by the button and by the menu.
        QTest::mouseClick(ui(*w).Command2, Qt::LeftButton);
        ui(*w).mnuFileEdit->trigger();
        const QString files = dataPath() + "\n" + programFolder() + "/ZELQ.zones\n";
        QTRY_COMPARE_WITH_TIMEOUT(readFile(log), QByteArray((files + files).toUtf8()), 5000);
        // Update Data, both ways.
        QTest::mouseClick(ui(*w).Command3, Qt::LeftButton);
        ui(*w).mnuFileUpdate->trigger();

        // Auto DST off (Yes), the zone dialog accepted and then cancelled, Auto DST asked
        // again and left off (No).
        SeenBox asked;
        answerBox(QMessageBox::Yes, &asked);
        ui(*w).mnuViewDST->trigger();
        QCOMPARE(asked.count, 1);
        QVERIFY(!clocks_.AutoDst);
        whenModal<DSTDetails>([](DSTDetails *d) {
            d->Text1[0]->setText("330");
            d->Text1[1]->setText("60");
            d->Command2->click();
        });
        ui(*w).mnuFileDST->trigger();
        QCOMPARE(clocks_.UtcOffset[0].toNumber().value_or(0), 330.0);
        whenModal<DSTDetails>([](DSTDetails *d) { d->Command1->click(); });
        ui(*w).mnuFileDST->trigger();
        answerBox(QMessageBox::No, &asked);
        ui(*w).mnuViewDST->trigger();
        QCOMPARE(asked.count, 2);
        QVERIFY(!clocks_.AutoDst);

        // Single and Full, On Top on and off.
        ui(*w).mnuViewSingle->trigger();
        QVERIFY(ui(*w).model.SingleView);
        ui(*w).mnuViewSingle->trigger();
        ui(*w).mnuViewOnTop->trigger();
        QVERIFY(ui(*w).mnuViewOnTop->isChecked());
        ui(*w).mnuViewOnTop->trigger();

        // Help, then About with its Information screen.
        ui(*w).mnuHelpHelp->trigger();
        QVERIFY(ui(*w).helpWindow());
        QVERIFY(ui(*w).helpWindow()->isVisible());
        ui(*w).helpWindow()->close();
        bool sawInfo = false;
        whenModal<frmSplash>([&sawInfo](frmSplash *about) {
            whenModal<InfoForm>([&sawInfo](InfoForm *info) {
                sawInfo = true;
                whenModal<frmSplash>([](frmSplash *a) { a->Leave_Click(); });
                info->GetOut_Click();
            });
            about->Info_Click();
        });
        ui(*w).mnuHelpAbout->trigger();
        QVERIFY(sawInfo);

        // Three pickers changed: two by their text, one from its list; every DST box.
        ui(*w).Combo1[0]->setEditText("Kathmandu");
        ui(*w).Combo1[2]->setEditText("Tokyo");
        QComboBox *c = ui(*w).Combo1[1];
        const int row = c->findText("paris");
        c->setCurrentIndex(row);
        emit c->activated(row);
        QCOMPARE(clocks_.UtcOffset[2], Variant(60));
        for (int i = 0; i < CellCount; ++i)
            QTest::mouseClick(ui(*w).DST[i], Qt::LeftButton);
        QSignalSpy ticks(&ui(*w).Timer, &QTimer::timeout);
        ui(*w).Timer.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), 20000); // the timer's own tick
        exitWindow(*w);
    }
    QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join('\n')));
    QVERIFY(startSection(readFile(confPath())).contains("Location 1=Kathmandu"));

    const FileSnapshot after = stampOf(dataPath());
    QVERIFY2(differences(before, after).isEmpty(), qPrintable(differences(before, after)));
    const QStringList events = watch.drain().filter(QRegularExpression("^ZELQ\\.dat:"));
    QVERIFY2(events.isEmpty(), qPrintable(events.join(", ")));
}

void TestDataFileFaults::unreadableDataFileKeepsPlaces_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    addBadFileRows({"missing", "folder", "fifo", "large"},
                   QString("cannot be read: at %1 bytes it is too large for a location data file")
                       .arg(MaxDataFileBytes + 1));
    QTest::addRow("UTF-16 LE") << "utf16le"
                               << "is not a text file";
    QTest::addRow("UTF-16 BE") << "utf16be"
                               << "is not a text file";
}

void TestDataFileFaults::unreadableDataFileKeepsPlaces()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const QByteArray conf = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\nDST 1=0\n"
                            "Location 2=Tokyo\nDST 2=1\nLocation 3=paris\nDST 3=1\n"
                            "Location 4=Delhi\nDST 4=0\n";
    const QStringList places {"Kathmandu", "Tokyo", "paris", "Delhi"};
    QVERIFY(QFile::remove(dataPath()));
    if (kind == "folder" || kind == "fifo" || kind == "large") {
        QVERIFY(makeBadFile(kind, dataPath(), MaxDataFileBytes + 1, Fixture));
    } else if (kind.startsWith("utf16")) {
        const QString text = QString::fromLatin1(Fixture);
        QByteArray bytes = kind == "utf16le" ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xff), hi = char(c.unicode() >> 8);
            if (kind == "utf16le")
                bytes.append(lo).append(hi);
            else
                bytes.append(hi).append(lo);
        }
        QVERIFY(writeFile(dataPath(), bytes));
    }
    const FileSnapshot before = stampOf(dataPath());

    // A run on the unusable file: told once, cells at UTC, and the four places survive it.
    for (int run = 0; run < 2; ++run) {
        writeConf(conf);
        std::unique_ptr<Form1> w;
        {
            HangGuard guard("reading a data file that is no regular file");
            w = open();
        }
        QCOMPARE(boxes_->texts.size(), 1);
        QCOMPARE(boxes_->titles.takeFirst(), QString("Vintora"));
        QCOMPARE(boxes_->icons.takeFirst(), QMessageBox::Warning);
        const QString text = boxes_->texts.takeFirst();
        QVERIFY2(text.contains(dataPath() + " " + says), qPrintable(text));
        QCOMPARE(ui(*w).Combo1[0]->count(), 0);
        QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), utcText(0));
        QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), utcText(0));
        if (run == 1) {
            // Update Data while the file is still unusable: nothing was loaded to keep.
            ui(*w).mnuFileUpdate->trigger();
            QCOMPARE(boxes_->texts.size(), 1);
            const QString again = boxes_->texts.takeFirst();
            boxes_->titles.clear();
            boxes_->icons.clear();
            QVERIFY2(again.contains("No locations are loaded") && !again.contains("kept"),
                     qPrintable(again));
            // The file is put right and Update Data run: the stored places come back.
            if (kind == "folder")
                QVERIFY(QDir().rmdir(dataPath()));
            QFile::remove(dataPath());
            QVERIFY(writeFile(dataPath(), Fixture));
            ui(*w).mnuFileUpdate->trigger();
            QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join('\n')));
            for (int k = 0; k < 4; ++k)
                QCOMPARE(ui(*w).Combo1[k]->currentText(), places[k]);
            ui(*w).Timer_Timer();
            QCOMPARE(ui(*w).HomeDigitalTime[1]->text(), utcText(345));
            QCOMPARE(ui(*w).HomeDigitalTime[2]->text(), utcText(540)); // Tokyo, no DST change
            QCOMPARE(ui(*w).HomeDigitalTime[3]->text(), utcText(120)); // paris, box checked
        } else {
            QCOMPARE(differences(before, stampOf(dataPath())), QString());
        }
        exitWindow(*w);
        QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join('\n')));
        const QStringList lines = startSection(readFile(confPath()));
        for (int n = 1; n <= 4; ++n)
            QVERIFY2(lines.contains(QString("Location %1=%2").arg(n).arg(places[n - 1])),
                     qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains("DST 2=1") && lines.contains("DST 3=1"),
                 qPrintable(lines.join('\n')));
    }
}

void TestDataFileFaults::garbageDataFile_data()
{
    QTest::addColumn<bool>("withNul");
    QTest::addColumn<QString>("says");
    QTest::addRow("random bytes") << true << "is not a text file";
    QTest::addRow("random bytes without NUL") << false << "was loaded with problems";
}

void TestDataFileFaults::garbageDataFile()
{
    QFETCH(bool, withNul);
    QFETCH(QString, says);
    // A megabyte of noise, the same each run.
    QRandomGenerator random(20261218);
    QByteArray bytes(1024 * 1024, Qt::Uninitialized);
    for (char &c : bytes) {
        c = char(random.bounded(256));
        if (!withNul && c == 0)
            c = 'x';
    }
    QVERIFY(writeFile(dataPath(), bytes));
    writeConf("[Start]\nLocation 1=Kathmandu\n");
    std::unique_ptr<Form1> w;
    {
        HangGuard guard("reading a megabyte of noise");
        w = open();
    }
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles.takeFirst(), QString("Vintora"));
    const QString text = boxes_->texts.takeFirst();
    QVERIFY2(text.contains(dataPath() + " " + says), qPrintable(text.left(1000)));
    QCOMPARE_LT(text.size(), 4000); // a box one can read, however bad the file
    // The table and the four lists agree, whatever they hold, and the clocks go on.
    const QStringList names = sortedNames(ui(*w).model.Locations);
    QCOMPARE(names.size(), ui(*w).model.Locations.LocCount + 1);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(ui(*w).Combo1[k]->count(), names.size());
        for (int i = 0; i < names.size(); i += qMax<qsizetype>(1, names.size() / 50))
            QCOMPARE(ui(*w).Combo1[k]->itemText(i), names[i]);
    }
    ui(*w).Timer_Timer();
    QVERIFY(!ui(*w).HomeDigitalTime[1]->text().isEmpty());
    exitWindow(*w);
    QCOMPARE(readFile(dataPath()), bytes);
    // Binary data never reached a picker: the place stays for when the file is put right.
    if (withNul)
        QVERIFY(startSection(readFile(confPath())).contains("Location 1=Kathmandu"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataFileFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datafilefaults.moc"
