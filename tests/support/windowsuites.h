// What the window suites share: the main window opened on a program folder of the test's
// own, its settings beside it, and its end by File > Exit. A suite's class derives from
// QObject and one of these, and calls its set-up from its own slots.
#pragma once

#include "app/form1.h"
#include "clock/clocktable.h"
#include "core/datetime.h"
#include "core/variant.h"
#include "modal.h"
#include "programfolder.h"

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Ends the window as the user would, by File > Exit; it must unload once.
void exitWindow(vintora::Form1 &w);

// Runs one case of the running suite ("function" or "function:tag") again in a child
// process, with env and under wrapper (a command and its arguments put before the
// program), and fails with what failed there. The child knows itself by inChild().
void runChild(const QString &testCase, QProcessEnvironment env, const QStringList &wrapper = {});
bool inChild();

// One program folder for the whole suite, with a catalogue of three places, and the
// settings in its config folder, emptied before each test. The local zone is TZ
// "NST3:30NDT,M3.2.0,M11.1.0" (UTC-3:30, daylight time on in July) and libfaketime holds
// the wall clock at 2026-07-01 14:05:00.
class SettingsWindowSuite {
public:
    static constexpr const char *Catalogue = "Greenwich,0,60\r\nKathmandu,345,0\r\n"
                                             "\"Washington, D.C.\",-300,60\r\n";
    // The keys in the order shutdown writes them: the sixteen, then Auto DST for Locations.
    static inline const QStringList WriteOrder = {
        "Auto DST",   "DST 0",  "DST 0 Bias", "UTC Offset", "Location 1",        "DST 1",
        "Location 2", "DST 2",  "Location 3", "DST 3",      "Location 4",        "DST 4",
        "Large",      "On Top", "Top",        "Left",       "Auto DST Locations"};

protected:
    // A number's value, NaN for what is none.
    static double num(const vintora::Variant &v);
    // Twips to whole pixels, as the window rounds them.
    static int px(int twips);
    // Where a window of the given outer size in twips is centred on the screen, in pixels.
    static QPoint centred(int widthTwips, int heightTwips);

    // initTestCase: the folder, the zone and the clock are as the suite needs them.
    void checkSetting() const;
    // init: no settings file, and no help file, from a test before.
    void clearSettings() const;

    QString confPath() const { return dir_.filePath("config/ZELQ/ZELQ.conf"); }
    void writeConf(const QByteArray &text) const;
    QByteArray readConf() const;

    TestProgramFolder dir_ {Catalogue};
};

// A program folder of each test's own with a catalogue of five places, the settings in a
// folder beside it, every message box answered and kept, and a tick that reads a clock
// fixed by the test (the window's own timer stopped). The local zone is TZ "XST-5:45",
// UTC+5:45 without DST.
class FaultsWindowSuite {
protected:
    // Sorted: Delhi, Greenwich, Kathmandu, paris, Tokyo.
    static inline const QByteArray Fixture = "Tokyo,540,0\r\nparis,60,60\r\nKathmandu,345,0\r\n"
                                             "Delhi,330,0\r\nGreenwich,0,60\r\n";
    // 2026-07-01 14:05:00 on the local wall clock, as the program counts days.
    static constexpr vintora::DateValue FixedNow = 46204.0 + (14 * 60 + 5) / 1440.0;

    // initTestCase: the zone is the suite's.
    void checkZone() const;
    // init and cleanup.
    void setUp();
    void tearDown();

    QString programFolder() const { return dir_->filePath("program"); }
    QString dataPath() const { return programFolder() + "/ZELQ.dat"; }
    QString configFolder() const { return dir_->filePath("config"); }
    QString confPath() const { return configFolder() + "/ZELQ/ZELQ.conf"; }
    void writeConf(const QByteArray &text) const;
    // The window on the program folder, after its first tick at FixedNow.
    std::unique_ptr<vintora::Form1> open();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<BoxAnswerer> boxes_;
    vintora::ClockTable clocks_;
};
