#include "clock/clockface.h"

#include "core/twips.h"

#include <QPaintEvent>
#include <QPainter>

namespace vintora {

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

void ClockFace::fitImage()
{
    // Widgets that are not shown yet get no resize event, so the drawing calls this too.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (image_.size() == pixels && image_.devicePixelRatio() == dpr)
        return;
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    image_.fill(background_);
}

void ClockFace::Cls()
{
    fitImage();
    image_.fill(background_);
    update();
}

void ClockFace::drawFace(const FaceSegments &segments)
{
    fitImage();
    image_.fill(background_);
    std::array<QLineF, FaceSegmentCount> lines;
    for (int i = 0; i < FaceSegmentCount; ++i) {
        const Segment &s = segments[i];
        lines[i] = QLineF(twipsToPixels(s.x1, s.y1), twipsToPixels(s.x2, s.y2));
    }
    QPainter p(&image_);
    p.setPen(QPen(QColor(Qt::black), 0)); // cosmetic: one device pixel wide
    p.drawLines(lines.data(), int(lines.size()));
    p.end();
    update();
}

void ClockFace::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r, image_, QRectF(QPointF(r.topLeft()) * image_.devicePixelRatio(),
                                  QSizeF(r.size()) * image_.devicePixelRatio()));
}

} // namespace vintora
