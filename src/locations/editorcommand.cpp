#include "locations/editorcommand.h"

#include "locations/giolibrary.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vintora {

namespace {

// The usual graphical text editors, in the order they are tried when nothing else
// names one. Each opens the files named by its arguments.
const QStringList KnownEditors {
    QStringLiteral("gnome-text-editor"),
    QStringLiteral("gedit"),
    QStringLiteral("kate"),
    QStringLiteral("kwrite"),
    QStringLiteral("mousepad"),
    QStringLiteral("pluma"),
    QStringLiteral("xed"),
    QStringLiteral("featherpad"),
    QStringLiteral("leafpad"),
    QStringLiteral("l3afpad"),
    QStringLiteral("geany"),
    QStringLiteral("gvim"),
    QStringLiteral("xedit"),
};

// Programs that $VISUAL may name that open a window of their own, besides the above.
const QStringList OtherGraphicalEditors {
    QStringLiteral("emacs"),     QStringLiteral("emacsclient"), QStringLiteral("code"),
    QStringLiteral("codium"),    QStringLiteral("subl"),        QStringLiteral("sublime_text"),
    QStringLiteral("notepadqq"), QStringLiteral("lite-xl"),     QStringLiteral("zed"),
};

bool isGraphicalEditor(const QStringList &words)
{
    const QString name = QFileInfo(words.first()).fileName();
    const QStringList args = words.mid(1);
    const auto any = [&args](std::initializer_list<const char *> options) {
        for (const char *o : options)
            if (args.contains(QLatin1String(o)))
                return true;
        return false;
    };
    if (name == u"emacs")
        return !any({"-nw", "--no-window-system", "-t", "--terminal"});
    if (name == u"emacsclient")
        return any({"-c", "--create-frame"}) && !any({"-nw", "-t", "--tty"});
    return KnownEditors.contains(name) || OtherGraphicalEditors.contains(name);
}

// The file that running program starts, searched in PATH as exec does; empty when none.
QString findProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    gchar *found = g_find_program_in_path(QFile::encodeName(program).constData());
    const QString path = found ? QFile::decodeName(found) : QString();
    g_free(found);
    return path;
}

// A program named by words, the files' paths after its arguments.
EditorCommand commandOf(EditorSource source, const QStringList &words, const QStringList &files)
{
    EditorCommand c;
    c.source = source;
    c.program = words.first();
    c.executable = findProgram(c.program);
    c.arguments = words.mid(1) << files;
    return c;
}

// A desktop entry as an editor: one that runs in a terminal would need a terminal chosen
// for it, and one whose program is not installed cannot run; both are passed over.
std::optional<EditorCommand> commandOf(const GioLibrary &gio, GAppInfo *app)
{
    if (!gio.isDesktopAppInfo(app))
        return std::nullopt;
    GDesktopAppInfo *entry = asDesktopAppInfo(app);
    if (gio.desktop_app_info_get_boolean(entry, "Terminal")
        || gio.desktop_app_info_get_is_hidden(entry))
        return std::nullopt;
    const std::optional<QStringList> words = splitCommandLine(
        QString::fromUtf8(gio.app_info_get_commandline(app)));
    if (!words || words->isEmpty())
        return std::nullopt;
    EditorCommand c;
    c.source = EditorSource::DesktopDefault;
    c.program = words->first();
    c.executable = findProgram(c.program);
    c.desktopId = QString::fromUtf8(gio.app_info_get_id(app));
    c.desktopFile = QFile::decodeName(gio.desktop_app_info_get_filename(entry));
    if (c.executable.isEmpty())
        return std::nullopt;
    return c;
}

// The desktop's default application for plain text; when it cannot serve, the others
// that GIO lists for the type (the associations, then those that declare it). Without
// GIO there is no desktop's choice to ask for.
std::optional<EditorCommand> desktopTextEditor(const QStringList &)
{
    const GioLibrary *gio = gioLibrary();
    if (!gio)
        return std::nullopt;
    GList *apps = gio->app_info_get_all_for_type("text/plain");
    if (GAppInfo *preferred = gio->app_info_get_default_for_type("text/plain", FALSE))
        apps = g_list_prepend(apps, preferred);
    std::optional<EditorCommand> found;
    for (GList *a = apps; a && !found; a = a->next)
        found = commandOf(*gio, static_cast<GAppInfo *>(a->data));
    g_list_free_full(apps, gio->object_unref);
    return found;
}

std::optional<EditorCommand> visualEditor(const QStringList &files)
{
    const std::optional<QStringList> words = splitCommandLine(qEnvironmentVariable("VISUAL"));
    if (!words || words->isEmpty() || !isGraphicalEditor(*words))
        return std::nullopt;
    EditorCommand c = commandOf(EditorSource::Visual, *words, files);
    if (c.executable.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<EditorCommand> knownEditor(const QStringList &files)
{
    for (const QString &name : KnownEditors)
        if (!findProgram(name).isEmpty())
            return commandOf(EditorSource::KnownEditor, {name}, files);
    return std::nullopt;
}

} // namespace

std::optional<QStringList> splitCommandLine(QStringView line)
{
    int argc = 0;
    gchar **argv = nullptr;
    GError *error = nullptr;
    if (!g_shell_parse_argv(line.toUtf8().constData(), &argc, &argv, &error)) {
        // Blanks and comments alone are no words, not bad quoting.
        const bool empty = g_error_matches(error, G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING);
        g_error_free(error);
        return empty ? std::optional<QStringList>(QStringList()) : std::nullopt;
    }
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    return words;
}

EditorChoice chooseEditor(const QString &editorSetting, const QStringList &files)
{
    const std::optional<QStringList> words = splitCommandLine(editorSetting);
    if (!words) {
        EditorChoice bad {EditorChoice::Kind::BadSetting, {}};
        bad.command.program = editorSetting;
        return bad;
    }
    if (!words->isEmpty()) {
        const EditorCommand c = commandOf(EditorSource::Setting, *words, files);
        return {c.executable.isEmpty() ? EditorChoice::Kind::NotFound : EditorChoice::Kind::Found,
                c};
    }
    for (auto find : {desktopTextEditor, visualEditor, knownEditor})
        if (std::optional<EditorCommand> c = find(files))
            return {EditorChoice::Kind::Found, *c};
    return {};
}

QString dataFileNotWritableWarning(const QString &dataPath)
{
    const QFileInfo info(dataPath);
    // Asked of the kernel for this process's effective user: modes, ACLs and read-only
    // mounts alike. A file that is not there yet is created in its folder.
    const QString target = info.exists() ? dataPath : info.absolutePath();
    if (::faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) == 0)
        return {};
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    const QString what =
        info.exists()
            ? QStringLiteral("You cannot save changes to %1 (%2).")
                  .arg(shortenedForMessage(dataPath), reason)
            : QStringLiteral("You cannot create %1: its folder %2 is not yours to write (%3).")
                  .arg(shortenedForMessage(dataPath), shortenedForMessage(target), reason);
    return what
           + QStringLiteral("\n\nThe catalogue is the one beside the program, shared by every "
                            "user of this installation. The file opens all the same, to read. "
                            "To keep a catalogue of your own, install the program in a folder "
                            "of your own, for example under ~/.local.");
}

QString shortenedForMessage(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut) + QStringLiteral("… (%1 characters in all)").arg(text.size());
}

} // namespace vintora
