#include "info/frmsplash.h"

#include "core/fonts.h"
#include "desktop/taskbar.h"
#include "core/twips.h"
#include "info/infoform.h"
#include "info/screenplace.h"
#include "info/versioninfo.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace vintora {
namespace {

QLabel *label(QWidget *parent, const QString &text, const QFont &font, QRect twips)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setGeometry(twips);
    return l;
}

void setTextColour(QLabel *l, QRgb colour)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    l->setPalette(p);
}

constexpr QRgb Red = qRgb(255, 0, 0), Yellow = qRgb(255, 255, 0);

} // namespace

frmSplash::frmSplash(QWidget *parent) : NoEscapeDialog(parent)
{
    // No border or title bar, and no task-bar entry (set last, below): a window manager
    // may list even an owned dialog there unless told not to.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Shown by no title bar, but named for the window manager's window lists.
    setWindowTitle(QStringLiteral("About Vintora"));
    setFont(msSansSerif());

    // In the layout the panel stands inside a larger window; loading fits them together.
    resize(twipsSize(PanelWidth + 300, PanelHeight + 330));
    Panel = new QFrame(this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setLineWidth(2);
    Panel->setGeometry(twipsRect(150, 165, PanelWidth, PanelHeight));

    // Labels without a background of their own let the picture show around their text.
    imgSplash = new QLabel(Panel);
    imgSplash->setPixmap(QPixmap(pictureFile()));
    imgSplash->setGeometry(twipsRect(135, 120, 7500, 4785));
    imgSplash->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgSplash->setAccessibleName(QStringLiteral("A night map of the world with its time zones"));

    const VersionInfo &version = programVersionInfo();
    Label1 = label(Panel, version.ProductName, arial(24, true), twipsRect(420, 600, 6975, 555));
    Label1->setAlignment(Qt::AlignCenter);
    setTextColour(Label1, Red);
    Label1->adjustSize(); // the label takes its text's size, its corner staying put

    Label2 = label(Panel, QStringLiteral("A Mulitple Clock Display for Windows 95"),
                   arial(9, false, true), twipsRect(165, 1440, 7500, 270));
    Label2->setAlignment(Qt::AlignCenter);
    setTextColour(Label2, Yellow);

    Leave = new QPushButton(QStringLiteral("OK"), Panel);
    Leave->setGeometry(twipsRect(255, 3405, 1050, 405));
    Leave->setDefault(true);
    Leave->hide();
    connect(Leave, &QPushButton::clicked, this, &frmSplash::Leave_Click);

    Info = new QPushButton(QStringLiteral("Information"), Panel);
    Info->setGeometry(twipsRect(255, 3900, 1050, 405));
    Info->hide();
    connect(Info, &QPushButton::clicked, this, &frmSplash::Info_Click);

    Label8 = label(Panel, version.CompanyName, arial(8.25, true), twipsRect(165, 4305, 7425, 255));
    Label8->setAlignment(Qt::AlignCenter);
    setTextColour(Label8, Red);
    Label8->hide();

    Label3 = label(Panel, QStringLiteral("1996"), arial(8.25, false, true),
                   twipsRect(2985, 4665, 735, 195));

    Form_Load();
    // Last, so that the window's own children keep the order of the layout.
    keepOutOfTaskbar(this);
}

void frmSplash::Form_Load()
{
    setFixedSize(twipsSize(PanelWidth, PanelHeight));
    Panel->move(Panel->x(), 0);
    Panel->move(0, 0);
    centreOnScreen(this, QSize(PanelWidth, PanelHeight), parentWidget());
    Label8->show();
    Leave->show();
    Info->show();
}

void frmSplash::Info_Click()
{
    InfoForm info(this);
    info.exec();
}

void frmSplash::Leave_Click()
{
    accept();
}

void mnuHelpAbout_Click(QWidget *opener)
{
    frmSplash about(opener);
    about.exec();
}

} // namespace vintora
