// The same faults with the real program, build/bin/zelq copied into a program folder of
// the test's own, on a virtual X display with a window manager (Xvfb and openbox): killed
// while its shutdown writes the settings, and a run through the commands the keyboard
// reaches, after which the data file is as it was.
#include "core/twips.h"
#include "folderwatch.h"
#include "killtally.h"
#include "testfiles.h"
#include "watch.h"
#include "xsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QSize Full(367, 360); // 5500 x 5400 twips, frame included
constexpr QSize Single(127, 192);

} // namespace

class TestFaultsEndToEnd : public QObject {
    Q_OBJECT
public:
    explicit TestFaultsEndToEnd(XSession &x) : x_(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void killedWhileWriting();
    void commandsLeaveDataFile();
    void windowDestroyedFromOutside();
    void helpStaysAboveOnTopWindow();

private:
    QString confFolder() const { return x_.environment().value("XDG_CONFIG_HOME") + "/ZELQ"; }
    QString confPath() const { return confFolder() + "/ZELQ.conf"; }
    // Starts the program and waits until its window is framed at its full size.
    bool start();
    bool keys(const QStringList &keys) const { return x_.keys(process_->processId(), keys); }
    bool above() const { return x_.above(window_); }
    // Some other window of the program, named so, once it shows.
    std::optional<quint32> dialog(const QString &name) const;
    int waitForExit();
    // A run that toggles On Top and leaves by File > Exit; the settings it wrote.
    QByteArray runToEnd();

    XSession &x_;
    QTemporaryDir programDir_;
    QString program_;
    QProcess *process_ = nullptr;
    quint32 window_ = 0;
};

void TestFaultsEndToEnd::initTestCase()
{
    QVERIFY(programDir_.isValid());
    program_ = programDir_.filePath("zelq");
    QVERIFY(QFile::copy(ZELQ_PATH, program_));
    QVERIFY(QFile::setPermissions(program_, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(writeFile(programDir_.filePath("ZELQ.dat"),
                      "Tokyo,540,0\r\nparis,60,60\r\nKathmandu,345,0\r\n"));
    QVERIFY(QFile::copy(VINTORA_HELP_FILE, programDir_.filePath("zelq.HLP")));
    QVERIFY(QDir().mkpath(confFolder()));
}

void TestFaultsEndToEnd::cleanup()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        x_.stop(process_);
    process_ = nullptr;
}

bool TestFaultsEndToEnd::start()
{
    process_ = x_.launch(program_, {}, x_.programEnvironment("XST-5:45"));
    QString why;
    const auto window = x_.waitForMainWindow(process_, "Vintora", Full, &why);
    if (!window) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    window_ = *window;
    return true;
}

std::optional<quint32> TestFaultsEndToEnd::dialog(const QString &name) const
{
    std::optional<quint32> found;
    waitFor([&] {
        for (quint32 w : x_.findWindows(name, process_->processId()))
            if (w != window_)
                found = w;
        return found.has_value();
    });
    return found;
}

int TestFaultsEndToEnd::waitForExit()
{
    if (process_->state() != QProcess::NotRunning)
        process_->waitForFinished(10000);
    if (process_->state() != QProcess::NotRunning || process_->exitStatus() != QProcess::NormalExit)
        return -1;
    return process_->exitCode();
}

QByteArray TestFaultsEndToEnd::runToEnd()
{
    if (!start())
        return {};
    const bool was = above();
    if (!keys({"ctrl+t"}) || !waitFor([&] { return above() != was; }))
        return {};
    if (!keys({"alt+f", "x"}) || waitForExit() != 0)
        return {};
    return readFile(confPath());
}

void TestFaultsEndToEnd::killedWhileWriting()
{
    // Another section of 64 KiB, written back at each shutdown, makes the write last.
    QByteArray seed = "[Start]\nOn Top=False\n\n[Other]\n";
    for (int i = 0; i < 2048; ++i)
        seed += "key" + QByteArray::number(i) + "=" + QByteArray(24, char('a' + i % 26)) + "\n";
    QVERIFY(writeFile(confPath(), seed));
    // The file as the program writes it with On Top set (the old one of each trial) and
    // cleared again (the new one).
    const QByteArray old = runToEnd();
    QVERIFY2(old.contains("\nOn Top=True\n"), old.left(2000).constData());
    const QByteArray fresh = runToEnd();
    QVERIFY2(fresh.contains("\nOn Top=False\n"), fresh.left(2000).constData());
    const auto otherIntact = [this] {
        return QSettings(confPath(), QSettings::IniFormat).value("Other/key2047").toString()
               == QString(24, QChar('a' + 2047 % 26));
    };
    QVERIFY(otherIntact());

    QRandomGenerator random(testSeed());
    KillTally tally {old, fresh};
    // One run killed in its shutdown: stopped the moment it opens its new file (unnamed,
    // "#" and its inode), or killed at a random moment of the 3 ms after, while it writes,
    // syncs and puts the new file in place.
    const QString real = QFileInfo(confFolder()).canonicalFilePath();
    const NewFileSign sign = newFileSign(confFolder());
    const auto killOnce = [&](bool stop) -> QString {
        if (!writeFile(confPath(), old))
            return "the old file cannot be put back";
        for (const QString &t : temporaries(confFolder()))
            QFile::remove(confFolder() + "/" + t);
        if (!start() || !above() || !keys({"ctrl+t"}) || !waitFor([&] { return !above(); }))
            return "the run did not come to its shutdown";
        FolderWatch watch(confFolder(), sign.mask);
        const pid_t pid = pid_t(process_->processId());
        if (pid <= 0 || !keys({"alt+f"}))
            return "no File menu";
        // The last key from a process of its own, so that the watch starts at once.
        QProcess xdo;
        xdo.setProcessEnvironment(x_.environment());
        xdo.start("xdotool", {"key", "--clearmodifiers", "x"});
        const bool created = watch.waitForCreated(sign.prefix, 10000);
        if (created && !stop)
            QThread::usleep(random.bounded(3000u));
        ::kill(pid, SIGSTOP);
        // Cut off before its new file took its place.
        const bool cut = writingNewFile(pid, real);
        ::kill(pid, SIGKILL);
        xdo.waitForFinished(5000);
        process_->waitForFinished(5000);
        if (!created)
            return "the shutdown made no new file";
        if (stop && cut)
            ++tally.stoppedInWrite;
        else if (cut)
            ++tally.cutByRandomKill;
        const QByteArray now = readFile(confPath());
        if (!tally.count(now))
            return QString("the kill left a mix of %1 bytes").arg(now.size());
        return {};
    };
    for (int trial = 0; trial < 8; ++trial) {
        const QString fault = killOnce(trial % 2 == 0);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // On a fast file system the write may be over before the stop comes: try on.
    for (int extra = 0; tally.stoppedInWrite == 0 && extra < 12; ++extra) {
        const QString fault = killOnce(true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    qInfo("%s", qPrintable(tally.summary()));
    QVERIFY2(tally.stoppedInWrite > 0, qPrintable(tally.summary()));

    // The next run reads what the kills left, leaves as usual, and nothing is left beside
    // the settings file (a name a kill left in the instant a new file had one, swept).
    const QByteArray now = readFile(confPath());
    QVERIFY(tally.count(now));
    QVERIFY(start());
    QCOMPARE(above(), now == old);
    QVERIFY(keys({"alt+f", "x"}));
    QCOMPARE(waitForExit(), 0);
    QVERIFY(otherIntact());
    QCOMPARE(temporaries(confFolder()).join(", "), QString());
}

void TestFaultsEndToEnd::commandsLeaveDataFile()
{
    const QString data = programDir_.filePath("ZELQ.dat");
    const QString log = confFolder() + "/editor.log";
    const QString editor = confFolder() + "/editor.sh";
    QVERIFY(
        writeFile(editor, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log).toUtf8()));
    QVERIFY(QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(writeFile(confPath(), "[Start]\nEditor=" + QFile::encodeName(editor) + "\n"));
    QFile::remove(log);
    for (const QString &t : temporaries(confFolder()))
        QFile::remove(confFolder() + "/" + t);

    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(data).constData(), &before), 0);
    const QByteArray bytes = readFile(data);
    FolderWatch watch(programDir_.path(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE
                                              | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    QVERIFY(watch.isValid());
    QThread::msleep(20);

    QVERIFY(start());
    // Edit Data with the stand-in, Update Data.
    QVERIFY(keys({"ctrl+e"}));
    const QString zones = programDir_.filePath("ZELQ.zones");
    QVERIFY(waitFor([&] { return readFile(log) == (data + "\n" + zones + "\n").toUtf8(); }));
    QVERIFY(keys({"ctrl+u"}));
    // The zone dialog, left by its Cancel button (Escape closes nothing there).
    QVERIFY(keys({"ctrl+l"}));
    auto zone = dialog("Dorvik Local Time Details");
    QVERIFY2(zone, "Ctrl+L showed no zone dialog");
    const QPoint cancel = vintora::twipsRect(2280, 960, 1095, 375).center();
    QVERIFY(x_.run("xdotool",
                   {"mousemove", "--window", QString::number(*zone), QString::number(cancel.x()),
                    QString::number(cancel.y()), "click", "1"}));
    QVERIFY(x_.waitUntilGone("Dorvik Local Time Details", 5000));
    // Auto DST asked twice: Yes (Return), then No (Escape).
    for (const char *answer : {"Return", "Escape"}) {
        QVERIFY(x_.activate(window_));
        QVERIFY(keys({"ctrl+d"}));
        auto box = dialog("Vintora");
        QVERIFY2(box, "Ctrl+D asked nothing");
        QVERIFY(x_.activate(*box));
        QVERIFY(keys({answer}));
        QVERIFY(
            waitFor([&] { return x_.findWindows("Vintora", process_->processId()).size() == 1; }));
    }
    // Single and Full, On Top on and off.
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return x_.frameGeometry(window_)->size() == Single; }));
    QVERIFY(keys({"ctrl+w"}));
    QVERIFY(waitFor([&] { return x_.frameGeometry(window_)->size() == Full; }));
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return above(); }));
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return !above(); }));
    // Help, shut by Escape.
    QVERIFY(keys({"F1"}));
    auto help = dialog("Vintora Help");
    QVERIFY2(help, "F1 opened no help window");
    QVERIFY(x_.activate(*help));
    QVERIFY(keys({"Escape"}));
    QVERIFY(x_.waitUntilGone("Vintora Help", 5000));
    // About, its Information screen, and out of both.
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"alt+h", "a"}));
    auto about = dialog("About Vintora");
    QVERIFY2(about, "Help > About showed nothing");
    QVERIFY(x_.activate(*about));
    QVERIFY(keys({"Tab", "space"}));
    auto info = dialog("Vintora Information");
    QVERIFY2(info, "Information showed nothing");
    QVERIFY(x_.activate(*info));
    QVERIFY(keys({"Return"}));
    QVERIFY(x_.waitUntilGone("Vintora Information", 5000));
    QVERIFY(x_.activate(*about));
    QVERIFY(keys({"shift+Tab", "space"})); // OK; Information still has the focus
    QVERIFY(x_.waitUntilGone("About Vintora", 5000));
    // And out.
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"alt+f", "x"}));
    QCOMPARE(waitForExit(), 0);
    QVERIFY(readFile(confPath()).contains("\nOn Top=False\n"));

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(data).constData(), &after), 0);
    QCOMPARE(readFile(data), bytes);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    const QStringList events = watch.drain().filter(QRegularExpression("^ZELQ\\.dat:"));
    QVERIFY2(events.isEmpty(), qPrintable(events.join(", ")));
}

void TestFaultsEndToEnd::windowDestroyedFromOutside()
{
    // Another client destroys the main window (xdotool windowclose, as a window manager
    // may): the program saves and ends as its close box ends it, not running on unseen.
    QVERIFY(writeFile(confPath(), "[Start]\nOn Top=False\n"));
    QVERIFY(start());
    QVERIFY(keys({"ctrl+t"}));
    QVERIFY(waitFor([&] { return above(); }));
    QVERIFY(x_.run("xdotool", {"windowclose", QString::number(window_)}));
    QCOMPARE(waitForExit(), 0);
    QVERIFY2(readFile(confPath()).contains("\nOn Top=True\n"), readFile(confPath()).constData());
}

void TestFaultsEndToEnd::helpStaysAboveOnTopWindow()
{
    // With On Top set, the help window is the main window's own (transient for it), so
    // the window manager keeps it above the main window.
    QVERIFY(writeFile(confPath(), "[Start]\nOn Top=True\n"));
    QVERIFY(start());
    QVERIFY(waitFor([&] { return above(); }));
    QVERIFY(keys({"F1"}));
    const auto help = dialog("Vintora Help");
    QVERIFY(help);
    const QString main = "0x" + QString::number(window_, 16);
    const auto transient = x_.property(*help, "WM_TRANSIENT_FOR");
    QVERIFY2(transient && transient->trimmed().endsWith(main),
             qPrintable(transient.value_or("none") + " for " + main));
    // The stacking order, bottom to top, as the window manager keeps it.
    const QString helpId = "0x" + QString::number(*help, 16);
    QString stacking;
    QVERIFY2(waitFor([&] {
                 stacking = x_.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).value_or("");
                 const QStringList ids = stacking.section('#', 1).split(
                     QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts);
                 const qsizetype h = ids.indexOf(helpId), m = ids.indexOf(main);
                 return h >= 0 && m >= 0 && h > m;
             }),
             qPrintable(stacking + " help " + helpId + " main " + main));
    QVERIFY(keys({"Escape"}));
    QVERIFY(x_.activate(window_));
    QVERIFY(keys({"alt+f", "x"}));
    QCOMPARE(waitForExit(), 0);
}

int main(int argc, char **argv)
{
    return runUnderXSession<TestFaultsEndToEnd>(argc, argv);
}

#include "tst_faults_e2e.moc"
