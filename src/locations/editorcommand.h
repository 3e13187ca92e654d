// Which program "Edit Data File" starts, and how: the "Editor" setting names it (a path,
// or a name looked up on PATH), xdg-open when the setting is absent or blank. The data
// file's path is handed over as one argument, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace vintora {

struct EditorCommand {
    QString program;
    QStringList arguments;
};

EditorCommand editorCommand(const QString &editorSetting, const QString &dataPath);

// Starts the editor without waiting for it; false when it could not be started.
bool startEditor(const EditorCommand &command);

} // namespace vintora
