#include "info/infoform.h"

#include "core/fonts.h"
#include "desktop/taskbar.h"
#include "core/twips.h"
#include "info/screenplace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QPushButton>

namespace vintora {

InfoData::InfoData(QWidget *parent) : QWidget(parent), text_(fontMetricsMeasure(this))
{
    setAutoFillBackground(true);
    text_.Font = msSansSerif();
}

void InfoData::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (const PrintedText &t : text_.printed()) {
        p.setFont(t.font);
        p.setPen(QColor(t.colour));
        const QFontMetricsF m(t.font, this);
        // Printing places the top of the line at the print position; Qt draws from the
        // baseline.
        p.drawText(QPointF(t.x / TwipsPerPixel, t.y / TwipsPerPixel + m.ascent()), t.text);
    }
}

InfoForm::InfoForm(QWidget *parent) : NoEscapeDialog(parent)
{
    // No border or title bar, and no task-bar entry (set last, below): a window manager
    // may list even an owned dialog there unless told not to.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Shown by no title bar, but named for the window manager's window lists.
    setWindowTitle(QStringLiteral("Vintora Information"));
    setFont(msSansSerif());

    SSPanel1 = new QFrame(this);
    SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SSPanel1->setLineWidth(2);
    SSPanel1->setGeometry(twipsRect(0, 0, PanelWidth, PanelHeight));

    infoData = new InfoData(this);
    infoData->setGeometry(twipsRect(InfoDataLeft, InfoDataTop, InfoDataWidth, InfoDataHeight));
    infoData->setAccessibleName(QStringLiteral("Product information"));

    GetOut = new QPushButton(QStringLiteral("OK"), this);
    GetOut->setGeometry(twipsRect(2715, 3000, 896, 392));
    GetOut->setDefault(true);
    connect(GetOut, &QPushButton::clicked, this, &InfoForm::GetOut_Click);

    Form_Load();
    // Last, so that the window's own children keep the order of the layout.
    keepOutOfTaskbar(this);
}

void InfoForm::Form_Load()
{
    setFixedSize(twipsSize(PanelWidth, PanelHeight));
    centreOnScreen(this, QSize(PanelWidth, PanelHeight), parentWidget());
}

void InfoForm::Form_Activate()
{
    printInfoLines(infoData->text(), InfoDataWidth, programVersionInfo(),
                   QCoreApplication::applicationFilePath(), makerContactLines());
    infoData->update();
    // The lines are painted, not widgets: a screen reader hears them from the panel.
    infoData->setAccessibleDescription(infoData->text().plainText());
}

void InfoForm::GetOut_Click()
{
    accept();
}

void InfoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window manager may keep the focus elsewhere: the lines show all the same.
    Form_Activate();
}

void InfoForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

} // namespace vintora
