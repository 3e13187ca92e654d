// DST: a check box with the values of DstBoxValue: clear, checked and greyed. Greyed
// comes only from code; a click always leaves it clear or checked. Click() fires for a
// click and for every change of the value made from code, before setValue returns,
// which is what the restore steps of start-up and the zone loads rely on.
#pragma once

#include "clock/clocktable.h"

#include <QCheckBox>

namespace vintora {

class DstBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DstBox(QWidget *parent = nullptr);

    DstBoxValue value() const;
    void setValue(DstBoxValue v);

signals:
    void Click();

protected:
    void nextCheckState() override;
};

} // namespace vintora
