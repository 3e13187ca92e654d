// DSTDetails, the local zone dialog: the offset of local standard time from UTC, the
// DST change and whether the system clock is on DST now, entered by hand. The File
// menu's "&Local Daylight Saving...." opens it modally over the main window; "Accept"
// writes cell 0 of the shared clock table, in manual mode only. Its rules are in
// localzoneinput.h.
#pragma once

#include "clock/clocktable.h"

#include "desktop/noescapedialog.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vintora {

class DSTDetails : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit DSTDetails(ClockTable &clocks, QWidget *parent = nullptr);

    // Place on the screen and outer size in twips.
    static constexpr int LeftTwips = 2955, TopTwips = 2760;
    static constexpr int OuterWidth = 4695, OuterHeight = 1530;

    void Text1_GotFocus(int index);
    // Sets keyAscii to 0 to discard the character.
    void Text1_KeyPress(int index, int &keyAscii);
    void Label3_Click();
    void Command1_Click();
    void Command2_Click();

    ClockTable &clocks;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr;
    std::array<QLineEdit *, 2> Text1 {};
    QCheckBox *Check1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
};

} // namespace vintora
