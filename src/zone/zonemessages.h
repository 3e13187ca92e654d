// The message boxes of the local zone commands, in the program's form: titled
// "Vintora", with the exclamation icon. Used by the Auto DST command and DSTDetails.
#pragma once

#include <QString>

class QWidget;

namespace vintora {

// A warning with an OK button.
void showZoneWarning(QWidget *parent, const QString &text);

// A question with Yes (the default) and No; true for Yes.
bool askZoneYesNo(QWidget *parent, const QString &text);

} // namespace vintora
