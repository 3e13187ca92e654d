// The program's command line, answered before any window or display is opened:
// --help and --version print to standard output and end the program; an option the
// program does not know ends it with a message on standard error and exit code 2, as
// command-line programs do. Qt's own options (-platform, -display, -style...) are left
// in place for the application object.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vintora {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString error; // Error: what is wrong, without the program's name
};

// args: the arguments after the program's name.
CommandLine parseCommandLine(const QStringList &args);

QString versionText();
// programFolder: where the program reads its own files from; a file there that is a
// link is named with the file it leads to.
QString helpText(const QString &programFolder);

// The folder of the running program's own file, symbolic links resolved.
QString runningProgramFolder();

// Answers the command line: the exit code when the program ends here, none when it
// is to start.
std::optional<int> answerCommandLine(int argc, char *argv[]);

} // namespace vintora
