// DST: a check box with the values 0 (clear), 1 (checked) and 2 (greyed). Greyed comes
// only from code; a click always leaves it clear or checked. Click() fires for a click
// and for every change of the value made from code, before setValue returns, which is
// what the restore steps of start-up and the zone loads rely on.
#pragma once

#include <QCheckBox>

namespace vintora {

class DstBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DstBox(QWidget *parent = nullptr);

    int value() const;
    void setValue(int v);

signals:
    void Click();

protected:
    void nextCheckState() override;
};

} // namespace vintora
