// A virtual X display with a window manager, on which the end-to-end test runs the real
// program as a user would see it: Xvfb on a display number the server picks itself,
// openbox on it, and the X utilities that the test queries it with. Every process the
// session starts is killed when the session ends, and dies with the test process if
// that is killed first, so no server outlives a failed or timed-out run.
#pragma once

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The window managers a session can run; openbox unless a suite chooses another.
enum class WindowManager { Openbox, Icewm, Fluxbox, Xfwm4, None };
// Its command's name, as the suites' tables and messages name it.
QString windowManagerName(WindowManager wm);
// The one the environment's E2E_WM names, as each window manager's run of a suite sets
// it; openbox when it names none of them.
WindowManager chosenWindowManager();

class XSession {
public:
    explicit XSession(WindowManager wm = WindowManager::Openbox);
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts Xvfb and the window manager; false with the reason in error.
    bool start(QString *error);
    // Starts a window manager on the running display, in place of the one there when
    // replace is set, and waits until it frames a new window; false with the reason.
    // waitUntilReady false: returns once it runs, for a program started in the race.
    bool startWindowManager(WindowManager wm, QString *error, bool replace = false,
                            bool waitUntilReady = true);
    // Waits until the window manager last started frames a new window.
    bool waitUntilManaging(QString *error);
    // The window manager last started, or null.
    QProcess *windowManager() const { return wmProcess_; }
    QString display() const { return display_; }

    // An environment for programs on this display: DISPLAY, and a home of its own so
    // that no user file is read or written.
    QProcessEnvironment environment() const;
    // The same for the program under test: on Qt's X11 platform, in the local zone tz,
    // in a British English locale.
    QProcessEnvironment programEnvironment(const QString &tz) const;

    // Starts a program that the session kills when it ends.
    QProcess *launch(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env);
    // Ends one program the session launched, at once.
    void stop(QProcess *process);

    // Runs an X utility to its end within timeoutMs; its standard output, or nullopt
    // when it could not start, failed or took too long.
    std::optional<QString> run(const QString &program, const QStringList &args,
                               int timeoutMs = 10000) const;

    // The top-level window named exactly so, waiting at most timeoutMs for it to map.
    std::optional<quint32> findWindow(const QString &name, int timeoutMs) const;
    // The same among the windows of one process, when several show the same name.
    std::optional<quint32> findWindow(const QString &name, int timeoutMs, qint64 pid) const;
    // Waits at most timeoutMs until no window named exactly so shows; false if one still does.
    bool waitUntilGone(const QString &name, int timeoutMs) const;
    // Every mapped window named exactly so (of one process when pid > 0), at once; empty
    // when there is none.
    std::vector<quint32> findWindows(const QString &name, qint64 pid = 0) const;
    // Gives a window the focus through the window manager and waits until it has it.
    bool activate(quint32 window) const;
    // The outer geometry of a client window: its window manager frame's place and size.
    std::optional<QRect> frameGeometry(quint32 window) const;
    // A window's place on the screen and its size.
    std::optional<QRect> geometry(quint32 window) const;
    // The window manager's frame around a client: its ancestor that is a child of the root.
    std::optional<quint32> frameOf(quint32 window) const;
    // For a failure's message: each process the session started, whether it still runs,
    // and what it wrote to its error output so far.
    QString report() const;
    // One property as xprop prints it after the name ("= ..." part), or nullopt.
    std::optional<QString> property(quint32 window, const QString &name) const;
    // Whether the window manager keeps the window above the others.
    bool above(quint32 window) const;

    // Waits for a program just launched to map its window named name, framed at
    // frameSize, and gives it the focus; the window, or nullopt with the reason in why.
    std::optional<quint32> waitForMainWindow(QProcess *program, const QString &name,
                                             QSize frameSize, QString *why) const;
    // Whether the process shows a menu: one of its windows is a mapped pop-up.
    bool showsMenu(qint64 pid) const;
    // Presses keys in turn, as xdotool names them, in the window that has the focus, and
    // waits for what each does to a menu: a key that opens one (alt+letter) until it
    // shows, a key pressed in an open menu until it has gone. Other keys wait for
    // nothing; the caller waits for their effect. False when a key could not be sent or
    // its menu never came or went.
    bool keys(qint64 pid, const QStringList &keys, int timeoutMs = 10000) const;

private:
    bool startOnce(QString *error);
    WindowManager wm_;
    QProcess *wmProcess_ = nullptr;
    void stopAll();
    // False at once when the window manager wm has ended.
    bool waitForWindowManager(QProcess *wm, int timeoutMs) const;
    bool waitForManagedWindow(int timeoutMs);

    QTemporaryDir home_;
    QString display_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Waits until check holds, at most timeoutMs, taking events meanwhile; false when it
// never did.
inline bool waitFor(const std::function<bool()> &check, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!check()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The main() of an end-to-end test: starts the session, then runs Test, made with the
// session, in an application on the same display, so that it can grab the screen.
template <typename Test>
int runUnderXSession(int argc, char **argv)
{
    XSession x;
    QString error;
    if (!x.start(&error)) {
        std::fprintf(stderr, "FAIL: no X session: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", x.environment().value("XDG_RUNTIME_DIR").toLocal8Bit());
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        Test test(x);
        result = QTest::qExec(&test, argc, argv);
    } // the connection to the display closes before the session kills the server
    return result;
}
