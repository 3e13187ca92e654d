// The information screens stand in the middle of the screen.
#pragma once

#include <QPointF>
#include <QSize>

class QWidget;

namespace vintora {

// Left and top in twips of a window centred on a screen, both sizes in twips.
QPointF centredPlace(QSize screenTwips, QSize windowTwips);

// Moves a borderless window of the given size (twips) to the middle of the screen that
// opener is on, or of the primary screen.
void centreOnScreen(QWidget *window, QSize windowTwips, const QWidget *opener);

} // namespace vintora
