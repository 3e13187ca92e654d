#include "app/dstbox.h"

namespace vintora {

DstBox::DstBox(QWidget *parent) : QCheckBox(parent)
{
    connect(this, &QAbstractButton::clicked, this, &DstBox::Click);
}

int DstBox::value() const
{
    switch (checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void DstBox::setValue(int v)
{
    const Qt::CheckState s = v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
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
