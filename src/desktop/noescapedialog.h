// A dialog whose buttons are the only way out: Escape, which QDialog takes for a click
// on the cancel button, closes nothing.
#pragma once

#include <QDialog>

namespace vintora {

class NoEscapeDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace vintora
