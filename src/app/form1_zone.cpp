// Form1's procedures of the local zone: the "Auto &DayLight Saving" command and the command
// that opens the local zone dialog; the model reads the operating system's zone.
#include "app/dstbox.h"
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
    if (mnuViewDST->isChecked()) {
        model_.clocks.AutoDst = true;
        model_.followSystemZone();
        Timer_Timer();
    } else {
        model_.clocks.AutoDst = false;
    }
}

void Form1::mnuFileDST_Click()
{
    {
        DSTDetails dialog(model_.clocks, this);
        dialog.exec();
    }
    // "Accept" refuses a zone that gives no 32-bit LocalToUtc; one that still does not
    // (a stored offset that is no number) leaves the former value in place.
    if (const auto l = computeLocalToUtc(model_.clocks))
        model_.clocks.LocalToUtc = *l;
    DST[0]->setValue(model_.clocks.DstOn[0] ? DstChecked : DstClear);
}

} // namespace vintora
