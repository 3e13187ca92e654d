// Form1's procedures of the local zone: the "Auto &DayLight Saving" command and the command
// that opens the local zone dialog; the model reads the operating system's zone.
#include "app/form1.h"
#include "desktop/messages.h"
#include "zone/dstdetails.h"

#include <QAction>

namespace vintora {

void Form1::wireZone()
{
    // A checkable action inverts its own mark before it reports the click; the command
    // decides the mark itself, after its question, so the click's inversion is undone.
    connect(mnuViewDST, &QAction::triggered, this, [this] {
        mnuViewDST->setChecked(!mnuViewDST->isChecked());
        mnuViewDST_Click();
    });
    connect(mnuFileDST, &QAction::triggered, this, &Form1::mnuFileDST_Click);
    mnuViewDST->setEnabled(true);
    mnuFileDST->setEnabled(true);
}

void Form1::mnuViewDST_Click()
{
    if (!askYesNo(this, QStringLiteral("Are you sure you wish to change the Automatic DST mode?")))
        return;
    mnuViewDST->setChecked(!mnuViewDST->isChecked());
    // Switched on, the locations follow the system's zone at once; switched off, every
    // value stays until the local zone dialog changes it.
    model_.setAutoDst(mnuViewDST->isChecked());
    if (mnuViewDST->isChecked())
        Timer_Timer();
}

void Form1::mnuFileDST_Click()
{
    {
        DSTDetails dialog(model_.clocks, this);
        dialog.exec();
    }
    model_.localZoneSet();
}

} // namespace vintora
