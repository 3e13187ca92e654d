#include "clock/programicon.h"

#include <QDirIterator>

namespace vintora {

QIcon programIcon()
{
    QIcon drawn;
    // The hicolor theme's files as installed, by size; the scalable one is left out, so
    // that no size is drawn from it where a file drawn for that size exists.
    QDirIterator files(QStringLiteral(":/icons/hicolor"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        drawn.addFile(files.next());
    return QIcon::fromTheme(QStringLiteral(VINTORA_DESKTOP_ID), drawn);
}

} // namespace vintora
