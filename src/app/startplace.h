// Where the window's outer top-left corner goes at start-up, all in twips.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vintora {

// The stored edges, an edge of 0 centred on that axis of the primary screen (its full
// size). A place where no screen shows any of the window, as when it was left on a
// monitor since disconnected, is centred on the primary screen instead: a window
// nobody can see or reach would be lost to its user.
QPoint startPlace(int top, int left, QSize outer, QRect primary, const QList<QRect> &screens);

// The twips an edge is stored as: a window at pixel 0 is stored as 1 twip, which reads
// back as pixel 0, since a stored 0 means "centre".
constexpr int storedEdge(int twips)
{
    return twips == 0 ? 1 : twips;
}

} // namespace vintora
