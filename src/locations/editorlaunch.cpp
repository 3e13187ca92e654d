#include "locations/editorlaunch.h"

#include "core/settings.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vintora {

namespace {

// What the watcher writes to the pipe, once, before it ends.
struct Report {
    qint32 kind; // EditorOutcome::Kind
    qint32 code;
};

void writeReport(int fd, EditorOutcome::Kind kind, int code)
{
    const Report r {qint32(kind), qint32(code)};
    ssize_t n;
    do
        n = ::write(fd, &r, sizeof r);
    while (n < 0 && errno == EINTR);
}

qint64 monotonicMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The watcher, a process of its own whose parent has already ended. From the fork on,
// only calls that are safe after a fork of a threaded program: nothing allocates.
[[noreturn]] void runWatcher(const char *file, char *const argv[], int reportFd, int watchMs)
{
    // A reader that is gone must not end the watcher before the editor is started.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) < 0) {
        writeReport(reportFd, EditorOutcome::Kind::StartFailed, errno);
        ::_exit(1);
    }
    const pid_t editor = ::fork();
    if (editor < 0) {
        writeReport(reportFd, EditorOutcome::Kind::StartFailed, errno);
        ::_exit(1);
    }
    if (editor == 0) {
        // The editor starts clean: default signal handling, nothing blocked, a session
        // of its own (no hang-up or interrupt from the program's terminal), and none of
        // the program's files open. The exec pipe closes itself on success.
        for (int s = 1; s < NSIG; ++s)
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(file, argv, environ);
        const int error = errno;
        (void)!::write(execPipe[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    int error = 0;
    ssize_t n;
    do
        n = ::read(execPipe[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    if (n == sizeof error) {
        ::waitpid(editor, nullptr, 0);
        writeReport(reportFd, EditorOutcome::Kind::StartFailed, error);
        ::_exit(0);
    }
    // Started: watch it for a moment. An editor that hands the file to a running
    // instance and ends without error is fine; one that ends with an error is reported.
    const qint64 until = monotonicMs() + watchMs;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(editor, &status, WNOHANG);
        if (r == editor) {
            if (WIFSIGNALED(status))
                writeReport(reportFd, EditorOutcome::Kind::Killed, WTERMSIG(status));
            else if (WEXITSTATUS(status) != 0)
                writeReport(reportFd, EditorOutcome::Kind::Failed, WEXITSTATUS(status));
            else
                writeReport(reportFd, EditorOutcome::Kind::Running, 0);
            ::_exit(0);
        }
        if (r < 0 && errno != EINTR)
            break;
        if (monotonicMs() >= until)
            break;
        const timespec step {0, 20 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
    // Still running: the editor goes on as init's child when the watcher ends.
    writeReport(reportFd, EditorOutcome::Kind::Running, 0);
    ::_exit(0);
}

QString signalName(int signal)
{
    const char *name = sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QLatin1String(name) : QString::number(signal);
}

} // namespace

QString editorWarning(const EditorOutcome &outcome, const QString &dataPath,
                      const QString &settingsFile)
{
    const QString file = shortenedForMessage(dataPath);
    const QString hint = QStringLiteral("\n\nThe \"Editor\" key in the [Start] section of %1 picks "
                                        "the editor: a program and its arguments, for example "
                                        "Editor=gedit --new-window")
                             .arg(settingsFile.isEmpty()
                                      // no home folder: the file a user with one would have
                                      ? QStringLiteral("~/.config/ZELQ/ZELQ.conf")
                                      : shortenedForMessage(settingsFile));
    const EditorCommand &c = outcome.command;
    QString editor;
    switch (c.source) {
    case EditorSource::Setting:
        editor = QStringLiteral("The editor \"%1\"").arg(shortenedForMessage(c.program));
        break;
    case EditorSource::DesktopDefault:
        editor = QStringLiteral("The editor \"%1\" (the desktop's application for text, %2)")
                     .arg(shortenedForMessage(c.program), shortenedForMessage(c.desktopId));
        break;
    case EditorSource::Visual:
        editor = QStringLiteral("The editor \"%1\" (named by $VISUAL)")
                     .arg(shortenedForMessage(c.program));
        break;
    case EditorSource::KnownEditor:
        editor = QStringLiteral("The editor \"%1\"").arg(shortenedForMessage(c.program));
        break;
    }
    switch (outcome.kind) {
    case EditorOutcome::Kind::Running:
        return {};
    case EditorOutcome::Kind::NoEditor:
        return QStringLiteral("No text editor was found to edit %1.").arg(file) + hint;
    case EditorOutcome::Kind::BadSetting:
        return QStringLiteral("The \"Editor\" setting \"%1\" has a quote that is never closed, "
                              "so no editor was started to edit %2.")
                   .arg(shortenedForMessage(c.program), file)
               + hint;
    case EditorOutcome::Kind::NotFound:
        return QStringLiteral("%1 could not be started to edit %2: no such program was found.")
                   .arg(editor, file)
               + hint;
    case EditorOutcome::Kind::StartFailed:
        return QStringLiteral("%1 could not be started to edit %2: %3.")
                   .arg(editor, file, QString::fromLocal8Bit(std::strerror(outcome.code)))
               + hint;
    case EditorOutcome::Kind::Failed:
        return QStringLiteral("%1 ended at once with exit status %2, so %3 may not have opened.")
                   .arg(editor, QString::number(outcome.code), file)
               + hint;
    case EditorOutcome::Kind::Killed:
        return QStringLiteral("%1 ended at once on signal %2, so %3 may not have opened.")
                   .arg(editor, signalName(outcome.code), file)
               + hint;
    }
    return {};
}

EditorLaunch::EditorLaunch(QObject *parent) : QObject(parent) {}

EditorLaunch::~EditorLaunch()
{
    // The watcher then writes into a closed pipe and ends; the editor runs on.
    if (reportFd_ >= 0)
        ::close(reportFd_);
}

void EditorLaunch::start(const QString &editorSetting, const QStringList &files, int watchMs)
{
    if (reportFd_ >= 0)
        return; // still watching the editor of an earlier start
    dataPath_ = files.value(0);
    const EditorChoice choice = chooseEditor(editorSetting, files,
                                             QProcessEnvironment::systemEnvironment());
    EditorOutcome outcome {EditorOutcome::Kind::NoEditor, 0, choice.command};
    switch (choice.kind) {
    case EditorChoice::Kind::NoEditor:
        return finish(outcome);
    case EditorChoice::Kind::NotFound:
        outcome.kind = EditorOutcome::Kind::NotFound;
        return finish(outcome);
    case EditorChoice::Kind::BadSetting:
        outcome.kind = EditorOutcome::Kind::BadSetting;
        return finish(outcome);
    case EditorChoice::Kind::Found:
        break;
    }

    // Everything the children need is built here: after the fork nothing may allocate.
    const QByteArray file = QFile::encodeName(choice.command.executable);
    std::vector<QByteArray> words {QFile::encodeName(choice.command.program)};
    for (const QString &a : choice.command.arguments)
        words.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    outcome.kind = EditorOutcome::Kind::StartFailed;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) < 0) {
        outcome.code = errno;
        return finish(outcome);
    }
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(report[0]);
        const pid_t watcher = ::fork();
        if (watcher == 0)
            runWatcher(file.constData(), argv.data(), report[1], watchMs);
        if (watcher < 0)
            writeReport(report[1], EditorOutcome::Kind::StartFailed, errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (first < 0) {
        ::close(report[0]);
        outcome.code = forkError;
        return finish(outcome);
    }
    // The first child ends as soon as the watcher exists: no child of the program
    // outlives this call.
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }

    pending_ = outcome;
    reportFd_ = report[0];
    ::fcntl(reportFd_, F_SETFL, ::fcntl(reportFd_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(reportFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EditorLaunch::readReport);
}

void EditorLaunch::readReport()
{
    Report r {};
    const ssize_t n = ::read(reportFd_, &r, sizeof r);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    notifier_->setEnabled(false);
    ::close(reportFd_);
    reportFd_ = -1;
    EditorOutcome outcome = pending_;
    if (n == sizeof r) {
        outcome.kind = EditorOutcome::Kind(r.kind);
        outcome.code = r.code;
    } else {
        // The watcher ended without a word: it could not have started the editor.
        outcome.kind = EditorOutcome::Kind::StartFailed;
        outcome.code = EIO;
    }
    finish(outcome);
}

void EditorLaunch::finish(const EditorOutcome &outcome)
{
    emit finished(outcome);
    const QString text = editorWarning(outcome, dataPath_, settingsFilePath());
    if (!text.isEmpty())
        emit warning(text);
}

} // namespace vintora
