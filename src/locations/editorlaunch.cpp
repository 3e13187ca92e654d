#include "locations/editorlaunch.h"

#include "core/settings.h"
#include "locations/giolibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern "C" { // glibc 2.36's header declares no C linkage of its own
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

namespace vintora {

namespace {

// Runs in the editor's process before it execs, so only calls that are safe after a fork:
// the editor starts with default signal handling, nothing blocked, and a session of its
// own (no hang-up or interrupt from the program's terminal).
void startClean(gpointer)
{
    for (int s = 1; s < NSIG; ++s)
        ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
}

// Whether the kernel runs the file itself. Any other file that is marked executable, GLib
// would hand to /bin/sh as a script, and no shell is ever to run the editor.
bool isProgramFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true; // exec tells what is wrong
    const QByteArray magic = f.read(4);
    return magic.startsWith("#!") || magic == "\177ELF";
}

// The GIO application that starts the command. A desktop entry is itself; any other
// command is an application of its own words, each quoted, with no field code for GIO to
// expand (a % stands for itself).
GAppInfo *applicationOf(const GioLibrary &gio, const EditorCommand &c)
{
    if (c.source == EditorSource::DesktopDefault)
        return asAppInfo(
            gio.desktop_app_info_new_from_filename(QFile::encodeName(c.desktopFile).constData()));
    QByteArray line;
    for (const QString &word : QStringList(c.program) + c.arguments) {
        gchar *quoted = g_shell_quote(QFile::encodeName(word).constData());
        line += QByteArray(quoted).replace('%', "%%") + ' ';
        g_free(quoted);
    }
    return gio.app_info_create_from_commandline(line.constData(), nullptr, G_APP_INFO_CREATE_NONE,
                                                nullptr);
}

// After the watch the editor is still the program's child: it is reaped whenever it ends,
// so that no zombie stays behind while the clock runs on for days.
void reapWhenEnded(int pidfd)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        ::close(pidfd);
        return;
    }
    auto *ended = new QSocketNotifier(pidfd, QSocketNotifier::Read, app);
    QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, pidfd] {
        siginfo_t info {};
        if (::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
            return;
        ended->setEnabled(false);
        ::close(pidfd);
        ended->deleteLater();
    });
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
                   .arg(editor, file,
                        outcome.reason.isEmpty()
                            ? QString::fromLocal8Bit(std::strerror(outcome.code))
                            : shortenedForMessage(outcome.reason))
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
    // The editor runs on.
    if (pidfd_ >= 0) {
        delete notifier_;
        reapWhenEnded(pidfd_);
    }
}

void EditorLaunch::start(const QString &editorSetting, const QStringList &files, int watchMs)
{
    if (pidfd_ >= 0)
        return; // still watching the editor of an earlier start
    dataPath_ = files.value(0);
    const EditorChoice choice = chooseEditor(editorSetting, files);
    EditorOutcome outcome {EditorOutcome::Kind::NoEditor, 0, {}, choice.command};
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

    outcome.kind = EditorOutcome::Kind::StartFailed;
    if (!isProgramFile(choice.command.executable)) {
        outcome.code = ENOEXEC;
        return finish(outcome);
    }
    const GioLibrary *gio = gioLibrary(&outcome.reason);
    if (!gio)
        return finish(outcome);
    GAppInfo *app = applicationOf(*gio, choice.command);
    if (!app) {
        outcome.code = ENOENT;
        return finish(outcome);
    }
    GList *uris = nullptr;
    if (choice.command.source == EditorSource::DesktopDefault)
        for (const QString &f : files)
            uris = g_list_append(
                uris, g_filename_to_uri(QFile::encodeName(f).constData(), nullptr, nullptr));
    // An entry that takes one file (%f) is started once for each, the data file first.
    std::vector<GPid> pids;
    GError *error = nullptr;
    const bool started = gio->desktop_app_info_launch_uris_as_manager(
        asDesktopAppInfo(app), uris, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), startClean, nullptr,
        [](GDesktopAppInfo *, GPid child, gpointer to) {
            static_cast<std::vector<GPid> *>(to)->push_back(child);
        },
        &pids, &error);
    g_list_free_full(uris, g_free);
    gio->object_unref(app);
    if (!started) {
        outcome.reason = QString::fromUtf8(error->message);
        g_error_free(error);
        return finish(outcome);
    }
    // The data file's editor is watched; the others are only reaped.
    for (size_t i = 1; i < pids.size(); ++i)
        if (const int fd = ::pidfd_open(pids[i], 0); fd >= 0)
            reapWhenEnded(fd);
    // No process of ours when the desktop started the application over D-Bus.
    pidfd_ = !pids.empty() && pids[0] > 0 ? ::pidfd_open(pids[0], 0) : -1;
    if (pidfd_ < 0) {
        outcome.kind = EditorOutcome::Kind::Running;
        return finish(outcome);
    }
    outcome.kind = EditorOutcome::Kind::Running;
    pending_ = outcome;
    notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EditorLaunch::editorEnded);
    watch_ = new QTimer(this);
    watch_->setSingleShot(true);
    watch_->setTimerType(Qt::PreciseTimer);
    connect(watch_, &QTimer::timeout, this, &EditorLaunch::watchOver);
    watch_->start(watchMs);
}

void EditorLaunch::editorEnded()
{
    siginfo_t info {};
    const int r = ::waitid(P_PIDFD, id_t(pidfd_), &info, WEXITED | WNOHANG);
    if (r == 0 && info.si_pid == 0)
        return; // not ended after all
    if (r < 0 && errno == EINTR)
        return;
    EditorOutcome outcome = pending_;
    if (r == 0 && info.si_code == CLD_EXITED && info.si_status != 0) {
        outcome.kind = EditorOutcome::Kind::Failed;
        outcome.code = info.si_status;
    } else if (r == 0 && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)) {
        outcome.kind = EditorOutcome::Kind::Killed;
        outcome.code = info.si_status;
    }
    notifier_->setEnabled(false);
    watch_->stop();
    ::close(pidfd_);
    pidfd_ = -1;
    finish(outcome);
}

void EditorLaunch::watchOver()
{
    // Still running: it has opened the file, as far as anyone can tell.
    delete notifier_;
    notifier_ = nullptr;
    reapWhenEnded(pidfd_);
    pidfd_ = -1;
    finish(pending_);
}

void EditorLaunch::finish(const EditorOutcome &outcome)
{
    emit finished(outcome);
    const QString text = editorWarning(outcome, dataPath_, settingsFilePath());
    if (!text.isEmpty())
        emit warning(text);
}

} // namespace vintora
