#include "clock/clockface.h"

#include "core/twips.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vintora {
namespace {

// One solid line one device pixel wide, straight into the image's pixels: a step of one
// pixel along the longer axis, the other axis taken at that pixel's centre, clipped to
// the image. QPainter's stroker draws the same pixels to within one, at three times the
// cost, and a tick draws 105 lines.
void drawLine(QImage &image, QPointF a, QPointF b, QRgb colour)
{
    const int w = image.width(), h = image.height();
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const bool alongX = std::fabs(dx) >= std::fabs(dy);
    const double from = alongX ? a.x() : a.y(), to = alongX ? b.x() : b.y();
    const double length = alongX ? dx : dy;
    const double start = alongX ? a.y() : a.x(), across = alongX ? dy : dx;
    const int mainSize = alongX ? w : h, crossSize = alongX ? h : w;
    // Pixels off the image along the line's own axis are never plotted: skip them.
    const int first = std::max(int(std::floor(std::min(from, to))), 0);
    const int last = std::min(int(std::floor(std::max(from, to))), mainSize - 1);
    for (int i = first; i <= last; ++i) {
        const double t = length == 0 ? 0 : std::clamp((i + 0.5 - from) / length, 0.0, 1.0);
        const double other = start + t * across;
        // floor() of a value that is not negative is its truncation.
        if (other < 0)
            continue;
        const int o = int(other);
        if (o >= crossSize)
            continue;
        if (alongX)
            bits[o * stride + i] = colour;
        else
            bits[i * stride + o] = colour;
    }
}

} // namespace

ClockFace::ClockFace(QRgb background, QWidget *parent) : QWidget(parent), background_(background)
{
    // The image covers the whole face, so Qt need not paint a background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ClockFace::setGeometryTwips(int left, int top, int width, int height)
{
    widthTwips_ = width;
    setGeometry(twipsRect(left, top, width, height));
}

void ClockFace::resizeEvent(QResizeEvent *)
{
    fitImage();
}

bool ClockFace::fitImage()
{
    // Widgets that are not shown yet get no resize event, so the drawing calls this too.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (image_.size() == pixels && image_.devicePixelRatio() == dpr)
        return false;
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    image_.fill(background_);
    return true;
}

void ClockFace::Cls()
{
    fitImage();
    image_.fill(background_);
    drawn_.reset();
    update();
}

void ClockFace::drawFace(const FaceSegments &segments)
{
    const bool refitted = fitImage();
    image_.fill(background_);
    const qreal dpr = image_.devicePixelRatio();
    for (const Segment &s : segments)
        drawLine(image_, twipsToPixels(s.x1, s.y1) * dpr, twipsToPixels(s.x2, s.y2) * dpr,
                 qRgb(0, 0, 0));
    // The image is drawn whole, but only the segments that moved change pixels on
    // screen: from one second to the next, the second hand alone.
    if (refitted || !drawn_) {
        update();
    } else {
        QRect changed;
        for (int i = 0; i < FaceSegmentCount; ++i)
            if (!sameSegment(segments[i], (*drawn_)[i]))
                changed |= segmentBounds(segments[i]) | segmentBounds((*drawn_)[i]);
        if (!changed.isEmpty())
            update(changed);
    }
    drawn_ = segments;
}

bool ClockFace::sameSegment(const Segment &a, const Segment &b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

QRect ClockFace::segmentBounds(const Segment &s) const
{
    // In logical pixels, widened by a pixel each way for the pixel a coordinate falls in.
    const QPointF a = twipsToPixels(s.x1, s.y1), b = twipsToPixels(s.x2, s.y2);
    const int left = int(std::floor(std::min(a.x(), b.x()))) - 1;
    const int top = int(std::floor(std::min(a.y(), b.y()))) - 1;
    const int right = int(std::ceil(std::max(a.x(), b.x()))) + 1;
    const int bottom = int(std::ceil(std::max(a.y(), b.y()))) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom)) & rect();
}

void ClockFace::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r, image_, QRectF(QPointF(r.topLeft()) * image_.devicePixelRatio(),
                                  QSizeF(r.size()) * image_.devicePixelRatio()));
}

} // namespace vintora
