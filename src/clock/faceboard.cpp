#include "clock/faceboard.h"

#include "clock/clockface.h"

#include <QBackingStore>
#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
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

void FaceBoard::fit()
{
    QRect bounds;
    QRegion covered;
    for (const ClockFace *face : faces_)
        if (!face->isHidden()) {
            bounds |= face->geometry();
            covered += face->geometry();
        }
    setGeometry(bounds);
    // An empty mask would be no mask: a board without faces is hidden instead.
    if (!covered.isEmpty())
        setMask(covered.translated(-bounds.topLeft()));
    setVisible(!covered.isEmpty());
}

bool FaceBoard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A control made later lies above the board: it would be walked at every tick
        // and, if it overlapped a face, hidden by it.
        if (watched == parentWidget() && static_cast<QChildEvent *>(event)->child() != this
            && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            raise();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != parentWidget())
            fit();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Whether a row of `from` copied into `to` is the same picture: the same format, or
// opaque RGB (its alpha byte 0xff) into a 32-bit format with alpha.
bool sameBytes(QImage::Format from, QImage::Format to)
{
    return from == to
           || (from == QImage::Format_RGB32
               && (to == QImage::Format_ARGB32 || to == QImage::Format_ARGB32_Premultiplied));
}

// The image the window's paint goes to, where the faces' rows can be copied straight
// in: the window's raster image, at pixel ratio 1.
QImage *directTarget(QWidget *w, const QImage &like)
{
    QBackingStore *store = w->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (!sameBytes(like.format(), image->format()) || image->devicePixelRatio() != 1.0
        || like.devicePixelRatio() != 1.0)
        return nullptr;
    return image;
}

} // namespace

void FaceBoard::paintEvent(QPaintEvent *event)
{
    // A copy of rows is all a face needs: a painter's clip and blending would cost the
    // tick more than all the rest of its paint.
    QImage *target = faces_.empty() ? nullptr : directTarget(this, faces_.front()->image());
    const QPoint offset = target ? mapTo(window(), QPoint()) : QPoint();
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
            const QImage &image = face->image();
            const QPoint from = part.topLeft() - g.topLeft();
            const QRect to = part.translated(offset);
            if (target && sameBytes(image.format(), target->format())
                && image.devicePixelRatio() == 1.0
                && QRect(QPoint(), image.size()).contains(QRect(from, part.size()))
                && target->rect().contains(to)) {
                if (!targetBits)
                    targetBits = target->bits();
                const qsizetype in = image.bytesPerLine(), out = target->bytesPerLine();
                const uchar *src = image.constBits() + from.y() * in + qsizetype(from.x()) * 4;
                uchar *dst = targetBits + to.y() * out + qsizetype(to.x()) * 4;
                for (int y = 0; y < part.height(); ++y, src += in, dst += out)
                    std::memcpy(dst, src, size_t(part.width()) * 4);
            } else {
                if (!p)
                    p.emplace(this);
                // Within a clip of one rectangle Qt copies the image's rows; within the
                // paint's own clip of several it blends span by span.
                p->setClipRect(part);
                const qreal dpr = image.devicePixelRatio();
                if (image.isNull())
                    p->fillRect(part, QColor(face->background()));
                else
                    p->drawImage(part, image,
                                 QRectF(QPointF(from) * dpr, QSizeF(part.size()) * dpr));
            }
            if (part == r)
                break;
        }
    }
}

} // namespace vintora
