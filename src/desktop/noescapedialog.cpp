/*
 * Swallows a plain Escape before QDialog can reject on it; other keys go to QDialog.
 */
#include "desktop/noescapedialog.h"

#include <QKeyEvent>

namespace vintora {

void NoEscapeDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vintora
