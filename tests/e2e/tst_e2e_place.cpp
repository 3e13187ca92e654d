// Where the real program, build/bin/zelq, puts its window and where it stores it, on
// virtual X displays with the window manager E2E_WM names (openbox by default; icewm,
// fluxbox, xfwm4), at Qt's scale factors, beside a window manager that starts or is
// replaced while the program runs, and on a Wayland compositor (weston, headless).
// Each session is a display of its own, so that the window managers' runs go in parallel.
// The window is measured from outside: the client window's place and size (xwininfo)
// and the frame the window manager records (_NET_FRAME_EXTENTS).
#include "testfiles.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <memory>

namespace {

// The outer sizes in pixels at scale 1, and the least client areas: those under the
// frame the sizes were drawn for (3 pixels at the sides and the bottom, 22 at the top).
constexpr QSize Full(367, 360), FullLeast(361, 335);
constexpr QSize Single(127, 192), SingleLeast(121, 167);

// A window as the X server shows it: its outer rectangle (the client's, grown by the
// frame the window manager records) and its client area.
struct Seen {
    QRect client;
    QMargins frame; // none when no window manager records one
    QRect outer() const { return client.marginsAdded(frame); }
};

std::optional<QMargins> frameExtents(const XSession &x, quint32 window)
{
    const auto text = x.property(window, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (!text)
        return std::nullopt;
    const QStringList v = text->split(QLatin1Char(','));
    if (v.size() != 4)
        return std::nullopt;
    // left, right, top, bottom
    return QMargins(v[0].trimmed().toInt(), v[2].trimmed().toInt(), v[1].trimmed().toInt(),
                    v[3].trimmed().toInt());
}

std::optional<Seen> seen(const XSession &x, quint32 window)
{
    const auto client = x.geometry(window);
    if (!client)
        return std::nullopt;
    return Seen {*client, frameExtents(x, window).value_or(QMargins())};
}

QString describe(const std::optional<Seen> &s)
{
    if (!s)
        return QStringLiteral("not seen");
    return QStringLiteral("client %1,%2 %3x%4, frame %5 %6 %7 %8")
        .arg(s->client.x())
        .arg(s->client.y())
        .arg(s->client.width())
        .arg(s->client.height())
        .arg(s->frame.left())
        .arg(s->frame.top())
        .arg(s->frame.right())
        .arg(s->frame.bottom());
}

// The client area the program must give under a frame, in the screen's pixels: the
// outer size less the frame, never less than the least client area, times the scale.
QSize expectedClient(QSize outer, QSize least, QMargins frame, double scale)
{
    const QSize logical(std::max(outer.width() - frame.left() - frame.right(), least.width()),
                        std::max(outer.height() - frame.top() - frame.bottom(), least.height()));
    return {int(std::lround(logical.width() * scale)), int(std::lround(logical.height() * scale))};
}

bool near(int a, int b, int tolerance)
{
    return std::abs(a - b) <= tolerance;
}

QByteArray keyLine(const QByteArray &conf, const QByteArray &key)
{
    for (const QByteArray &line : conf.split('\n'))
        if (line.startsWith(key + "="))
            return line;
    return {};
}

} // namespace

class TestEndToEndPlace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placeRoundTrip_data();
    void placeRoundTrip();
    void windowAtTheEdge();
    void startedBesideWindowManager_data();
    void startedBesideWindowManager();
    void windowManagerReplaced();
    void waylandKeepsPlace();
    void cleanup();

private:
    // Starts the program on session x with the settings conf and extra environment, and
    // waits until the window is mapped, framed (when a window manager runs) and sized as
    // expectedClient says for outer and least at scale; the window, or 0.
    quint32 start(XSession &x, const QByteArray &conf, const QProcessEnvironment &extra,
                  QSize outer, QSize least, double scale);
    // Ends the program as a session's end does, and gives the settings file it wrote.
    QByteArray end(XSession &x);
    static QString confPath(const XSession &x)
    {
        return x.environment().value("XDG_CONFIG_HOME") + "/ZELQ/ZELQ.conf";
    }

    WindowManager wm_ = chosenWindowManager();
    std::unique_ptr<XSession> session_;
    QProcess *program_ = nullptr;
};

void TestEndToEndPlace::initTestCase()
{
    session_ = std::make_unique<XSession>(wm_);
    QString error;
    if (!session_->start(&error))
        QSKIP(qPrintable(windowManagerName(wm_) + " cannot run here: " + error));
}

void TestEndToEndPlace::cleanup()
{
    program_ = nullptr;
}

quint32 TestEndToEndPlace::start(XSession &x, const QByteArray &conf,
                                 const QProcessEnvironment &extra, QSize outer, QSize least,
                                 double scale)
{
    if (!writeFile(confPath(x), conf))
        return 0;
    QProcessEnvironment env = x.programEnvironment("Asia/Kathmandu");
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    program_ = x.launch(ZELQ_PATH, {}, env);
    if (!program_->waitForStarted(5000))
        return 0;
    const auto window = x.findWindow("Vintora", 20000, program_->processId());
    if (!window) {
        qWarning() << "no window:" << program_->readAllStandardError();
        return 0;
    }
    std::optional<Seen> now;
    const bool sized = waitFor([&] {
        now = seen(x, *window);
        if (!now || (wm_ != WindowManager::None && now->frame.isNull()))
            return false;
        const QSize want = expectedClient(outer, least, now->frame, scale);
        return near(now->client.width(), want.width(), scale == 1 ? 0 : 1)
               && near(now->client.height(), want.height(), scale == 1 ? 0 : 1);
    });
    if (!sized) {
        const QSize want = expectedClient(outer, least, now ? now->frame : QMargins(), scale);
        qWarning("not sized as expected (%d x %d): %s", want.width(), want.height(),
                 qPrintable(describe(now)));
        return 0;
    }
    return *window;
}

QByteArray TestEndToEndPlace::end(XSession &x)
{
    ::kill(pid_t(program_->processId()), SIGTERM);
    if (!program_->waitForFinished(10000) || program_->exitStatus() != QProcess::NormalExit
        || program_->exitCode() != 0) {
        qWarning() << "the program did not end normally:" << program_->readAllStandardError();
        return {};
    }
    return readFile(confPath(x));
}

void TestEndToEndPlace::placeRoundTrip_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("single");
    QTest::newRow("scale 1") << ""
                             << "1" << false;
    QTest::newRow("scale 1, single") << ""
                                     << "1" << true;
    QTest::newRow("scale 1.25") << "QT_SCALE_FACTOR"
                                << "1.25" << false;
    QTest::newRow("screen scale 1.5") << "QT_SCREEN_SCALE_FACTORS"
                                      << "1.5" << false;
    QTest::newRow("scale 2") << "QT_SCALE_FACTOR"
                             << "2" << false;
    QTest::newRow("scale 2, single") << "QT_SCALE_FACTOR"
                                     << "2" << true;
}

void TestEndToEndPlace::placeRoundTrip()
{
    // Started and ended twice without a move: the outer corner where the stored twips
    // put it (100, 30 logical pixels, so that the scaled window fits the screen and no
    // window manager pushes it back onto it) to the screen's pixel, the same both times, the
    // place stored as read, and the client area the scale-1 one times the scale.
    QFETCH(QString, variable);
    QFETCH(QString, factor);
    QFETCH(bool, single);
    const double scale = factor.toDouble();
    QProcessEnvironment extra;
    if (!variable.isEmpty())
        extra.insert(variable, factor);
    const QByteArray conf = QByteArray("[Start]\nTop=450\nLeft=1500\nLarge=")
                            + (single ? "True" : "False") + "\n";
    const QPoint want(int(std::lround(100 * scale)), int(std::lround(30 * scale)));
    // A frame's odd pixel, or a fractional scale, rounds by one pixel at most.
    const int tolerance = scale == 1 ? 0 : 1;
    std::optional<QRect> first;
    QByteArray next = conf;
    for (int run = 1; run <= 2; ++run) {
        const quint32 w = start(*session_, next, extra, single ? Single : Full,
                                single ? SingleLeast : FullLeast, scale);
        QVERIFY2(w, qPrintable(QString("run %1 did not show as expected").arg(run)));
        const QRect outer = seen(*session_, w)->outer();
        QVERIFY2(near(outer.x(), want.x(), tolerance) && near(outer.y(), want.y(), tolerance),
                 qPrintable(QString("run %1: outer corner at %2, %3, not %4, %5")
                                .arg(run)
                                .arg(outer.x())
                                .arg(outer.y())
                                .arg(want.x())
                                .arg(want.y())));
        if (first)
            QCOMPARE(outer, *first);
        first = outer;
        next = end(*session_);
        QCOMPARE(keyLine(next, "Top"), QByteArray("Top=450"));
        QCOMPARE(keyLine(next, "Left"), QByteArray("Left=1500"));
    }
}

void TestEndToEndPlace::windowAtTheEdge()
{
    // A window left with its frame at pixel 0 comes back there, run after run; 1 twip is
    // pixel 0, and a stored 0 would centre it.
    QByteArray conf = "[Start]\nTop=1\nLeft=1\n";
    for (int run = 1; run <= 2; ++run) {
        const quint32 w = start(*session_, conf, {}, Full, FullLeast, 1);
        QVERIFY(w);
        const QRect outer = seen(*session_, w)->outer();
        QVERIFY2(
            outer.topLeft() == QPoint(0, 0),
            qPrintable(
                QString("run %1: outer corner at %2, %3").arg(run).arg(outer.x()).arg(outer.y())));
        conf = end(*session_);
        QCOMPARE(keyLine(conf, "Top"), QByteArray("Top=1"));
        QCOMPARE(keyLine(conf, "Left"), QByteArray("Left=1"));
    }
}

void TestEndToEndPlace::startedBesideWindowManager_data()
{
    QTest::addColumn<int>("delayMs");
    // The window manager started at once after the program, and while the program reads
    // its files, maps its window and just after.
    // Back to back most often, where the window manager is still starting as the window
    // maps.
    for (int run = 1; run <= 3; ++run)
        QTest::addRow("window manager at once, %d", run) << 0;
    for (int ms : {60, 150, 300, 600})
        QTest::addRow("window manager %d ms after", ms) << ms;
}

void TestEndToEndPlace::startedBesideWindowManager()
{
    // On a display of its own that has no window manager yet: the window shows, framed,
    // at its place: the frame's corner where the program asked when the window manager
    // took the window on as it mapped, or the client area where it showed when the
    // window manager took over a window already shown. The place is stored.
    QFETCH(int, delayMs);
    XSession x(WindowManager::None);
    QString error;
    QVERIFY2(x.start(&error), qPrintable(error));
    QVERIFY(writeFile(confPath(x), "[Start]\nTop=1500\nLeft=3000\n"));
    program_ = x.launch(ZELQ_PATH, {}, x.programEnvironment("Asia/Kathmandu"));
    QVERIFY(program_->waitForStarted(5000));
    // The race itself: how long after the program the window manager starts. This pause
    // is the case's input, not a wait for something the test needs.
    QThread::msleep(delayMs);
    QVERIFY2(x.startWindowManager(wm_, &error, false, false), qPrintable(error));
    std::optional<quint32> window;
    std::optional<Seen> now;
    const QPoint place(200, 100);
    const bool shown = waitFor(
        [&] {
            if (!window)
                window = x.findWindow("Vintora", 0, program_->processId());
            if (!window)
                return false;
            now = seen(x, *window);
            const auto frame = x.frameOf(*window);
            return now && !now->frame.isNull() && frame && *frame != *window
                   && (now->outer().topLeft() == place || now->client.topLeft() == place);
        },
        20000);
    QVERIFY2(shown, qPrintable(QString("the window did not show framed at its place: %1\n%2")
                                   .arg(describe(now),
                                        x.run("xwininfo", {"-root", "-tree"}).value_or(""))));
    // Stored as it is at the end: a window manager may still settle its frame around the
    // client just after it shows (fluxbox adopts in place, then applies the gravity).
    const auto last = seen(x, *window);
    QVERIFY(last);
    QVERIFY2(last->outer().topLeft() == place || last->client.topLeft() == place,
             qPrintable(describe(last)));
    const QByteArray conf = end(x);
    QCOMPARE(keyLine(conf, "Top"), "Top=" + QByteArray::number(last->outer().y() * 15));
    QCOMPARE(keyLine(conf, "Left"), "Left=" + QByteArray::number(last->outer().x() * 15));
}

void TestEndToEndPlace::windowManagerReplaced()
{
    // A window manager replaced while the program runs: the window stays shown, framed by
    // the new one, and where it was; the place stored is the frame's corner as it is then.
    XSession x(wm_);
    QString error;
    QVERIFY2(x.start(&error), qPrintable(error));
    const quint32 w = start(x, "[Start]\nTop=1500\nLeft=3000\n", {}, Full, FullLeast, 1);
    QVERIFY(w);
    const Seen before = *seen(x, w);
    // Each is replaced by openbox the way a user does it (openbox by a new openbox), but
    // fluxbox, which takes no hand-over: it ends first, as one that crashed, and the X
    // server gives its windows back to the root.
    const bool handOver = wm_ != WindowManager::Fluxbox;
    if (!handOver)
        x.stop(x.windowManager());
    QVERIFY2(x.startWindowManager(WindowManager::Openbox, &error, handOver), qPrintable(error));
    std::optional<Seen> now;
    const bool framed = waitFor([&] {
        now = seen(x, w);
        const auto frame = x.frameOf(w);
        return now && frame && *frame != w
               && x.findWindows("Vintora", program_->processId()).size() == 1;
    });
    QVERIFY2(framed, qPrintable(describe(now)));
    QVERIFY2(now->client.topLeft() == before.client.topLeft()
                 || now->outer().topLeft() == before.outer().topLeft(),
             qPrintable(describe(before) + " before, " + describe(now) + " after"));
    const QByteArray conf = end(x);
    now = std::nullopt;
    QVERIFY2(!keyLine(conf, "Top").isEmpty(), conf.constData());
}

void TestEndToEndPlace::waylandKeepsPlace()
{
    if (wm_ != WindowManager::Openbox)
        QSKIP("run with the default window manager only");
    // No X display at all: the window's place is unknown, and the file keeps what it held
    // (a place, or none); every other key is written, "On Top" with them.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString run = home.filePath("run");
    QVERIFY(QDir().mkpath(run));
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", home.filePath("system-config"));
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.start("weston", {"--backend=headless-backend.so", "--socket=wayland-place",
                            "--idle-time=0", "--no-config"});
    if (!weston.waitForStarted(5000))
        QSKIP("weston cannot run here");
    if (!waitFor([&] { return QFile::exists(run + "/wayland-place"); }, 20000)
        || weston.state() != QProcess::Running)
        QSKIP(qPrintable("weston did not start: " + weston.readAllStandardError()));
    env.insert("WAYLAND_DISPLAY", "wayland-place");
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("TZ", "Asia/Kathmandu");
    env.insert("LC_ALL", "en_GB.UTF-8");
    // The protocol's log says when the window has been made and shown.
    env.insert("WAYLAND_DEBUG", "client");
    // Under LeakSanitizer: Qt sets up EGL through a Mesa driver that is unloaded before
    // the check, whose frames only a full unwinding names for the suppressions.
    env.insert("LSAN_OPTIONS", "fast_unwind_on_malloc=0");
    const QString conf = home.filePath("config/ZELQ/ZELQ.conf");
    for (const QByteArray &held : {QByteArray("Top=1500\nLeft=3000\n"), QByteArray()}) {
        QVERIFY(writeFile(conf, "[Start]\n" + held + "On Top=True\nLarge=False\n"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(ZELQ_PATH, {});
        QVERIFY(program.waitForStarted(5000));
        QByteArray log;
        QVERIFY2(waitFor([&] {
                     log += program.readAllStandardError();
                     return log.contains("wl_surface") && log.contains(".commit(")
                            && log.contains("xdg_toplevel");
                 }),
                 log.right(2000).constData());
        // Leave a little of the log unread: the pipe must not fill while it runs.
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        // What it said last, should it have ended otherwise (a crash gives its signal).
        log += program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(QStringLiteral("%1 %2, after:\n")
                                .arg(program.exitStatus() == QProcess::NormalExit
                                         ? QStringLiteral("status")
                                         : QStringLiteral("signal"))
                                .arg(program.exitCode())
                            + QString::fromLocal8Bit(log.right(3000))));
        const QByteArray written = readFile(conf);
        QCOMPARE(keyLine(written, "Top"), held.isEmpty() ? QByteArray() : QByteArray("Top=1500"));
        QCOMPARE(keyLine(written, "Left"), held.isEmpty() ? QByteArray() : QByteArray("Left=3000"));
        QCOMPARE(keyLine(written, "On Top"), QByteArray("On Top=True"));
        QVERIFY2(!keyLine(written, "Location 1").isEmpty(), written.constData());
    }
    weston.kill();
    weston.waitForFinished(3000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEndToEndPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_place.moc"
