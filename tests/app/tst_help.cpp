// The help window on the real main window (offscreen): what it shows, and a help file
// that is missing or a FIFO. The settings are in a temporary XDG_CONFIG_HOME, the wall
// clock is fixed by libfaketime (2026-07-01 14:05:00) and the local zone is one the test
// defines itself: TZ "NST3:30NDT,M3.2.0,M11.1.0", UTC-3:30 with an hour of daylight
// saving time, on in July.
#include "modal.h"
#include "folderwatch.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "app/helpwindow.h"
#include "app/qtplatform.h"
#include "core/settings.h"
#include "app/startplace.h"
#include "programfolder.h"
#include "testfiles.h"
#include "windowsuites.h"
#include "watch.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintora;

class TestHelp : public QObject, protected SettingsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void help();
    void helpFileMissing_data();
    void helpFileMissing();
};

void TestHelp::initTestCase()
{
    checkSetting();
}

void TestHelp::init()
{
    clearSettings();
}

void TestHelp::help()
{
    QVERIFY(QFile::copy(VINTORA_HELP_FILE, dir_.filePath("zelq.HLP")));
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).model.HelpPath, dir_.path() + "/zelq.HLP");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ui(w).mnuViewSingle->trigger(); // also in the single size
    ui(w).mnuHelpHelp->trigger();
    HelpWindow *help = ui(w).helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Vintora Help"));
    const QString text = help->browser()->toPlainText();
    // What each part of the window does, the data file with an example, the keys and
    // where the settings live, with every key.
    for (const char *part :
         {"Local Time", "Edit Data File", "Update Data", "EXIT", "DST box", "Kathmandu,345,0",
          "\"Washington, D.C.\",-300,60", "Ctrl+W", "Ctrl+T", "F1", "Ctrl+E", "Ctrl+U", "Ctrl+L",
          "Ctrl+D", "~/.config/ZELQ/ZELQ.conf", "Editor"})
        QVERIFY2(text.contains(part), part);
    for (const QString &key : WriteOrder)
        QVERIFY2(text.contains(key.startsWith("Location") ? QString("Location 1 to Location 4")
                               : key.startsWith("DST ") && key != "DST 0" && key != "DST 0 Bias"
                                   ? QString("DST 1 to DST 4")
                               : key == "Top" || key == "Left" ? QString("Top, Left")
                                                               : key),
                 qPrintable(key));
    // Opened at its contents: the top.
    QCOMPARE(help->browser()->verticalScrollBar()->value(), 0);
    // A second Help shows the same window again.
    help->close();
    ui(w).mnuHelpHelp->trigger();
    QCOMPARE(ui(w).helpWindow(), help);
    QVERIFY(help->isVisible());
    // Leaving the program closes it, so the program can end.
    exitWindow(w);
    QVERIFY(!help->isVisible());
}

void TestHelp::helpFileMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::addRow("missing") << "missing"
                             << "does not exist";
    QTest::addRow("FIFO") << "fifo"
                          << "is a pipe, not a regular file";
}

void TestHelp::helpFileMissing()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const QString path = dir_.filePath("zelq.HLP");
    if (kind != "missing")
        QVERIFY(makeBadFile(kind, path));
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    {
        HangGuard guard("Help on a help file that is no regular file");
        ui(w).mnuHelpHelp->trigger();
    }
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.text, QString("The help file %1 %2.").arg(path, says));
    QVERIFY(!ui(w).helpWindow() || !ui(w).helpWindow()->isVisible());
    QFile::remove(path);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
