// Keeps a top-level window at a fixed outer size, frame included as the window manager
// draws it. learnFrame() asks the window manager for the frame before the window first
// maps (_NET_REQUEST_FRAME_EXTENTS), so that it maps once, at its size, and paints once.
// Otherwise the frame is known only once the window manager has decorated the window;
// the client size is set again whenever the frame margins change, the client area left
// where it is. With no window manager there is no frame and the client area takes the
// whole size.
//
// A window manager draws its frame in the screen's own pixels, whatever scale the program
// draws at: the frame is taken off the outer size as that many pixels, so that a scaled
// window is the unscaled one's client area times the scale, and its place is counted from
// the frame's corner in the screen's pixels.
#pragma once

#include <QMargins>
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

class QTimer;
class QWidget;

namespace vintora {

class FixedOuterSize : public QObject, public QAbstractNativeEventFilter {
public:
    explicit FixedOuterSize(QWidget *window);
    ~FixedOuterSize() override;

    // outer: the size in logical pixels; leastClient: a client size it never goes below.
    void setOuterSize(QSize outer, QSize leastClient = {});
    QSize outerSize() const { return outer_; }

    // Before the window first shows: asks the window manager for
    // the frame it will draw and sizes the client area by it, so that the window maps
    // at its size. False off X11 or where the window manager gives no answer; the size
    // is then set again once the frame shows.
    bool learnFrame();
    // Places the window's outer top-left corner, frame included, in logical pixels, as
    // move() does for a window whose frame is not known yet; learnFrame() keeps the
    // corner. Given before the window maps, it is the program's own place for the window
    // manager (WM_NORMAL_HINTS), as Qt gives it.
    void moveOuter(QPoint corner);
    // The outer top-left corner as it is now, in twips of logical pixels.
    QPoint outerCornerTwips() const;

    // Whether the platform tells a program where its windows are (Wayland does not).
    static bool platformKnowsPlace();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void applyFrame(QMargins frame);
    QMargins currentFrame() const;
    // Where the client area lies from the outer corner, in logical pixels.
    QPoint frameOffset(QMargins frame) const;
    // A window asked to show that nobody mapped: see keepMapped().
    void watchMapping();
    void placeOnceFramed();
    void keepMapped();

    QWidget *window_;
    QSize outer_, least_;
    QMargins applied_ {-1, -1, -1, -1};
    // _NET_FRAME_EXTENTS, once asked for.
    mutable quint32 extentsAtom_ = 0;
    // Whether the window manager answered learnFrame().
    bool frameLearned_ = false;
    // Shown before any frame was known: placed again once, when one is.
    bool placeWhenFramed_ = false;
    QPoint shownAt_; // the client area's place then
    // The outer corner last asked for, which learnFrame() puts the frame at.
    std::optional<QPoint> corner_;
    QTimer *mapWatch_ = nullptr;
    int mapWatches_ = 0;
};

// The client size under a frame of frame pixels, at least leastClient.
QSize clientSizeUnder(QSize outer, QMargins frame, QSize leastClient);

} // namespace vintora
