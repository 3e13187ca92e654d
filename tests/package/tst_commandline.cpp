// The command line of the real program, run without a display: --help and --version on
// standard output with status 0, anything else the program does not take on standard
// error with status 2, and Qt's own options left for Qt.
#include "app/commandline.h"

#include "app/qtplatform.h"

#include <QGuiApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace vintora;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void program_data();
    void program();
    void qtOptions_data();
    void qtOptions();
    void noPlatform_data();
    void noPlatform();
    void names();
    void helpNamesWhereFilesAre();
    void localeOfTheSuites();
};

void TestCommandLine::program_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // Matched as a prefix, and err as a substring, but an empty cell demands an empty stream: the
    // rows with status 0 thus also check that nothing reaches standard error.
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // a part of standard error
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "zelq (Vintora) 1.0.0\n"
                               << QString();
    QTest::newRow("-v") << QStringList {"-v"} << 0 << "zelq (Vintora) 1.0.0\n" << QString();
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "Usage: zelq [OPTION]...\n"
                            << QString();
    // "xcb" is consumed as the value of -platform, so -h is still seen as the program's own
    // option. The help must come before any attempt to open that platform, as this run has no
    // display.
    QTest::newRow("-h after a Qt option")
        << QStringList {"-platform", "xcb", "-h"} << 0 << "Usage: zelq" << QString();
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 2 << QString()
                                    << "zelq: unknown option '--frobnicate'\n"
                                       "Try 'zelq --help' for more information.\n";
    // The unknown option decides although --help follows it: standard output must stay empty.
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
    // False on a timeout and also when the program could not be started, so the checks below see
    // only a finished run.
    QVERIFY(p.waitForFinished(10000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, qPrintable(stdErr));
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    // As GNU programs do, the help ends with where to report bugs.
    if (out.startsWith(u"Usage"))
        QVERIFY2(stdOut.endsWith(QStringLiteral("\n\nReport bugs at: " VINTORA_BUGS_URL "\n")),
                 qPrintable(stdOut));
    if (err.isEmpty())
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

void TestCommandLine::qtOptions_data()
{
    QTest::addColumn<QStringList>("args");
    // Stored as int; qtOptions() casts the parsed action the same way before it compares.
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
    // The mirror of the row above: this option has its value only after "=", so the separate form
    // is refused.
    QTest::newRow("-qmljsdebugger value")
        << QStringList {"-qmljsdebugger", "port:1"} << int(A::Error);
    QTest::newRow("-style and -reverse")
        << QStringList {"-style", "fusion", "-reverse"} << int(A::Run);
    // --help stands where the value of -title is due, so it is taken as the title and the action
    // stays Run.
    QTest::newRow("a value that looks like --help")
        << QStringList {"-title", "--help"} << int(A::Run);
    QTest::newRow("a flag given a value") << QStringList {"-reverse=1"} << int(A::Error);
    QTest::newRow("single dash") << QStringList {"-"} << int(A::Error);
}

void TestCommandLine::qtOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    // The rows hold arguments alone, without a program name in front.
    const CommandLine line = parseCommandLine(args);
    QVERIFY2(int(line.action) == action, qPrintable(line.error));
}

void TestCommandLine::noPlatform_data()
{
    // Variables for the run, "-" to unset one; every display variable is unset first.
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("args");
    // The text expected between double quotes in the message. With the quotes included in the
    // match, "xcb" does not pass for "xcb;wayland".
    QTest::addColumn<QString>("platform");
    QTest::newRow("no display at all") << QStringList {} << QStringList {} << "xcb";
    QTest::newRow("an X display nobody serves")
        << QStringList {"DISPLAY=:4242"} << QStringList {} << "xcb";
    QTest::newRow("Wayland asked for, no compositor")
        << QStringList {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=vintora-none"} << QStringList {}
        << "wayland";
    QTest::newRow("a Wayland session whose X server is gone")
        << QStringList {"DISPLAY=:4242", "WAYLAND_DISPLAY=vintora-none", "XDG_SESSION_TYPE=wayland"}
        << QStringList {} << "xcb;wayland";
    QTest::newRow("-platform") << QStringList {} << QStringList {"-platform", "wayland"}
                               << "wayland";
}

void TestCommandLine::noPlatform()
{
    // One line that says why, status 1, and no abort with Qt's page of plugin names.
    QFETCH(QStringList, env);
    QFETCH(QStringList, args);
    QFETCH(QString, platform);
    QTemporaryDir run;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        e.remove(QString::fromLatin1(v));
    // Wayland looks for its socket in this folder, by default as wayland-0. An empty one keeps the
    // child from reaching a compositor that is really running, which would let the "-platform" row
    // open a window.
    e.insert("XDG_RUNTIME_DIR", run.path());
    // Splits at the first "=" only: "DISPLAY=:4242" gives DISPLAY and ":4242", and a value may
    // itself contain "=".
    for (const QString &v : env)
        e.insert(v.section('=', 0, 0), v.section('=', 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(ZELQ_PATH, args);
    QVERIFY(p.waitForFinished(20000));
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    // An abort inside Qt would end as CrashExit and fail here.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 1, qPrintable(stdErr));
    // Exactly one newline, so extra lines printed by Qt fail the test as surely as a missing
    // message.
    QVERIFY2(stdErr.count(u'\n') == 1 && stdErr.startsWith(u"zelq: cannot open a window: ")
                 && stdErr.contains(QStringLiteral("\"%1\"").arg(platform)),
             qPrintable(stdErr));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestCommandLine::names()
{
    // A Wayland compositor ties the window to its menu entry by the entry's id.
    nameApplication();
    QCOMPARE(QGuiApplication::desktopFileName(), QString(VINTORA_DESKTOP_ID));
    // The id doubles as the file's base name, so changing it without renaming the desktop file
    // fails here.
    QVERIFY(QFile::exists(QStringLiteral(VINTORA_DESKTOP_DIR "/") + VINTORA_DESKTOP_ID
                          + QStringLiteral(".desktop")));
    QCOMPARE(QCoreApplication::applicationName(), QString("ZELQ"));
    QCOMPARE(QCoreApplication::organizationName(), QString("ZELQ"));
}

void TestCommandLine::helpNamesWhereFilesAre()
{
    // As the package lays them out: the catalogue and its tie file links into /etc, each
    // named there; the help a file of the folder itself.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile help(folder.filePath("zelq.HLP"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    QVERIFY(QFile::link("/etc/zelq/ZELQ.dat", folder.filePath("ZELQ.dat")));
    QVERIFY(QFile::link("../kept/ZELQ.zones", folder.filePath("ZELQ.zones")));
    const QString text = helpText(folder.path());
    QVERIFY2(text.contains("Files, in the program's folder " + folder.path() + ":\n"),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("\n  ZELQ.dat   [^\n]*\n +a link to "
                                              "/etc/zelq/ZELQ.dat\n")),
             qPrintable(text));
    const QString kept = QDir::cleanPath(folder.path() + "/../kept/ZELQ.zones");
    QVERIFY2(text.contains(QRegularExpression("\n  ZELQ.zones [^\n]*\n +a link to "
                                              + QRegularExpression::escape(kept) + "\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("\n  zelq.HLP   [^\n]*\n[^ ]")), qPrintable(text));
    QCOMPARE(text.count("a link to"), 2);
}

void TestCommandLine::localeOfTheSuites()
{
    // The suites run in LC_ALL=en_GB.UTF-8, as the program's messages are written in the
    // locale's encoding: the C library must know it (scripts/install-deps.sh test
    // generates it), or it runs in "C" while Qt reads en_GB from the variable.
    QCOMPARE(qgetenv("LC_ALL"), QByteArray("en_GB.UTF-8"));
    QVERIFY2(QByteArray(std::setlocale(LC_ALL, nullptr)) == "en_GB.UTF-8",
             "the C library has no locale en_GB.UTF-8: run scripts/install-deps.sh test");
    QCOMPARE(QLocale::system().name(), QString("en_GB"));
}

// Creates a QCoreApplication only, so the test itself needs no display; the names checked above
// are static properties and need no QGuiApplication object.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
