// The view commands (the single size, On Top) given twice on the real main window
// (offscreen), and what shutdown stores of them. The settings are in a temporary
// XDG_CONFIG_HOME, the wall clock is fixed by libfaketime (2026-07-01 14:05:00) and the
// local zone is one the test defines itself: TZ "NST3:30NDT,M3.2.0,M11.1.0", UTC-3:30
// with an hour of daylight saving time, on in July.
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

namespace {

// The local wall clock moved by minutes, as the digital boxes write it.
QString shown(int minutes)
{
    return QDateTime::currentDateTime().addSecs(qint64(minutes) * 60).toString("dd/MM/yyyy hh:mm");
}

} // namespace

class TestViewCommands : public QObject, protected SettingsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void singleFullTwice();
    void onTopTwice();
};

void TestViewCommands::initTestCase()
{
    checkSetting();
}

void TestViewCommands::init()
{
    clearSettings();
}

void TestViewCommands::singleFullTwice()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint corner = w.pos();
    ui(w).mnuViewSingle->trigger();
    QVERIFY(ui(w).model.SingleView);
    QCOMPARE(ui(w).mnuViewSingle->text(), QString("&Full"));
    QCOMPARE(ui(w).outerSizePixels(), QSize(127, 192));
    QTRY_COMPARE(w.frameGeometry().size(), QSize(127, 192));
    QCOMPARE(w.pos(), corner);
    // Cells out of view are still computed and drawn.
    QVERIFY(!w.rect().intersects(QRect(ui(w).HomeDigitalTime[4]->mapTo(&w, QPoint(0, 0)),
                                       ui(w).HomeDigitalTime[4]->size())));
    ui(w).Timer_Timer();
    QCOMPARE(ui(w).HomeDigitalTime[4]->text(), shown(150));
    ui(w).mnuViewSingle->trigger();
    QVERIFY(!ui(w).model.SingleView);
    QCOMPARE(ui(w).mnuViewSingle->text(), QString("&Single"));
    QTRY_COMPARE(w.frameGeometry().size(), QSize(367, 360));
    QCOMPARE(w.pos(), corner);

    // Busy blocks it, without a word.
    ui(w).model.Busy = true;
    ui(w).mnuViewSingle->trigger();
    QVERIFY(!ui(w).model.SingleView);
    QCOMPARE(ui(w).outerSizePixels(), QSize(367, 360));
    QCOMPARE(ui(w).mnuViewSingle->text(), QString("&Single"));
    ui(w).model.Busy = false;
}

void TestViewCommands::onTopTwice()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect before = w.frameGeometry();
    QWindow *native = w.windowHandle();
    ui(w).mnuViewOnTop->trigger();
    QVERIFY(ui(w).mnuViewOnTop->isChecked());
    QVERIFY(native->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowHandle(), native); // the same native window, not one made anew
    QCOMPARE(w.frameGeometry(), before);
    ui(w).mnuViewOnTop_Click();
    QVERIFY(!ui(w).mnuViewOnTop->isChecked());
    QVERIFY(!(native->flags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(w.frameGeometry(), before);
    exitWindow(w);
    QVERIFY(startSection(readConf()).contains("On Top=False"));
}

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
