/*
 * Builds and runs a fixed-size modal-style form for setting the UTC offset, the DST change and the
 * DST switch of entry 0 of the clock table by hand. The constructor lays out the controls and
 * fills them from the table. Key presses, focus changes and clicks on the check box's label pass
 * through one event filter, which hands them to the handlers. The table is written only by the
 * accept button, after the whole input has been read without a refusal.
 */
#include "zone/dstdetails.h"

#include "clock/programicon.h"
#include "core/fonts.h"
#include "desktop/outersize.h"
#include "desktop/taskbar.h"
#include "core/twips.h"
#include "zone/localzoneinput.h"
#include "desktop/messages.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace vintora {
namespace {

// The client area must hold every control with the layout's own margin of 120 twips,
// even under a window frame thicker than the one the outer size was drawn for.
constexpr int MinClientWidth = 3600 + 975 + 120, MinClientHeight = 1080 + 255 + 120;

} // namespace

// The table is held by reference, so it must outlive the dialog. The controls are children of the
// dialog and go with it.
DSTDetails::DSTDetails(ClockTable &table, QWidget *parent) : NoEscapeDialog(parent), clocks(table)
{
    setWindowTitle(QStringLiteral("Dorvik Local Time Details"));
    setWindowIcon(programIcon());
    // Fixed dialog border: a close box, no minimise or maximise box; no task-bar entry,
    // which a task bar would otherwise give any dialog it is not told about.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    keepOutOfTaskbar(this);
    setFont(msSansSerif());

    auto label = [this](const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, this);
        l->setGeometry(twipsRect(left, top, width, 255));
        return l;
    };
    Label1 = label(QStringLiteral("UTC Offset"), 120, 120, 1095);
    Label4 = label(QStringLiteral("Minutes ahead(+) or behind(-) UTC"), 2040, 120, 2535);
    Label2 = label(QStringLiteral("DST Change"), 120, 600, 1095);
    Label5 = label(QStringLiteral("Minutes ahead when DST is On"), 2040, 600, 2535);
    Label3 = label(QStringLiteral("Daylight Saving On"), 120, 1080, 1575);
    // A QLabel has no click signal, so its mouse release is caught in eventFilter().
    Label3->installEventFilter(this);

    // Index 0 is the UTC offset and 1 the DST change; the event filter and a refusal's field
    // number use the same indices.
    for (int i = 0; i < 2; ++i) {
        auto *t = new QLineEdit(this);
        t->setGeometry(twipsRect(1440, i == 0 ? 120 : 600, 495, 285));
        // Composed input would pass by the key filter.
        t->setAttribute(Qt::WA_InputMethodEnabled, false);
        t->installEventFilter(this);
        Text1[i] = t;
    }
    Text1[0]->setAccessibleName(QStringLiteral("UTC Offset"));
    Text1[1]->setAccessibleName(QStringLiteral("DST Change"));

    Check1 = new QCheckBox(this);
    Check1->setGeometry(twipsRect(1680, 1080, 255, 255));
    Check1->setAccessibleName(QStringLiteral("Daylight Saving On"));

    auto button = [this](const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, this);
        b->setGeometry(twipsRect(left, 960, width, 375));
        b->setAutoDefault(false); // Enter presses neither button
        return b;
    };
    Command1 = button(QStringLiteral("Cancel"), 2280, 1095);
    Command2 = button(QStringLiteral("Accept"), 3600, 975);
    connect(Command1, &QPushButton::clicked, this, &DSTDetails::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &DSTDetails::Command2_Click);

    setTabOrder(Text1[0], Text1[1]);
    setTabOrder(Text1[1], Check1);
    setTabOrder(Check1, Command1);
    setTabOrder(Command1, Command2);

    (new FixedOuterSize(this))
        ->setOuterSize(twipsSize(OuterWidth, OuterHeight),
                       twipsSize(MinClientWidth, MinClientHeight));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft()
             + QPoint(twipsToPixels(LeftTwips), twipsToPixels(TopTwips)));

    // Last, because it fills and focuses controls that must exist by now.
    Form_Load();
}

void DSTDetails::Form_Load()
{
    Text1[0]->setText(clocks.UtcOffset[0].toText());
    Text1[1]->setText(QString::number(clocks.DstBias[0]));
    Check1->setChecked(clocks.DstOn[0]);
    Text1[0]->setFocus(Qt::OtherFocusReason);
    // The dialog is not shown yet, and the focus event that comes with its activation is passed
    // over by the filter, so the text is selected here directly.
    Text1_GotFocus(0);
}

void DSTDetails::Text1_GotFocus(int index)
{
    Text1[index]->selectAll();
}

// The answer goes back through keyAscii: 0 refuses the character, any other value lets it through.
// Both fields follow the same rule, so the index is not used.
void DSTDetails::Text1_KeyPress(int, int &keyAscii)
{
    if (!fieldAcceptsCharacter(keyAscii))
        keyAscii = 0;
}

void DSTDetails::Label3_Click()
{
    Check1->setChecked(!Check1->isChecked());
    Check1->setFocus(Qt::OtherFocusReason);
}

void DSTDetails::Command1_Click()
{
    reject();
}

void DSTDetails::Command2_Click()
{
    // Checked before the fields are read, so while automatic DST is on even unreadable input gets
    // this notice and is dropped.
    if (clocks.AutoDst) {
        showWarning(
            this,
            QStringLiteral("Automatic DST is set for Vintora. These changes will have no effect."));
        reject();
        return;
    }
    // Gives either a refusal or all three values at once, so the table is never left half changed.
    const auto read = readManualZone(Text1[0]->text(), Text1[1]->text(), Check1->isChecked());
    if (const auto *refusal = std::get_if<FieldRefusal>(&read)) {
        // Nothing is written and the dialog stays, with what was typed.
        showWarning(this, refusal->message);
        Text1[refusal->field]->setFocus(Qt::OtherFocusReason);
        // A field that already has the focus gets no new focus event from setFocus(), so its text
        // is selected explicitly.
        Text1_GotFocus(refusal->field);
        return;
    }
    const ManualZone &zone = std::get<ManualZone>(read);
    clocks.UtcOffset[0] = Variant(zone.utcOffset);
    clocks.DstBias[0] = zone.dstBias;
    clocks.DstOn[0] = zone.dstOn;
    accept();
}

bool DSTDetails::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left release inside the label counts: pressing on it and dragging off before letting
    // go toggles nothing.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && Label3->rect().contains(mouse->position().toPoint()))
            Label3_Click();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (watched != Text1[i])
            continue;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            int code = typedCharacter(key->key(), key->modifiers(), key->text());
            // A code of 0 from the start is a key that types no character, which the field handles
            // itself; one turned to 0 by Text1_KeyPress is a refused character, and returning true
            // keeps it from the field.
            if (code != 0) {
                Text1_KeyPress(i, code);
                if (code == 0)
                    return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // Not when the dialog is merely re-activated or a context menu closes.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                Text1_GotFocus(i);
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vintora
