// HomeTime: a picture box that keeps a backing image. Clearing and drawing go to the
// image; the paint event only shows it, so a face that is uncovered is not redrawn and
// drawing costs nothing unless the time is drawn again.
#pragma once

#include "clock/facegeometry.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace vintora {

class ClockFace : public QWidget {
    Q_OBJECT
public:
    ClockFace(QRgb background, QWidget *parent = nullptr);

    // Place and size in twips; the face's Width as its drawing reads it.
    void setGeometryTwips(int left, int top, int width, int height);
    int widthTwips() const { return widthTwips_; }
    QRgb background() const { return background_; }

    // Cls followed by one black line per segment, as one drawing.
    void drawFace(const FaceSegments &segments);
    // Cls alone: the background colour and nothing drawn.
    void Cls();

    const QImage &image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // True when the image was made anew (first drawing, new size or pixel ratio).
    bool fitImage();
    static bool sameSegment(const Segment &a, const Segment &b);
    QRect segmentBounds(const Segment &s) const;

    QRgb background_;
    int widthTwips_ = 0;
    QImage image_;
    // The segments on the image since the last drawing; none after Cls.
    std::optional<FaceSegments> drawn_;
};

} // namespace vintora
