// frmSplash, the About screen: the About picture in a panel, the product's name, its
// line, the maker and the year over it, and two buttons: "OK" closes the screen and
// "Information" opens the product information screen over it. Help > "&About
// Dorvik...." shows it modally; the main window's timer goes on ticking meanwhile.
#pragma once

#include "desktop/noescapedialog.h"

class QFrame;
class QLabel;
class QPushButton;

namespace vintora {

class frmSplash : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // The panel's size in twips, which the window takes on when it loads.
    static constexpr int PanelWidth = 7770, PanelHeight = 5040;
    // Where the About picture comes from.
    static QString pictureFile() { return QStringLiteral(":/info/about.bmp"); }

    void Info_Click();
    void Leave_Click();

    QFrame *Panel = nullptr;
    QLabel *imgSplash = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label8 = nullptr;
    QPushButton *Leave = nullptr, *Info = nullptr;

private:
    void Form_Load();
};

// The About command, mnuHelpAbout: shows a new About screen modally over opener and
// returns once it has closed.
void mnuHelpAbout_Click(QWidget *opener);

} // namespace vintora
