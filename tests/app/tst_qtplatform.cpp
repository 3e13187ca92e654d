// The Qt platform plugin that start-up asks for, from the environment and the command
// line: X11 through XWayland under Wayland, unless the user chose one.
#include "app/qtplatform.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace vintora;

class TestQtPlatform : public QObject {
    Q_OBJECT
private slots:
    void platformChoice_data();
    void platformChoice();
};

void TestQtPlatform::platformChoice_data()
{
    // Each env entry is one NAME=value string, and args starts with the program name as argv does.
    // An empty platform means that no plugin is asked for.
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("platform");
    // The list is in order of preference: Qt tries xcb first and falls back to wayland if it fails
    // to load.
    QTest::addRow("Wayland with XWayland")
        << QStringList {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"} << QStringList {"zelq"}
        << QByteArray("xcb;wayland");
    // WAYLAND_DISPLAY is left out, so the session type alone must be enough to tell Wayland.
    QTest::addRow("Wayland session type") << QStringList {"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"}
                                          << QStringList {"zelq"} << QByteArray("xcb;wayland");
    QTest::addRow("Wayland without X")
        << QStringList {"WAYLAND_DISPLAY=wayland-0"} << QStringList {"zelq"} << QByteArray();
    QTest::addRow("X11") << QStringList {"DISPLAY=:0", "XDG_SESSION_TYPE=x11"}
                         << QStringList {"zelq"} << QByteArray();
    // The first row's environment plus one variable, so only that variable can account for the
    // empty result.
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
    // Starts empty rather than from the system's environment, so the desktop running the test
    // cannot change a row's result.
    QProcessEnvironment e;
    // Splits at the first equals sign only: "DISPLAY=:0" gives DISPLAY and ":0", and a later
    // equals sign would stay in the value.
    for (const QString &v : env)
        e.insert(v.section('=', 0, 0), v.section('=', 1));
    QCOMPARE(preferredQtPlatform(e, args), platform);
}

QTEST_MAIN(TestQtPlatform)
#include "tst_qtplatform.moc"
