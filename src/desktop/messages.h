// The program's message boxes, all in one form: modal, titled "Vintora", with the
// exclamation icon. Every warning and question of the program goes through these.
#pragma once

#include <QString>

class QWidget;

namespace vintora {

// A warning with an OK button.
void showWarning(QWidget *parent, const QString &text);

// A question with Yes (the default) and No; true for Yes.
bool askYesNo(QWidget *parent, const QString &text);

} // namespace vintora
