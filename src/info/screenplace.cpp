/*
 * Centres a window on a screen, computing in twips and converting to whole pixels only for the
 * final move.
 */
#include "info/screenplace.h"

#include "core/rounding.h"
#include "core/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vintora {

QPointF centredPlace(QSize screenTwips, QSize windowTwips)
{
    return {(screenTwips.width() - windowTwips.width()) / 2.0,
            (screenTwips.height() - windowTwips.height()) / 2.0};
}

void centreOnScreen(QWidget *window, QSize windowTwips, const QWidget *opener)
{
    const QScreen *screen = opener ? opener->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the window stays where it is.
    if (!screen)
        return;
    const QRect g = screen->geometry();
    const QPointF place = centredPlace(g.size() * TwipsPerPixel, windowTwips);
    // The screen's own origin is added because a second monitor need not start at 0, 0.
    window->move(g.x() + int(roundHalfEven(place.x() / TwipsPerPixel)),
                 g.y() + int(roundHalfEven(place.y() / TwipsPerPixel)));
}

} // namespace vintora
