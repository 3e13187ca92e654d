// Form1's planned moment: the five clocks shown at an instant the user moves them to with
// the wheel or the keys, held there while time runs on, and the clocks copied as text.
// The rules are timeplan's and the model's; this file wires the window to them.
#include "app/dstbox.h"
#include "app/form1.h"
#include "app/timeplan.h"
#include "clock/clockface.h"
#include "clock/paintclock.h"
#include "core/rounding.h"
#include "core/twips.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cstdlib>

namespace vintora {
namespace {

// The planned texts' colour: dark blue, which reads as plainly as the black of now.
constexpr QRgb PlannedText = qRgb(0, 0, 128);

// Label2's place now, and the room it may take while planning: centred on the same
// point, clear of the corner cells' texts and of the single view's right edge.
constexpr int LabelLeft = 2040, LabelTop = 960, LabelWidth = 1335, LabelHeight = 255;
constexpr int LabelCentre = LabelLeft + LabelWidth / 2;
constexpr int LabelMaxWidth = 2 * (LabelCentre - 1815);

qint64 wholeSecond(qint64 ms)
{
    return floorDiv(ms, 1000) * 1000;
}

} // namespace

void Form1::createPlanCommands()
{
    const auto command = [](QMenu *menu, QAction *before, const char *name, const QString &caption,
                            const QList<QKeySequence> &keys) {
        auto *a = new QAction(caption, menu);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys); // the menu shows the first
        a->setShortcutContext(Qt::WindowShortcut);
        menu->insertAction(before, a);
        return a;
    };
    // File: Copy Clocks after the local zone's command, in a group of its own before Exit.
    QAction *exitSeparator = nullptr;
    const QList<QAction *> file = mnuEdit->actions();
    const qsizetype exitAt = file.indexOf(mnuFileExit);
    if (exitAt > 0 && file[exitAt - 1]->isSeparator())
        exitSeparator = file[exitAt - 1];
    mnuEdit->insertSeparator(exitSeparator ? exitSeparator : mnuFileExit);
    mnuFileCopy = command(mnuEdit, exitSeparator ? exitSeparator : mnuFileExit, "mnuFileCopy",
                          QStringLiteral("&Copy Clocks"),
                          {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});

    mnuview->addSeparator();
    mnuViewLater = command(mnuview, nullptr, "mnuViewLater",
                           QStringLiteral("A Quarter Hour La&ter"),
                           {QKeySequence(Qt::ALT | Qt::Key_Right)});
    mnuViewEarlier = command(mnuview, nullptr, "mnuViewEarlier",
                             QStringLiteral("A Quarter Hour &Earlier"),
                             {QKeySequence(Qt::ALT | Qt::Key_Left)});
    // Several window managers keep Alt+Shift+arrows for sending a window to another
    // desktop, and never pass them on: the hours have Alt+Page Down and Up as well.
    mnuViewHourLater = command(mnuview, nullptr, "mnuViewHourLater",
                               QStringLiteral("An &Hour Later"),
                               {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
                                QKeySequence(Qt::ALT | Qt::Key_PageDown)});
    mnuViewHourEarlier = command(
        mnuview, nullptr, "mnuViewHourEarlier", QStringLiteral("An Hour Earlie&r"),
        {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left), QKeySequence(Qt::ALT | Qt::Key_PageUp)});
    mnuViewNow = command(mnuview, nullptr, "mnuViewNow", QStringLiteral("Back to &Now"),
                         {QKeySequence(Qt::Key_Escape)});
    // Esc belongs to the window only while there is a planned moment to leave.
    mnuViewNow->setEnabled(false);

    connect(mnuFileCopy, &QAction::triggered, this, &Form1::mnuFileCopy_Click);
    connect(mnuViewLater, &QAction::triggered, this, [this] { stepPlanned(1, PlanUnit::Quarter); });
    connect(mnuViewEarlier, &QAction::triggered, this,
            [this] { stepPlanned(-1, PlanUnit::Quarter); });
    connect(mnuViewHourLater, &QAction::triggered, this,
            [this] { stepPlanned(1, PlanUnit::Hour); });
    connect(mnuViewHourEarlier, &QAction::triggered, this,
            [this] { stepPlanned(-1, PlanUnit::Hour); });
    connect(mnuViewNow, &QAction::triggered, this, &Form1::backToNow);
}

void Form1::stepPlanned(int steps, PlanUnit unit)
{
    if (model_.Busy || steps == 0)
        return;
    const auto localOffset = [this](qint64 utcMs) {
        const qint64 at = wholeSecond(utcMs);
        return unixSecondsOf(model_.cellsAt(at)[0].time) - at / 1000;
    };
    qint64 t = planned_.value_or(model_.programUtcMs());
    for (int k = 0; k < std::abs(steps); ++k)
        t = model_.clampInstant(planStep(t, steps, unit, localOffset));
    const bool starting = !planned_;
    planned_ = t;
    if (starting)
        setPlannedLook(true);
    showPlanned();
}

void Form1::backToNow()
{
    if (!planned_)
        return;
    planned_.reset();
    wheel_ = WheelNotches();
    setPlannedLook(false);
    for (int i = 0; i < CellCount; ++i) {
        const QSignalBlocker quiet(DST[i]);
        DST[i]->setValue(model_.dstValue(i));
    }
    for (int k = 0; k < CellCount - 1; ++k)
        describeCell(k);
    Timer_Timer();
    // The live tick writes a text only when its minute moves; the planned one is replaced
    // now.
    for (int i = 0; i < CellCount; ++i) {
        CellAt live;
        live.time = model_.ClockTime[i];
        const QString text = model_.digitalTextOf(live);
        if (HomeDigitalTime[i]->text() != text)
            HomeDigitalTime[i]->setText(text);
    }
}

void Form1::showPlanned()
{
    const CellsAt cells = model_.cellsAt(*planned_);
    for (int i = 0; i < CellCount; ++i) {
        const CellAt &c = cells[i];
        {
            // What the box shows then; the box's own value, which the settings keep, is
            // the model's and stays as it is now.
            const QSignalBlocker quiet(DST[i]);
            DST[i]->setValue(c.box);
        }
        PaintClock(*HomeTime[i], c.time);
        // The face's name says it is planned; its description is the time, as live.
        HomeTime[i]->describeTime(c.time);
        const QString text = model_.digitalTextOf(c);
        if (HomeDigitalTime[i]->text() != text)
            HomeDigitalTime[i]->setText(text);
        if (i > 0) {
            const QString said = QStringLiteral("Planned: ") + model_.descriptionAt(i - 1, c);
            if (HomeDigitalTime[i]->accessibleDescription() != said) {
                HomeTime[i]->setToolTip(said);
                HomeDigitalTime[i]->setToolTip(said);
                HomeDigitalTime[i]->setAccessibleDescription(said);
            }
        }
    }
    const QString label = plannedLabelText(*planned_, model_.programUtcMs());
    if (Label2->accessibleName() != label) {
        // As wide as the text needs, within the room between the corner cells.
        const QFontMetrics fm(Label2->font());
        const int pad = 2 * Label2->frameWidth() + 4;
        const int maxWidth = twipsToPixels(LabelMaxWidth);
        const int width = std::clamp(fm.horizontalAdvance(label) + pad, twipsToPixels(LabelWidth),
                                     maxWidth);
        const int room = width - pad;
        Label2->setText(fm.horizontalAdvance(label) <= room
                            ? label
                            : fm.elidedText(label, Qt::ElideRight, room));
        Label2->setAccessibleName(label);
        // The single view hides the label: the title bar and the taskbar say it there.
        setWindowTitle(QStringLiteral("Vintora (%1)").arg(label));
        const QRect live = twipsRect(LabelLeft, LabelTop, LabelWidth, LabelHeight);
        Label2->setGeometry(live.center().x() - width / 2, live.y(), width, live.height());
    }
}

void Form1::setPlannedLook(bool planned)
{
    mnuViewNow->setEnabled(planned);
    for (int i = 0; i < CellCount; ++i) {
        QLineEdit *text = HomeDigitalTime[i];
        QFont font = text->font();
        font.setItalic(planned);
        text->setFont(font);
        QPalette p = text->palette();
        p.setColor(QPalette::Text, planned ? QColor(PlannedText) : QColor(Qt::black));
        text->setPalette(p);
        const QString face = HomeTime[i]->accessibleName().remove(QStringLiteral(", planned"));
        const QString time = text->accessibleName().remove(QStringLiteral(", planned"));
        HomeTime[i]->setAccessibleName(planned ? face + QStringLiteral(", planned") : face);
        text->setAccessibleName(planned ? time + QStringLiteral(", planned") : time);
    }
    if (planned) {
        // Given back whole at the way back: the label's text has the desktop's colour,
        // which need not be black.
        livePalette_ = Label2->palette();
        QPalette lp = livePalette_;
        lp.setColor(QPalette::WindowText, QColor(PlannedText));
        Label2->setPalette(lp);
        Label2->setCursor(Qt::PointingHandCursor);
        Label2->setToolTip(QStringLiteral("The clocks show a planned moment, not now. Click here "
                                          "or press Esc to go back to now."));
    } else {
        Label2->setPalette(livePalette_);
        Label2->unsetCursor();
        Label2->setToolTip(QString());
        Label2->setAccessibleName(QString());
        Label2->setText(QStringLiteral("Local  Time"));
        setWindowTitle(QStringLiteral("Vintora"));
        Label2->setGeometry(twipsRect(LabelLeft, LabelTop, LabelWidth, LabelHeight));
    }
}

bool Form1::planEvent(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const auto isCell = [watched](const auto &widgets) {
            return std::find(widgets.begin(), widgets.end(), watched) != widgets.end();
        };
        if (!isCell(HomeTime) && !isCell(HomeDigitalTime))
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Away from the user is later, whatever way the desktop turns scrolling.
        int delta = wheel->angleDelta().y();
        if (wheel->inverted())
            delta = -delta;
        const int notches = wheel_.add(delta);
        if (notches != 0)
            stepPlanned(notches, wheel->modifiers() & Qt::ShiftModifier ? PlanUnit::Hour
                                                                        : PlanUnit::Quarter);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == Label2 && planned_) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && Label2->rect().contains(mouse->position().toPoint())) {
            backToNow();
            return true;
        }
    }
    return false;
}

QString Form1::clocksAsText() const
{
    const qint64 at = wholeSecond(planned_.value_or(model_.programUtcMs()));
    const CellsAt cells = model_.cellsAt(at);
    std::array<ClockLine, CellCount> lines;
    for (int i = 0; i < CellCount; ++i) {
        QString name = i == 0 ? QStringLiteral("Local Time") : Combo1[i - 1]->currentText();
        if (name.isEmpty())
            name = QStringLiteral("Location %1").arg(i);
        lines[i] = {name, cells[i].time, offsetMinutesOf(cells[i].time, at)};
    }
    return clocksText(lines);
}

void Form1::mnuFileCopy_Click()
{
    QGuiApplication::clipboard()->setText(clocksAsText());
}

} // namespace vintora
