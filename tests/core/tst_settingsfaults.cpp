// Faults the settings writer meets, on the real main window (offscreen) with its files in
// temporary folders: a settings folder that is full, read-only or not there yet, a
// program killed while it writes, the file edited or replaced while it runs, a second
// program at the lock, others' links and folders, an editor saving in place. Each case
// checks what the user is told and that nothing is lost.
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
#include <QThread>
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

class TestSettingsFaults : public QObject, protected FaultsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsFolderFull_data();
    void settingsFolderFull();
    void configFolderMissing_data();
    void configFolderMissing();
    void killedWhileWriting();
    void editedWhileRunning_data();
    void editedWhileRunning();
    void changedIntoNoSettingsFile_data();
    void changedIntoNoSettingsFile();
    void earlierCorruptFileKept();
    void staleTemporariesRemoved();
    void everyTemporaryNameIsSwept();
    void secondProgramWaitsForTheLock();
    void lockWaitKeepsWindowPainted();
    void closedWhileASaveWaits();
    void othersLinksAndFoldersRefused_data();
    void othersLinksAndFoldersRefused();
    void editorSavesInPlace_data();
    void editorSavesInPlace();
};

void TestSettingsFaults::initTestCase()
{
    checkZone();
}

void TestSettingsFaults::init()
{
    setUp();
}

void TestSettingsFaults::cleanup()
{
    tearDown();
}

void TestSettingsFaults::settingsFolderFull_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::addRow("no room left") << "full"
                                  << "No space left on device";
    QTest::addRow("room for part of it") << "part"
                                         << "No space left on device";
    QTest::addRow("read-only file system") << "readonly"
                                           << "Read-only file system";
}

void TestSettingsFaults::settingsFolderFull()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    // A file system of its own, so that it can fill up or be read-only even for the
    // superuser, who ignores file modes.
    const QString mount = dir_->filePath("mnt");
    QVERIFY(QDir().mkpath(mount));
    const QByteArray at = QFile::encodeName(mount);
    if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755")
        != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (qEnvironmentVariableIsSet("VINTORA_IN_NAMESPACE"))
            QFAIL(qPrintable("no tmpfs in a namespace of its own either: " + why));
        // Without the right to mount, a user namespace of its own may still grant it.
        QString namespaceWhy = "unshare is missing";
        if (!QStandardPaths::findExecutable("unshare").isEmpty()) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VINTORA_IN_NAMESPACE", "1");
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString tag = QTest::currentDataTag();
            child.start("unshare", {"--user", "--map-root-user", "--mount",
                                    QCoreApplication::applicationFilePath(),
                                    QString("settingsFolderFull:%1").arg(tag)});
            QVERIFY(child.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(child.readAll());
            if (out.contains("Start testing of TestSettingsFaults")) {
                const qsizetype fail = out.indexOf("FAIL!");
                QVERIFY2(fail < 0 && child.exitCode() == 0,
                         qPrintable(fail < 0 ? out.right(2000) : out.mid(fail, 1000)));
                QVERIFY2(
                    out.contains("PASS   : TestSettingsFaults::settingsFolderFull(" + tag + ")"),
                    qPrintable(out.right(2000)));
                return;
            }
            namespaceWhy = out.trimmed();
        }
        QSKIP(qPrintable(QString("no tmpfs can be mounted here (%1; in a user namespace: %2): a "
                                 "full or read-only settings folder is not tried; tst_settings "
                                 "cuts the write short by RLIMIT_FSIZE instead")
                             .arg(why, namespaceWhy)));
    }
    const auto unmount = qScopeGuard([at] { ::umount2(at.constData(), MNT_DETACH); });
    qputenv("XDG_CONFIG_HOME", at);
    const QString conf = mount + "/ZELQ/ZELQ.conf";
    // An "Editor" long enough that the new file takes more than the one page left.
    const QByteArray old = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\nEditor=vi "
                           + QByteArray(8192, 'x') + "\n";
    QVERIFY(QDir().mkpath(mount + "/ZELQ"));
    QVERIFY(writeFile(conf, old));

    if (kind == "readonly") {
        QCOMPARE(::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        // A filler takes every page but the one left for "part".
        struct statvfs fs {};
        QCOMPARE(::statvfs(at.constData(), &fs), 0);
        const qint64 leave = kind == "part" ? 4096 : 0;
        qint64 want = qint64(fs.f_bavail) * qint64(fs.f_frsize) - leave;
        QFile filler(mount + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (want > 0 && filler.write(page.constData(), qMin<qint64>(want, page.size())) > 0)
            want -= page.size();
        filler.close();
        QCOMPARE(::statvfs(at.constData(), &fs), 0);
        QCOMPARE(qint64(fs.f_bavail) * qint64(fs.f_frsize), leave);
    }
    const FileSnapshot before = stampOf(conf);

    auto w = open();
    QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Loaded);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString("Kathmandu"));
    ui(*w).Combo1[0]->setEditText("Tokyo");
    ui(*w).mnuViewOnTop->trigger();
    QVERIFY(boxes_->texts.isEmpty());
    exitWindow(*w);
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles[0], QString("Vintora"));
    QCOMPARE(boxes_->icons[0], QMessageBox::Warning);
    QVERIFY2(boxes_->texts[0].contains("The settings could not be written to " + conf),
             qPrintable(boxes_->texts[0]));
    QVERIFY2(boxes_->texts[0].contains(says), qPrintable(boxes_->texts[0]));
    QVERIFY(!w->isVisible()); // and the program still ends
    // The old settings whole, and nothing beside them.
    QCOMPARE(differences(before, stampOf(conf)), QString());
    QCOMPARE(QDir(mount + "/ZELQ")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"ZELQ.conf"});
    if (kind != "readonly") {
        // Once there is room again, the next run keeps the old settings and writes anew.
        QVERIFY(QFile::remove(mount + "/filler"));
        auto again = open();
        QCOMPARE(ui(*again).Combo1[0]->currentText(), QString("Kathmandu"));
        exitWindow(*again);
        QCOMPARE(boxes_->texts.size(), 1);
        QVERIFY(readFile(conf).contains("\nEditor=vi xxxx"));
    }
}

void TestSettingsFaults::configFolderMissing_data()
{
    QTest::addColumn<QString>("xdg"); // below the test's folder
    QTest::addColumn<bool>("makeable");
    QTest::addRow("not there yet") << "not/there/yet" << true;
    QTest::addRow("below a regular file") << "plain-file/config" << false;
}

void TestSettingsFaults::configFolderMissing()
{
    QFETCH(QString, xdg);
    QFETCH(bool, makeable);
    QVERIFY(writeFile(dir_->filePath("plain-file"), "not a folder\n"));
    const QString folder = dir_->filePath(xdg);
    const QString conf = folder + "/ZELQ/ZELQ.conf";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    if (!makeable) {
        // Said at start-up, where it is found: the run goes on with the defaults and keeps
        // nothing, and shutdown adds no second word.
        auto w = open();
        QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Untouchable);
        QCOMPARE(boxes_->texts.size(), 1);
        QCOMPARE(boxes_->titles[0], QString("Vintora"));
        QVERIFY2(boxes_->texts[0].contains("The settings file " + conf
                                           + " cannot be read: Not a directory"),
                 qPrintable(boxes_->texts[0]));
        exitWindow(*w);
        QCOMPARE(boxes_->texts.size(), 1);
        QCOMPARE(readFile(dir_->filePath("plain-file")), QByteArray("not a folder\n"));
        return;
    }
    {
        auto w = open();
        QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Absent); // a first run, no word
        QCOMPARE(ui(*w).settings().path(), conf);
        QVERIFY(boxes_->texts.isEmpty());
        ui(*w).Combo1[0]->setEditText("Tokyo");
        exitWindow(*w);
    }
    // The folders are made at shutdown, for this user alone, and the next run finds its
    // settings there.
    QVERIFY(boxes_->texts.isEmpty());
    for (QString made = folder + "/ZELQ"; made != dir_->path(); made = QFileInfo(made).path())
        QCOMPARE(QFileInfo(made).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner
                                                             | QFile::ExeOwner | QFile::ReadUser
                                                             | QFile::WriteUser | QFile::ExeUser);
    QVERIFY(startSection(readFile(conf)).contains("Location 1=Tokyo"));
    auto again = open();
    QCOMPARE(ui(*again).settings().state(), SettingsStore::State::Loaded);
    QCOMPARE(ui(*again).Combo1[0]->currentText(), QString("Tokyo"));
}

void TestSettingsFaults::killedWhileWriting()
{
    // The program in a child process of its own, killed while its shutdown writes the
    // settings: at random moments after it starts to close, and stopped the moment it
    // opens its new file, which has no name yet. Afterwards the file is the old one or the
    // new one, whole.
    const QString folder = QFileInfo(confPath()).path();
    // Another section of 64 KiB, written back at each shutdown, makes the write last.
    QByteArray old = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\nOn Top=False\n\n[Other]\n";
    for (int i = 0; i < 2048; ++i)
        old += "key" + QByteArray::number(i) + "=" + QByteArray(24, char('a' + i % 26)) + "\n";
    writeConf(old);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VINTORA_FAULTS_CHILD", programFolder());
    const auto runChild = [&env](QProcess &p) {
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        return p.waitForStarted(5000);
    };
    const auto waitForLine = [](QProcess &p, const QByteArray &start) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (p.canReadLine()) {
                const QByteArray line = p.readLine();
                if (line.startsWith(start))
                    return line.mid(start.size()).trimmed();
                continue;
            }
            if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning)
                break;
        }
        return QByteArray("none");
    };

    // Two runs to their end give the file as the program writes it, with On Top set (the
    // old one of each trial below) and cleared again (the new one), and how long the
    // shutdown takes.
    const auto runToEnd = [&](qint64 *us) {
        QProcess p;
        if (!runChild(p))
            return QByteArray();
        *us = waitForLine(p, "closed ").toLongLong();
        p.waitForFinished(10000);
        return p.exitCode() == 0 ? readFile(confPath()) : QByteArray();
    };
    qint64 closeUs = 0;
    old = runToEnd(&closeUs);
    const QByteArray fresh = runToEnd(&closeUs);
    QVERIFY(startSection(old).contains("On Top=True"));
    QVERIFY(startSection(fresh).contains("On Top=False"));
    const QString otherKey = "Other/key2047";
    const QString otherValue = QString(24, QChar('a' + 2047 % 26));
    QCOMPARE(QSettings(confPath(), QSettings::IniFormat).value(otherKey).toString(), otherValue);
    QCOMPARE_GT(closeUs, 0);

    qInfo("shutdown takes %lld us", closeUs);
    QRandomGenerator random(testSeed());
    KillTally tally {old, fresh};
    // One run killed, at a random moment or once stopped at its new file; empty, or what
    // went wrong.
    const QString real = QFileInfo(folder).canonicalFilePath();
    const NewFileSign sign = newFileSign(folder);
    const auto killOnce = [&](bool stopAtTemporary) -> QString {
        writeConf(old);
        for (const QString &t : temporaries(folder))
            QFile::remove(folder + "/" + t);
        FolderWatch watch(folder, sign.mask);
        QProcess p;
        if (!runChild(p))
            return "the child does not start";
        // Taken while it runs: a finished QProcess reports 0, and kill(0) would hit this test.
        const pid_t pid = pid_t(p.processId());
        if (pid <= 0 || !waitForLine(p, "closing").isEmpty())
            return "the child did not come to its shutdown";
        if (stopAtTemporary) {
            if (!watch.waitForCreated(sign.prefix, 10000))
                return "the shutdown made no new file";
            ::kill(pid, SIGSTOP);
            // Stopped before its new file took its place: the old file still stands.
            if (writingNewFile(pid, real)) {
                ++tally.stoppedInWrite;
                if (readFile(confPath()) != old)
                    return "the settings file changed before the new one took its place";
            }
        } else {
            QThread::usleep(random.bounded(quint32(closeUs * 3 / 2 + 1)));
            ::kill(pid, SIGSTOP);
            if (writingNewFile(pid, real))
                ++tally.cutByRandomKill;
        }
        ::kill(pid, SIGKILL);
        p.waitForFinished(5000);
        const QByteArray now = readFile(confPath());
        if (!tally.count(now))
            return QString("%1 left a mix of %2 bytes")
                .arg(stopAtTemporary ? "a stop at the temporary file" : "a kill at a random moment")
                .arg(now.size());
        return {};
    };
    for (int trial = 0; trial < 60; ++trial) {
        const QString fault = killOnce(trial % 3 == 2);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // On a fast file system the write may be over before the stop comes: try on.
    for (int extra = 0; tally.stoppedInWrite == 0 && extra < 200; ++extra) {
        const QString fault = killOnce(true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    qInfo("%s", qPrintable(tally.summary()));
    QVERIFY2(tally.stoppedInWrite > 0, "no stop came while the new file was being written");
    QVERIFY2(tally.asOld > 0 && tally.asNew > 0, qPrintable(tally.summary()));

    // A kill leaves no file beside the settings but, should it come in the instant a new
    // file has a name of its own, that one; the next run reads the settings file alone,
    // writes anew and leaves nothing beside it.
    const QByteArray now = readFile(confPath());
    QVERIFY(tally.count(now));
    auto w = open();
    QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Loaded);
    QCOMPARE(ui(*w).mnuViewOnTop->isChecked(), now == old);
    exitWindow(*w);
    QVERIFY(boxes_->texts.isEmpty());
    QCOMPARE(QSettings(confPath(), QSettings::IniFormat).value(otherKey).toString(), otherValue);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot),
             QStringList {"ZELQ.conf"});
}

void TestSettingsFaults::editedWhileRunning_data()
{
    QTest::addColumn<QByteArray>("edit"); // "old>new": the text replaced in the file
    QTest::addColumn<QString>("way");
    QTest::addRow("an Editor line added at the end, EXIT")
        << QByteArray("$>Editor=/usr/bin/xedit\n") << "EXIT";
    QTest::addRow("a foreign line changed, File > Exit")
        << QByteArray("width=3>width=4 ; wider") << "File > Exit";
    QTest::addRow("a foreign section added, close box")
        << QByteArray("[Start]>[Mine]\nnote=\"kept, as typed\"\n\n[Start]") << "close box";
    QTest::addRow("one of the program's own lines changed, EXIT")
        << QByteArray("Location 1=Kathmandu>Location 1=Delhi") << "EXIT";
    QTest::addRow("CR LF line ends, File > Exit") << QByteArray("\n>\r\n") << "File > Exit";
    QTest::addRow("the file removed, close box") << QByteArray("*>") << "close box";
}

void TestSettingsFaults::editedWhileRunning()
{
    // The settings file edited while the program runs: at its end the program writes its
    // own keys into the file as it is then, and every other line stays as it is there.
    QFETCH(QByteArray, edit);
    QFETCH(QString, way);
    const QByteArray start = "; the user's note\n[Other]\nwidth=3\n\n[Start]\nAuto DST=True\n"
                             "Location 1=Kathmandu\nOn Top=False\n";
    writeConf(start);
    auto w = open();
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString("Kathmandu"));
    ui(*w).Combo1[1]->setEditText("Tokyo");
    ui(*w).mnuViewOnTop->trigger();

    const QByteArray from = edit.left(edit.indexOf('>')), to = edit.mid(edit.indexOf('>') + 1);
    QByteArray edited = start;
    if (from == "*")
        QVERIFY(QFile::remove(confPath()));
    else if (from == "$")
        writeConf(edited += to); // echo ... >> ZELQ.conf
    else
        writeConf(edited.replace(from, to));

    QSignalSpy unloaded(w.get(), &Form1::unloaded);
    if (way == "EXIT")
        ui(*w).Command1->click();
    else if (way == "File > Exit")
        ui(*w).mnuFileExit->trigger();
    else
        w->close();
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(boxes_->texts.isEmpty());

    const QByteArray after = readFile(confPath());
    const QByteArray eol = edited.contains("\r\n") ? "\r\n" : "\n";
    const QList<QByteArray> own = {"Auto DST=", "Location 1=", "Location 2=", "On Top="};
    // The program's own values, each once.
    for (const QByteArray &line : {QByteArray("Location 1=Kathmandu"),
                                   QByteArray("Location 2=Tokyo"), QByteArray("On Top=True")})
        QCOMPARE(after.count(line + eol), 1);
    if (from == "*") {
        // Nothing to keep: a new file of the program's keys alone.
        QVERIFY2(after.startsWith("[Start]\nAuto DST=True\n") && !after.contains("[Other]"),
                 after.constData());
        return;
    }
    // Every other line of the file as edited, in its order, byte for byte.
    QByteArray rest;
    for (const QByteArray &line : edited.split('\n')) {
        if (std::none_of(own.begin(), own.end(),
                         [&](const QByteArray &k) { return line.startsWith(k); }))
            rest += line + '\n';
    }
    QByteArray afterRest;
    bool inStart = false;
    for (const QByteArray &line : after.split('\n')) {
        if (line.startsWith('['))
            inStart = line.startsWith("[Start]");
        const bool programs = inStart && !line.startsWith('[') && !line.trimmed().isEmpty()
                              && !line.startsWith("Editor=");
        if (!programs)
            afterRest += line + '\n';
    }
    QCOMPARE(afterRest, rest);
    // The user's own lines as they are now; a line of the program's takes its value.
    QVERIFY2(after.contains(to) == !to.startsWith("Location 1="), after.constData());
}

void TestSettingsFaults::changedIntoNoSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("binary data") << "binary";
    QTest::addRow("a FIFO") << "fifo";
}

void TestSettingsFaults::changedIntoNoSettingsFile()
{
    // Start-up read a sound file; by the end it is something else. Today's rules for
    // such a file hold then too: it is never written over blindly.
    QFETCH(QString, kind);
    writeConf("[Start]\nLocation 1=Kathmandu\n");
    auto w = open();
    ui(*w).Combo1[0]->setEditText("Tokyo");
    const QByteArray binary("\x01\x02\0[Start]\0\xff", 12);
    QVERIFY(QFile::remove(confPath()));
    if (kind == "binary")
        writeConf(binary);
    else
        QCOMPARE(::mkfifo(QFile::encodeName(confPath()).constData(), 0600), 0);
    alarm(30); // a FIFO opened to read would wait for a writer
    exitWindow(*w);
    alarm(0);
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles[0], QString("Vintora"));
    const QString said = boxes_->texts[0];
    if (kind == "binary") {
        QVERIFY2(said.contains(confPath() + " was changed while the program ran")
                     && said.contains("kept as " + confPath() + ".corrupt"),
                 qPrintable(said));
        QCOMPARE(readFile(confPath() + ".corrupt"), binary);
        QVERIFY(startSection(readFile(confPath())).contains("Location 1=Tokyo"));
    } else {
        QVERIFY2(said.contains("The settings could not be written to " + confPath()
                               + ": it is a pipe, not a regular file now, so it is left as it is"),
                 qPrintable(said));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(confPath()).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(temporaries(QFileInfo(confPath()).path()).isEmpty());
    }
}

void TestSettingsFaults::earlierCorruptFileKept()
{
    // Each file that cannot be read is kept under a name of its own, never over the one
    // kept before it.
    const QByteArray first = "kept at an earlier run\n";
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    QVERIFY(writeFile(confPath() + ".corrupt", first));
    for (int n = 1; n <= 2; ++n) {
        const QByteArray binary = QByteArray("\0binary ", 8) + QByteArray::number(n);
        writeConf(binary);
        auto w = open();
        QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Corrupt);
        const QString kept = confPath() + ".corrupt." + QString::number(n);
        QCOMPARE(boxes_->texts.size(), 1);
        QVERIFY2(boxes_->texts.takeFirst().contains("the file is kept as " + kept),
                 qPrintable(kept));
        exitWindow(*w);
        QVERIFY(boxes_->texts.isEmpty());
        QCOMPARE(readFile(kept), binary);
        QCOMPARE(readFile(confPath() + ".corrupt"), first);
        QVERIFY(startSection(readFile(confPath())).contains("Auto DST=True"));
    }
}

void TestSettingsFaults::staleTemporariesRemoved()
{
    // What killed writes left is removed at the next save: by the writer's name for its
    // temporaries alone, and only a regular file of this user's with one name, made before
    // this run. Every other name is the user's, also one that looks random.
    const QString folder = QFileInfo(confPath()).path();
    writeConf("[Start]\nLocation 1=Kathmandu\n");
    const auto make = [&](const QString &name, qint64 secondsFromNow) {
        const QString path = folder + "/" + name;
        QVERIFY(writeFile(path, "[Start]\nOn Top=Tr"));
        const timespec when[2] = {{std::time(nullptr) + secondsFromNow, 0},
                                  {std::time(nullptr) + secondsFromNow, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0), 0);
    };
    const QStringList stale = {".ZELQ.conf.vintora-tmp-Ab12Cd", ".ZELQ.conf.vintora-tmp-qwerty",
                               ".ZELQ.conf.vintora-tmp-0A1B2C"};
    for (const QString &name : stale)
        make(name, -3600);
    // The user's own copies, of the shape that earlier versions swept.
    for (const char *name :
         {"ZELQ.conf.Backup", "ZELQ.conf.BACKUP", "ZELQ.conf.240101", "ZELQ.conf.OLD123",
          "ZELQ.conf.v2copy", "ZELQ.conf.ab12CD", "ZELQ.conf.backup"})
        make(name, -3600);
    make(".ZELQ.conf.vintora-tmp-Ab12Cd7", -3600); // not the writer's length
    make(".ZELQ.conf.vintora-tmp-Ab-2Cd", -3600);  // nor its letters
    make("ZELQ.conf.vintora-tmp-Ab12Cd", -3600);   // nor hidden
    make(".ZELQ.dat.vintora-tmp-Ab12Cd", -3600);
    make(".ZELQ.conf.vintora-tmp-Ef56Gh", 3600); // newer than this run: another program's write
    make("outside", -3600);
    QVERIFY(QFile::link(folder + "/outside", folder + "/.ZELQ.conf.vintora-tmp-Xy34Zw"));
    QCOMPARE(::link(QFile::encodeName(folder + "/outside").constData(),
                    QFile::encodeName(folder + "/.ZELQ.conf.vintora-tmp-Mn90Op").constData()),
             0); // a second name of a file of the user's
    QVERIFY(QDir().mkdir(folder + "/.ZELQ.conf.vintora-tmp-Ij78Kl"));
    QStringList others = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                | QDir::NoDotAndDotDot);
    if (geteuid() == 0) {
        make(".ZELQ.conf.vintora-tmp-Uv34Wx", -3600);
        QCOMPARE(::chown(QFile::encodeName(folder + "/.ZELQ.conf.vintora-tmp-Uv34Wx").constData(),
                         65534, 65534),
                 0); // another user's
        others << ".ZELQ.conf.vintora-tmp-Uv34Wx";
    }
    for (const QString &name : stale)
        others.removeAll(name);
    others.sort();
    const auto entries = [&] {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                   | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };

    auto w = open();
    QCOMPARE(entries().size(), others.size() + stale.size()); // start-up removes nothing
    ui(*w).Combo1[0]->setEditText("Tokyo");
    exitWindow(*w);
    QVERIFY(boxes_->texts.isEmpty());
    QCOMPARE(entries(), others);
    QVERIFY(startSection(readFile(confPath())).contains("Location 1=Tokyo"));
}

void TestSettingsFaults::everyTemporaryNameIsSwept()
{
    // A run killed in the instant its new file has a name of its own leaves that name
    // behind, so every name the writer ever makes beside the file must be one the next
    // save removes.
    const QString folder = QFileInfo(confPath()).path();
    QVERIFY(QDir().mkpath(folder));
    QStringList made;
    {
        FolderWatch watch(folder, IN_CREATE);
        QVERIFY(watch.isValid());
        for (int i = 0; i < 1500; ++i) {
            QString error;
            QVERIFY2(writeFileWhole(confPath(), "[Start]\n", &error), qPrintable(error));
            if (i % 500 == 499) // inside the kernel's queue of events
                made += watch.drain();
        }
    }
    for (QString &event : made)
        event = event.section(QLatin1Char(':'), 0, 0);
    made.removeAll("ZELQ.conf"); // the first write, into place at once
    QCOMPARE_GE(made.size(), 1499);
    for (const QString &name : made)
        QVERIFY2(writeFile(folder + "/" + name, "[Start]\nOn Top=Tr"), qPrintable(name));
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += 1;
    const QStringList removed = removeStaleTemporaries(confPath(), now);
    QStringList left = QSet<QString>(made.begin(), made.end())
                           .subtract(QSet<QString>(removed.begin(), removed.end()))
                           .values();
    QCOMPARE(left.join(", "), QString());
}

void TestSettingsFaults::secondProgramWaitsForTheLock()
{
    // Two programs that end at once: one reads the file and puts its new one in place
    // while the other waits, then the other reads what the first wrote. The test plays
    // the first, holding the lock while it adds a line; the program must keep that line.
    const QString folder = QFileInfo(confPath()).path();
    const QByteArray before = "[Start]\nOn Top=False\n";
    writeConf(before);
    const int lock = ::open(QFile::encodeName(folder).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX), 0);
    auto unlock = qScopeGuard([lock] { ::close(lock); });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VINTORA_FAULTS_CHILD", programFolder());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(5000));
    const QString pid = QString::number(child.processId());
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The child's shutdown has come to the lock once it holds the folder open.
    const auto atTheLock = [&] {
        const QDir fds("/proc/" + pid + "/fd");
        for (const QFileInfo &fd :
             fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == real)
                return true;
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(atTheLock(), qPrintable(child.readAll()), 30000);
    QCOMPARE(readFile(confPath()), before);
    QVERIFY(writeFile(confPath(), before + "Editor=vi ; added while the other wrote\n"));
    unlock.dismiss();
    ::close(lock);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = startSection(readFile(confPath()));
    QVERIFY2(lines.contains("On Top=True")
                 && lines.contains("Editor=vi ; added while the other wrote"),
             qPrintable(lines.join('|')));
}

namespace {

// The settings folder's lock, as another program holds it while it writes its settings.
class HeldLock {
public:
    explicit HeldLock(const QString &folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0)
            release();
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool isHeld() const { return fd_ >= 0; }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Counts the paint events of one widget.
class PaintCount : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

void TestSettingsFaults::lockWaitKeepsWindowPainted()
{
    // Another program holds the settings folder's lock (it writes its settings, or it was
    // stopped while it did): the program waits for it up to 10 seconds at its end, and its
    // window goes on being painted meanwhile rather than freezing.
    writeConf("[Start]\nOn Top=False\n");
    auto w = open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ui(*w).Combo1[0]->setEditText("Tokyo");
    HeldLock lock(QFileInfo(confPath()).path());
    QVERIFY(lock.isHeld());

    PaintCount paints;
    w->installEventFilter(&paints);
    bool released = false;
    int paintsWhileWaiting = 0;
    // Runs only if the waiting program handles events: asks for a paint, and once it
    // came, lets the program have the lock.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, w.get(), [&] {
        if (paints.count == 0) {
            w->update();
            return;
        }
        paintsWhileWaiting = paints.count;
        lock.release();
        released = true;
        ask.stop();
    });
    ask.start(50);
    QElapsedTimer took;
    took.start();
    exitWindow(*w);
    ask.stop();
    w->removeEventFilter(&paints);
    QVERIFY2(released && paintsWhileWaiting > 0, "the window was not painted while it waited");
    QCOMPARE_LT(took.elapsed(), 8000); // the lock had, not the wait run out
    QVERIFY(boxes_->texts.isEmpty());
    QVERIFY(startSection(readFile(confPath())).contains("Location 1=Tokyo"));
}

void TestSettingsFaults::closedWhileASaveWaits()
{
    // The window runs its events while a save waits, so it may be closed then: a session
    // manager's save waits for another program's lock, and the user closes the window.
    // The close's own save comes once the first is done, with the values of that moment,
    // never one save inside the other.
    writeConf("[Start]\nOn Top=False\n");
    auto w = open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ui(*w).Combo1[0]->setEditText("Tokyo");
    HeldLock lock(QFileInfo(confPath()).path());
    QVERIFY(lock.isHeld());
    QSignalSpy unloaded(w.get(), &Form1::unloaded);
    QTimer::singleShot(100, w.get(), [&] {
        ui(*w).Combo1[0]->setEditText("Delhi");
        w->close();
        lock.release();
    });
    QElapsedTimer took;
    took.start();
    w->commitSettings();
    QCOMPARE_LT(took.elapsed(), 8000); // neither save waited out the lock
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(boxes_->texts.isEmpty());
    const QStringList lines = startSection(readFile(confPath()));
    QVERIFY2(lines.contains("Location 1=Delhi"), qPrintable(lines.join('|')));
}

void TestSettingsFaults::othersLinksAndFoldersRefused_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("afterStart"); // planted while the program runs, not before
    QTest::addColumn<QString>("why");     // what the warning says of it
    const QString link = "is reached through the link %1, which belongs to another user (nobody)";
    const QString theirs = "lies in the folder %1, which belongs to another user (nobody)";
    QTest::addRow("another user's link to a system file, put there while it runs")
        << "link to system file" << true << link;
    QTest::addRow("another user's link to that user's private file")
        << "link to their file" << false << link;
    QTest::addRow("another user's link, leading nowhere, in a config folder all may write")
        << "dangling link" << false << link;
    QTest::addRow("another user's link in place of the settings folder")
        << "folder link" << false << link;
    QTest::addRow("a settings folder of another user's, so made while it runs")
        << "their folder" << true << theirs;
    QTest::addRow("a settings folder that others may write, so made while it runs")
        << "open folder" << true
        << "lies in the folder %1, which other users may change (mode 777)";
}

void TestSettingsFaults::othersLinksAndFoldersRefused()
{
    // Another user may put a link where the superuser's settings file is to be (a config
    // folder that all may write, a folder of that user's): the program follows no link of
    // another user's and writes into no folder that another may change. It says so, and
    // the file the link leads to stays exactly as it was. The superuser's own links are
    // followed as ever (linkedFileStaysALink).
    QFETCH(QString, plant);
    QFETCH(bool, afterStart);
    QFETCH(QString, why);
    if (geteuid() != 0)
        QSKIP("only the superuser can give the files of this test to another user");
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const auto own = [&](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
    };
    const QString folder = QFileInfo(confPath()).path();
    const QByteArray before = "[Start]\nLocation 1=Kathmandu\n";
    writeConf(before);
    // The files the links lead to: a system file (root's, its own group and mode) and a
    // private file of the other user's.
    const QString system = dir_->filePath("etc/shadow");
    QVERIFY(writeFile(system, "root:*:20000:0:99999:7:::\n"));
    QCOMPARE(::chown(QFile::encodeName(system).constData(), 0, 42), 0);
    QCOMPARE(::chmod(QFile::encodeName(system).constData(), 0640), 0);
    const QString private_ = dir_->filePath("nobody/private");
    QVERIFY(writeFile(private_, "nobody's own\n"));
    QVERIFY(own(QFileInfo(private_).path()) && own(private_));
    QCOMPARE(::chmod(QFile::encodeName(private_).constData(), 0600), 0);
    const QString nowhere = dir_->filePath("nobody/made-by-root");
    const QString victim = plant == "link to system file"  ? system
                           : plant == "link to their file" ? private_
                           : plant == "dangling link"      ? nowhere
                                                           : confPath();
    const auto putLink = [&](const QString &target, const QString &at) {
        return QFile::remove(at) && QFile::link(target, at) && own(at);
    };
    const auto doPlant = [&] {
        if (plant.startsWith("link to"))
            QVERIFY(putLink(victim, confPath()));
        else if (plant == "dangling link") {
            // A config folder that all may write, as under /tmp, and what another user
            // made in it.
            QCOMPARE(::chmod(QFile::encodeName(configFolder()).constData(), 01777), 0);
            QVERIFY(own(folder));
            QVERIFY(putLink(nowhere, confPath()));
        } else if (plant == "folder link") {
            QVERIFY(QDir().rename(folder, dir_->filePath("nobody/ZELQ")));
            QVERIFY(QFile::link(dir_->filePath("nobody/ZELQ"), folder) && own(folder));
        } else if (plant == "their folder") {
            QVERIFY(own(folder) && own(confPath()));
        } else {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        }
    };
    if (!afterStart)
        doPlant();
    const FileSnapshot victimBefore = stampOf(victim);
    auto w = open();
    if (afterStart) {
        QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Loaded);
        QVERIFY(boxes_->texts.isEmpty());
        doPlant();
    } else {
        // Not read either: what another user's file says (an Editor line) is not run.
        QCOMPARE(ui(*w).settings().state(), SettingsStore::State::Untouchable);
        QCOMPARE(boxes_->texts.size(), 1);
    }
    const FileSnapshot victimPlanted = stampOf(victim);
    ui(*w).Combo1[0]->setEditText("Tokyo");
    exitWindow(*w);
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->titles[0], QString("Vintora"));
    const QString where = plant == "folder link"     ? folder
                          : plant.endsWith("folder") ? folder
                                                     : confPath();
    const QString said = boxes_->texts[0];
    QVERIFY2(said.contains(afterStart ? "The settings could not be written to " + confPath() + ": "
                                      : "The settings file " + confPath() + " is not used: ")
                 && said.contains(why.arg(where)),
             qPrintable(said));
    // The other file exactly as it was, its owner, group and mode included; nothing made.
    if (afterStart && plant != "link to system file")
        QCOMPARE(differences(victimPlanted, stampOf(victim)), QString());
    else
        QCOMPARE(differences(victimBefore, stampOf(victim)), QString());
    if (plant == "dangling link")
        QVERIFY(!QFileInfo::exists(nowhere));
    if (plant.contains("link")) {
        struct stat st {};
        QCOMPARE(
            ::lstat(QFile::encodeName(plant == "folder link" ? folder : confPath()).constData(),
                    &st),
            0);
        QVERIFY(S_ISLNK(st.st_mode) && st.st_uid == uid);
    }
    QCOMPARE(temporaries(folder), QStringList());
}

void TestSettingsFaults::editorSavesInPlace_data()
{
    QTest::addColumn<bool>("endless"); // the editor keeps writing beyond the program's wait
    QTest::addRow("an editor that is done within the wait") << false;
    QTest::addRow("an editor still writing when the wait is over") << true;
}

void TestSettingsFaults::editorSavesInPlace()
{
    // Several editors save in place: they empty the file and write it again. A program
    // that ends meanwhile must take the file once it holds still, not the half of it
    // written so far, or the rest of the user's lines goes into a file no longer there.
    QFETCH(bool, endless);
    QByteArray start = "[Start]\nLocation 1=Kathmandu\nEditor=vi\n\n[Notes]\n";
    for (int i = 0; i < 200; ++i)
        start += "line" + QByteArray::number(i) + "=kept as the user wrote it\n";
    writeConf(start);
    auto w = open();
    ui(*w).Combo1[0]->setEditText("Tokyo");
    // What the editor saves: the user's new line at the top and at the end, in chunks.
    const QByteArray edited = "; edited by hand\n" + start + "last=the user's too\n";
    std::atomic<bool> emptied {false}, stop {false};
    std::thread editor([&] {
        const int fd = ::open(QFile::encodeName(confPath()).constData(), O_WRONLY | O_TRUNC);
        emptied = true;
        if (fd < 0)
            return;
        const qsizetype chunk = edited.size() / 16 + 1;
        for (int round = 0; !stop; ++round) {
            const qsizetype at = (round * chunk) % edited.size();
            if (!endless && round * chunk >= edited.size())
                break;
            const qsizetype n = qMin(chunk, edited.size() - at);
            if (at == 0 && round > 0)
                (void)!::ftruncate(fd, 0);
            (void)!::pwrite(fd, edited.constData() + at, size_t(n), at);
            ::usleep(20 * 1000);
        }
        ::close(fd);
    });
    const auto finish = [&] {
        stop = true;
        if (editor.joinable())
            editor.join();
    };
    const auto join = qScopeGuard(finish);
    QTRY_VERIFY(emptied.load());
    QElapsedTimer took;
    took.start();
    exitWindow(*w);
    const qint64 ms = took.elapsed();
    if (endless) {
        // The wait is bounded: the program ends, says so, and leaves the file to the editor.
        QCOMPARE_LT(ms, 5000);
        QCOMPARE(boxes_->texts.size(), 1);
        QVERIFY2(boxes_->texts[0].contains("The settings could not be written to " + confPath()
                                           + ": another program was still writing it after 2 "
                                             "seconds, so it is left as it is"),
                 qPrintable(boxes_->texts[0]));
        finish();
        QVERIFY(!readFile(confPath()).contains("Location 1=Tokyo"));
        return;
    }
    QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join('|')));
    // Every line of the file the editor wrote, in its order, with the program's values.
    const QByteArray after = readFile(confPath());
    QByteArray expected = edited;
    expected.replace("Location 1=Kathmandu", "Location 1=Tokyo");
    QVERIFY2(after.startsWith(expected.left(expected.indexOf("\n\n[Notes]"))),
             after.left(300).constData());
    QVERIFY2(after.endsWith(expected.mid(expected.indexOf("\n\n[Notes]"))),
             after.right(300).constData());
}

namespace {

// The child of killedWhileWriting: a run that changes a setting and ends, saying when
// its shutdown starts and how long it took.
int childRun(int argc, char **argv, const QString &folder)
{
    QApplication app(argc, argv);
    ClockTable clocks;
    Form1 w(clocks, folder);
    ui(w).mnuViewOnTop->trigger();
    std::printf("closing\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    w.close();
    std::printf("closed %lld\n", t.nsecsElapsed() / 1000);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VINTORA_FAULTS_CHILD"))
        return childRun(argc, argv, qEnvironmentVariable("VINTORA_FAULTS_CHILD"));
    QApplication app(argc, argv);
    TestSettingsFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfaults.moc"
