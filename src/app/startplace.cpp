/*
 * Replaces each zero edge by the centred one, then keeps the place only if the whole window's
 * rectangle overlaps a screen.
 */
#include "app/startplace.h"

namespace vintora {

QPoint startPlace(int top, int left, QSize outer, QRect primary, const QList<QRect> &screens)
{
    const int centredTop = primary.y() + (primary.height() - outer.height()) / 2;
    const int centredLeft = primary.x() + (primary.width() - outer.width()) / 2;
    if (top == 0)
        top = centredTop;
    if (left == 0)
        left = centredLeft;
    const QRect window(QPoint(left, top), outer);
    for (const QRect &s : screens) {
        if (s.intersects(window))
            return {left, top};
    }
    // With no screens listed there is nothing to test against, so the place stands.
    return screens.isEmpty() ? QPoint(left, top) : QPoint(centredLeft, centredTop);
}

} // namespace vintora
