// Which program "Edit Data File" starts. In this order: the "Editor" setting (a program
// and its arguments, split as a shell splits words, nothing expanded); the desktop's
// default application for plain text, from the mimeapps.list files and desktop entries
// of the XDG folders; $VISUAL when it names a graphical editor; the first of the usual
// graphical text editors found on PATH. No shell is ever involved: each file's path
// reaches the editor as one argument, whatever characters it holds. The files are the
// data file and the tie file beside it, in that order.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vintora {

// Splits a command line into words: blanks separate words, single quotes keep
// everything, double quotes keep everything but \" \\ \$ \` , a backslash outside
// quotes keeps the next character. Nothing is expanded. None when a quote is not closed.
std::optional<QStringList> splitCommandLine(QStringView line);

enum class EditorSource {
    Setting,        // the "Editor" setting
    DesktopDefault, // the desktop's application for text/plain
    Visual,         // $VISUAL
    KnownEditor,    // a usual graphical editor found on PATH
};

struct EditorCommand {
    EditorSource source = EditorSource::Setting;
    QString program;    // as it was named
    QString executable; // the file that runs; empty when no such program was found
    QStringList arguments;
    QString desktopId; // DesktopDefault only: the desktop entry it came from
};

struct EditorChoice {
    enum class Kind {
        Found,      // command is set and its executable exists
        NotFound,   // the "Editor" setting names a program that is nowhere
        BadSetting, // the "Editor" setting has a quote that is never closed
        NoEditor,   // no setting, and no text editor was found
    };
    Kind kind = Kind::NoEditor;
    EditorCommand command; // Found and NotFound
};

// env supplies PATH, VISUAL and the XDG_* variables.
EditorChoice chooseEditor(const QString &editorSetting, const QStringList &files,
                          const QProcessEnvironment &env);

// The desktop's default application for text/plain, its Exec line expanded for the
// files; none when no usable entry is found. Entries that run in a terminal are
// passed over.
std::optional<EditorCommand> desktopTextEditor(const QStringList &files,
                                               const QProcessEnvironment &env);

// The file that running program starts: program itself when it holds a slash, else the
// first executable of that name in PATH's folders; empty when there is none.
QString findProgram(const QString &program, const QProcessEnvironment &env);

// What the user is told before dataPath opens for editing when the edits could not be
// saved there: this user may not write the file (or, when it does not exist yet, its
// folder), by its modes or a read-only mount. Empty when they may.
QString dataFileNotWritableWarning(const QString &dataPath);

// text as a message shows it: a long text is cut, with a note of its full length, so
// that a huge value cannot hold up the window that shows it.
QString shortenedForMessage(const QString &text, int maxLength = 160);

} // namespace vintora
