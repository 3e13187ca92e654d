// InfoForm, the product information screen: twelve centred lines about the running
// program, most from its version information, printed into the picture box InfoData.
// The About screen's "Information" opens it modally; its "OK" closes it. Borderless,
// centred on the screen, with no task-bar entry of its own.
#pragma once

#include "info/infolines.h"

#include "desktop/noescapedialog.h"
#include <QWidget>

class QFrame;
class QPushButton;

namespace vintora {

// A picture box whose printed text stays (AutoRedraw): it keeps what was printed and
// paints it again whenever it is uncovered, until the next Cls.
class InfoData : public QWidget {
    Q_OBJECT
public:
    explicit InfoData(QWidget *parent = nullptr);
    PictureText &text() { return text_; }
    const PictureText &text() const { return text_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PictureText text_;
};

class InfoForm : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit InfoForm(QWidget *parent = nullptr);

    // The layout in twips.
    static constexpr int PanelWidth = 6360, PanelHeight = 3615;
    static constexpr int InfoDataLeft = 135, InfoDataTop = 120;
    static constexpr int InfoDataWidth = 6090, InfoDataHeight = 2670;

    // Prints the twelve lines afresh; runs each time the screen becomes the active window.
    void Form_Activate();
    void GetOut_Click();

    QFrame *SSPanel1 = nullptr;
    InfoData *infoData = nullptr;
    QPushButton *GetOut = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
};

} // namespace vintora
