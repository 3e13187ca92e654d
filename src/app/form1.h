// Form1, the main window: five clock cells (cell 0, local time, in the centre; cells
// 1 to 4, the chosen locations, in the corners), three buttons and three menus. The
// state and its rules are the model's (model/clockmodel.h): the window binds its
// controls to it, hands it what the user did and shows what it changed. Its own are the
// widgets, the menus, the timer's phase, the settings in and out, the window's place and
// the dialogs. Its handlers keep the form's names: the catalogue's are in
// form1_catalogue.cpp, the local zone's in form1_zone.cpp. The clock table is given to
// it, since the local zone dialog shares it too.
#pragma once

#include "app/timeplan.h"
#include "clock/clocktable.h"
#include "core/datetime.h"
#include "core/settings.h"
#include "desktop/outersize.h"
#include "model/clockmodel.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vintora {

class ClockFace;
class DstBox;
class HelpWindow;

class Form1 : public QMainWindow, private ModelDisplay {
    Q_OBJECT
public:
    // programFolder: where the program's own files are read from ("ZELQ.dat", "zelq.HLP").
    Form1(ClockTable &clocks, const QString &programFolder, QWidget *parent = nullptr);
    ~Form1() override;

    // The outer sizes of the window in twips, frame included.
    static constexpr int FullWidth = 5500, FullHeight = 5400;
    static constexpr int SingleWidth = 1900, SingleHeight = 2880;
    // The frame those sizes were drawn for, in twips: 3 pixels at the sides and the
    // bottom, a title bar of 22. Under a thicker frame the window grows by the
    // difference, so that the client area never gets smaller than under this one.
    static constexpr int FrameSideTwips = 45, FrameTopTwips = 330;

    // The end of the program from outside it, a signal or the session's end: the close
    // box's way out, with every window open now (the zone dialog, a message box) ended
    // with it, and without a box that would wait for an answer nobody is there to give.
    void endSession();
    // The settings written now, for a session manager about to end the session; they are
    // written again when the program then ends.
    void commitSettings();

signals:
    // Emitted once, by the unload path, before the window closes.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    friend struct Form1Access; // the tests' one way in (tests/support/form1access.h)

    // The state and the rules the window shows.
    ClockModel model_;

    // Sets the window's outer size, frame included as the window manager draws it.
    void setOuterSizeTwips(int width, int height);
    QSize outerSizePixels() const { return outerSize_->outerSize(); }

    // The window's own handlers: leaving the program ("EXIT", File > Exit and the close
    // box alike) and the DST boxes' click, which ticks at once.
    void Command1_Click();
    void DST_Click(int index);

    // The tick: the timer's event, also called directly by the DST boxes' click and the
    // pickers' change. The model works the cells out; the window draws them.
    void Timer_Timer();

    // The location catalogue (app/form1_catalogue.cpp).
    // Loads DataPath into the location table and refills the pickers' lists.
    void ReadDataFile();
    void Command2_Click(); // Edit Data File
    void Command3_Click(); // Update Data
    // A picker's choice from its list, and a change of its text (typed, pasted or set
    // from code); both copy the location into the picker's cell, Change also ticks.
    void Combo1_Click(int index);
    void Combo1_Change(int index);
    // View > Auto DST for Locations: the places tied to a zone follow it, or go back to
    // the data file's values and their boxes.
    void mnuViewDSTLocations_Click();

    // The view and help commands: the single or full size, the always-on-top group, and
    // the help file in the help window.
    void mnuViewSingle_Click();
    void mnuViewOnTop_Click();
    void mnuHelpHelp_Click();
    // The window's outer size and the caption of mnuViewSingle for the view given.
    void applyView(bool single);
    // Puts the window into the always-on-top group or takes it out, in place.
    void applyOnTop(bool onTop);

    // Every setting as the shutdown writes it: key and text, in the table's order
    // (startsettings.h).
    QList<std::pair<QString, QString>> settingValues() const;

    // The local zone (app/form1_zone.cpp): the Auto DST command, and the local zone
    // dialog with LocalToUtc recomputed after it.
    void mnuViewDST_Click();
    void mnuFileDST_Click();

    // A planned moment (app/form1_plan.cpp): the five clocks moved together by steps of
    // a quarter hour or an hour, shown at that instant until the way back to now; the
    // clocks as text on the clipboard, planned or live.
    void stepPlanned(int steps, PlanUnit unit);
    void backToNow();
    QString clocksAsText() const;
    void mnuFileCopy_Click();

    // Controls, by the names of the form's design; index = cell number, but Combo1(i - 1)
    // is the picker of cell i. Other code reaches none of them; the tests reach them
    // through Form1Access (tests/support/form1access.h).
    std::array<ClockFace *, CellCount> HomeTime {};
    std::array<QLineEdit *, CellCount> HomeDigitalTime {};
    std::array<QLabel *, CellCount> Label1 {};
    std::array<DstBox *, CellCount> DST {};
    std::array<QComboBox *, CellCount - 1> Combo1 {};
    QLabel *Label2 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QTimer Timer;
    // The client area has been painted once: the window is on the screen, in the frame
    // a window manager gave it.
    bool onScreen_ = false;
    // Ticked once when first shown, so that the first paint shows the time.
    bool shownOnce_ = false;

    QMenu *mnuEdit = nullptr, *mnuview = nullptr, *mnuHelp = nullptr;
    QAction *mnuFileEdit = nullptr, *mnuFileUpdate = nullptr, *mnuFileDST = nullptr,
            *mnuFileExit = nullptr;
    QAction *mnuViewSingle = nullptr, *mnuViewOnTop = nullptr, *mnuViewDST = nullptr,
            *mnuViewDSTLocations = nullptr;
    QAction *mnuHelpHelp = nullptr, *mnuHelpAbout = nullptr;

    void createCells();
    void createButtons();
    void createMenus();
    void wireLocations();
    void wireZone();
    void wireView();
    void Form_Load();
    void Form_Unload();
    void writeSettings();
    void keepTimerInPhase(bool restart);

    // ReadDataFile without its warning, which is handed back for the caller to show.
    // With keepOnFailure, a file that yields nothing at all leaves the table and the
    // pickers as they were; false when they were kept.
    bool loadDataFile(bool keepOnFailure, QString &warning);
    void pickerTextChanged(int index);
    void setPickerText(int index, const QString &text);
    void lookupAndCopy(int index);
    // The cell's tooltip and accessible description, and its box's.
    void describeCell(int index);
    void matchDeferredNames();

    // What the model changed, shown.
    void boxSet(int cell) override;
    void boxEnabledSet(int cell) override;
    void pickerTextSet(int index) override;
    void cellDescribed(int index) override;
    void placeCopied(int index) override;

    QString programFolder_;
    FixedOuterSize *outerSize_;
    bool unloadedOnce_ = false;
    // "Top" and "Left" as start-up read them, in twips.
    std::int32_t readTop_ = 0, readLeft_ = 0;
    SettingsStore settings_;
    // A save waits with the window's events running: one asked for meanwhile (the close
    // box during a session manager's save) runs once the first is done.
    bool saving_ = false, saveAgain_ = false;
    HelpWindow *help_ = nullptr;

    // The list row each picker last showed, to tell a choice from the list (the row
    // moves) from an edit of the text (it does not).
    std::array<int, CellCount - 1> pickerRow_ {-1, -1, -1, -1};
    bool fillingPickers_ = false;

    // The planned instant (ms since 1970, UTC); none while the clocks show now.
    std::optional<qint64> planned_;
    WheelNotches wheel_;
    // Label2's colours while the clocks show now, kept while it shows a planned moment.
    QPalette livePalette_;
    QAction *mnuFileCopy = nullptr, *mnuViewLater = nullptr, *mnuViewEarlier = nullptr,
            *mnuViewHourLater = nullptr, *mnuViewHourEarlier = nullptr, *mnuViewNow = nullptr;
    void createPlanCommands();
    void showPlanned();
    void setPlannedLook(bool planned);
    // The wheel over a face or a time, and a click on the planned label; true when taken.
    bool planEvent(QObject *watched, QEvent *event);
};

} // namespace vintora
