#include "clock/clockface.h"

#include "clock/faceboard.h"
#include "clock/ticklogic.h"

#include "core/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vintora {
namespace {

// The pixels of one solid line one device pixel wide: a step of one pixel along the
// longer axis, the other axis taken at that pixel's centre, clipped to a w x h image.
// QPainter's stroker draws the same pixels to within one, at three times the cost.
template <typename Plot>
void walkLine(int w, int h, QPointF a, QPointF b, Plot plot)
{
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
            plot(i, o);
        else
            plot(o, i);
    }
}

QRgb *pixels(QImage &image)
{
    return reinterpret_cast<QRgb *>(image.bits());
}

qsizetype stride(const QImage &image)
{
    return image.bytesPerLine() / qsizetype(sizeof(QRgb));
}

// A segment in the image's device pixels.
std::pair<QPointF, QPointF> devicePoints(const QImage &image, const Segment &s)
{
    const qreal dpr = image.devicePixelRatio();
    return {twipsToPixels(s.x1, s.y1) * dpr, twipsToPixels(s.x2, s.y2) * dpr};
}

void drawSegment(QImage &image, const Segment &s, QRgb colour)
{
    QRgb *bits = pixels(image);
    const qsizetype n = stride(image);
    const auto [a, b] = devicePoints(image, s);
    walkLine(image.width(), image.height(), a, b, [&](int x, int y) { bits[y * n + x] = colour; });
}

// The face keeps its pictures as masks, one byte a pixel (1: black, 0: background), a quarter
// of the memory of 32-bit pictures; every pixel is black or the background.
void markSegment(QImage &mask, const Segment &s)
{
    uchar *bits = mask.bits();
    const qsizetype n = mask.bytesPerLine();
    const auto [a, b] = devicePoints(mask, s);
    walkLine(mask.width(), mask.height(), a, b, [&](int x, int y) { bits[y * n + x] = 1; });
}

// Puts back from `from` (a mask of the same size) the pixels that segment s covers.
void restoreSegment(QImage &mask, const QImage &from, const Segment &s)
{
    uchar *bits = mask.bits();
    const uchar *old = from.constBits();
    const qsizetype n = mask.bytesPerLine();
    const auto [a, b] = devicePoints(mask, s);
    walkLine(mask.width(), mask.height(), a, b,
             [&](int x, int y) { bits[y * n + x] = old[y * n + x]; });
}

bool sameBase(const FaceSegments &a, const FaceSegments &b)
{
    for (int i = 0; i < SecondHandIndex; ++i)
        if (!ClockFace::sameSegment(a[i], b[i]))
            return false;
    return true;
}

// A face as a screen reader sees it: a widget whose description is the face's.
class FaceAccessible : public QAccessibleWidget {
public:
    explicit FaceAccessible(ClockFace *face) : QAccessibleWidget(face) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const ClockFace *>(widget())->description();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *faceAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String(ClockFace::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new FaceAccessible(static_cast<ClockFace *>(object));
    return nullptr;
}

} // namespace

void paintFaceMask(QRgb *out, qsizetype outStride, const uchar *mask, qsizetype maskStride,
                   QSize size, QRgb background)
{
    // The masks hold 0 or 1: each byte picks its pixel's colour. Most of a face is its
    // background, eight pixels of it found by one comparison.
    const QRgb colours[2] = {background, qRgb(0, 0, 0)};
    const int w = size.width();
    for (int y = 0; y < size.height(); ++y, out += outStride, mask += maskStride) {
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            quint64 eight;
            std::memcpy(&eight, mask + x, sizeof eight);
            if (eight == 0) {
                for (int k = 0; k < 8; ++k)
                    out[x + k] = background;
            } else {
                for (int k = 0; k < 8; ++k)
                    out[x + k] = colours[mask[x + k] & 1];
            }
        }
        for (; x < w; ++x)
            out[x] = colours[mask[x] & 1];
    }
}

void drawWholeFace(QImage &image, const FaceSegments &segments, QRgb background)
{
    image.fill(background);
    for (const Segment &s : segments)
        drawSegment(image, s, qRgb(0, 0, 0));
}

ClockFace::ClockFace(QRgb background, QWidget *parent) : QWidget(parent), background_(background)
{
    // The image covers the whole face, so Qt need not paint a background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    [[maybe_unused]] static const bool described = [] {
        QAccessible::installFactory(faceAccessible);
        return true;
    }();
}

void ClockFace::describeTime(DateValue t)
{
    described_ = t;
    // Only a reader listening hears of it; one that asks later gets the text then.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ClockFace::description() const
{
    return described_ ? faceDescription(*described_) : accessibleDescription();
}

ClockFace::~ClockFace()
{
    if (board_)
        board_->forget(this);
}

void ClockFace::showChanged(const QRect &r)
{
    if (board_)
        board_->update(r.translated(pos() - board_->pos()));
    else
        update(r);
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

QImage ClockFace::image() const
{
    if (picture_.isNull())
        return QImage();
    QImage out(picture_.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(picture_.devicePixelRatio());
    paintFaceMask(pixels(out), stride(out), picture_.constBits(), picture_.bytesPerLine(),
                  picture_.size(), background_);
    return out;
}

bool ClockFace::imageFits() const
{
    const qreal dpr = devicePixelRatioF();
    return picture_.size() == size() * dpr && picture_.devicePixelRatio() == dpr;
}

bool ClockFace::fitImage()
{
    // Widgets that are not shown yet get no resize event, so the drawing calls this too.
    if (imageFits())
        return false;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    picture_ = QImage(pixels, QImage::Format_Grayscale8);
    picture_.setDevicePixelRatio(dpr);
    picture_.fill(0);
    base_ = QImage();
    baseSegments_.reset();
    return true;
}

void ClockFace::Cls()
{
    fitImage();
    picture_.fill(0);
    drawn_.reset();
    showChanged(rect());
}

void ClockFace::drawFace(const FaceSegments &segments)
{
    ++drawings_;
    timeDrawn_ = false;
    const bool refitted = fitImage();
    const Segment &hand = segments[SecondHandIndex];
    // All the segments are black, so the order they are drawn in changes no pixel: the
    // marks and the two hour hands are marked once a minute in base_, and a second only
    // puts back the pixels under the old second hand and draws the new one.
    if (!baseSegments_ || !sameBase(*baseSegments_, segments)) {
        if (base_.size() != picture_.size()) {
            base_ = QImage(picture_.size(), QImage::Format_Grayscale8);
            base_.setDevicePixelRatio(picture_.devicePixelRatio());
        }
        base_.fill(0);
        for (int i = 0; i < SecondHandIndex; ++i)
            markSegment(base_, segments[i]);
        baseSegments_ = segments;
        std::memcpy(picture_.bits(), base_.constBits(), size_t(picture_.sizeInBytes()));
        markSegment(picture_, hand);
    } else if (!drawn_) {
        std::memcpy(picture_.bits(), base_.constBits(), size_t(picture_.sizeInBytes()));
        markSegment(picture_, hand);
    } else if (!sameSegment(hand, (*drawn_)[SecondHandIndex])) {
        restoreSegment(picture_, base_, (*drawn_)[SecondHandIndex]);
        markSegment(picture_, hand);
    }
    // Only the segments that moved change pixels on screen: from one second to the
    // next, the second hand alone.
    if (refitted || !drawn_) {
        showChanged(rect());
    } else {
        QRect changed;
        for (int i = 0; i < FaceSegmentCount; ++i)
            if (!sameSegment(segments[i], (*drawn_)[i]))
                changed |= segmentBounds(segments[i]) | segmentBounds((*drawn_)[i]);
        if (!changed.isEmpty())
            showChanged(changed);
    }
    drawn_ = segments;
}

void ClockFace::drawTime(int hour, int minute, int second)
{
    // The marks and the hour and minute hands are worked out again only with the minute.
    if (!timeSegments_ || hour != hour_ || minute != minute_ || timeWidth_ != widthTwips_) {
        timeSegments_ = faceSegments(double(widthTwips_), hour, minute, second);
        hour_ = hour;
        minute_ = minute;
        timeWidth_ = widthTwips_;
    } else {
        const Segment hand = secondHandSegment(double(widthTwips_), second);
        (*timeSegments_)[SecondHandIndex] = hand;
        // Within the minute of the face's last drawing only the second hand moves: it
        // alone is drawn again, as drawFace would, without comparing the other segments.
        if (timeDrawn_ && drawn_ && baseSegments_ && imageFits()) {
            ++drawings_;
            Segment &old = (*drawn_)[SecondHandIndex];
            if (!sameSegment(hand, old)) {
                restoreSegment(picture_, base_, old);
                markSegment(picture_, hand);
                showChanged(segmentBounds(hand) | segmentBounds(old));
                old = hand;
            }
            return;
        }
    }
    drawFace(*timeSegments_);
    timeDrawn_ = true;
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
    const QImage picture = image();
    p.drawImage(r, picture,
                QRectF(QPointF(r.topLeft()) * picture.devicePixelRatio(),
                       QSizeF(r.size()) * picture.devicePixelRatio()));
}

} // namespace vintora
