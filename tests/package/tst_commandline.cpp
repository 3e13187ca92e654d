// The command line of the real program, run without a display: --help and --version on
// standard output with status 0, anything else the program does not take on standard
// error with status 2, and Qt's own options left for Qt.
#include "app/commandline.h"

#include <QProcess>
#include <QTest>

using namespace vintora;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void program_data();
    void program();
    void qtOptions_data();
    void qtOptions();
};

void TestCommandLine::program_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // a part of standard error
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "zelq (Vintora) 1.0.0\n"
                               << QString();
    QTest::newRow("-v") << QStringList {"-v"} << 0 << "zelq (Vintora) 1.0.0\n" << QString();
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "Usage: zelq [OPTION]...\n"
                            << QString();
    QTest::newRow("-h after a Qt option")
        << QStringList {"-platform", "xcb", "-h"} << 0 << "Usage: zelq" << QString();
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 2 << QString()
                                    << "zelq: unknown option '--frobnicate'\n"
                                       "Try 'zelq --help' for more information.\n";
    QTest::newRow("unknown before --help")
        << QStringList {"-x", "--help"} << 2 << QString() << "unknown option '-x'";
    QTest::newRow("a file name") << QStringList {"ZELQ.dat"} << 2 << QString()
                                 << "unexpected argument 'ZELQ.dat'";
    QTest::newRow("Qt option without its value")
        << QStringList {"-display"} << 2 << QString() << "option '-display' needs a value";
}

void TestCommandLine::program()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A window would need one of these; the answers must not.
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    p.setProcessEnvironment(env);
    p.start(ZELQ_PATH, args);
    QVERIFY(p.waitForFinished(10000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, qPrintable(stdErr));
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    if (err.isEmpty())
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

void TestCommandLine::qtOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    using A = CommandLine::Action;
    QTest::newRow("none") << QStringList {} << int(A::Run);
    QTest::newRow("-platform with its value")
        << QStringList {"-platform", "offscreen"} << int(A::Run);
    QTest::newRow("--platform with its value")
        << QStringList {"--platform", "offscreen"} << int(A::Run);
    // Qt reads "=" only for these; any other option so written would be lost on it.
    QTest::newRow("-style=value") << QStringList {"-style=fusion"} << int(A::Run);
    QTest::newRow("-qmljsdebugger=value") << QStringList {"-qmljsdebugger=port:1"} << int(A::Run);
    QTest::newRow("-platform=value") << QStringList {"-platform=offscreen"} << int(A::Error);
    QTest::newRow("-qmljsdebugger value")
        << QStringList {"-qmljsdebugger", "port:1"} << int(A::Error);
    QTest::newRow("-style and -reverse")
        << QStringList {"-style", "fusion", "-reverse"} << int(A::Run);
    QTest::newRow("a value that looks like --help")
        << QStringList {"-title", "--help"} << int(A::Run);
    QTest::newRow("a flag given a value") << QStringList {"-reverse=1"} << int(A::Error);
    QTest::newRow("single dash") << QStringList {"-"} << int(A::Error);
}

void TestCommandLine::qtOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    const CommandLine line = parseCommandLine(args);
    QVERIFY2(int(line.action) == action, qPrintable(line.error));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
