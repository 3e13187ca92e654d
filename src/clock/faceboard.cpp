#include "clock/faceboard.h"

#include "clock/clockface.h"

#include <QBackingStore>
#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace vintora {

FaceBoard::FaceBoard(QWidget *parent) : QWidget(parent)
{
    // It paints every pixel it covers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Covering nothing until a face is adopted.
    setGeometry(0, 0, 0, 0);
    parent->installEventFilter(this);
}

FaceBoard::~FaceBoard()
{
    for (ClockFace *face : faces_)
        face->board_ = nullptr;
}

void FaceBoard::adopt(ClockFace *face)
{
    if (face->board_ == this)
        return;
    if (face->board_)
        face->board_->forget(face);
    if (face->parentWidget() != parentWidget())
        face->setParent(parentWidget());
    faces_.push_back(face);
    face->board_ = this;
    face->installEventFilter(this);
    fit();
    update();
}

void FaceBoard::forget(ClockFace *face)
{
    faces_.erase(std::remove(faces_.begin(), faces_.end(), face), faces_.end());
    face->removeEventFilter(this);
    fit();
}

QRegion FaceBoard::coveredNow() const
{
    QRegion covered;
    for (const ClockFace *face : faces_)
        if (!face->isHidden())
            covered += face->geometry();
    return covered;
}

void FaceBoard::fit()
{
    covered_ = coveredNow();
    const QRect bounds = covered_.boundingRect();
    setGeometry(bounds);
    // An empty mask would be no mask: a board without faces is hidden instead.
    if (!covered_.isEmpty())
        setMask(covered_.translated(-bounds.topLeft()));
    setVisible(!covered_.isEmpty());
}

bool FaceBoard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A control made later would lie above the board, and Qt would look at it for
        // every repaint of the board: the board is kept on top.
        if (watched == parentWidget() && static_cast<QChildEvent *>(event)->child() != this
            && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            raise();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Qt repeats the moves and resizes made before the face was first shown.
        if (watched != parentWidget() && covered_ != coveredNow())
            fit();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Whether the faces' pixels can be written straight into the image the paint goes to:
// the window's raster image, 32 bits a pixel, at pixel ratio 1.
bool writable(const QImage &image)
{
    const QImage::Format f = image.format();
    // The faces are opaque: their pixels are the same in each of these formats.
    return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
            || f == QImage::Format_ARGB32_Premultiplied)
           && image.devicePixelRatio() == 1.0;
}

} // namespace

void FaceBoard::paintEvent(QPaintEvent *event)
{
    // Writing the pixels is all a face needs: a painter's clip and image drawing would
    // cost the tick more than all the rest of its paint.
    // Only a paint into the window's own image, not one that renders the board elsewhere
    // (a grab, a print), where a painter on the board is redirected to that image.
    QPoint redirection;
    QPaintDevice *device = sharedPainter() ? nullptr : redirected(&redirection);
    QBackingStore *store = backingStore();
    QImage *target = nullptr;
    if (device && store && device == store->paintDevice() && device->devType() == QInternal::Image
        && writable(*static_cast<QImage *>(device)))
        target = static_cast<QImage *>(device);
    // Where the board is in that image.
    const QPoint offset = -redirection;
    uchar *targetBits = nullptr;
    std::optional<QPainter> p;
    for (const QRect &r : event->region()) {
        for (const ClockFace *face : faces_) {
            if (face->isHidden())
                continue;
            const QRect g = face->geometry().translated(-pos());
            const QRect part = r & g;
            if (part.isEmpty())
                continue;
            const QImage &picture = face->picture_;
            const QPoint from = part.topLeft() - g.topLeft();
            const QRect to = part.translated(offset);
            if (target && picture.devicePixelRatio() == 1.0
                && picture.rect().contains(QRect(from, part.size()))
                && target->rect().contains(to)) {
                if (!targetBits)
                    targetBits = target->bits();
                const qsizetype out = target->bytesPerLine();
                paintFaceMask(reinterpret_cast<QRgb *>(targetBits + to.y() * out) + to.x(),
                              out / qsizetype(sizeof(QRgb)),
                              picture.constBits() + from.y() * picture.bytesPerLine() + from.x(),
                              picture.bytesPerLine(), part.size(), face->background());
            } else {
                if (!p)
                    p.emplace(this);
                // Within a clip of one rectangle Qt copies the image's rows; within the
                // paint's own clip of several it blends span by span.
                p->setClipRect(part);
                const qreal dpr = picture.devicePixelRatio();
                const QRect source =
                    QRectF(QPointF(from) * dpr, QSizeF(part.size()) * dpr).toAlignedRect()
                    & picture.rect();
                if (source.isEmpty()) {
                    p->fillRect(part, QColor(face->background()));
                } else {
                    QImage pixels(source.size(), QImage::Format_RGB32);
                    paintFaceMask(reinterpret_cast<QRgb *>(pixels.bits()),
                                  pixels.bytesPerLine() / qsizetype(sizeof(QRgb)),
                                  picture.constBits() + source.y() * picture.bytesPerLine()
                                      + source.x(),
                                  picture.bytesPerLine(), source.size(), face->background());
                    p->drawImage(QRectF(QPointF(source.topLeft()) / dpr + QPointF(g.topLeft()),
                                        QSizeF(source.size()) / dpr),
                                 pixels);
                }
            }
            if (part == r)
                break;
        }
    }
}

} // namespace vintora
