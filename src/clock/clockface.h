// HomeTime: a picture box that keeps a backing image. Clearing and drawing go to the
// image; the paint event only shows it, so a face that is uncovered is not redrawn and
// drawing costs nothing unless the time is drawn again.
#pragma once

#include "clock/facegeometry.h"
#include "core/datetime.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace vintora {

// The face drawn whole: the background, then one black line per segment. Every faster
// way the face is drawn must give this image, pixel for pixel.
void drawWholeFace(QImage &image, const FaceSegments &segments, QRgb background);

// A face's pixels from its mask (1: black, 0: the background), row by row.
void paintFaceMask(QRgb *out, qsizetype outStride, const uchar *mask, qsizetype maskStride,
                   QSize size, QRgb background);

class FaceBoard;

class ClockFace : public QWidget {
    Q_OBJECT
public:
    ClockFace(QRgb background, QWidget *parent = nullptr);
    ~ClockFace() override;

    // Place and size in twips; the face's Width as its drawing reads it.
    void setGeometryTwips(int left, int top, int width, int height);
    int widthTwips() const { return widthTwips_; }
    QRgb background() const { return background_; }

    // Cls followed by one black line per segment, as one drawing; only what moved since
    // the drawing before is drawn again.
    void drawFace(const FaceSegments &segments);
    // drawFace of faceSegments(widthTwips(), hour, minute, second).
    void drawTime(int hour, int minute, int second);
    // Cls alone: the background colour and nothing drawn.
    void Cls();

    // The time the face shows, as its description tells a screen reader ("14:05:07"):
    // the text is made when a reader asks for it, not at every tick.
    void describeTime(DateValue t);
    // The described time's text; the widget's own description until a time is given.
    QString description() const;

    // The picture the face shows, in 32-bit RGB.
    QImage image() const;
    // The drawings made since the face was created, whether or not they changed a pixel.
    qint64 drawings() const { return drawings_; }

    static bool sameSegment(const Segment &a, const Segment &b);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class FaceBoard;
    // Shows what changed within r (the face's own pixels): through its board, if any.
    void showChanged(const QRect &r);
    // True when the image was made anew (first drawing, new size or pixel ratio).
    bool fitImage();
    // Whether the image has the widget's size and pixel ratio.
    bool imageFits() const;
    QRect segmentBounds(const Segment &s) const;

    QRgb background_;
    int widthTwips_ = 0;
    // The picture, one byte a pixel: 1 where it is black, else 0.
    QImage picture_;
    // The segments on the image since the last drawing; none after Cls.
    std::optional<FaceSegments> drawn_;
    // The same for all but the second hand of baseSegments_; none when unknown.
    QImage base_;
    std::optional<FaceSegments> baseSegments_;
    // drawTime's segments and the hour, minute and width they were worked out for.
    std::optional<FaceSegments> timeSegments_;
    int hour_ = 0, minute_ = 0, timeWidth_ = 0;
    // drawn_ is timeSegments_ but for the second hand: the face's last drawing was drawTime's.
    bool timeDrawn_ = false;
    qint64 drawings_ = 0;
    // The board that shows the face; none when the face paints itself.
    FaceBoard *board_ = nullptr;
    std::optional<DateValue> described_;
};

} // namespace vintora
