#include "locations/editorcommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <map>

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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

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

// --- Desktop entries and mimeapps.list -------------------------------------------------

using KeyGroup = QHash<QString, QString>;
using KeyFile = std::map<QString, KeyGroup>;

// A file in the desktop-entry syntax (desktop entries, mimeapps.list, mimeinfo.cache):
// [group] headers and key=value lines; comments and blank lines are skipped, and of a
// key given twice in a group the first counts. Empty when the file cannot be read.
KeyFile readKeyFile(const QString &path)
{
    KeyFile groups;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return groups;
    const QString text = QString::fromUtf8(file.readAll());
    KeyGroup *group = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = &groups[line.sliced(1, line.size() - 2).toString()];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!group || eq <= 0)
            continue;
        const QString key = line.first(eq).trimmed().toString();
        if (!group->contains(key))
            group->insert(key, line.sliced(eq + 1).trimmed().toString());
    }
    return groups;
}

QString valueOf(const KeyFile &file, const QString &group, const QString &key)
{
    const auto g = file.find(group);
    return g == file.end() ? QString() : g->second.value(key);
}

// A value of type string: \s, \n, \t, \r and \\ stand for their characters; any other
// backslash stays, for the Exec line's own quoting.
QString unescapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            out += c, out += next;
    }
    return out;
}

bool isTrue(const QString &value)
{
    return value == u"true" || value == u"1";
}

QStringList desktopIds(const QString &list)
{
    QStringList ids;
    for (const QString &id : list.split(u';', Qt::SkipEmptyParts)) {
        const QString t = id.trimmed();
        // An id names a file below an applications folder, never a path of its own.
        if (!t.isEmpty() && !t.contains(u'/') && t != u"." && t != u"..")
            ids << t;
    }
    return ids;
}

QString homeOf(const QProcessEnvironment &env)
{
    const QString home = env.value(QStringLiteral("HOME"));
    return QDir::isAbsolutePath(home) ? home : QDir::homePath();
}

// An XDG base folder: the variable's value when it is an absolute path, else the default.
QString xdgHome(const QProcessEnvironment &env, const QString &variable, const QString &fallback)
{
    const QString value = env.value(variable);
    return QDir::isAbsolutePath(value) ? value : homeOf(env) + fallback;
}

// An XDG search path: the variable's absolute entries, else the defaults.
QStringList xdgDirs(const QProcessEnvironment &env, const QString &variable,
                    const QStringList &fallback)
{
    QStringList dirs;
    for (const QString &d : env.value(variable).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            dirs << d;
    return dirs.isEmpty() ? fallback : dirs;
}

QStringList applicationDirs(const QProcessEnvironment &env)
{
    QStringList dirs {
        xdgHome(env, QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/.local/share"))};
    dirs += xdgDirs(env, QStringLiteral("XDG_DATA_DIRS"),
                    {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (QString &d : dirs)
        d += QStringLiteral("/applications");
    return dirs;
}

// The mimeapps.list files, the one that counts most first: the user's configuration,
// the system's, then the (older) lists among the applications; in each folder the lists
// of the current desktops before the general one.
QStringList mimeappsFiles(const QProcessEnvironment &env)
{
    QStringList dirs {xdgHome(env, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/.config"))};
    dirs += xdgDirs(env, QStringLiteral("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    dirs += applicationDirs(env);
    QStringList desktops;
    for (const QString &d :
         env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList files;
    for (const QString &dir : dirs) {
        for (const QString &d : desktops)
            files << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The file of a desktop id below one applications folder: "vendor-app.desktop" may also
// be vendor/app.desktop.
QString findBelow(const QString &dir, const QString &id, int depth = 0)
{
    const QString direct = dir + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    if (depth > 8)
        return {};
    for (qsizetype i = id.indexOf(u'-'); i > 0; i = id.indexOf(u'-', i + 1)) {
        const QString sub = dir + u'/' + id.first(i);
        if (QFileInfo(sub).isDir())
            if (QString found = findBelow(sub, id.sliced(i + 1), depth + 1); !found.isEmpty())
                return found;
    }
    return {};
}

struct DesktopEntry {
    QString path, name, icon, exec, tryExec;
    bool terminal = false;
};

// The entry of a desktop id: the first applications folder that holds it decides; a
// hidden entry there counts as deleted.
std::optional<DesktopEntry> findDesktopEntry(const QString &id, const QStringList &appDirs)
{
    for (const QString &dir : appDirs) {
        const QString path = findBelow(dir, id);
        if (path.isEmpty())
            continue;
        const KeyFile file = readKeyFile(path);
        const auto value = [&file](const char *key) {
            return valueOf(file, QStringLiteral("Desktop Entry"), QLatin1String(key));
        };
        if (value("Type") != u"Application" || isTrue(value("Hidden")))
            return std::nullopt;
        return DesktopEntry {path,
                             unescapeString(value("Name")),
                             unescapeString(value("Icon")),
                             unescapeString(value("Exec")),
                             unescapeString(value("TryExec")),
                             isTrue(value("Terminal"))};
    }
    return std::nullopt;
}

// The Exec line of an entry with its field codes expanded for the files, each one
// argument (added at the end when the line names no file). A code for one file (%f, %u)
// takes them all too: the editors that are the desktop's choice for text take several. None for a line that is
// empty, badly quoted or holds a field code that does not exist.
std::optional<QStringList> expandExec(const DesktopEntry &entry, const QStringList &files)
{
    const std::optional<QStringList> words = splitCommandLine(entry.exec);
    if (!words || words->isEmpty())
        return std::nullopt;
    QStringList out;
    bool namedFile = false;
    for (const QString &w : *words) {
        if (w == u"%f" || w == u"%F" || w == u"%u" || w == u"%U") {
            out << files;
            namedFile = true;
            continue;
        }
        if (w == u"%i") {
            if (!entry.icon.isEmpty())
                out << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString arg;
        bool kept = false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] != u'%') {
                arg += w[i];
                kept = true;
                continue;
            }
            if (++i == w.size())
                return std::nullopt;
            switch (w[i].unicode()) {
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                // Inside a word there is room for one file: the first, the data file.
                arg += files.value(0);
                namedFile = kept = true;
                break;
            case 'c':
                arg += entry.name;
                kept = true;
                break;
            case 'k':
                arg += entry.path;
                kept = true;
                break;
            case '%':
                arg += u'%';
                kept = true;
                break;
            case 'i':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                break; // deprecated, or meaningless inside a word: dropped
            default:
                return std::nullopt;
            }
        }
        if (kept)
            out << arg;
    }
    if (out.isEmpty())
        return std::nullopt;
    if (!namedFile)
        out << files;
    return out;
}

std::optional<EditorCommand> commandOf(const QString &id, const QStringList &appDirs,
                                       const QStringList &files, const QProcessEnvironment &env)
{
    const std::optional<DesktopEntry> entry = findDesktopEntry(id, appDirs);
    // An entry that runs in a terminal would need one chosen for it: passed over.
    if (!entry || entry->terminal)
        return std::nullopt;
    if (!entry->tryExec.isEmpty() && findProgram(entry->tryExec, env).isEmpty())
        return std::nullopt;
    const std::optional<QStringList> words = expandExec(*entry, files);
    if (!words)
        return std::nullopt;
    EditorCommand c {EditorSource::DesktopDefault, words->first(), findProgram(words->first(), env),
                     words->mid(1), id};
    if (c.executable.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<EditorCommand> visualEditor(const QStringList &files, const QProcessEnvironment &env)
{
    const std::optional<QStringList> words = splitCommandLine(env.value(QStringLiteral("VISUAL")));
    if (!words || words->isEmpty() || !isGraphicalEditor(*words))
        return std::nullopt;
    EditorCommand c {EditorSource::Visual,
                     words->first(),
                     findProgram(words->first(), env),
                     words->mid(1) << files,
                     {}};
    if (c.executable.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<EditorCommand> knownEditor(const QStringList &files, const QProcessEnvironment &env)
{
    for (const QString &name : KnownEditors)
        if (const QString exe = findProgram(name, env); !exe.isEmpty())
            return EditorCommand {EditorSource::KnownEditor, name, exe, files, {}};
    return std::nullopt;
}

} // namespace

std::optional<QStringList> splitCommandLine(QStringView line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isBlank(c)) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            if (i + 1 < n && line[i + 1] == u'\n')
                ++i; // a line continues
            else if (i + 1 < n)
                word += line[++i];
            else
                word += c;
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.sliced(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == n)
                    return std::nullopt;
                const QChar d = line[i];
                if (d == u'"')
                    break;
                if (d == u'\\' && i + 1 < n) {
                    const QChar e = line[i + 1];
                    if (e == u'"' || e == u'\\' || e == u'$' || e == u'`') {
                        word += e;
                        ++i;
                        continue;
                    }
                    if (e == u'\n') {
                        ++i;
                        continue;
                    }
                }
                word += d;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString findProgram(const QString &program, const QProcessEnvironment &env)
{
    const auto runnable = [](const QString &path) {
        const QFileInfo f(path);
        return f.isFile() && f.isExecutable();
    };
    if (program.isEmpty())
        return {};
    if (program.contains(u'/'))
        return runnable(program) ? program : QString();
    // As the C library searches: an empty entry is the current folder; without PATH,
    // the system's folders.
    const QString path = env.contains(QStringLiteral("PATH")) ? env.value(QStringLiteral("PATH"))
                                                              : QStringLiteral("/bin:/usr/bin");
    for (const QString &dir : path.split(u':')) {
        const QString candidate = (dir.isEmpty() ? QStringLiteral(".") : dir) + u'/' + program;
        if (runnable(candidate))
            return candidate;
    }
    return {};
}

std::optional<EditorCommand> desktopTextEditor(const QStringList &files,
                                               const QProcessEnvironment &env)
{
    const QString type = QStringLiteral("text/plain");
    const QStringList appDirs = applicationDirs(env);
    std::vector<KeyFile> lists;
    for (const QString &path : mimeappsFiles(env))
        lists.push_back(readKeyFile(path));

    // The defaults first, the list that counts most first; then the associations, less
    // those removed by a list of the same or a higher rank; last the applications that
    // declare the type, as the folders' caches list them.
    for (const KeyFile &list : lists)
        for (const QString &id :
             desktopIds(valueOf(list, QStringLiteral("Default Applications"), type)))
            if (auto c = commandOf(id, appDirs, files, env))
                return c;
    QSet<QString> removed;
    for (const KeyFile &list : lists) {
        for (const QString &id :
             desktopIds(valueOf(list, QStringLiteral("Removed Associations"), type)))
            removed.insert(id);
        for (const QString &id :
             desktopIds(valueOf(list, QStringLiteral("Added Associations"), type)))
            if (!removed.contains(id))
                if (auto c = commandOf(id, appDirs, files, env))
                    return c;
    }
    for (const QString &dir : appDirs) {
        const KeyFile cache = readKeyFile(dir + QStringLiteral("/mimeinfo.cache"));
        for (const QString &id : desktopIds(valueOf(cache, QStringLiteral("MIME Cache"), type)))
            if (!removed.contains(id))
                if (auto c = commandOf(id, appDirs, files, env))
                    return c;
    }
    return std::nullopt;
}

EditorChoice chooseEditor(const QString &editorSetting, const QStringList &files,
                          const QProcessEnvironment &env)
{
    if (!editorSetting.trimmed().isEmpty()) {
        const std::optional<QStringList> words = splitCommandLine(editorSetting);
        if (!words)
            return {EditorChoice::Kind::BadSetting,
                    {EditorSource::Setting, editorSetting, {}, {}, {}}};
        EditorCommand c {EditorSource::Setting,
                         words->first(),
                         findProgram(words->first(), env),
                         words->mid(1) << files,
                         {}};
        return {c.executable.isEmpty() ? EditorChoice::Kind::NotFound : EditorChoice::Kind::Found,
                c};
    }
    for (auto find : {desktopTextEditor, visualEditor, knownEditor})
        if (std::optional<EditorCommand> c = find(files, env))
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
