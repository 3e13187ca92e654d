// Planning a time with the real program, build/bin/zelq, on a virtual X display with the
// window manager E2E_WM names (openbox by default; icewm, fluxbox, xfwm4). Keys and wheel
// notches go through the XTest extension (xdotool) as a user's do, past the window
// manager's own bindings; File > Copy Clocks puts the clocks on the clipboard, which this
// process, a client of the same display, reads back. The local zone is a POSIX rule of the
// test's own, the moment one libfaketime fixes just before its summer time begins; three
// places follow their zones of the system's database, one keeps its values by hand.
#include "testfiles.h"
#include "xsession.h"

#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

// Standard time UTC+1, summer time UTC+2 from 01:00 UTC on the last Sunday of March to
// 01:00 UTC on the last Sunday of October.
constexpr const char *LocalRule = "VLT-1VLS,M3.5.0/2,M10.5.0/3";
// The catalogue: Sydney on summer time then (the local zone is not), Kathmandu at
// UTC+5:45, St John's on summer time at UTC-2:30, and Mumbai, which no zone of the
// database is named after, at its own +5:30 with its box clear.
constexpr const char *DataFile = "Sydney,600,60\nKathmandu,345,0\nSt Johns,-210,60\n"
                                 "Mumbai,330,0\n";
struct Place {
    const char *name;
    const char *zone; // null: by hand
    int minutes;      // by hand: the offset
};
constexpr Place Places[4] = {{"Sydney", "Australia/Sydney", 0},
                             {"Kathmandu", "Asia/Kathmandu", 0},
                             {"St Johns", "America/St_Johns", 0},
                             {"Mumbai", nullptr, 330}};
constexpr const char *FirstSettings = "[Start]\nLocation 1=Sydney\nLocation 2=Kathmandu\n"
                                      "Location 3=St Johns\nLocation 4=Mumbai\n";

// 2027-03-28 00:02:37 UTC, 01:02 local standard time: the summer time begins 57 minutes
// on, and the first quarter-hour step (to 01:15) is 12 minutes away, far more than a run
// takes.
qint64 startInstant()
{
    return QDateTime(QDate(2027, 3, 28), QTime(0, 2, 37), QTimeZone::utc()).toSecsSinceEpoch();
}

// The local rule's offset from UTC at an instant, in seconds: the C library applies it,
// as TZ of this process (main sets it).
int localOffset(qint64 utc)
{
    const time_t t = time_t(utc);
    struct tm tm {};
    localtime_r(&t, &tm);
    return int(tm.tm_gmtoff);
}

QString clockLine(const QString &name, qint64 utc, int offset)
{
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(utc + offset, QTimeZone::utc());
    return QStringLiteral("%1: %2 (%3)")
        .arg(name, QLocale::c().toString(wall, QStringLiteral("ddd d MMM yyyy HH:mm")),
             offsetText(offset));
}

// What Copy Clocks must give for an instant: the local clock, then the four places.
QStringList expectedLines(qint64 utc)
{
    QStringList lines {clockLine(QStringLiteral("Local Time"), utc, localOffset(utc))};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc());
    for (const Place &p : Places)
        lines << clockLine(QString::fromLatin1(p.name), utc,
                           p.zone ? QTimeZone(p.zone).offsetFromUtc(at) : p.minutes * 60);
    return lines;
}

// The first local quarter hour after an instant, as UTC.
qint64 nextLocalQuarter(qint64 utc)
{
    const qint64 local = utc + localOffset(utc);
    return (local / 900 + 1) * 900 - localOffset(utc);
}

} // namespace

class TestEndToEndPlan : public QObject {
    Q_OBJECT
public:
    TestEndToEndPlan(XSession &x, WindowManager wm, QString noSession)
        : x_(x), wm_(wm), noSession_(std::move(noSession))
    {
    }

private slots:
    void initTestCase();
    void keysAndWheelPlanTheClocks();
    void plannedEndLeavesSettings();
    void cleanup();

private:
    // Starts the program on the settings conf and waits until its window is framed and
    // has the focus.
    bool start(const QByteArray &conf);
    // Sends an xdotool command (keys, pointer, wheel) through the XTest extension.
    bool send(const QStringList &args) const { return x_.run("xdotool", args).has_value(); }
    bool key(const QString &k) const { return send({"key", "--clearmodifiers", k}); }
    // Ctrl+Shift+C in the program, and the lines it put on the clipboard; empty when it
    // put none within a few seconds.
    QStringList copied();
    // Whether lines are the clocks at a minute the program may show as now.
    bool live(const QStringList &lines) const;
    // Closes the window as the window manager's close box does, and gives the exit code.
    int close();
    QString confPath() const
    {
        return x_.environment().value("XDG_CONFIG_HOME") + "/ZELQ/ZELQ.conf";
    }

    XSession &x_;
    const WindowManager wm_;
    const QString noSession_;
    QTemporaryDir programDir_;
    QString programPath_;
    QProcess *program_ = nullptr;
    quint32 window_ = 0;
    QElapsedTimer sinceLaunch_;
    int copies_ = 0;
};

void TestEndToEndPlan::initTestCase()
{
    if (!noSession_.isEmpty())
        QSKIP(qPrintable(windowManagerName(wm_) + " cannot run here: " + noSession_));
    // The rule as this process reads it: summer time 57 minutes after the start.
    const qint64 change = startInstant() + 57 * 60 + 23;
    QCOMPARE(localOffset(change - 1), 3600);
    QCOMPARE(localOffset(change), 7200);
    for (const Place &p : Places)
        QVERIFY2(!p.zone || QTimeZone(p.zone).isValid(), p.zone);
    // The program reads its catalogue beside itself.
    QVERIFY(programDir_.isValid());
    programPath_ = programDir_.filePath("zelq");
    QVERIFY(QFile::copy(ZELQ_PATH, programPath_));
    QVERIFY(QFile::setPermissions(programPath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner));
    QVERIFY(writeFile(programDir_.filePath("ZELQ.dat"), DataFile));
}

void TestEndToEndPlan::cleanup()
{
    if (program_ && program_->state() != QProcess::NotRunning)
        x_.stop(program_);
    program_ = nullptr;
}

bool TestEndToEndPlan::start(const QByteArray &conf)
{
    if (!writeFile(confPath(), conf))
        return false;
    QProcessEnvironment env = x_.programEnvironment(LocalRule);
    env.insert("LD_PRELOAD", FAKETIME_LIB);
    env.insert("FAKETIME_FMT", "%s");
    env.insert("FAKETIME", "@" + QString::number(startInstant()));
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("FAKETIME_DISABLE_SHM", "1");
    sinceLaunch_.start();
    program_ = x_.launch(programPath_, {}, env);
    if (!program_->waitForStarted(5000))
        return false;
    const auto window = x_.findWindow("Vintora", 30000, program_->processId());
    if (!window) {
        qWarning() << "no window:" << program_->readAllStandardError() << x_.report();
        return false;
    }
    window_ = *window;
    if (!waitFor([&] {
            const auto frame = x_.frameOf(window_);
            return frame && *frame != window_;
        })) {
        qWarning("the window manager did not frame the window");
        return false;
    }
    return x_.activate(window_);
}

QStringList TestEndToEndPlan::copied()
{
    // The clipboard is this process's first, so that a copy shows as its change of owner.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString mark = QStringLiteral("not copied %1").arg(++copies_);
    clipboard->setText(mark);
    if (!key("ctrl+shift+c"))
        return {};
    QString text;
    waitFor(
        [&] {
            text = clipboard->text();
            return !text.isEmpty() && text != mark;
        },
        5000);
    return text == mark ? QStringList() : text.split('\n');
}

bool TestEndToEndPlan::live(const QStringList &lines) const
{
    // The program's clock began at the start instant when it was launched, or a moment after.
    const qint64 from = startInstant(), to = from + sinceLaunch_.elapsed() / 1000 + 1;
    for (qint64 minute = from / 60; minute <= to / 60; ++minute)
        if (lines == expectedLines(std::max(from, minute * 60)))
            return true;
    return false;
}

int TestEndToEndPlan::close()
{
    // The window manager's Close, which asks the window to close (WM_DELETE_WINDOW) as its
    // close box does; each of these binds it to Alt+F4.
    if (!key("alt+F4") || !program_->waitForFinished(15000)
        || program_->exitStatus() != QProcess::NormalExit) {
        qWarning() << "the program did not end:" << program_->readAllStandardError();
        return -1;
    }
    return program_->exitCode();
}

void TestEndToEndPlan::keysAndWheelPlanTheClocks()
{
    QVERIFY(start(FirstSettings));
    // Live first: also until the places have found their zones, which they look up once
    // the window shows.
    QStringList got;
    QVERIFY2(waitFor([&] { return live(got = copied()); }, 30000),
             qPrintable("not the clocks now: " + got.join(" | ")));

    // Each step from the planned moment before it, copied at once: the program takes the
    // keys and notches in the order they were sent.
    const QString window = QString::number(window_);
    struct Step {
        const char *what;
        QStringList xdotool;
        int minutes; // from the moment before
    };
    const Step steps[] = {
        {"Alt+Page Down, into summer time", {"key", "--clearmodifiers", "alt+Next"}, 60},
        {"Alt+Left", {"key", "--clearmodifiers", "alt+Left"}, -15},
        // The centre face lies 144 to 217 pixels from the client area's left and 88 to
        // 161 below the menu bar, which is less than 40 pixels high.
        {"the wheel away from the user, over the centre face",
         {"mousemove", "--window", window, "180", "150", "click", "4"},
         15},
        {"Shift+wheel towards the user", {"keydown", "shift", "click", "5", "keyup", "shift"}, -60},
        {"Alt+Page Up, back across the change", {"key", "--clearmodifiers", "alt+Prior"}, -60},
        {"the wheel towards the user", {"click", "5"}, -15},
        {"Alt+Right", {"key", "--clearmodifiers", "alt+Right"}, 15},
    };
    // The first step goes to the next local quarter hour: the program's now is a few
    // seconds past the start.
    qint64 planned = nextLocalQuarter(startInstant());
    QVERIFY(key("alt+Right"));
    got = copied();
    QVERIFY2(got == expectedLines(planned),
             qPrintable("Alt+Right from now: " + got.join(" | ") + "\ninstead of "
                        + expectedLines(planned).join(" | ")));
    for (const Step &s : steps) {
        QVERIFY2(send(s.xdotool), s.what);
        planned += s.minutes * 60;
        got = copied();
        QVERIFY2(got == expectedLines(planned),
                 qPrintable(QString(s.what) + ": " + got.join(" | ") + "\ninstead of "
                            + expectedLines(planned).join(" | ")));
    }

    // Alt+Shift+arrows: openbox keeps them for itself (it sends the window to the desktop
    // beside), and the program never sees them; every other window manager here passes
    // them on, and each steps an hour.
    for (const auto &[k, hours] :
         {std::pair("alt+shift+Right", 1), std::pair("alt+shift+Left", -1)}) {
        QVERIFY(key(k));
        // Back to the window, on whichever desktop it is now.
        QVERIFY(x_.activate(window_));
        const QString desktop = x_.property(window_, "_NET_WM_DESKTOP").value_or("none");
        got = copied();
        const bool reached = got == expectedLines(planned + hours * 3600);
        qInfo("under %s, %s %s; the window is on desktop %s", qPrintable(windowManagerName(wm_)), k,
              reached ? "steps an hour" : "changes nothing", qPrintable(desktop));
        if (reached)
            planned += hours * 3600;
        else if (wm_ != WindowManager::Openbox)
            QFAIL(qPrintable(QString(k) + " did not step an hour: " + got.join(" | ")));
        else
            QVERIFY2(got == expectedLines(planned),
                     qPrintable(QString(k) + ": " + got.join(" | ")));
    }

    // Esc: the clocks now again, and the run ends unplanned.
    QVERIFY(key("Escape"));
    got = copied();
    QVERIFY2(live(got), qPrintable("after Esc: " + got.join(" | ")));
    QCOMPARE(close(), 0);
}

void TestEndToEndPlan::plannedEndLeavesSettings()
{
    // The settings an unplanned run writes, then a run on them ended while the clocks
    // show summer time (now is standard time): the file stays as it was, byte for byte.
    QVERIFY(start(FirstSettings));
    QStringList got;
    QVERIFY2(waitFor([&] { return live(got = copied()); }, 30000),
             qPrintable("not the clocks now: " + got.join(" | ")));
    QCOMPARE(close(), 0);
    const QByteArray unplanned = readFile(confPath());
    QVERIFY2(unplanned.contains("\nLocation 1=Sydney\n"), unplanned.constData());

    QVERIFY(start(unplanned));
    QVERIFY2(waitFor([&] { return live(got = copied()); }, 30000),
             qPrintable("not the clocks now: " + got.join(" | ")));
    QVERIFY(key("alt+Right"));
    QVERIFY(key("alt+Next"));
    const qint64 planned = nextLocalQuarter(startInstant()) + 3600;
    got = copied();
    QCOMPARE(got, expectedLines(planned));
    QCOMPARE_NE(localOffset(planned), localOffset(startInstant()));
    QCOMPARE(close(), 0);
    QCOMPARE(readFile(confPath()), unplanned);
}

// The session's own configuration folders keep the user's and the system's settings out.
// openbox reads its default key bindings only from there, and its few built-in ones leave
// Alt+Shift+arrows free: it gets the distribution's file, as on a user's fresh account.
// icewm, fluxbox and xfwm4 find their defaults elsewhere or have them built in.
bool giveDefaultKeys(const XSession &x, WindowManager wm)
{
    if (wm != WindowManager::Openbox)
        return true;
    const QByteArray rc = readFile("/etc/xdg/openbox/rc.xml");
    return !rc.isEmpty()
           && writeFile(x.environment().value("XDG_CONFIG_HOME") + "/openbox/rc.xml", rc);
}

int main(int argc, char **argv)
{
    const WindowManager wm = chosenWindowManager();
    XSession x(wm);
    QString error;
    bool up = giveDefaultKeys(x, wm);
    if (!up)
        error = "its default key bindings are missing";
    up = up && x.start(&error);
    if (up) {
        qputenv("DISPLAY", x.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("XDG_RUNTIME_DIR", x.environment().value("XDG_RUNTIME_DIR").toLocal8Bit());
    } else {
        // Only to report the skip.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The local rule is this process's own zone too, for the expected clocks.
    qputenv("TZ", LocalRule);
    tzset();
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        TestEndToEndPlan test(x, wm, up ? QString() : error);
        result = QTest::qExec(&test, argc, argv);
    } // the connection to the display closes before the session kills the server
    return result;
}

#include "tst_e2e_plan.moc"
