#include "clock/programicon.h"

#include "clock/facegeometry.h"

#include <QPainter>
#include <QPixmap>

namespace vintora {

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        p.setPen(QPen(Qt::black, size / 32.0 + 0.5));
        const double scale = size / 1095.0;
        for (const Segment &s : faceSegments(1095, 10, 10, 30))
            p.drawLine(QLineF(s.x1 * scale, s.y1 * scale, s.x2 * scale, s.y2 * scale));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace vintora
