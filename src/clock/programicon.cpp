#include "clock/programicon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace vintora {

namespace {

// The sizes the package installs; the scalable drawing is left out, so that no size is
// drawn from it where a file drawn for that size exists.
constexpr int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// An icon of one file a size, each read when a size is asked for and not kept: the window
// manager is handed every size once, and Qt's own engine would hold them all decoded
// (a third of a megabyte) for as long as the window lives.
class FileIconEngine : public QIconEngine {
public:
    using Files = QList<std::pair<QSize, QString>>; // smallest first

    explicit FileIconEngine(Files files) : files_(std::move(files)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (files_.isEmpty() || size.isEmpty())
            return {};
        // The smallest drawing at least as large, else the largest, scaled to fit.
        auto file = files_.cbegin();
        while (file + 1 != files_.cend()
               && (file->first.width() < size.width() || file->first.height() < size.height()))
            ++file;
        QImage image(file->second);
        if (image.isNull())
            return {};
        if (image.size() != size)
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap drawn = QPixmap::fromImage(std::move(image));
        if (mode == QIcon::Normal)
            return drawn;
        // Disabled, active and selected as Qt draws them from the normal picture.
        return QIcon(drawn).pixmap(size, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        for (const auto &[drawn, path] : files_)
            if (drawn.width() >= size.width() && drawn.height() >= size.height())
                return drawn.scaled(size, Qt::KeepAspectRatio);
        return files_.isEmpty() ? QSize() : files_.last().first.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto &[drawn, path] : files_)
            sizes.append(drawn);
        return sizes;
    }

    bool isNull() override { return files_.isEmpty(); }
    QString key() const override { return QStringLiteral("vintora-files"); }
    QIconEngine *clone() const override { return new FileIconEngine(files_); }

private:
    Files files_;
};

// The icon's files under one folder of icon themes, in hicolor's NxN/apps folders, whose
// names every icon theme uses alike, so that no theme index needs reading to find them.
FileIconEngine::Files hicolorFiles(const QString &themes, const QString &id)
{
    FileIconEngine::Files files;
    for (const int size : Sizes) {
        const QString file =
            QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(themes).arg(size).arg(id);
        if (QFileInfo::exists(file))
            files.append({QSize(size, size), file});
    }
    return files;
}

} // namespace

QIcon programIcon()
{
    const QString id = QStringLiteral(VINTORA_DESKTOP_ID);
    // The drawing compiled in, every size of it, for a program that is not installed.
    const QIcon drawn(new FileIconEngine(hicolorFiles(QStringLiteral(":/icons"), id)));
    // A theme of the desktop's own may draw it otherwise, or inherit hicolor: only Qt's
    // lookup, which reads the theme's index and those it inherits, can tell.
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
        return QIcon::fromTheme(id, drawn);
    // Otherwise the first theme folder that holds it in hicolor, in the order Qt searches.
    for (const QString &themes : QIcon::themeSearchPaths())
        if (!themes.startsWith(u':'))
            if (FileIconEngine::Files files = hicolorFiles(themes, id); !files.isEmpty())
                return QIcon(new FileIconEngine(std::move(files)));
    return drawn;
}

} // namespace vintora
