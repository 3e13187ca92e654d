/*
 * Brings up a virtual X display with a window manager and drives it through command-line X
 * utilities. Long-running processes are kept in processes_ in the order they start: the server,
 * the window manager, then probe windows and the tests' own programs. display_ is set once the
 * server has reported its number, and environment(), which what follows runs with, depends on it.
 * Queries go through run() or findWindows(), which use a short-lived process for each call, parse
 * its printed text and give nullopt or an empty list on failure. The waiting methods poll those
 * queries until a deadline.
 */
#include "xsession.h"

#include <cstdio>

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// In the child before exec: die with the test process, however it ends.
void dieWithParent()
{
    // The setting outlives exec, so the kernel kills the launched program when the thread that
    // started it ends, even if no destructor runs.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The suites send these themselves: a run under nohup must not hand its ignore on.
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// The form handed to xwininfo and xprop: 41943043 becomes 0x2800003.
QString hexId(quint32 window)
{
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

std::optional<int> field(const QString &text, const QString &label)
{
    // Anchored to a whole line, so that "Width" finds "  Width: 640" but not a line that merely
    // contains the word. The optional minus admits a window that begins left of or above the
    // screen.
    const QRegularExpression re(
        QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QRegularExpression::escape(label)),
        QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

std::optional<quint32> windowId(const QString &text, const QString &label)
{
    // Not anchored at the end as field() is, because xwininfo prints more after the id, such as
    // the window's name.
    const QRegularExpression re(
        QStringLiteral("%1:\\s*(0x[0-9a-fA-F]+)").arg(QRegularExpression::escape(label)));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // More hex digits than 32 bits can hold make the conversion fail, and the caller gets nullopt
    // instead of a wrong id.
    bool ok = false;
    const quint32 id = m.captured(1).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(id) : std::nullopt;
}

} // namespace

// The name is also the command that startWindowManager() runs and the value E2E_WM is compared
// with, so a change here alters all three.
QString windowManagerName(WindowManager wm)
{
    switch (wm) {
    case WindowManager::Openbox:
        return QStringLiteral("openbox");
    case WindowManager::Icewm:
        return QStringLiteral("icewm");
    case WindowManager::Fluxbox:
        return QStringLiteral("fluxbox");
    case WindowManager::Xfwm4:
        return QStringLiteral("xfwm4");
    case WindowManager::None:
        break;
    }
    return QStringLiteral("none");
}

WindowManager chosenWindowManager()
{
    // The comparison is exact and case-sensitive: "icewm" selects Icewm, while "IceWM", an unset
    // variable and "none" all end at openbox, since None is not in the list.
    const QByteArray name = qgetenv("E2E_WM");
    for (WindowManager wm : {WindowManager::Openbox, WindowManager::Icewm, WindowManager::Fluxbox,
                             WindowManager::Xfwm4})
        if (name == windowManagerName(wm).toUtf8())
            return wm;
    return WindowManager::Openbox;
}

XSession::XSession(WindowManager wm) : wm_(wm) {}

// The body runs before the members are destroyed, so the processes are ended before home_ removes
// the folder they write to.
XSession::~XSession()
{
    stopAll();
}

// error must not be null. After a false return nothing is left running, error holds the last
// attempt's reason, and report() is empty because stopAll() has cleared the list.
bool XSession::start(QString *error)
{
    // On a loaded machine openbox now and then cannot open the display it is given and
    // ends at once: such a session is ended and started afresh, four times at most.
    for (int attempt = 1;; ++attempt) {
        if (startOnce(error))
            return true;
        // Also done after the last attempt, before the count is looked at. home_ is kept, so a new
        // attempt reuses the same folder.
        stopAll();
        if (attempt == 5)
            return false;
        std::fprintf(stderr, "X session, attempt %d: %s; starting again\n", attempt,
                     qPrintable(*error));
    }
}

void XSession::stopAll()
{
    // The programs first, the window manager next, the server last.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        (*it)->kill();
        (*it)->waitForFinished(3000);
    }
    // Destroys the QProcess objects, so every pointer that launch() gave out is invalid from here
    // on. wmProcess_ points to one of them and has to be reset along with the list.
    processes_.clear();
    wmProcess_ = nullptr;
}

bool XSession::startOnce(QString *error)
{
    if (!home_.isValid()) {
        *error = QStringLiteral("no temporary folder for the session");
        return false;
    }
    QDir(home_.path()).mkpath(QStringLiteral("run"));
    // XDG_RUNTIME_DIR is expected to be open to its owner alone, and Qt warns about other
    // permissions.
    QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The server picks a free display number and writes it to its standard output.
    QProcess *server = launch(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-dpi"),
         QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
        QProcessEnvironment::systemEnvironment());
    // Tells only that the program runs. The display can be used once its number has arrived, which
    // the loop below waits for.
    if (!server->waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb does not start: ") + server->errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // Reads until the newline, since output may come in pieces: a "1" alone could be the first
    // half of "12\n". The loop also ends when the server does, and each wait gets only what is
    // left of the ten seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && server->state() == QProcess::Running) {
        server->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += server->readAllStandardOutput();
    }
    // An empty or partial answer after a timeout or an early end shows up here: empty text does
    // not convert, and the server's error output becomes the reason.
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("Xvfb gave no display number: ")
                 + QString::fromLocal8Bit(server->readAllStandardError());
        return false;
    }
    // The number 12 gives ":12". This has to come before the window manager starts, because
    // environment() passes display_ on to it.
    display_ = QStringLiteral(":%1").arg(number);

    // With None the session counts as started as soon as the display is there, and wmProcess_
    // stays null.
    return wm_ == WindowManager::None || startWindowManager(wm_, error);
}

// Builds the command line for the window manager, launches it, lets the earlier one leave if it is
// being replaced, and then waits for readiness. A caller that passes waitUntilReady as false can
// call waitUntilManaging() later.
bool XSession::startWindowManager(WindowManager which, QString *error, bool replace,
                                  bool waitUntilReady)
{
    const QString name = windowManagerName(which);
    QProcessEnvironment env = environment();
    QString program = name;
    QStringList args;
    switch (which) {
    case WindowManager::Openbox:
        args << QStringLiteral("--sm-disable");
        break;
    case WindowManager::Icewm:
        break;
    case WindowManager::Fluxbox:
        // Its own folder for the files it writes at its first start.
        env.insert(QStringLiteral("HOME"), home_.filePath(QStringLiteral("fluxbox")));
        QDir().mkpath(home_.filePath(QStringLiteral("fluxbox")));
        break;
    case WindowManager::Xfwm4:
        // Its settings come through D-Bus (xfconf): a session bus of its own.
        program = QStringLiteral("dbus-run-session");
        // Gives "dbus-run-session -- xfwm4 --compositor=off". The "--" ends the wrapper's own
        // options, so what follows it, including a --replace added below, reaches xfwm4. The
        // process kept in wmProcess_ is then the wrapper, and messages that use its program name
        // say so.
        args << QStringLiteral("--") << name << QStringLiteral("--compositor=off");
        // Keeps GTK from looking for the accessibility bus.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        break;
    case WindowManager::None:
        return true;
    }
    if (replace)
        args << QStringLiteral("--replace");
    // Taken before wmProcess_ is overwritten, to wait for the old window manager further down. The
    // old process stays in processes_ and still appears in report().
    QProcess *previous = wmProcess_;
    QProcess *wm = launch(program, args, env);
    wmProcess_ = wm;
    if (!wm->waitForStarted(5000)) {
        *error = name + QStringLiteral(" does not start: ") + wm->errorString();
        return false;
    }
    // The old window manager is not killed here: it has to give way to the new one by itself,
    // within 20 seconds.
    if (replace && previous && !previous->waitForFinished(20000)) {
        *error = name + QStringLiteral(" did not take over from the window manager before it");
        return false;
    }
    return !waitUntilReady || waitUntilManaging(error);
}

// Waits in two stages: up to 30 seconds for the window manager to announce itself on the root
// window, then up to 20 for it to frame a probe. The first alone is not enough, as
// waitForManagedWindow() explains.
bool XSession::waitUntilManaging(QString *error)
{
    QProcess *wm = wmProcess_;
    const QString name = wm ? wm->program() : QStringLiteral("no window manager");
    // Reading the error output takes it out of QProcess's buffer, so text put into this message
    // does not appear again in a later report().
    if (!wm || !waitForWindowManager(wm, 30000)) {
        *error = QStringLiteral("%1 did not take over the display %2 (%3): %4")
                     .arg(name, display_,
                          wm && wm->state() == QProcess::Running ? QStringLiteral("still running")
                                                                 : QStringLiteral("ended"),
                          wm ? QString::fromLocal8Bit(wm->readAllStandardError()).trimmed()
                             : QString());
        return false;
    }
    if (!waitForManagedWindow(20000)) {
        *error = name + QStringLiteral(" does not frame a new window");
        return false;
    }
    return true;
}

bool XSession::waitForManagedWindow(int timeoutMs)
{
    // openbox announces itself before it frames windows: a window mapped in between has
    // been seen to stay unmanaged and unmapped. A probe window, framed, shows that the
    // window manager is at work before any program of the test starts.
    const QDeadlineTimer deadline(timeoutMs);
    // Each round maps a new probe, because one mapped too early may never be framed however long
    // it is watched. With 20 seconds and at most 3 for a probe, that makes about seven tries.
    while (!deadline.hasExpired()) {
        QProcess *probe = launch(QStringLiteral("xev"),
                                 {QStringLiteral("-name"), QStringLiteral("xsession-probe")},
                                 environment());
        bool framed = false;
        const QDeadlineTimer attempt(std::min<qint64>(3000, deadline.remainingTime()));
        while (!framed && !attempt.hasExpired()) {
            for (quint32 w : findWindows(QStringLiteral("xsession-probe"))) {
                const auto frame = frameOf(w);
                // frameOf() returns the window itself when it sits directly under the root, so
                // only a different id proves a frame. The "framed ||" keeps a hit from being
                // undone by the next window in the list.
                framed = framed || (frame && *frame != w);
            }
            if (!framed)
                QThread::msleep(100);
        }
        // Comes before the return, so that no probe stays on the screen for the tests to find. The
        // ended process keeps its entry in processes_, and report() lists it.
        stop(probe);
        if (framed)
            return true;
    }
    return false;
}

// Starts from the caller's environment, which keeps PATH and the like, and then points the display
// and the home folders at the session. Before the server has reported its number, DISPLAY comes
// out empty.
QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home_.filePath(QStringLiteral("system-config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
    // Left in place, these two could send a program to the developer's own desktop or another Qt
    // platform instead of the virtual display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// The session owns the process, and the pointer stays valid until stopAll(), even when the vector
// grows, because the vector holds only pointers. Starting is asynchronous: a program that cannot
// be run shows up in the caller's waitForStarted().
QProcess *XSession::launch(const QString &program, const QStringList &args,
                           const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setChildProcessModifier(dieWithParent);
    // Keeps standard output clear of warnings: startOnce() reads the display number from it, and
    // report() reads only the error output.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program, args);
    processes_.push_back(std::move(p));
    return processes_.back().get();
}

// The process stays in processes_, so its pointer is still valid and its exit still shows in
// report().
void XSession::stop(QProcess *process)
{
    process->kill();
    process->waitForFinished(3000);
}

// The process is local and never enters processes_, so report() does not mention it and its error
// output is lost. A non-zero exit code gives nullopt even if something was printed, while a
// success without output gives an empty string.
std::optional<QString> XSession::run(const QString &program, const QStringList &args,
                                     int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setChildProcessModifier(dieWithParent);
    p.start(program, args);
    // False also when the program could not be started. One that overran is killed and waited for,
    // so that p is not destroyed while it still runs.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Lists the processes in the order they were started. Reading empties their error buffers, so a
// second call shows only what was written since.
QString XSession::report() const
{
    QString text;
    for (const auto &p : processes_) {
        text += QStringLiteral("%1 (%2): %3\n")
                    .arg(p->program(),
                         p->state() == QProcess::Running
                             ? QStringLiteral("runs")
                             : QStringLiteral("ended with %1").arg(p->exitCode()),
                         QString::fromLocal8Bit(p->readAllStandardError()).trimmed());
    }
    return text;
}

bool XSession::waitForWindowManager(QProcess *wm, int timeoutMs) const
{
    // openbox names itself (_NET_SUPPORTING_WM_CHECK) early in its start-up, and a window
    // mapped before it has finished is never managed: it stays unmapped, without a frame.
    // The work area is the last thing it sets before it takes events.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const auto check = property(0, QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
        const auto area = property(0, QStringLiteral("_NET_WORKAREA"));
        // The "0x" shows that the property really holds a window id. The work area counts only in
        // a session made for openbox; for the others the id is enough. While the window manager
        // runs, the 50 ms wait below also sets the pace of the polling.
        if (check && check->contains(QStringLiteral("0x"))
            && ((area && !area->isEmpty()) || wm_ != WindowManager::Openbox))
            return true;
        // openbox that could not open the display ends at once; another start may work.
        if (wm->waitForFinished(50))
            return false;
    }
    return false;
}

std::optional<quint32> XSession::findWindow(const QString &name, int timeoutMs) const
{
    return findWindow(name, timeoutMs, 0);
}

std::optional<quint32> XSession::findWindow(const QString &name, int timeoutMs, qint64 pid) const
{
    // Polled rather than left to xdotool's own wait (--sync): xdotool gives up with an X
    // error when any window it looks at goes away meanwhile, as a starting program's
    // short-lived windows do.
    const QDeadlineTimer deadline(timeoutMs);
    // Searches before it looks at the deadline, so even a timeout of 0 gets one search. When
    // several windows match, the first that xdotool lists is returned.
    for (;;) {
        const std::vector<quint32> ids = findWindows(name, pid);
        if (!ids.empty())
            return ids.front();
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(100);
    }
}

// Does not go through run(), because it has to see the error output to tell a failed search from
// one without matches. An empty result can also mean that xdotool timed out or that all ten
// attempts met an error.
std::vector<quint32> XSession::findWindows(const QString &name, qint64 pid) const
{
    std::vector<quint32> ids;
    // xdotool exits with 1 both when nothing matches and when an X error stopped it (a
    // window that went away while it looked); only the error writes to stderr, and the
    // search is then made again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setChildProcessModifier(dieWithParent);
        // Its conditions are alternatives unless --all says that each must hold.
        QStringList args {QStringLiteral("search"), QStringLiteral("--all"),
                          QStringLiteral("--onlyvisible")};
        if (pid > 0)
            args << QStringLiteral("--pid") << QString::number(pid);
        // The anchors and the escaping make the name a literal for the whole title: "Clock" does
        // not find "Clock settings", and a dot or bracket in a name stands for itself.
        args << QStringLiteral("--name")
             << QStringLiteral("^%1$").arg(QRegularExpression::escape(name));
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return ids;
        }
        if (!p.readAllStandardError().trimmed().isEmpty()) {
            QThread::msleep(50);
            continue;
        }
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        // xdotool prints one decimal id per line, unlike the hex that xwininfo prints, hence the
        // conversion in base 10. Lines that are not numbers are dropped.
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const quint32 id = line.trimmed().toUInt(&ok);
            if (ok)
                ids.push_back(id);
        }
        break;
    }
    return ids;
}

// Only success matters, not output. The --sync wait has no limit of its own here; run()'s default
// of ten seconds ends it and gives false.
bool XSession::activate(quint32 window) const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                           QStringLiteral("--sync"), QString::number(window)})
        .has_value();
}

std::optional<QRect> XSession::frameGeometry(quint32 window) const
{
    const auto frame = frameOf(window);
    // For a window without a frame this is its own geometry, since frameOf() then returns the
    // window itself.
    return frame ? geometry(*frame) : std::nullopt;
}

bool XSession::waitUntilGone(const QString &name, int timeoutMs) const
{
    // Looks at least once, whatever the timeout, and returns as soon as a search comes back empty.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (findWindows(name).empty())
            return true;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

std::optional<QRect> XSession::geometry(quint32 window) const
{
    const auto out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(window)});
    if (!out)
        return std::nullopt;
    // The absolute values count from the screen's corner; the relative ones that xwininfo also
    // prints count from the parent, which for a framed client is the frame.
    const auto x = field(*out, QStringLiteral("Absolute upper-left X"));
    const auto y = field(*out, QStringLiteral("Absolute upper-left Y"));
    const auto w = field(*out, QStringLiteral("Width"));
    const auto h = field(*out, QStringLiteral("Height"));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRect(*x, *y, *w, *h);
}

// Climbs from parent to parent until the parent is the root. With client A inside B inside C, and
// C under the root, the third query returns C. A window that vanishes on the way makes xwininfo
// fail and gives nullopt, as does a climb of more than sixteen steps.
std::optional<quint32> XSession::frameOf(quint32 window) const
{
    quint32 current = window;
    for (int depth = 0; depth < 16; ++depth) {
        const auto out = run(QStringLiteral("xwininfo"),
                             {QStringLiteral("-tree"), QStringLiteral("-id"), hexId(current)});
        if (!out)
            return std::nullopt;
        const auto root = windowId(*out, QStringLiteral("Root window id"));
        const auto parent = windowId(*out, QStringLiteral("Parent window id"));
        if (!root || !parent)
            return std::nullopt;
        if (*parent == *root)
            return current;
        current = *parent;
    }
    return std::nullopt;
}

std::optional<QString> XSession::property(quint32 window, const QString &name) const
{
    // 0 is never the id of a real window, so it stands for the root here.
    const QStringList target = window == 0 ? QStringList {QStringLiteral("-root")}
                                           : QStringList {QStringLiteral("-id"), hexId(window)};
    const auto out = run(QStringLiteral("xprop"), target + QStringList {name}, 5000);
    // xprop exits with success even when the window lacks the property, so its text has to be
    // checked as well.
    if (!out || out->contains(QStringLiteral("not found")))
        return std::nullopt;
    // xprop puts "=" before some values and ":" before others, so the first of either ends the
    // name and type: "_NET_WM_STATE(ATOM) = X" gives "X".
    const int sep = out->indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return sep < 0 ? QString() : out->mid(sep + 1).trimmed();
}

QProcessEnvironment XSession::programEnvironment(const QString &tz) const
{
    QProcessEnvironment env = environment();
    // Puts back the variable that environment() removes, now with a fixed value. LC_ALL outranks
    // LANG and the other LC_ variables, so the developer's locale has no effect.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TZ"), tz);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    return env;
}

bool XSession::above(quint32 window) const
{
    const auto state = property(window, QStringLiteral("_NET_WM_STATE"));
    return state && state->contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

// The order matters: the process id exists only after the start, the frame only after the window
// is mapped, and activation goes through the window manager. why is written only on failure.
std::optional<quint32> XSession::waitForMainWindow(QProcess *program, const QString &name,
                                                   QSize frameSize, QString *why) const
{
    if (!program->waitForStarted(5000)) {
        *why = QStringLiteral("the program did not start: ") + program->errorString();
        return std::nullopt;
    }
    const auto window = findWindow(name, 20000, program->processId());
    if (!window) {
        *why = QStringLiteral("no window; the program %1: %2\n%3")
                   .arg(program->state() == QProcess::Running ? QStringLiteral("runs")
                                                              : QStringLiteral("ended"),
                        QString::fromLocal8Bit(program->readAllStandardError()),
                        run(QStringLiteral("xwininfo"),
                            {QStringLiteral("-root"), QStringLiteral("-tree")})
                            .value_or(QStringLiteral("no tree")));
        return std::nullopt;
    }
    std::optional<QRect> frame;
    // The window can be found before it is framed, so the size is polled. frame lives outside the
    // lambda to keep the last reading for the message, where -1 x -1 means that none could be
    // taken.
    if (!waitFor([&] {
            frame = frameGeometry(*window);
            return frame && frame->size() == frameSize;
        })) {
        *why = QStringLiteral("the frame is %1 x %2, not %3 x %4")
                   .arg(frame ? frame->width() : -1)
                   .arg(frame ? frame->height() : -1)
                   .arg(frameSize.width())
                   .arg(frameSize.height());
        return std::nullopt;
    }
    if (!activate(*window)) {
        *why = QStringLiteral("the window did not take the focus");
        return std::nullopt;
    }
    return window;
}

// Any mapped override-redirect window of the process counts, not just a menu. A window that goes
// away between the search and the xwininfo call is passed over.
bool XSession::showsMenu(qint64 pid) const
{
    const auto out = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid)});
    if (!out)
        return false; // none of its windows is mapped
    for (const QString &line : out->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint32 id = line.trimmed().toUInt(&ok);
        // A menu is a pop-up that the window manager does not frame (override-redirect),
        // whatever type it names: the single size's menu calls itself a normal window.
        const auto info = ok ? run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(id)})
                             : std::nullopt;
        if (info && info->contains(QStringLiteral("Override Redirect State: yes")))
            return true;
    }
    return false;
}

// timeoutMs applies to each key's wait, not to the whole sequence. For "alt+f", "q", "Tab" it
// waits for the menu to show, then for it to go, and then sends Tab without waiting. A key that
// leaves an open menu open, such as an arrow, therefore runs into the timeout and gives false.
bool XSession::keys(qint64 pid, const QStringList &keys, int timeoutMs) const
{
    for (const QString &k : keys) {
        const bool opens = k.startsWith(QStringLiteral("alt+"));
        // Has to be read before the key is sent, since afterwards the menu may already be gone. It
        // is false for a key that opens a menu, so at most one of the two waits below applies.
        const bool inMenu = !opens && showsMenu(pid);
        if (!run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), k}))
            return false;
        if (opens && !waitFor([&] { return showsMenu(pid); }, timeoutMs)) {
            std::fprintf(stderr, "%s opened no menu\n", qPrintable(k));
            return false;
        }
        if (inMenu && !waitFor([&] { return !showsMenu(pid); }, timeoutMs)) {
            std::fprintf(stderr, "%s left its menu open\n", qPrintable(k));
            return false;
        }
    }
    return true;
}
