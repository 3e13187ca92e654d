// The choice of Qt's platform plugin that start-up makes, with the
// settings in a temporary XDG_CONFIG_HOME, a wall clock fixed by libfaketime
// (2026-07-01 14:05:00) and a local zone the test defines itself: TZ
// "NST3:30NDT,M3.2.0,M11.1.0", UTC-3:30 with an hour of daylight saving time, on in July.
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

constexpr const char *Catalogue = "Greenwich,0,60\r\nKathmandu,345,0\r\n"
                                  "\"Washington, D.C.\",-300,60\r\n";

} // namespace

class TestQtPlatform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void platformChoice_data();
    void platformChoice();

private:
    QString confPath() const { return dir_.filePath("config/ZELQ/ZELQ.conf"); }
    void writeConf(const QByteArray &text) const;
    QByteArray readConf() const;
    // Ends the window as the user would, by File > Exit.
    static void exitWindow(Form1 &w);

    TestProgramFolder dir_ {Catalogue};
};

void TestQtPlatform::initTestCase()
{
    QVERIFY(dir_.isValid());
    QCOMPARE(qgetenv("TZ"), QByteArray("NST3:30NDT,M3.2.0,M11.1.0"));
    // The child that runs as another user has no libfaketime (below), and reads no time.
    if (qEnvironmentVariableIsSet("VINTORA_AS_OTHER_USER"))
        return;
    QCOMPARE(QDate::currentDate(), QDate(2026, 7, 1));                 // libfaketime is in force
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), -150 * 60); // daylight time now
}

void TestQtPlatform::init()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
    QDir(dir_.filePath("config")).removeRecursively();
    QFile::remove(dir_.filePath("zelq.HLP"));
}

void TestQtPlatform::writeConf(const QByteArray &text) const
{
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    QFile f(confPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), text.size());
}

QByteArray TestQtPlatform::readConf() const
{
    return readFile(confPath());
}

void TestQtPlatform::exitWindow(Form1 &w)
{
    QSignalSpy unloaded(&w, &Form1::unloaded);
    ui(w).mnuFileExit->trigger();
    QCOMPARE(unloaded.count(), 1);
}

void TestQtPlatform::platformChoice_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("platform");
    QTest::addRow("Wayland with XWayland")
        << QStringList {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"} << QStringList {"zelq"}
        << QByteArray("xcb;wayland");
    QTest::addRow("Wayland session type") << QStringList {"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"}
                                          << QStringList {"zelq"} << QByteArray("xcb;wayland");
    QTest::addRow("Wayland without X")
        << QStringList {"WAYLAND_DISPLAY=wayland-0"} << QStringList {"zelq"} << QByteArray();
    QTest::addRow("X11") << QStringList {"DISPLAY=:0", "XDG_SESSION_TYPE=x11"}
                         << QStringList {"zelq"} << QByteArray();
    QTest::addRow("user's choice")
        << QStringList {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"}
        << QStringList {"zelq"} << QByteArray();
    QTest::addRow("-platform") << QStringList {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}
                               << QStringList {"zelq", "-platform", "wayland"} << QByteArray();
}

void TestQtPlatform::platformChoice()
{
    QFETCH(QStringList, env);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, platform);
    QProcessEnvironment e;
    for (const QString &v : env)
        e.insert(v.section('=', 0, 0), v.section('=', 1));
    QCOMPARE(preferredQtPlatform(e, args), platform);
}

QTEST_MAIN(TestQtPlatform)
#include "tst_qtplatform.moc"
