// Which program "Edit Data File" starts. In this order: the "Editor" setting (a program
// and its arguments, split as a shell splits words, nothing expanded); the desktop's
// default application for plain text, as GIO finds it by the XDG rules; $VISUAL when it
// names a graphical editor; the first of the usual graphical text editors found on PATH.
// No shell is ever involved: each file's path reaches the editor as one argument,
// whatever characters it holds. The files are the data file and the tie file beside it,
// in that order.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vintora {

// Splits a command line into words by the shell's rules (quotes, backslashes, comments),
// with nothing expanded and no shell run. None when a quote is not closed.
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
    // The words after the program, the files' paths last. Empty for DesktopDefault,
    // whose entry's Exec line GIO expands when it starts it.
    QStringList arguments;
    QString desktopId;   // DesktopDefault only: the desktop entry it came from
    QString desktopFile; // DesktopDefault only: that entry's file, which GIO starts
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

// Looks at the program's environment: PATH, VISUAL and the XDG_* variables.
EditorChoice chooseEditor(const QString &editorSetting, const QStringList &files);

// What the user is told before dataPath opens for editing when the edits could not be
// saved there: this user may not write the file (or, when it does not exist yet, its
// folder), by its modes or a read-only mount. Empty when they may.
QString dataFileNotWritableWarning(const QString &dataPath);

// text as a message shows it: a long text is cut, with a note of its full length, so
// that a huge value cannot hold up the window that shows it.
QString shortenedForMessage(const QString &text, int maxLength = 160);

} // namespace vintora
