// Keeps a top-level window at a fixed outer size, frame included as the window manager
// draws it. The frame is known only once the window manager has decorated the window,
// so the client size is set again whenever the frame margins change; with no window
// manager there is no frame and the client area takes the whole size.
#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

class QWidget;

namespace vintora {

class FixedOuterSize : public QObject {
public:
    explicit FixedOuterSize(QWidget *window);

    // outer: the size in logical pixels; leastClient: a client size it never goes below.
    void setOuterSize(QSize outer, QSize leastClient = {});
    QSize outerSize() const { return outer_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QWidget *window_;
    QSize outer_, least_;
    QMargins applied_ {-1, -1, -1, -1};
};

} // namespace vintora
