#include "app/dstbox.h"

namespace vintora {
namespace {

// The one place the box's values meet Qt's states. They differ: Qt's PartiallyChecked
// is 1, where the box's greyed is 2.
Qt::CheckState checkStateOf(DstBoxValue v)
{
    switch (v) {
    case DstChecked:
        return Qt::Checked;
    case DstGreyed:
        return Qt::PartiallyChecked;
    case DstClear:
        break;
    }
    return Qt::Unchecked;
}

DstBoxValue valueOf(Qt::CheckState s)
{
    switch (s) {
    case Qt::Checked:
        return DstChecked;
    case Qt::PartiallyChecked:
        return DstGreyed;
    case Qt::Unchecked:
        break;
    }
    return DstClear;
}

} // namespace

DstBox::DstBox(QWidget *parent) : QCheckBox(parent)
{
    connect(this, &QAbstractButton::clicked, this, &DstBox::Click);
}

DstBoxValue DstBox::value() const
{
    return valueOf(checkState());
}

void DstBox::setValue(DstBoxValue v)
{
    const Qt::CheckState s = checkStateOf(v);
    if (s == checkState())
        return;
    setCheckState(s);
    emit Click();
}

void DstBox::nextCheckState()
{
    // A greyed box becomes checked, like a two-state box in the indeterminate state.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace vintora
