// Form1's procedures of the local zone: the operating system's zone into cell 0, the
// "Auto &DayLight Saving" command and the command that opens the local zone dialog.
#include "app/dstbox.h"
#include "app/form1.h"
#include "core/messages.h"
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

void Form1::ReadSystemZone()
{
    TimeZoneInformation tzi = ZoneInfo;
    const std::uint32_t result = GetTimeZoneInformation(&tzi);
    ZoneInfo = tzi;
    const SystemZoneCell cell = systemZoneCell(ZoneInfo, result);
    clocks.DstBias[0] = cell.dstBias;
    clocks.UtcOffset[0] = Variant(cell.utcOffset);
    DST[0]->setValue(cell.dstOn ? DstChecked : DstClear);
    clocks.DstOn[0] = cell.dstOn;
}

void Form1::mnuViewDST_Click()
{
    if (!askYesNo(this, QStringLiteral("Are you sure you wish to change the Automatic DST mode?")))
        return;
    mnuViewDST->setChecked(!mnuViewDST->isChecked());
    // LocalToUtc stays as it is either way, until the local zone dialog next closes.
    if (mnuViewDST->isChecked()) {
        clocks.AutoDst = true;
        ReadSystemZone();
    } else {
        clocks.AutoDst = false;
    }
}

void Form1::mnuFileDST_Click()
{
    {
        DSTDetails dialog(clocks, this);
        dialog.exec();
    }
    // "Accept" refuses a zone that gives no 32-bit LocalToUtc; one that still does not
    // (a stored offset that is no number) leaves the former value in place.
    if (const auto l = computeLocalToUtc(clocks))
        clocks.LocalToUtc = *l;
    DST[0]->setValue(clocks.DstOn[0] ? DstChecked : DstClear);
}

} // namespace vintora
