// Keeps a top-level window at a fixed outer size, frame included as the window manager
// draws it. learnFrame() asks the window manager for the frame before the window first
// maps (_NET_REQUEST_FRAME_EXTENTS), so that it maps once, at its size, and paints once.
// Otherwise the frame is known only once the window manager has decorated the window;
// the client size is set again whenever the frame margins change. With no window manager
// there is no frame and the client area takes the whole size.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

class QWidget;

namespace vintora {

class FixedOuterSize : public QObject {
public:
    explicit FixedOuterSize(QWidget *window);

    // outer: the size in logical pixels; leastClient: a client size it never goes below.
    void setOuterSize(QSize outer, QSize leastClient = {});
    QSize outerSize() const { return outer_; }

    // Before the window first shows: asks the window manager for
    // the frame it will draw and sizes the client area by it, so that the window maps
    // at its size. False off X11 or where the window manager gives no answer; the size
    // is then set again once the frame shows.
    bool learnFrame();
    // Places the window's outer top-left corner, frame included, as move() does for a
    // window whose frame is not known yet; learnFrame() keeps the corner.
    void moveOuter(QPoint corner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void applyFrame(QMargins frame);
    QMargins currentFrame() const;

    QWidget *window_;
    QSize outer_, least_;
    QMargins applied_ {-1, -1, -1, -1};
    // _NET_FRAME_EXTENTS, once the window manager has answered learnFrame().
    quint32 extentsAtom_ = 0;
    // The outer corner last asked for, which learnFrame() puts the frame at.
    std::optional<QPoint> corner_;
};

} // namespace vintora
