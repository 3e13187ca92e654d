#include "app/form1.h"

#include "app/digitaltext.h"
#include "app/dstbox.h"
#include "app/endsignals.h"
#include "app/helpwindow.h"
#include "app/startplace.h"
#include "app/startsettings.h"
#include "clock/clockface.h"
#include "clock/faceboard.h"
#include "clock/paintclock.h"
#include "clock/programicon.h"
#include "clock/ticklogic.h"
#include "core/colour.h"
#include "core/fonts.h"
#include "desktop/messages.h"
#include "core/rounding.h"
#include "core/twips.h"
#include "info/frmsplash.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QWindow>

#include <xcb/xcb.h>

namespace vintora {
namespace {

// Places in twips from the top-left corner of the client area below the menu bar.
struct CellLayout {
    int pickerLeft, pickerTop; // unused for cell 0, which has the title label instead
    int faceLeft, faceTop;
    int digitalLeft, digitalTop;
    int labelLeft, labelTop;
    int dstLeft, dstTop;
    QRgb colour;
    const char *name;
};

constexpr CellLayout Cells[CellCount] = {
    {0, 0, 2160, 1320, 1920, 2520, 1920, 2880, 2880, 2880, colours::Grey, "Local"},
    {120, 0, 360, 360, 120, 1560, 120, 1920, 1080, 1920, colours::White, "Location 1"},
    {3720, 0, 3960, 360, 3720, 1560, 3720, 1920, 4680, 1920, colours::LightCyan, "Location 2"},
    {120, 2400, 360, 2760, 120, 3960, 120, 4320, 1080, 4320, colours::LightPeach, "Location 3"},
    {3720, 2400, 3960, 2760, 3720, 3960, 3720, 4320, 4680, 4320, colours::LightYellow,
     "Location 4"},
};

constexpr int PickerWidth = 1575, PickerHeight = 315;
constexpr int FaceSize = 1095;
constexpr int DigitalWidth = 1575, DigitalHeight = 285;
constexpr int LabelWidth = 855, LabelHeight = 255;
constexpr int DstSize = 255;
constexpr int ButtonWidth = 1095, ButtonHeight = 375;

void setBackground(QWidget *w, QPalette::ColorRole role, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(role, QColor(colour));
    w->setPalette(p);
}

} // namespace

Form1::Form1(ClockTable &table, const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), model_(table), programFolder_(programFolder),
      outerSize_(new FixedOuterSize(this))
{
    model_.setDisplay(this);
    installFontSubstitutes();
    setWindowTitle(QStringLiteral("Vintora"));
    // The icon (a theme lookup and its images read) waits for the first paint: see
    // eventFilter.
    // Fixed single border: minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(msSansSerif());
    setBackground(this, QPalette::Window, colours::Grey);
    setAccessibleName(QStringLiteral("Vintora world clock"));

    auto *client = new QWidget(this);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    createCells();
    createButtons();
    createMenus();
    wireLocations();
    wireZone();
    wireView();
    createPlanCommands();

    // A precise timer, so that the second hand follows the system clock's second.
    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, [this] {
        keepTimerInPhase(false);
        Timer_Timer();
    });
    Timer.start(TickMs);

    // Menu shortcuts win over the editing keys of a focused text field (Ctrl+E, Ctrl+U...).
    qApp->installEventFilter(this);

    Form_Load();
}

Form1::~Form1()
{
    qApp->removeEventFilter(this);
}

void Form1::createCells()
{
    QWidget *client = centralWidget();
    // The five faces shown in one paint pass a tick.
    auto *board = new FaceBoard(client);
    for (int i = 0; i < CellCount; ++i) {
        const CellLayout &c = Cells[i];
        const QString name = QString::fromLatin1(c.name);

        HomeTime[i] = new ClockFace(c.colour, client);
        HomeTime[i]->setGeometryTwips(c.faceLeft, c.faceTop, FaceSize, FaceSize);
        board->adopt(HomeTime[i]);
        HomeTime[i]->setAccessibleName(name + QStringLiteral(" clock face"));

        auto *digital = new DigitalText(client);
        digital->setReadOnly(true);
        digital->setAlignment(Qt::AlignCenter);
        digital->setGeometry(twipsRect(c.digitalLeft, c.digitalTop, DigitalWidth, DigitalHeight));
        digital->setAccessibleName(name + QStringLiteral(" time"));
        QPalette p = digital->palette();
        p.setColor(QPalette::Text, Qt::black);
        if (i != 1) // cell 1 keeps the default text-box background
            p.setColor(QPalette::Base, QColor(c.colour));
        digital->setPalette(p);
        HomeDigitalTime[i] = digital;

        auto *label = new QLabel(QStringLiteral("DST"), client);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(twipsRect(c.labelLeft, c.labelTop, LabelWidth, LabelHeight));
        label->setAutoFillBackground(true);
        setBackground(label, QPalette::Window, colours::Grey);
        Label1[i] = label;

        auto *dst = new DstBox(client);
        dst->setGeometry(twipsRect(c.dstLeft, c.dstTop, DstSize, DstSize));
        dst->setAutoFillBackground(true);
        setBackground(dst, QPalette::Window, colours::Grey);
        dst->setAccessibleName(name + QStringLiteral(" daylight saving"));
        label->setBuddy(dst);
        connect(dst, &DstBox::Click, this, [this, i] {
            model_.setDstValue(i, DST[i]->value());
            DST_Click(i);
        });
        DST[i] = dst;

        if (i == 0) {
            Label2 = new QLabel(QStringLiteral("Local  Time"), client);
            Label2->setGeometry(twipsRect(2040, 960, 1335, 255));
            Label2->setAlignment(Qt::AlignCenter);
            Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
            Label2->setFont(msSansSerif(true));
            Label2->setAutoFillBackground(true);
            setBackground(Label2, QPalette::Window, colours::Grey);
            continue;
        }

        auto *picker = new QComboBox(client);
        // The list's model comes before the line edit, so that the list view made with
        // it is set up once, on the model every load refills.
        picker->setModel(new QStringListModel(picker));
        picker->setEditable(true);
        picker->setInsertPolicy(QComboBox::NoInsert);
        picker->setGeometry(twipsRect(c.pickerLeft, c.pickerTop, PickerWidth, PickerHeight));
        picker->setEditText(QStringLiteral("Combo1"));
        picker->setAccessibleName(name);
        // The text field is what a screen reader lands on; without a name of its own it
        // would speak only the place, not which cell it chooses for.
        picker->lineEdit()->setAccessibleName(name + QStringLiteral(" place"));
        QPalette pp = picker->palette();
        pp.setColor(QPalette::Base, QColor(c.colour));
        pp.setColor(QPalette::Text, Qt::black);
        picker->setPalette(pp);
        Combo1[i - 1] = picker;
    }
}

void Form1::createButtons()
{
    QWidget *client = centralWidget();
    auto button = [client](const QString &caption, int left, int top) {
        auto *b = new QPushButton(caption, client);
        b->setGeometry(twipsRect(left, top, ButtonWidth, ButtonHeight));
        b->setAutoDefault(false);
        return b;
    };
    Command2 = button(QStringLiteral("Edit Data File"), 2160, 0);
    Command3 = button(QStringLiteral("Update Data"), 2160, 480);
    Command1 = button(QStringLiteral("EXIT"), 2160, 3480);
    Command1->setFont(msSansSerif(true));
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
}

void Form1::createMenus()
{
    auto item = [](QMenu *menu, const QString &caption, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };

    mnuEdit = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileEdit = item(mnuEdit, QStringLiteral("&Edit Data"), QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuFileUpdate = item(mnuEdit, QStringLiteral("&Update Data"),
                         QKeySequence(Qt::CTRL | Qt::Key_U));
    mnuEdit->addSeparator();
    mnuFileDST = item(mnuEdit, QStringLiteral("&Local Daylight Saving...."),
                      QKeySequence(Qt::CTRL | Qt::Key_L));
    mnuEdit->addSeparator();
    mnuFileExit = item(mnuEdit, QStringLiteral("E&xit"));
    connect(mnuFileExit, &QAction::triggered, this, &Form1::Command1_Click);

    mnuview = menuBar()->addMenu(QStringLiteral("&View"));
    mnuViewSingle = item(mnuview, QStringLiteral("&Single"), QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuview->addSeparator();
    mnuViewOnTop = item(mnuview, QStringLiteral("&On Top"), QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuViewOnTop->setCheckable(true);
    mnuview->addSeparator();
    mnuViewDST = item(mnuview, QStringLiteral("Auto &DayLight Saving"),
                      QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuViewDST->setCheckable(true);
    mnuViewDSTLocations = item(mnuview, QStringLiteral("Auto DST for &Locations"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    mnuViewDSTLocations->setCheckable(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelpHelp = item(mnuHelp, QStringLiteral("&Help"), QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    mnuHelpAbout = item(mnuHelp, QStringLiteral("&About Dorvik...."));

    // Present but not yet carried out: each is enabled where its command is wired.
    for (QAction *a : {mnuViewSingle, mnuViewOnTop, mnuHelpHelp})
        a->setEnabled(false);

    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(this); });
}

void Form1::Form_Load()
{
    // The settings are read here once, from one reading of the file, step by step.
    // Each value by its kind, default and range in the table (startsettings.h).
    settings_ = SettingsStore::open();
    // What was read is written back at the end: a signal from now on ends the program
    // as the close box does, no longer at once.
    holdEndSignals();
    const SettingValues stored = readStartSettings(settings_);

    model_.clocks.AutoDst = stored.flag(keys::AutoDst);
    mnuViewOnTop->setChecked(stored.flag(keys::OnTop));
    model_.SingleView = stored.flag(keys::Large);
    int top = stored.wholeNumber(keys::Top);
    int left = stored.wholeNumber(keys::Left);
    readTop_ = top;
    readLeft_ = left;

    const BusyGuard busy(model_.Busy);
    if (!settings_.problem().isEmpty())
        showWarning(this, settings_.problem());

    applyView(model_.SingleView);

    const int width = model_.SingleView ? SingleWidth : FullWidth;
    const int height = model_.SingleView ? SingleHeight : FullHeight;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(pixelsToTwips(screen->geometry()));
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        const QPoint place = startPlace(top, left, QSize(width, height),
                                        pixelsToTwips(primary->geometry()), screens);
        left = place.x();
        top = place.y();
    }
    outerSize_->moveOuter(QPoint(twipsToPixels(left), twipsToPixels(top)));

    applyOnTop(mnuViewOnTop->isChecked());

    model_.DataPath = programFolder_ + QStringLiteral("/ZELQ.dat");
    model_.HelpPath = programFolder_ + QStringLiteral("/zelq.HLP");
    model_.ZonesPath = programFolder_ + QStringLiteral("/ZELQ.zones");
    model_.EditorSetting = stored.text(keys::Editor);
    model_.AutoDstLocations = stored.flag(keys::AutoDstLocations);
    mnuViewDSTLocations->setChecked(model_.AutoDstLocations);

    if (model_.clocks.AutoDst)
        mnuViewDST->setChecked(true);
    // The offset keeps the text as stored.
    model_.startLocalZone(stored.flag(keys::Dst0), stored.wholeNumber(keys::Dst0Bias),
                          Variant(stored.text(keys::UtcOffset)));

    std::array<std::optional<QString>, CellCount - 1> places;
    for (int n = 1; n < CellCount; ++n)
        places[n - 1] = settings_.text(keys::location(n));
    model_.setStoredPlaces(places);
    ReadDataFile();
    for (int n = 1; n < CellCount; ++n) {
        setPickerText(n - 1,
                      stored.optionalText(keys::location(n)).value_or(Combo1[n - 1]->itemText(0)));
        // The table's range is the box's values. A place that follows its zone shows the
        // zone's state, whatever was stored.
        if (model_.dstEnabled(n))
            DST[n]->setValue(DstBoxValue(stored.wholeNumber(keys::dst(n))));
    }

    // Sized by the frame before it is shown, so that it maps once, at its size; last,
    // since the native window is made here and is slower to fill than a widget alone.
    outerSize_->learnFrame();
    keepTimerInPhase(true);
}

QList<std::pair<QString, QString>> Form1::settingValues() const
{
    // Written in the table's order (startsettings.h), each as its kind's text.
    SettingValues v;
    v.set(keys::AutoDst, model_.clocks.AutoDst);
    v.set(keys::Dst0, model_.clocks.DstOn[0]);
    v.set(keys::Dst0Bias, model_.clocks.DstBias[0]);
    v.set(keys::UtcOffset, model_.clocks.UtcOffset[0].toText());
    for (int n = 1; n < CellCount; ++n) {
        v.set(keys::location(n), model_.placeToKeep(n - 1));
        v.set(keys::dst(n), std::int32_t(model_.dstValue(n)));
    }
    v.set(keys::Large, model_.SingleView);
    v.set(keys::OnTop, mnuViewOnTop->isChecked());
    // The outer top-left corner, frame included, as start-up puts it back. Until the
    // window is on the screen (a signal ended the start, or came before the window
    // manager framed it), Qt knows no frame to count from and the user has seen no
    // place: the one read is kept.
    const QPoint corner = outerSize_->outerCornerTwips();
    v.set(keys::Top, onScreen_ ? std::int32_t(storedEdge(corner.y())) : readTop_);
    v.set(keys::Left, onScreen_ ? std::int32_t(storedEdge(corner.x())) : readLeft_);
    v.set(keys::AutoDstLocations, model_.AutoDstLocations);
    QList<std::pair<QString, QString>> texts = startSettingTexts(v);
    // A platform that does not say where the window is (Wayland) would store a made-up
    // place: the file keeps the one it held.
    if (!FixedOuterSize::platformKnowsPlace())
        texts.removeIf(
            [](const auto &kv) { return kv.first == keys::Top || kv.first == keys::Left; });
    return texts;
}

void Form1::Form_Unload()
{
    if (unloadedOnce_)
        return;
    unloadedOnce_ = true;
    Timer.stop();
    if (help_)
        help_->close();
    writeSettings();
    emit unloaded();
}

void Form1::writeSettings()
{
    if (saving_) {
        saveAgain_ = true;
        return;
    }
    saving_ = true;
    // Another program's lock, or an editor still writing the file, may hold the save up
    // for seconds: the window keeps being painted meanwhile. Input waits, so that nothing
    // the user does starts while the settings are written.
    const auto keepPainted = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    do {
        saveAgain_ = false;
        QString error, notice;
        if (!settings_.save(settingValues(), &error, &notice, keepPainted))
            showWarning(this, QStringLiteral("The settings could not be written to %1: %2.\n\n"
                                             "The file is left as it was; the settings of this run "
                                             "are not kept.")
                                  .arg(QDir::toNativeSeparators(settings_.path()), error));
        else if (!notice.isEmpty())
            showWarning(this, notice);
    } while (saveAgain_);
    saving_ = false;
}

void Form1::commitSettings()
{
    if (!unloadedOnce_)
        writeSettings();
}

void Form1::endSession()
{
    // Every event loop running now returns, a modal window's included, and none starts
    // again; a box that the unload path shows then closes at once.
    QCoreApplication::exit(0);
    close();
}

void Form1::showEvent(QShowEvent *event)
{
    // The first tick comes as the window is first shown, so that its first paint shows
    // the time rather than empty faces until the timer's first second.
    if (!shownOnce_) {
        shownOnce_ = true;
        Timer_Timer();
    }
    QMainWindow::showEvent(event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

bool Form1::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // Another client (a window manager, xdotool windowclose) destroyed the native window:
    // with no window left to close, the program ends as its close box ends it, once the
    // event has been handled.
    if (eventType == "xcb_generic_event_t") {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window
                   == xcb_window_t(internalWinId()))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}

void Form1::wireView()
{
    connect(mnuViewSingle, &QAction::triggered, this, &Form1::mnuViewSingle_Click);
    // A checkable action inverts its own mark before it reports the click; the command
    // inverts the mark itself, so the action's inversion is undone first.
    connect(mnuViewOnTop, &QAction::triggered, this, [this] {
        mnuViewOnTop->setChecked(!mnuViewOnTop->isChecked());
        mnuViewOnTop_Click();
    });
    connect(mnuHelpHelp, &QAction::triggered, this, &Form1::mnuHelpHelp_Click);
    for (QAction *a : {mnuViewSingle, mnuViewOnTop, mnuHelpHelp})
        a->setEnabled(true);
}

void Form1::mnuViewSingle_Click()
{
    if (model_.Busy)
        return;
    applyView(!model_.SingleView);
    model_.SingleView = !model_.SingleView;
}

void Form1::applyView(bool single)
{
    // Only the outer size changes; the window manager keeps the top-left corner.
    if (single) {
        setOuterSizeTwips(SingleWidth, SingleHeight);
        mnuViewSingle->setText(QStringLiteral("&Full"));
    } else {
        setOuterSizeTwips(FullWidth, FullHeight);
        mnuViewSingle->setText(QStringLiteral("&Single"));
    }
}

void Form1::mnuViewOnTop_Click()
{
    mnuViewOnTop->setChecked(!mnuViewOnTop->isChecked());
    applyOnTop(mnuViewOnTop->isChecked());
}

void Form1::applyOnTop(bool onTop)
{
    // QWidget::setWindowFlags would hide the window and map it anew, which lets the
    // window manager place it elsewhere; the native window takes the flag in place (on
    // X11, the window manager's "above" state), and the widget's flags are kept in step.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    overrideWindowFlags(flags);
    if (QWindow *w = windowHandle())
        w->setFlags(flags);
}

void Form1::mnuHelpHelp_Click()
{
    if (!help_)
        help_ = new HelpWindow(this);
    QString error;
    if (!help_->load(model_.HelpPath, &error)) {
        showWarning(this, error);
        return;
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void Form1::Command1_Click()
{
    close();
}

void Form1::DST_Click(int index)
{
    // A location's description says its offset now, which its box changes.
    if (index > 0)
        describeCell(index - 1);
    Timer_Timer();
}

void Form1::Timer_Timer()
{
    if (model_.Busy)
        return;
    model_.tick(model_.SystemClock());
    if (planned_) {
        showPlanned();
        return;
    }
    for (int i = 0; i < CellCount; ++i) {
        PaintClock(*HomeTime[i], model_.ClockTime[i]);
        HomeTime[i]->describeTime(model_.ClockTime[i]);
        // The text shows the minute: it is written again only when that moves.
        const std::optional<QString> text = model_.minuteText(i);
        // An equal text would only cost a repaint.
        if (text && HomeDigitalTime[i]->text() != *text)
            HomeDigitalTime[i]->setText(*text);
    }
}

void Form1::keepTimerInPhase(bool restart)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int ms = int(ts.tv_nsec / 1000000);
    if (restart)
        Timer.start(tickIntervalFrom(ms));
    else if (const auto interval = tickIntervalChange(ms, Timer.interval()))
        Timer.start(*interval);
}

void Form1::setOuterSizeTwips(int width, int height)
{
    outerSize_->setOuterSize(
        twipsSize(width, height),
        twipsSize(width - 2 * FrameSideTwips, height - FrameTopTwips - FrameSideTwips));
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (planEvent(watched, event))
        return true;
    // Nothing in the window needs the icon, which only the window manager shows: it is
    // looked up once the first frame is on screen, not before it.
    if (!onScreen_ && event->type() == QEvent::Paint && watched == centralWidget()) {
        onScreen_ = true;
        QMetaObject::invokeMethod(
            this, [this] { setWindowIcon(programIcon()); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &Form1::matchDeferredNames, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && isAncestorOf(static_cast<QWidget *>(watched))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QMenu *menu : {mnuEdit, mnuview, mnuHelp})
            for (const QAction *a : menu->actions())
                if (a->isEnabled() && a->shortcuts().contains(pressed))
                    return true; // left unaccepted: the menu's shortcut takes the key
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vintora
