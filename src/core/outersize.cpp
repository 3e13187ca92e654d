#include "core/outersize.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vintora {

FixedOuterSize::FixedOuterSize(QWidget *window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

void FixedOuterSize::setOuterSize(QSize outer, QSize leastClient)
{
    outer_ = outer;
    least_ = leastClient;
    apply();
}

void FixedOuterSize::apply()
{
    const QWindow *handle = window_->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    applied_ = frame;
    window_->setFixedSize(std::max(outer_.width() - frame.left() - frame.right(), least_.width()),
                          std::max(outer_.height() - frame.top() - frame.bottom(), least_.height()));
}

bool FixedOuterSize::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        if (outer_.isValid() && window_->windowHandle()
            && window_->windowHandle()->frameMargins() != applied_)
            apply();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vintora
