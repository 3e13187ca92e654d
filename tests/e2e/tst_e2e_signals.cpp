// SIGTERM, SIGHUP and SIGINT while the real program starts, build/bin/zelq copied into a
// program folder of the test's own, on a virtual X display with a window manager (Xvfb
// and openbox): while Qt waits for an X server that never answers, while fontconfig
// waits for a cache lock the test holds, while a start-up warning waits for its answer,
// and at random moments of the start. Each time the program ends within the bound with
// status 0; the settings file is as it was when the program had not read it yet, and
// holds what it held when the program had.
#include "testfiles.h"
#include "watch.h"
#include "xsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QSize Full(367, 360); // 5500 x 5400 twips, frame included

// How soon a signal must end the program; a checked build (ASan) runs several times
// slower, on a machine of two cores too.
#if defined(__SANITIZE_ADDRESS__)
constexpr int EndWithinMs = 10000;
#else
constexpr int EndWithinMs = 2000;
#endif

struct Signal {
    int number;
    const char *name;
};
constexpr Signal Signals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// What a look at a file tells apart: its bytes, and whether it is still the same file
// (a write replaces it by another, renamed over it).
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    QByteArray bytes;
};

FileState fileState(const QString &path)
{
    FileState s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.mode = st.st_mode;
    if (S_ISREG(st.st_mode))
        s.bytes = readFile(path);
    return s;
}

bool sameFile(const FileState &a, const FileState &b)
{
    return a.exists == b.exists && a.inode == b.inode && a.mode == b.mode && a.bytes == b.bytes;
}

// A signal mask of the process from /proc ("SigCgt", caught; "SigIgn", ignored): bit
// (n - 1) for signal n.
quint64 signalMask(qint64 pid, const char *field)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray key = "\n" + QByteArray(field) + ":";
    const qsizetype at = status.indexOf(key);
    if (at < 0)
        return 0;
    const qsizetype from = at + key.size();
    return status.mid(from, status.indexOf('\n', from) - from).trimmed().toULongLong(nullptr, 16);
}

quint64 caughtSignals(qint64 pid)
{
    return signalMask(pid, "SigCgt");
}

quint64 ignoredSignals(qint64 pid)
{
    return signalMask(pid, "SigIgn");
}

constexpr quint64 EndSignalMask = (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1))
                                  | (1ull << (SIGINT - 1));

// Waits until the process catches the three end signals, looking often: the moment
// start-up's first step is over matters here.
bool waitForHandlers(qint64 pid)
{
    const QDeadlineTimer deadline(20000);
    while ((caughtSignals(pid) & EndSignalMask) != EndSignalMask)
        if (deadline.hasExpired())
            return false;
        else
            QThread::usleep(200);
    return true;
}

// Whether the process waits for a file lock: /proc/locks shows a waiter as "->".
bool waitsForLock(qint64 pid)
{
    const QByteArray pidField = " " + QByteArray::number(pid) + " ";
    for (const QByteArray &line : readFile(QStringLiteral("/proc/locks")).split('\n'))
        if (line.contains("->") && line.contains(pidField))
            return true;
    return false;
}

// Readable within timeoutMs.
bool readable(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

} // namespace

class TestEndSignals : public QObject {
    Q_OBJECT
public:
    explicit TestEndSignals(XSession &x) : x_(x) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void whileDisplayNeverAnswers_data();
    void whileDisplayNeverAnswers();
    void whileFontCacheLocked();
    void whileStartupWarningOpen_data();
    void whileStartupWarningOpen();
    void atAnyMomentOfStart();
    void ignoredByStarterStayIgnored();

private:
    QString confFolder() const { return x_.environment().value("XDG_CONFIG_HOME") + "/ZELQ"; }
    QString confPath() const { return confFolder() + "/ZELQ.conf"; }
    QString inProgram(const QString &name) const { return programDir_.filePath(name); }
    QStringList confFiles() const
    {
        return QDir(confFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Starts the program; false when it did not start.
    bool launch(const QProcessEnvironment &env);
    // Sends the signal and waits for the end: empty when the program ended with status 0
    // within EndWithinMs, else what happened.
    QString endBy(int signal);

    XSession &x_;
    QTemporaryDir programDir_;
    QString program_;
    QProcess *process_ = nullptr;
    // One the case started itself, not through the session.
    std::unique_ptr<QProcess> own_;
    // A file lock of the test's, held until the case ends.
    std::vector<int> held_;
};

const QByteArray Catalogue = "Tokyo,540,0\r\nParis,60,60\r\nKathmandu,345,0\r\n";
const QByteArray Ties = "# ties\nParis,Europe/Paris\n";
// Places, a box and a place on the screen that only a program that read them can keep,
// and lines of the user's own.
const QByteArray Stored = "; kept\n[Start]\nAuto DST=True\nTop=1500\nLeft=3000\n"
                          "Location 1=Kathmandu\nLocation 2=Tokyo\nDST 2=1\nEditor=vi\n";

void TestEndSignals::initTestCase()
{
    QVERIFY(programDir_.isValid());
    program_ = inProgram("zelq");
    QVERIFY(QFile::copy(ZELQ_PATH, program_));
    QVERIFY(QFile::setPermissions(program_, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

void TestEndSignals::init()
{
    for (const char *name : {"ZELQ.dat", "ZELQ.zones"})
        QFile::remove(inProgram(name));
    QVERIFY(writeFile(inProgram("ZELQ.dat"), Catalogue));
    QVERIFY(writeFile(inProgram("ZELQ.zones"), Ties));
    QDir(confFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(confFolder()));
}

void TestEndSignals::cleanup()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        qWarning() << "still running; its error output:" << process_->readAllStandardError();
        x_.stop(process_);
    }
    process_ = nullptr;
    own_.reset();
    for (int fd : held_)
        ::close(fd);
    held_.clear();
}

bool TestEndSignals::launch(const QProcessEnvironment &env)
{
    process_ = x_.launch(program_, {}, env);
    return process_->waitForStarted(5000);
}

QString TestEndSignals::endBy(int signal)
{
    QElapsedTimer took;
    took.start();
    if (::kill(pid_t(process_->processId()), signal) != 0)
        return QStringLiteral("no process to signal");
    if (process_->state() != QProcess::NotRunning)
        process_->waitForFinished(EndWithinMs);
    const qint64 ms = took.elapsed();
    if (process_->state() != QProcess::NotRunning)
        return QStringLiteral("still running %1 ms after the signal").arg(ms);
    if (process_->exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ended by the signal itself, not by the program");
    if (process_->exitCode() != 0)
        return QStringLiteral("ended with status %1: %2")
            .arg(process_->exitCode())
            .arg(QString::fromLocal8Bit(process_->readAllStandardError()));
    if (ms > EndWithinMs)
        return QStringLiteral("ended only %1 ms after the signal").arg(ms);
    return {};
}

void TestEndSignals::whileDisplayNeverAnswers_data()
{
    QTest::addColumn<int>("signal");
    for (const Signal &s : Signals)
        QTest::newRow(s.name) << s.number;
}

void TestEndSignals::whileDisplayNeverAnswers()
{
    // An X server that takes the connection and never answers, on a TCP port of the
    // test's own: Qt's start waits for its reply.
    QFETCH(int, signal);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    held_.push_back(server);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int display = 100;
    for (; display < 400; ++display) {
        address.sin_port = htons(quint16(6000 + display));
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            break;
    }
    QVERIFY2(display < 400, "no free port for an X display");
    QVERIFY(::listen(server, 4) == 0);

    QVERIFY(writeFile(confPath(), Stored));
    const FileState before = fileState(confPath());
    QProcessEnvironment env = x_.programEnvironment("XST-5:45");
    env.insert("DISPLAY", QStringLiteral("127.0.0.1:%1").arg(display));
    env.insert("XAUTHORITY", programDir_.filePath("no-xauthority"));
    QVERIFY(launch(env));
    QVERIFY2(readable(server, 20000), "the program never connected");
    const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(connection >= 0);
    held_.push_back(connection);
    // Its first request has come: it waits for the answer.
    QVERIFY2(readable(connection, 20000), "the program sent nothing");

    const QString fault = endBy(signal);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(sameFile(fileState(confPath()), before));
    QCOMPARE(confFiles(), QStringList {"ZELQ.conf"});
}

void TestEndSignals::whileFontCacheLocked()
{
    // Fonts of a folder of the test's own, with a cache that the folder's change has made
    // stale: the program's fontconfig locks the cache (F_SETLKW) to build it anew, and
    // waits, since the test holds the lock.
    QTemporaryDir fonts;
    QVERIFY(fonts.isValid());
    const QString fontFolder = fonts.filePath("fonts"), cacheFolder = fonts.filePath("cache");
    QVERIFY(QDir().mkpath(fontFolder));
    int linked = 0;
    for (const char *font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        linked += QFile::link(font, fontFolder + "/" + QFileInfo(font).fileName());
    QVERIFY2(linked > 0, "no DejaVu Sans (fonts-dejavu-core)");
    const QString config = fonts.filePath("fonts.conf");
    QVERIFY(writeFile(config, "<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig><dir>"
                                  + QFile::encodeName(fontFolder) + "</dir><cachedir>"
                                  + QFile::encodeName(cacheFolder) + "</cachedir></fontconfig>\n"));
    QProcessEnvironment env = x_.programEnvironment("XST-5:45");
    env.insert("FONTCONFIG_FILE", config);
    QProcess cache;
    cache.setProcessEnvironment(env);
    cache.start("fc-cache", {});
    QVERIFY2(cache.waitForFinished(30000) && cache.exitCode() == 0,
             cache.readAllStandardError().constData());
    const QStringList cacheFiles = QDir(cacheFolder).entryList({"*.cache-*"}, QDir::Files);
    QVERIFY2(!cacheFiles.isEmpty(), "fc-cache wrote no cache");
    // A modification time the cache does not record.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fontFolder).constData(), &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 60, st.st_mtim.tv_nsec}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(fontFolder).constData(), times, 0), 0);
    for (const QString &name : cacheFiles) {
        const int fd = ::open(QFile::encodeName(cacheFolder + "/" + name).constData(),
                              O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        held_.push_back(fd);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_SETLK, &lock), 0);
    }

    QVERIFY(writeFile(confPath(), Stored));
    const FileState before = fileState(confPath());
    QVERIFY(launch(env));
    QVERIFY2(waitFor([&] { return waitsForLock(process_->processId()); }, 20000),
             "the program never waited for the font cache's lock");
    const QString fault = endBy(SIGTERM);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(sameFile(fileState(confPath()), before));
    QCOMPARE(confFiles(), QStringList {"ZELQ.conf"});
}

void TestEndSignals::whileStartupWarningOpen_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("bad");  // the file made bad: ZELQ.dat, ZELQ.zones, ZELQ.conf
    QTest::addColumn<QString>("kind"); // "missing", "fifo" or "binary"
    QTest::addRow("ZELQ.dat missing, SIGTERM") << SIGTERM << "ZELQ.dat"
                                               << "missing";
    QTest::addRow("ZELQ.dat unreadable, SIGHUP") << SIGHUP << "ZELQ.dat"
                                                 << "fifo";
    QTest::addRow("tie to no zone, SIGINT") << SIGINT << "ZELQ.zones"
                                            << "binary";
    QTest::addRow("settings corrupt, SIGINT") << SIGINT << "ZELQ.conf"
                                              << "binary";
    QTest::addRow("settings a FIFO, SIGTERM") << SIGTERM << "ZELQ.conf"
                                              << "fifo";
}

void TestEndSignals::whileStartupWarningOpen()
{
    QFETCH(int, signal);
    QFETCH(QString, bad);
    QFETCH(QString, kind);
    const bool badSettings = bad == "ZELQ.conf";
    const QString path = badSettings ? confPath() : inProgram(bad);
    const QByteArray binary = bad == "ZELQ.zones" ? QByteArray("Tokyo,Nowhere/No_Such_Zone\n")
                                                  : QByteArray("\x7f"
                                                               "ELF\x02\x01\x01\0\0\xff",
                                                               10);
    if (!badSettings)
        QVERIFY(writeFile(confPath(), Stored));
    QFile::remove(path);
    if (kind == "fifo")
        QVERIFY(makeBadFile("fifo", path));
    else if (kind == "binary")
        QVERIFY(writeFile(path, binary));
    const FileState before = fileState(confPath());

    QVERIFY(launch(x_.programEnvironment("XST-5:45")));
    // The warning shows before the main window does.
    std::optional<quint32> box;
    QVERIFY2(waitFor(
                 [&] {
                     for (quint32 w : x_.findWindows("Vintora", process_->processId()))
                         if (x_.property(w, "_NET_WM_WINDOW_TYPE")
                                 .value_or(QString())
                                 .contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                             box = w;
                     return box.has_value();
                 },
                 20000),
             "no warning box at start-up");
    QVERIFY(waitFor([&] { return x_.frameGeometry(*box).has_value(); }));
    QCOMPARE(process_->state(), QProcess::Running);

    const QString fault = endBy(signal);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (bad == "ZELQ.conf" && kind == "fifo") {
        // Never read, so never written.
        QVERIFY(sameFile(fileState(confPath()), before));
        QCOMPARE(confFiles(), QStringList {"ZELQ.conf"});
        return;
    }
    const QByteArray conf = readFile(confPath());
    const QStringList lines = startSection(conf);
    for (const char *key :
         {"Auto DST", "DST 0", "DST 0 Bias", "UTC Offset", "Location 1", "DST 1", "Location 2",
          "DST 2", "Location 3", "DST 3", "Location 4", "DST 4", "Large", "On Top", "Top", "Left"})
        QVERIFY2(
            lines.filter(QRegularExpression("^" + QRegularExpression::escape(QString(key)) + "="))
                    .size()
                == 1,
            qPrintable(QString(key) + " not written once:\n" + conf));
    if (badSettings) {
        // Read as corrupt: kept aside as the warning said, a new file in its place.
        QCOMPARE(readFile(confPath() + ".corrupt"), binary);
        QCOMPARE(confFiles(), (QStringList {"ZELQ.conf", "ZELQ.conf.corrupt"}));
        return;
    }
    // Every stored value and line of the user's kept, also the places of a catalogue
    // that could not be read.
    QVERIFY2(conf.startsWith("; kept\n[Start]\n"), conf.constData());
    for (const char *line : {"Top=1500", "Left=3000", "Location 1=Kathmandu", "Location 2=Tokyo",
                             "DST 2=1", "Editor=vi", "Auto DST=True", "UTC Offset=345"})
        QVERIFY2(lines.contains(line), qPrintable(QString(line) + " lost:\n" + conf));
    QCOMPARE(confFiles(), QStringList {"ZELQ.conf"});
}

void TestEndSignals::atAnyMomentOfStart()
{
    // A run ended by SIGTERM once its window shows writes the file as it leaves it; from
    // then on, whatever the moment of the signal, the file is either not written at all
    // or written with the same bytes.
    QVERIFY(writeFile(confPath(), Stored));
    const QProcessEnvironment env = x_.programEnvironment("XST-5:45");
    QElapsedTimer clock;
    QVERIFY(launch(env));
    clock.start();
    QVERIFY(waitForHandlers(process_->processId()));
    const qint64 caughtAfter = clock.elapsed();
    QString why;
    QVERIFY2(x_.waitForMainWindow(process_, "Vintora", Full, &why), qPrintable(why));
    const qint64 shownAfter = clock.elapsed();
    QString fault = endBy(SIGTERM);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QByteArray settled = readFile(confPath());
    QVERIFY2(startSection(settled).contains("Location 2=Tokyo"), settled.constData());
    qInfo("handlers in place %lld ms after the start, the window framed after %lld ms", caughtAfter,
          shownAfter);

    QRandomGenerator random(testSeed());
    int untouched = 0, written = 0;
    for (int run = 0; run < 12; ++run) {
        QVERIFY(writeFile(confPath(), settled));
        const FileState before = fileState(confPath());
        QVERIFY(launch(env));
        // From the handlers' first moment to a while after the window shows, more often
        // early, where the settings are not read yet.
        QVERIFY(waitForHandlers(process_->processId()));
        const double u = random.generateDouble();
        const int delayUs = int(u * u * double(shownAfter - caughtAfter) * 1300);
        QThread::usleep(delayUs);
        const Signal &s = Signals[random.bounded(3)];
        fault = endBy(s.number);
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QString("%1 after %2 us: %3").arg(s.name).arg(delayUs).arg(fault)));
        const FileState after = fileState(confPath());
        QVERIFY2(after.bytes == settled, qPrintable(QString("%1 after %2 us left:\n%3")
                                                        .arg(s.name)
                                                        .arg(delayUs)
                                                        .arg(QString::fromUtf8(after.bytes))));
        ++(sameFile(after, before) ? untouched : written);
        QCOMPARE(confFiles(), QStringList {"ZELQ.conf"});
    }
    qInfo("%d runs ended before the settings were read, %d after", untouched, written);
}

void TestEndSignals::ignoredByStarterStayIgnored()
{
    // Started as nohup starts it, hangup and interrupt ignored: they stay ignored, so the
    // clock outlives the terminal that started it; SIGTERM still ends it as the close box.
    QVERIFY(writeFile(confPath(), Stored));
    own_ = std::make_unique<QProcess>();
    own_->setProcessEnvironment(x_.programEnvironment("XST-5:45"));
    own_->setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
    });
    own_->start(program_, {});
    QVERIFY(own_->waitForStarted(5000));
    process_ = own_.get();
    QString why;
    QVERIFY2(x_.waitForMainWindow(process_, "Vintora", Full, &why), qPrintable(why));
    const qint64 pid = process_->processId();
    constexpr quint64 hupInt = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1));
    QCOMPARE(ignoredSignals(pid) & hupInt, hupInt);
    QCOMPARE(caughtSignals(pid) & EndSignalMask, 1ull << (SIGTERM - 1));
    QCOMPARE(::kill(pid_t(pid), SIGHUP), 0);
    QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
    QVERIFY2(!x_.findWindows("Vintora", pid).empty(), "the window went with the hangup");
    QCOMPARE(process_->state(), QProcess::Running);
    const QString fault = endBy(SIGTERM);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(startSection(readFile(confPath())).contains("Location 2=Tokyo"),
             readFile(confPath()).constData());
}

int main(int argc, char **argv)
{
    return runUnderXSession<TestEndSignals>(argc, argv);
}

#include "tst_e2e_signals.moc"
