// HomeDigitalTime: a read-only text box whose text changes once a minute. A new text
// changes only what lies inside the frame, so the frame, which the style draws with
// antialiased rounded paths at several times the cost of the text, is painted only when
// the box is painted for any other reason (shown, exposed, focus, palette, style...).
#pragma once

#include <QLineEdit>
#include <QSize>

namespace vintora {

class DigitalText : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitalText(QWidget *parent = nullptr);
    ~DigitalText() override;

    // The paints since creation that drew the frame, and those that drew only inside it.
    int wholePaints() const { return wholePaints_; }
    int interiorPaints() const { return interiorPaints_; }

    class InteriorStyle;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the frame as last painted depends on, beside the events that reset framed_.
    struct FrameState {
        QSize windowSize;
        qreal pixelRatio = 0;
        bool focus = false, active = false, enabled = false;
        bool operator==(const FrameState &) const = default;
    };
    FrameState frameState() const;

    InteriorStyle *style_;
    bool framed_ = false;      // the frame painted is still on the window's backing store
    bool textChanged_ = false; // the text changed since the last paint
    FrameState painted_;
    int wholePaints_ = 0, interiorPaints_ = 0;
};

} // namespace vintora
