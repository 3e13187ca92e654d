// What start-up restores from the settings file and what a first run chooses, on the
// real main window (offscreen): the place on one screen or two, the zones, the DST
// boxes, On Top. The settings are in a temporary XDG_CONFIG_HOME, the wall clock is
// fixed by libfaketime (2026-07-01 14:05:00) and the local zone is one the test defines
// itself: TZ "NST3:30NDT,M3.2.0,M11.1.0", UTC-3:30 with an hour of daylight saving time,
// on in July.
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

QStringList keysOf(const QStringList &lines)
{
    QStringList keys;
    for (const QString &l : lines)
        keys.append(l.section('=', 0, 0));
    return keys;
}

} // namespace

class TestStartSettings : public QObject, protected SettingsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void firstRun();
    void edgeAtZeroCentres_data();
    void edgeAtZeroCentres();
    void startPlaceOnScreens_data();
    void startPlaceOnScreens();
    void firstRunOnTwoScreens_data();
    void firstRunOnTwoScreens();
    void manualZoneKeepsOffsetText();
    void autoZoneOverwritesStoredZone();
    void locationDstBox_data();
    void locationDstBox();
    void restoreRunsWhileBusy();
    void onTopStoredIsAboveFromTheStart();
};

void TestStartSettings::initTestCase()
{
    checkSetting();
}

void TestStartSettings::init()
{
    clearSettings();
}

void TestStartSettings::firstRun()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).settings().state(), SettingsStore::State::Absent);
    QVERIFY(clocks.AutoDst);
    QVERIFY(ui(w).mnuViewDST->isChecked());
    // The zone of TZ: UTC-3:30, an hour of DST, on in July.
    QCOMPARE(num(clocks.UtcOffset[0]), -210.0);
    QCOMPARE(clocks.DstBias[0], 60);
    QVERIFY(clocks.DstOn[0]);
    QCOMPARE(clocks.LocalToUtc, 150);
    QVERIFY(!ui(w).mnuViewOnTop->isChecked());
    QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!ui(w).model.SingleView);
    QCOMPARE(ui(w).mnuViewSingle->text(), QString("&Single"));
    QCOMPARE(ui(w).outerSizePixels(), QSize(367, 360));
    QCOMPARE(w.pos(), centred(5500, 5400));
    for (int n = 1; n < CellCount; ++n) {
        QCOMPARE(ui(w).Combo1[n - 1]->currentText(), QString("Greenwich"));
        QCOMPARE(ui(w).DST[n]->value(), 0);
        QCOMPARE(clocks.DstBias[n], 60);
    }
    QVERIFY(ui(w).model.EditorSetting.isEmpty());
    QVERIFY(!ui(w).model.Busy);
    QVERIFY(ui(w).Timer.isActive());
    ui(w).Timer_Timer();
    QCOMPARE(ui(w).HomeDigitalTime[0]->text(), shown(0));
    QCOMPARE(ui(w).HomeDigitalTime[1]->text(), shown(150)); // Greenwich, UTC

    exitWindow(w);
    // The folder is made, and every key written.
    QCOMPARE(keysOf(startSection(readConf())), WriteOrder);
}

void TestStartSettings::edgeAtZeroCentres_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QPoint>("pos"); // (-1, n): centred on that axis
    QTest::addRow("top 0") << QByteArray("Top=0\nLeft=3000") << QPoint(200, -1);
    QTest::addRow("left 0") << QByteArray("Top=1500\nLeft=0") << QPoint(-1, 100);
    QTest::addRow("both 0") << QByteArray("Top=0\nLeft=0") << QPoint(-1, -1);
    QTest::addRow("absent") << QByteArray("") << QPoint(-1, -1);
    QTest::addRow("neither") << QByteArray("Top=1500\nLeft=3000") << QPoint(200, 100);
    QTest::addRow("single size, top 0")
        << QByteArray("Top=0\nLeft=3000\nLarge=True") << QPoint(200, -1);
    QTest::addRow("single size, both 0") << QByteArray("Large=True") << QPoint(-1, -1);
    // A window that no screen shows any of is centred; one partly shown stays.
    QTest::addRow("beyond the screen") << QByteArray("Top=150000\nLeft=150000") << QPoint(-1, -1);
    QTest::addRow("left of it") << QByteArray("Top=1500\nLeft=-6000") << QPoint(-1, -1);
    QTest::addRow("partly right of it") << QByteArray("Top=1500\nLeft=10500") << QPoint(700, 100);
}

void TestStartSettings::edgeAtZeroCentres()
{
    QFETCH(QByteArray, conf);
    QFETCH(QPoint, pos);
    writeConf("[Start]\n" + conf + "\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    // Centring uses the size just set: the single one when it is stored.
    const QPoint c = ui(w).model.SingleView ? centred(1900, 2880) : centred(5500, 5400);
    QCOMPARE(w.pos(), QPoint(pos.x() < 0 ? c.x() : pos.x(), pos.y() < 0 ? c.y() : pos.y()));
    QCOMPARE(ui(w).outerSizePixels(), ui(w).model.SingleView ? QSize(127, 192) : QSize(367, 360));
}

void TestStartSettings::startPlaceOnScreens_data()
{
    // Twips; a full-size window 5500 x 5400; a second monitor right of the primary one.
    const QRect primary(0, 0, 28800, 16200), right(28800, 0, 19200, 16200);
    QTest::addColumn<QPoint>("stored"); // left, top
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("place");
    const QPoint centre(11650, 5400);
    QTest::addRow("on the second monitor")
        << QPoint(30000, 1500) << QList {primary, right} << QPoint(30000, 1500);
    QTest::addRow("second monitor gone") << QPoint(30000, 1500) << QList {primary} << centre;
    QTest::addRow("across both") << QPoint(26000, 1500) << QList {primary, right}
                                 << QPoint(26000, 1500);
    QTest::addRow("one twip shown")
        << QPoint(28799, 1500) << QList {primary} << QPoint(28799, 1500);
    QTest::addRow("just past the edge") << QPoint(28800, 1500) << QList {primary} << centre;
    QTest::addRow("above the screens") << QPoint(3000, -5400) << QList {primary, right} << centre;
    QTest::addRow("left 0 on the primary")
        << QPoint(0, 1500) << QList {primary, right} << QPoint(11650, 1500);
    QTest::addRow("no screens") << QPoint(30000, 1500) << QList<QRect>() << QPoint(30000, 1500);
}

void TestStartSettings::startPlaceOnScreens()
{
    QFETCH(QPoint, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, place);
    QCOMPARE(
        startPlace(stored.y(), stored.x(), QSize(5500, 5400), QRect(0, 0, 28800, 16200), screens),
        place);
}

void TestStartSettings::firstRunOnTwoScreens_data()
{
    QTest::addColumn<QRect>("primary");
    QTest::addColumn<QRect>("other");
    QTest::addRow("primary right of the other")
        << QRect(1280, 0, 1920, 1080) << QRect(0, 0, 1280, 1024);
    QTest::addRow("primary below the other")
        << QRect(0, 1024, 1920, 1080) << QRect(0, 0, 1280, 1024);
    QTest::addRow("primary right and lower")
        << QRect(1280, 300, 1600, 900) << QRect(0, 0, 1280, 1024);
}

void TestStartSettings::firstRunOnTwoScreens()
{
    QFETCH(QRect, primary);
    QFETCH(QRect, other);
    if (!inChild()) {
        // The offscreen platform takes its screens from a file, once, at start-up; the
        // first by name is the primary one.
        QTemporaryDir layout;
        QVERIFY(layout.isValid());
        QJsonArray screens;
        for (const auto &[name, r] :
             {std::pair {"1 primary", primary}, std::pair {"2 other", other}})
            screens.append(QJsonObject {{"name", name},
                                        {"x", r.x()},
                                        {"y", r.y()},
                                        {"width", r.width()},
                                        {"height", r.height()},
                                        {"logicalDpi", 96},
                                        {"logicalBaseDpi", 96},
                                        {"dpr", 1}});
        QFile f(layout.filePath("screens.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"screens", screens}}).toJson());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + f.fileName());
        runChild(QStringLiteral("firstRunOnTwoScreens:") + QTest::currentDataTag(), env);
        return;
    }
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), primary);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).settings().state(), SettingsStore::State::Absent);
    // Centred on the primary screen, all of it there.
    const QPoint centre(primary.x() + px((primary.width() * 15 - 5500) / 2),
                        primary.y() + px((primary.height() * 15 - 5400) / 2));
    QCOMPARE(w.pos(), centre);
    QVERIFY(primary.contains(QRect(w.pos(), ui(w).outerSizePixels())));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.frameGeometry().topLeft(), centre);
    QCOMPARE(w.screen()->geometry(), primary);
    // And the next start comes back there.
    exitWindow(w);
    ClockTable again;
    Form1 w2(again, dir_.path());
    QCOMPARE(w2.pos(), centre);
}

void TestStartSettings::manualZoneKeepsOffsetText()
{
    writeConf("[Start]\nAuto DST=False\nDST 0=False\nDST 0 Bias=60\nUTC Offset=330\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QVERIFY(!clocks.AutoDst);
    QVERIFY(!ui(w).mnuViewDST->isChecked());
    QCOMPARE(clocks.UtcOffset[0].kind(), Variant::Kind::Text);
    QCOMPARE(clocks.UtcOffset[0].toText(), QString("330"));
    QCOMPARE(clocks.DstBias[0], 60);
    QVERIFY(!clocks.DstOn[0]);
    QCOMPARE(ui(w).DST[0]->value(), 0);
    QCOMPARE(clocks.LocalToUtc, -330);
    ui(w).Timer_Timer();
    // Greenwich 5 h 30 min behind the stored local zone, whatever the system's zone is.
    QCOMPARE(ui(w).HomeDigitalTime[1]->text(), shown(-330));
    exitWindow(w);
    const QStringList lines = startSection(readConf());
    QVERIFY(lines.contains("Auto DST=False"));
    QVERIFY(lines.contains("UTC Offset=330"));
    QVERIFY(lines.contains("DST 0 Bias=60"));

    // On DST, the stored bias comes off too.
    writeConf("[Start]\nAuto DST=False\nDST 0=True\nDST 0 Bias=60\nUTC Offset=-300\n");
    ClockTable clocks2;
    Form1 w2(clocks2, dir_.path());
    QVERIFY(clocks2.DstOn[0]);
    QCOMPARE(ui(w2).DST[0]->value(), 1);
    QCOMPARE(clocks2.LocalToUtc, 240);
}

void TestStartSettings::autoZoneOverwritesStoredZone()
{
    writeConf("[Start]\nAuto DST=True\nDST 0=False\nDST 0 Bias=17\nUTC Offset=330\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(num(clocks.UtcOffset[0]), -210.0);
    QCOMPARE(clocks.DstBias[0], 60);
    QVERIFY(clocks.DstOn[0]);
    QCOMPARE(ui(w).DST[0]->value(), 1);
    QCOMPARE(clocks.LocalToUtc, 150);
    exitWindow(w);
    const QStringList lines = startSection(readConf());
    QCOMPARE(lines.mid(0, 4),
             QStringList({"Auto DST=True", "DST 0=True", "DST 0 Bias=60", "UTC Offset=-210"}));
}

void TestStartSettings::locationDstBox_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("change"); // minutes the box adds to cell 1
    QTest::addRow("1: checked") << QByteArray("1") << 1 << 60;
    QTest::addRow("2: greyed") << QByteArray("2") << 2 << 0;
    QTest::addRow("0: clear") << QByteArray("0") << 0 << 0;
    QTest::addRow("3: no box value") << QByteArray("3") << 0 << 0;
}

void TestStartSettings::locationDstBox()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, box);
    QFETCH(int, change);
    writeConf("[Start]\nLocation 1=Kathmandu\nLocation 2=Washington, D.C.\nDST 1=" + stored
              + "\nDST 2=1\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).DST[1]->value(), box);
    QCOMPARE(ui(w).Combo1[0]->currentText(), QString("Kathmandu"));
    QCOMPARE(num(clocks.UtcOffset[1]), 345.0);
    // Kathmandu has no DST change: its box moves nothing; Washington's adds its hour.
    ui(w).Timer_Timer();
    QCOMPARE(ui(w).HomeDigitalTime[1]->text(), shown(150 + 345 + change * 0));
    QCOMPARE(ui(w).Combo1[1]->currentText(), QString("Washington, D.C."));
    QCOMPARE(ui(w).HomeDigitalTime[2]->text(), shown(150 - 300 + 60));

    // The same box on a place with a DST change.
    writeConf("[Start]\nDST 1=" + stored + "\n");
    ClockTable clocks2;
    Form1 w2(clocks2, dir_.path());
    ui(w2).Timer_Timer();
    QCOMPARE(ui(w2).HomeDigitalTime[1]->text(), shown(150 + change));
}

void TestStartSettings::restoreRunsWhileBusy()
{
    // Restoring a box runs its click, which asks for a tick; while Busy, it draws nothing.
    writeConf("[Start]\nDST 1=1\nDST 4=1\nLocation 3=Kathmandu\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).DST[4]->value(), 1);
    for (int i = 0; i < CellCount; ++i)
        QVERIFY2(ui(w).HomeDigitalTime[i]->text().isEmpty(), qPrintable(QString::number(i)));
    QCOMPARE(ui(w).model.ClockTime[1], DateValue(0));
}

void TestStartSettings::onTopStoredIsAboveFromTheStart()
{
    writeConf("[Start]\nOn Top=True\n");
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QVERIFY(ui(w).mnuViewOnTop->isChecked());
    // Set before the window is first shown, so its first frame is already above.
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    w.show();
    QVERIFY(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

QTEST_MAIN(TestStartSettings)
#include "tst_startsettings.moc"
