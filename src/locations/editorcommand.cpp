#include "locations/editorcommand.h"

#include <QProcess>

namespace vintora {

EditorCommand editorCommand(const QString &editorSetting, const QString &dataPath)
{
    const QString program = editorSetting.trimmed();
    return { program.isEmpty() ? QStringLiteral("xdg-open") : program, { dataPath } };
}

bool startEditor(const EditorCommand &command)
{
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace vintora
