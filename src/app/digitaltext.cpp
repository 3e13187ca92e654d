#include "app/digitaltext.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace vintora {

// The application's style, except that while `interior` is set a line edit's panel is
// only its inside filled with the base colour: what a new text must cover.
class DigitalText::InteriorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    bool interior = false;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelLineEdit && interior) {
            // The frame, and a pixel more for the rounded corners some styles draw into
            // it; the text keeps further in.
            const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget) + 1;
            painter->fillRect(option->rect.adjusted(frame, frame, -frame, -frame),
                              option->palette.brush(QPalette::Base));
            return;
        }
        if (element == PE_PanelLineEdit && widget && widget->parentWidget()) {
            // What the parent would have painted beneath the corners the style leaves.
            const QWidget *under = widget->parentWidget();
            painter->fillRect(option->rect, under->palette().brush(under->backgroundRole()));
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

namespace {

// One for all the boxes: the flag is set only for the length of one paint.
DigitalText::InteriorStyle *interiorStyle()
{
    static QPointer<DigitalText::InteriorStyle> style;
    if (!style) {
        // Without a base style the proxy would make the desktop's, which need not be
        // the application's.
        style = new DigitalText::InteriorStyle(
            QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

DigitalText::DigitalText(QWidget *parent) : QLineEdit(parent), style_(interiorStyle())
{
    setStyle(style_);
    // Every pixel is painted here, the corners the style leaves included, so Qt paints
    // nothing beneath: the frame stays on the backing store between paints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QLineEdit::textChanged, this, [this] { textChanged_ = true; });
}

DigitalText::~DigitalText() = default;

DigitalText::FrameState DigitalText::frameState() const
{
    const QWidget *w = window();
    return {w->size(), devicePixelRatioF(), hasFocus(), isActiveWindow(), isEnabled()};
}

bool DigitalText::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ReadOnlyChange:
    case QEvent::WinIdChange:
    case QEvent::ScreenChangeInternal:
        framed_ = false;
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void DigitalText::paintEvent(QPaintEvent *event)
{
    const FrameState state = frameState();
    // A focused box repaints whole: its focus ring, which some styles draw over the
    // inside, is the style's to draw.
    const bool interior = framed_ && textChanged_ && painted_ == state && !state.focus;
    textChanged_ = false;
    if (interior) {
        ++interiorPaints_;
        style_->interior = true;
        QLineEdit::paintEvent(event);
        style_->interior = false;
        return;
    }
    QLineEdit::paintEvent(event);
    ++wholePaints_;
    // A paint of part of the box leaves the rest of the frame as it was painted before.
    framed_ = event->region().contains(rect()) || (framed_ && painted_ == state);
    painted_ = state;
}

} // namespace vintora
