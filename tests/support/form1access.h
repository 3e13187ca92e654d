// The tests' one way into Form1, whose members are private to the window: the widgets,
// actions and timer by the names of the form's design, the model it binds them to, and
// the handlers the tests call directly. ui(w).Combo1[0] is w's first picker,
// ui(w).model.ClockTime the times it shows; every test, bench and fuzz target reaches
// the window so, and nothing else in the program does (Form1 names this struct its
// friend).
#pragma once

#include "app/form1.h"

namespace vintora {

struct Form1Access {
    explicit Form1Access(const Form1 &form)
        : f(const_cast<Form1 &>(form)), model(f.model_), HomeTime(f.HomeTime),
          HomeDigitalTime(f.HomeDigitalTime), Label1(f.Label1), DST(f.DST), Combo1(f.Combo1),
          Label2(f.Label2), Command1(f.Command1), Command2(f.Command2), Command3(f.Command3),
          Timer(f.Timer), mnuEdit(f.mnuEdit), mnuview(f.mnuview), mnuHelp(f.mnuHelp),
          mnuFileEdit(f.mnuFileEdit), mnuFileUpdate(f.mnuFileUpdate), mnuFileDST(f.mnuFileDST),
          mnuFileExit(f.mnuFileExit), mnuViewSingle(f.mnuViewSingle), mnuViewOnTop(f.mnuViewOnTop),
          mnuViewDST(f.mnuViewDST), mnuViewDSTLocations(f.mnuViewDSTLocations),
          mnuHelpHelp(f.mnuHelpHelp), mnuHelpAbout(f.mnuHelpAbout)
    {
    }

    // The help window, once Help has opened it.
    HelpWindow *helpWindow() const { return f.help_; }

    // The handlers, as the window's events call them.
    void Timer_Timer() const { f.Timer_Timer(); }
    void ReadDataFile() const { f.ReadDataFile(); }
    void Command3_Click() const { f.Command3_Click(); }
    void mnuViewOnTop_Click() const { f.mnuViewOnTop_Click(); }
    // The store as start-up read it, and the window's outer size in pixels.
    const SettingsStore &settings() const { return f.settings_; }
    QSize outerSizePixels() const { return f.outerSizePixels(); }

private:
    Form1 &f;

public:
    ClockModel &model;
    const std::array<ClockFace *, CellCount> &HomeTime;
    const std::array<QLineEdit *, CellCount> &HomeDigitalTime;
    const std::array<QLabel *, CellCount> &Label1;
    const std::array<DstBox *, CellCount> &DST;
    const std::array<QComboBox *, CellCount - 1> &Combo1;
    QLabel *const Label2;
    QPushButton *const Command1, *const Command2, *const Command3;
    QTimer &Timer;
    QMenu *const mnuEdit, *const mnuview, *const mnuHelp;
    QAction *const mnuFileEdit, *const mnuFileUpdate, *const mnuFileDST, *const mnuFileExit;
    QAction *const mnuViewSingle, *const mnuViewOnTop, *const mnuViewDST,
                                                           *const mnuViewDSTLocations;
    QAction *const mnuHelpHelp, *const mnuHelpAbout;
};

inline Form1Access ui(const Form1 &form)
{
    return Form1Access(form);
}

} // namespace vintora
