// The view commands, the help window and the settings file with the real program,
// build/bin/zelq, on a virtual X display with a window manager (Xvfb and openbox). Each
// case starts the program on a settings file of its own and reads the window back from
// the X server: the frame's place and size, and the window manager's "above" state.
#include "sessionmanager.h"
#include "testfiles.h"
#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <QDeadlineTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr QSize Full(367, 360);   // 5500 x 5400 twips, frame included
constexpr QSize Single(127, 192); // 1900 x 2880 twips
constexpr uid_t Nobody = 65534;

// A process's state letter from /proc: 'Z' once it has ended and is not yet reaped.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QString("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 'Z';
}

// What every run writes: the program's own keys, each once.
bool holdsEveryKey(const QByteArray &conf)
{
    QStringList keys = {"Auto DST", "DST 0",  "DST 0 Bias", "UTC Offset",
                        "Large",    "On Top", "Top",        "Left"};
    for (int n = 1; n <= 4; ++n)
        keys << QString("Location %1").arg(n) << QString("DST %1").arg(n);
    for (const QString &k : keys)
        if (conf.count("\n" + k.toUtf8() + "=") != 1)
            return false;
    return conf.startsWith("[Start]\n") && conf.endsWith("\n");
}

// Copies the program and the files it reads beside it into folder, for another user to
// read and run.
bool copyProgramFolder(const QString &folder)
{
    const QFileInfo program(QStringLiteral(ZELQ_PATH));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QFileInfo &f : program.dir().entryInfoList(QDir::Files)) {
        if (f.isExecutable() && f.fileName() != program.fileName())
            continue; // another program of the build
        const QString to = folder + '/' + f.fileName();
        if (!QFile::copy(f.filePath(), to)
            || !QFile::setPermissions(to, f.permissions() | readable))
            return false;
    }
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | readable
                                             | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

} // namespace

class TestEndToEndView : public QObject {
    Q_OBJECT
public:
    explicit TestEndToEndView(XSession &x) : x_(x) {}

private slots:
    void singleFullTwice();
    void onTopTwice();
    void shortcutsInBothSizes();
    void storedViewAndPlaceRestored();
    void killedRunKeepsSettings();
    void signalEndsAsCloseBox_data();
    void signalEndsAsCloseBox();
    void signalStorm();
    void sessionEndCommitsSettings();
    void followsReplacedSystemZone();
    void readOnlyFolderAtShutdown_data();
    void readOnlyFolderAtShutdown();
    void cleanup();

private:
    // Starts the program on a settings file holding conf (none when null) and waits for
    // its window to take its outer size.
    bool start(const QByteArray &conf, QSize size = Full);
    QString confPath() const
    {
        return x_.environment().value("XDG_CONFIG_HOME") + "/ZELQ/ZELQ.conf";
    }
    std::optional<QRect> frame() const { return x_.frameGeometry(window_); }
    bool above() const { return x_.above(window_); }
    // Keys pressed in the program's window, as xdotool names them.
    bool keys(const QStringList &keys) const { return x_.keys(program_->processId(), keys); }
    // Waits for the program to end; its exit code, or -1.
    int waitForExit(int timeoutMs = 10000);

    XSession &x_;
    // SESSION_MANAGER for the program start() starts, when set.
    QByteArray sessionManager_;
    QProcess *program_ = nullptr;
    quint32 window_ = 0;
};

bool TestEndToEndView::start(const QByteArray &conf, QSize size)
{
    QFile::remove(confPath());
    QDir().mkpath(QFileInfo(confPath()).path());
    if (!conf.isNull()) {
        QFile f(confPath());
        if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size())
            return false;
    }
    QProcessEnvironment env = x_.programEnvironment("Asia/Kathmandu");
    if (!sessionManager_.isEmpty())
        env.insert("SESSION_MANAGER", QString::fromLatin1(sessionManager_));
    program_ = x_.launch(ZELQ_PATH, {}, env);
    QString why;
    const auto window = x_.waitForMainWindow(program_, "Vintora", size, &why);
    if (!window) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    window_ = *window;
    return true;
}

void TestEndToEndView::cleanup()
{
    if (program_ && program_->state() != QProcess::NotRunning)
        x_.stop(program_);
    program_ = nullptr;
}

int TestEndToEndView::waitForExit(int timeoutMs)
{
    // waitForFinished is false for a program that has already ended.
    if (program_->state() != QProcess::NotRunning)
        program_->waitForFinished(timeoutMs);
    if (program_->state() != QProcess::NotRunning
        || program_->exitStatus() != QProcess::NormalExit) {
        qWarning() << "the program did not end normally:" << program_->state()
                   << program_->exitStatus() << program_->readAllStandardError();
        return -1;
    }
    return program_->exitCode();
}

void TestEndToEndView::singleFullTwice()
{
    QVERIFY(start({}));
    const QPoint corner = frame()->topLeft();
    // View > Single from the keyboard, then View > Full.
    QVERIFY(keys({"alt+v", "s"}));
    QVERIFY2(waitFor([&] { return frame() && frame()->size() == Single; }),
             qPrintable(QString("frame %1 x %2").arg(frame()->width()).arg(frame()->height())));
    QCOMPARE(frame()->topLeft(), corner);
    QVERIFY(keys({"alt+v", "f"}));
    QVERIFY(waitFor([&] { return frame() && frame()->size() == Full; }));
    QCOMPARE(frame()->topLeft(), corner);
    QVERIFY(keys({"alt+v", "s"}));
    QVERIFY(waitFor([&] { return frame() && frame()->size() == Single; }));
    QVERIFY(keys({"alt+v", "f"}));
    QVERIFY(waitFor([&] { return frame() && frame()->size() == Full; }));
    QCOMPARE(frame()->topLeft(), corner);
    QCOMPARE(program_->state(), QProcess::Running);
}

void TestEndToEndView::onTopTwice()
{
    QVERIFY(start({}));
    QVERIFY(!above());
    const QRect before = *frame();
    QVERIFY(keys({"alt+v", "o"}));
    QVERIFY(waitFor([&] { return above(); }));
    QCOMPARE(*frame(), before);
    QVERIFY(keys({"alt+v", "o"}));
    QVERIFY(waitFor([&] { return !above(); }));
    QCOMPARE(*frame(), before);
    // The same window throughout, never unmapped and mapped anew.
    QCOMPARE(x_.findWindows("Vintora"), std::vector<quint32> {window_});
}

void TestEndToEndView::shortcutsInBothSizes()
{
    QVERIFY(start({}));
    const QPoint corner = frame()->topLeft();
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Single; }));
    QCOMPARE(frame()->topLeft(), corner);

    // In the single size: On Top both ways, Help, and back to the full size.
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return above(); }));
    QCOMPARE(frame()->size(), Single);
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return !above(); }));
    QVERIFY(keys({"F1"}));
    const auto help = x_.findWindow("Vintora Help", 10000);
    QVERIFY2(help, "F1 opened no help window");
    QVERIFY(x_.activate(*help));
    QVERIFY(x_.run("xdotool", {"key", "Escape"}));
    QVERIFY(waitFor([&] { return x_.findWindows("Vintora Help").empty(); }));
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Full; }));
    QCOMPARE(frame()->topLeft(), corner);

    // And in the full size.
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return above(); }));
    QVERIFY(keys({"F1"}));
    QVERIFY(x_.findWindow("Vintora Help", 10000));
    // Leaving closes the help window too, and the program ends.
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"alt+f", "x"}));
    QCOMPARE(waitForExit(), 0);
    const QByteArray conf = readFile(confPath());
    QVERIFY2(conf.contains("\nOn Top=True\n") && conf.contains("\nLarge=False\n"),
             conf.constData());
}

void TestEndToEndView::storedViewAndPlaceRestored()
{
    QVERIFY(start("[Start]\nTop=1500\nLeft=3000\nLarge=True\nOn Top=True\nLocation 1=Kathmandu\n",
                  Single));
    // The outer top-left corner, frame included, where the twips put it, and above the
    // others from the start.
    QCOMPARE(frame()->topLeft(), QPoint(200, 100));
    QVERIFY(above());
    // Out by File > Exit, which the single size still offers; the place is stored as read.
    QVERIFY(keys({"alt+f", "x"}));
    QCOMPARE(waitForExit(), 0);
    const QByteArray conf = readFile(confPath());
    for (const char *line :
         {"Top=1500", "Left=3000", "Large=True", "On Top=True", "Location 1=Kathmandu"})
        QVERIFY2(conf.contains(QByteArray("\n") + line + "\n"), conf.constData());

    // Centred when the edges are 0.
    QVERIFY(start("[Start]\nTop=0\nLeft=0\n"));
    const QRect f = *frame();
    QVERIFY2(std::abs(f.center().x() - 512) <= 1 && std::abs(f.center().y() - 384) <= 1,
             qPrintable(QString("frame at %1, %2").arg(f.x()).arg(f.y())));
}

void TestEndToEndView::killedRunKeepsSettings()
{
    const QByteArray conf = "[Start]\nAuto DST=True\nLarge=False\nTop=1500\nLeft=3000\nEditor=vi\n";
    QVERIFY(start(conf));
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Single; }));
    x_.stop(program_); // SIGKILL
    QCOMPARE(program_->exitStatus(), QProcess::CrashExit);
    QCOMPARE(readFile(confPath()), conf);
    QCOMPARE(QDir(QFileInfo(confPath()).path()).entryList(QDir::Files), QStringList {"ZELQ.conf"});
}

void TestEndToEndView::signalEndsAsCloseBox_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("open"); // the key that opens a window first, and its caption
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("firstRun");
    const struct {
        int number;
        const char *name;
    } signals_[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto &s : signals_) {
        QTest::addRow("%s, first run", s.name) << s.number << ""
                                               << "" << true;
        QTest::addRow("%s", s.name) << s.number << ""
                                    << "" << false;
    }
    QTest::addRow("SIGTERM, zone dialog open") << SIGTERM << "ctrl+l"
                                               << "Dorvik Local Time Details" << false;
    QTest::addRow("SIGHUP, About open") << SIGHUP << "alt+h a"
                                        << "About Vintora" << false;
    QTest::addRow("SIGINT, question open") << SIGINT << "ctrl+d"
                                           << "Vintora" << false;
}

void TestEndToEndView::signalEndsAsCloseBox()
{
    QFETCH(int, signal);
    QFETCH(QString, open);
    QFETCH(QString, caption);
    QFETCH(bool, firstRun);
    const QByteArray before = "; kept\n[Start]\nLarge=False\nTop=1500\nLeft=3000\nEditor=vi\n";
    QVERIFY(start(firstRun ? QByteArray() : before));
    // A choice of this run, which only an orderly end keeps.
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Single; }));
    if (!open.isEmpty()) {
        QVERIFY(keys(open.split(' ')));
        // A box titled as the main window is told from it by its number.
        QVERIFY2(waitFor([&] {
                     return x_.findWindows(caption, program_->processId()).size()
                            == (caption == "Vintora" ? 2u : 1u);
                 }),
                 qPrintable(caption + " did not open"));
    }
    QVERIFY(::kill(pid_t(program_->processId()), signal) == 0);
    QCOMPARE(waitForExit(), 0);
    const QByteArray conf = readFile(confPath());
    QVERIFY2(holdsEveryKey(firstRun ? conf : conf.mid(7)), conf.constData());
    QVERIFY2(conf.contains("\nLarge=True\n"), conf.constData());
    if (!firstRun) {
        QVERIFY2(conf.startsWith("; kept\n") && conf.contains("\nEditor=vi\n"), conf.constData());
        QVERIFY2(conf.contains("\nTop=1500\n"), conf.constData());
    }
    QCOMPARE(QDir(QFileInfo(confPath()).path()).entryList(QDir::Files), QStringList {"ZELQ.conf"});
}

void TestEndToEndView::signalStorm()
{
    // The three signals over and over, from before the first is read until the process
    // has ended: the file is written once, whole, and the program still ends with 0.
    QVERIFY(start("[Start]\nLarge=False\n"));
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Single; }));
    const pid_t pid = pid_t(program_->processId());
    const int storm[] = {SIGTERM, SIGHUP, SIGINT};
    const QDeadlineTimer giveUp(20000);
    long sent = 0;
    // An ended process stays a zombie until this test reaps it, so its number is not
    // another's while the storm goes on.
    while (processState(pid) != 'Z' && !giveUp.hasExpired())
        if (::kill(pid, storm[sent++ % 3]) != 0)
            break;
    QVERIFY2(processState(pid) == 'Z', "the program did not end within 20 s of signals");
    QVERIFY(sent > 3);
    QCOMPARE(waitForExit(), 0);
    const QByteArray conf = readFile(confPath());
    QVERIFY2(holdsEveryKey(conf) && conf.contains("\nLarge=True\n"), conf.constData());
    QCOMPARE(QDir(QFileInfo(confPath()).path()).entryList(QDir::Files), QStringList {"ZELQ.conf"});
    qInfo() << sent << "signals sent";
}

void TestEndToEndView::sessionEndCommitsSettings()
{
    // At logout the session manager asks its clients to save themselves, then, unless
    // the logout was cancelled, to die: the settings are written at the first already.
    SessionManager manager;
    QString error;
    QVERIFY2(manager.listen(&error), qPrintable(error));
    sessionManager_ = manager.address();
    const bool started = start("[Start]\nLarge=False\n");
    sessionManager_.clear();
    QVERIFY(started);
    QVERIFY2(waitFor([&] { return manager.clients() == 1; }), "the program did not register");
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return frame()->size() == Single; }));
    manager.saveYourselfForShutdown();
    QVERIFY2(waitFor([&] { return manager.savesDone() == 1; }), "the program did not save");
    QCOMPARE(program_->state(), QProcess::Running);
    const QByteArray conf = readFile(confPath());
    QVERIFY2(holdsEveryKey(conf) && conf.contains("\nLarge=True\n"), conf.constData());
    manager.die();
    QCOMPARE(waitForExit(), 0);
    QVERIFY2(holdsEveryKey(readFile(confPath())), readFile(confPath()).constData());
}

void TestEndToEndView::followsReplacedSystemZone()
{
    // No TZ: the program's zone is /etc/localtime, which a mount namespace of its own
    // points at Kolkata, then, while it runs, at Caracas. In Auto mode it follows within a
    // minute: the settings it writes hold the offset of the zone it follows.
    if (geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty()
        || QStandardPaths::findExecutable("nsenter").isEmpty())
        QSKIP("a mount namespace of the program's own needs root, unshare and nsenter");
    const QString from = "/usr/share/zoneinfo/Asia/Kolkata";
    const QString to = "/usr/share/zoneinfo/America/Caracas";
    if (!QFile::exists(from) || !QFile::exists(to))
        QSKIP("zone files missing from this machine");
    // The namespace the program gets, tried first: where it cannot be made (a chroot whose
    // root is no mount point, no mount command), its reason is the skip's.
    const QString bindZone = "mount --bind \"$0\" /etc/localtime && exec \"$@\"";
    const QStringList ownMounts = {"--mount", "--propagation=private", "sh", "-c", bindZone, from};
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start("unshare", ownMounts + QStringList {"cmp", "-s", from, "/etc/localtime"});
        QVERIFY(probe.waitForFinished(10000));
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable("no mount namespace of the program's own here: "
                             + QString::fromLocal8Bit(probe.readAll()).trimmed()));
    }
    const QByteArray ownZone = readFile("/etc/localtime");
    // The program's clock is the test's: a minute further on when the test says so. An
    // offset from the real clock, as libfaketime reads an instant through the local zone.
    QTemporaryDir clockDir;
    QVERIFY(clockDir.isValid());
    const QString clock = clockDir.filePath("clock");
    QVERIFY(writeClockOffset(clock, 0));
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    const auto offsetLine = [&](const char *zone) {
        return "\nUTC Offset=" + QByteArray::number(QTimeZone(zone).offsetFromUtc(later) / 60)
               + "\n";
    };
    const QByteArray before = offsetLine("Asia/Kolkata");
    const QByteArray after = offsetLine("America/Caracas");
    QCOMPARE_NE(before, after);

    // What the program holds is read through the settings it writes when a session
    // manager asks it to save for a logout, which the manager then cancels.
    SessionManager manager;
    QString error;
    QVERIFY2(manager.listen(&error), qPrintable(error));
    int saves = 0;
    const auto settingsNow = [&]() -> QByteArray {
        if (saves > 0)
            manager.shutdownCancelled();
        manager.saveYourselfForShutdown();
        ++saves;
        if (!waitFor([&] { return manager.savesDone() == saves; }))
            return "the program did not save";
        return readFile(confPath());
    };

    QFile::remove(confPath());
    QProcessEnvironment env = x_.environment();
    env.remove("TZ");
    env.remove("FAKETIME");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LC_ALL", "en_GB.UTF-8");
    env.insert("LD_PRELOAD", FAKETIME_LIB);
    env.insert("FAKETIME_TIMESTAMP_FILE", clock);
    env.insert("FAKETIME_NO_CACHE", "1");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("SESSION_MANAGER", QString::fromLatin1(manager.address()));
    program_ = x_.launch("unshare", ownMounts + QStringList {ZELQ_PATH}, env);
    QVERIFY(program_->waitForStarted(5000));
    const auto window = x_.findWindow("Vintora", 20000, program_->processId());
    QVERIFY2(window, program_->readAllStandardError().constData());
    QVERIFY2(waitFor([&] { return manager.clients() == 1; }), "the program did not register");
    // Qt looks at the local zone too, through the file times of the icon it loads once
    // the window shows; after that only the program's own minute looks again.
    QVERIFY2(waitFor([&] {
                 const auto icon = x_.run(
                     "xprop", {"-id", QString::number(*window), "-len", "4", "_NET_WM_ICON"});
                 return icon && !icon->contains("not found");
             }),
             "the window got no icon");
    QByteArray conf = settingsNow();
    QVERIFY2(conf.contains(before), conf.constData());

    // Into the program's namespace and its root: in a chroot, the namespace's own root would
    // be the host's.
    QVERIFY(x_.run("nsenter", {"-t", QString::number(program_->processId()), "-m", "-r", "-w",
                               "mount", "--bind", to, "/etc/localtime"}));
    QCOMPARE(readFile("/etc/localtime"), ownZone);
    QVERIFY(writeClockOffset(clock, 60));
    // The program's next minute has begun: within a few of its ticks it holds the new zone.
    QVERIFY2(waitFor([&] { return (conf = settingsNow()).contains(after); }, 20000),
             conf.constData());
    QVERIFY(::kill(pid_t(program_->processId()), SIGTERM) == 0);
    QCOMPARE(waitForExit(), 0);
    conf = readFile(confPath());
    QVERIFY2(conf.contains("\nAuto DST=True\n"), conf.constData());
    QVERIFY2(conf.contains(after), conf.constData());
}

void TestEndToEndView::readOnlyFolderAtShutdown_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::addRow("File > Exit") << false;
    // Nobody may be there to answer the box: the program ends without it.
    QTest::addRow("SIGTERM") << true;
}

void TestEndToEndView::readOnlyFolderAtShutdown()
{
    QFETCH(bool, bySignal);
    // The superuser writes into a read-only folder: the program then runs as another user.
    const bool root = geteuid() == 0;
    if (root && QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("a read-only folder does not stop the superuser, and setpriv is missing to run "
              "the program as another user");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath("config/ZELQ");
    const QString path = folder + "/ZELQ.conf";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(home.filePath("run")));
    const QByteArray conf = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf);
    }
    if (root) {
        for (const QString &p :
             {home.path(), home.filePath("config"), folder, path, home.filePath("run")})
            QCOMPARE(::chown(QFile::encodeName(p).constData(), Nobody, Nobody), 0);
    }
    QFile::setPermissions(home.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther));

    // The other user runs a copy of the program with its files beside it, since the build
    // may lie below a folder that only its owner can enter (root's home).
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const QString program = programDir.filePath("zelq");
    const QStringList asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    if (root) {
        QVERIFY(copyProgramFolder(programDir.path()));
        if (QProcess::execute("setpriv", asNobody
                                             + QStringList {"test", "-r", program, "-a", "-r",
                                                            programDir.filePath("ZELQ.dat")})
            != 0)
            QSKIP(qPrintable("the user nobody cannot read the program's copy in "
                             + programDir.path() + ": a folder above it is closed to others"));
    }

    QProcessEnvironment env = x_.environment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LC_ALL", "en_GB.UTF-8");
    program_ = root ? x_.launch("setpriv", asNobody + QStringList {program}, env)
                    : x_.launch(ZELQ_PATH, {}, env);
    QString why;
    const auto window = x_.waitForMainWindow(program_, "Vintora", Full, &why);
    QVERIFY2(window, qPrintable(why));
    window_ = *window;
    if (bySignal) {
        QVERIFY(::kill(pid_t(program_->processId()), SIGTERM) == 0);
        QCOMPARE(waitForExit(), 0);
        QCOMPARE(readFile(path), conf);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {"ZELQ.conf"});
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
        return;
    }
    QVERIFY(keys({"alt+f", "x"}));

    // The warning, a second window of that name, waits for its answer.
    std::optional<quint32> box;
    QVERIFY2(waitFor([&] {
                 for (quint32 w : x_.findWindows("Vintora"))
                     if (w != window_)
                         box = w;
                 return box.has_value();
             }),
             "no warning at shutdown");
    QCOMPARE(program_->state(), QProcess::Running);
    QVERIFY(x_.activate(*box));
    QVERIFY(x_.run("xdotool", {"key", "Return"}));
    QCOMPARE(waitForExit(), 0);
    QCOMPARE(readFile(path), conf);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {"ZELQ.conf"});
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int main(int argc, char **argv)
{
    return runUnderXSession<TestEndToEndView>(argc, argv);
}

#include "tst_e2e_view.moc"
