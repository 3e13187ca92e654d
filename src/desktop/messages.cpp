/*
 * Builds each message box on the stack and runs it with exec(), so the caller waits for the user's
 * answer.
 */
#include "desktop/messages.h"

#include <QMessageBox>

namespace vintora {

void showWarning(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vintora"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vintora"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape gives No, hence false.
    return box.exec() == QMessageBox::Yes;
}

} // namespace vintora
