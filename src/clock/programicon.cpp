#include "clock/programicon.h"

#include <QDirIterator>
#include <QFileInfo>

namespace vintora {

namespace {

// The sizes the package installs; the scalable drawing is left out, so that no size is
// drawn from it where a file drawn for that size exists.
constexpr int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The hicolor theme's files of the icon under one of the theme folders. The icon theme
// specification fixes hicolor's folders (NxN/apps), so no index needs reading to find them.
QIcon hicolorIcon(const QString &themes, const QString &id)
{
    QIcon icon;
    for (const int size : Sizes) {
        const QString file =
            QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(themes).arg(size).arg(id);
        if (QFileInfo::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon programIcon()
{
    const QString id = QStringLiteral(VINTORA_DESKTOP_ID);
    QIcon drawn;
    QDirIterator files(QStringLiteral(":/icons/hicolor"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        drawn.addFile(files.next());
    // A theme of the desktop's own may draw it otherwise, or inherit hicolor: only Qt's
    // lookup, which reads the theme's index and those it inherits, can tell.
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
        return QIcon::fromTheme(id, drawn);
    // Otherwise the first theme folder that holds it in hicolor, in the order Qt searches.
    for (const QString &themes : QIcon::themeSearchPaths())
        if (!themes.startsWith(u':'))
            if (QIcon icon = hicolorIcon(themes, id); !icon.isNull())
                return icon;
    return drawn;
}

} // namespace vintora
