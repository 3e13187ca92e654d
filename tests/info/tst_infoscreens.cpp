// The About screen and the product information screen on the real widgets, on an
// offscreen screen of 640 x 480 pixels (9600 x 7200 twips), opened from the main
// window's Help menu while its clock ticks.
#include "app/form1.h"
#include "form1access.h"
#include "core/twips.h"
#include "info/frmsplash.h"
#include "info/infoform.h"
#include "modal.h"
#include "programfolder.h"

#include <QAccessible>
#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace vintora;

namespace {

QPoint twipsPos(const QWidget *w)
{
    return {pixelsToTwips(w->x()), pixelsToTwips(w->y())};
}

// Borderless, a dialog of the window that opened it (so no task-bar entry), modal.
void checkOwnedBorderless(const QDialog *d, const QWidget *opener)
{
    QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(d->windowType(), Qt::Dialog);
    QCOMPARE(d->parentWidget(), opener);
    QVERIFY(d->windowHandle());
    QCOMPARE(d->windowHandle()->transientParent(), opener->windowHandle());
    QCOMPARE(QApplication::activeModalWidget(), d);
}

// Waits for the main window's next tick: ClockTime(0) moves on every second.
bool ticks(const Form1 &w)
{
    const DateValue before = ui(w).model.ClockTime[0];
    return QTest::qWaitFor([&] { return ui(w).model.ClockTime[0] != before; }, 20000);
}

// Pixels of the image that pass the test.
template <typename F>
int countPixels(const QImage &image, F test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(QColor(image.pixel(x, y)));
    return n;
}

bool reddish(const QColor &c)
{
    return c.red() > 200 && c.green() < 120 && c.blue() < 120;
}

bool darkGrey(const QColor &c)
{
    return c.red() < 90 && c.red() == c.green() && c.green() == c.blue();
}

// A click on the main window's "EXIT" as the platform delivers it, through the window,
// where a modal window blocks it.
void clickExit(Form1 &w)
{
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                      ui(w).Command1->mapTo(&w, ui(w).Command1->rect().center()));
}

} // namespace

class TestInfoScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void picture();
    void aboutLayout();
    void infoLayout();
    void infoPrints();
    void heardByScreenReaders();
    void aboutInformationOkOk();

private:
    TestProgramFolder dir_;
};

void TestInfoScreens::initTestCase()
{
    QVERIFY(dir_.isValid());
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 640, 480));
}

void TestInfoScreens::picture()
{
    const QImage picture(frmSplash::pictureFile());
    QCOMPARE(picture.size(), QSize(500, 319));
    QCOMPARE(picture.format(), QImage::Format_Indexed8);
    QCOMPARE(picture.colorCount(), 256);
}

void TestInfoScreens::aboutLayout()
{
    QWidget opener;
    frmSplash about(&opener);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(twipsPos(&about), QPoint(915, 1080));
    QCOMPARE(about.size(), twipsSize(7770, 5040));
    QCOMPARE(about.frameGeometry(), about.geometry());
    QCOMPARE(about.Panel->geometry(), QRect(QPoint(0, 0), twipsSize(7770, 5040)));
    QCOMPARE(about.Panel->frameShape(), QFrame::Panel);
    QCOMPARE(about.Panel->frameShadow(), QFrame::Raised);
    for (QWidget *child :
         std::initializer_list<QWidget *> {about.imgSplash, about.Label1, about.Label2,
                                           about.Label3, about.Label8, about.Leave, about.Info})
        QCOMPARE(child->parentWidget(), about.Panel);

    // The picture at its own size, behind everything else.
    QCOMPARE(about.imgSplash->geometry(), twipsRect(135, 120, 7500, 4785));
    QCOMPARE(about.imgSplash->pixmap().size(), QSize(500, 319));
    QCOMPARE(about.Panel->children().indexOf(about.imgSplash), 0);

    // The name's label takes its text's size from its corner.
    QCOMPARE(about.Label1->text(), QString("Vintora"));
    QCOMPARE(about.Label1->pos(), twipsRect(420, 600, 0, 0).topLeft());
    QCOMPARE(about.Label1->size(), about.Label1->sizeHint());
    QCOMPARE_LT(about.Label1->width(), twipsToPixels(6975));
    QCOMPARE(about.Label1->font().family(), QString("Arial"));
    QCOMPARE(about.Label1->font().pointSizeF(), 24.0);
    QVERIFY(about.Label1->font().bold());
    QCOMPARE(about.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    QCOMPARE(about.Label2->text(), QString("A Mulitple Clock Display for Windows 95"));
    QCOMPARE(about.Label2->geometry(), twipsRect(165, 1440, 7500, 270));
    QVERIFY(about.Label2->font().italic());
    QCOMPARE(about.Label2->palette().color(QPalette::WindowText), QColor(255, 255, 0));

    QCOMPARE(about.Label8->text(), programVersionInfo().CompanyName);
    QCOMPARE(about.Label8->geometry(), twipsRect(165, 4305, 7425, 255));
    QVERIFY(about.Label8->font().bold());
    QCOMPARE(about.Label8->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(about.Label3->text(), QString("1996"));
    QCOMPARE(about.Label3->geometry(), twipsRect(2985, 4665, 735, 195));
    QVERIFY(about.Label3->font().italic());

    QCOMPARE(about.Leave->text(), QString("OK"));
    QCOMPARE(about.Leave->geometry(), twipsRect(255, 3405, 1050, 405));
    QCOMPARE(about.Info->text(), QString("Information"));
    QCOMPARE(about.Info->geometry(), twipsRect(255, 3900, 1050, 405));
    for (QWidget *shown : std::initializer_list<QWidget *> {about.Label8, about.Leave, about.Info})
        QVERIFY(shown->isVisible());

    // The picture shows around the labels' text: no label paints a background.
    const QImage shot = about.grab().toImage();
    const QImage picture = QImage(frmSplash::pictureFile()).convertToFormat(QImage::Format_RGB32);
    const QPoint inLabel2 = about.Label2->geometry().topLeft() + QPoint(2, 2);
    QCOMPARE(shot.pixel(inLabel2), picture.pixel(inLabel2 - about.imgSplash->pos()));

    if (qEnvironmentVariableIsSet("VINTORA_SHOTS"))
        about.grab().save(qEnvironmentVariable("VINTORA_SHOTS") + "/about.png");
    // Escape is no way out.
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(about.isVisible());
}

void TestInfoScreens::infoLayout()
{
    QWidget opener;
    InfoForm info(&opener);
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    // 1620, 1792.5 twips: 108, 119.5 pixels, the half to the even pixel.
    QCOMPARE(info.pos(), QPoint(108, 120));
    QCOMPARE(info.size(), twipsSize(6360, 3615));
    QCOMPARE(info.SSPanel1->geometry(), QRect(QPoint(0, 0), twipsSize(6360, 3615)));
    QCOMPARE(info.SSPanel1->frameShape(), QFrame::Panel);
    QCOMPARE(info.infoData->geometry(), twipsRect(135, 120, 6090, 2670));
    QCOMPARE(info.GetOut->text(), QString("OK"));
    QCOMPARE(info.GetOut->geometry(), twipsRect(2715, 3000, 896, 392));
    QCOMPARE(info.children().indexOf(info.SSPanel1), 0);
    // Escape is no way out.
    QTest::keyClick(&info, Qt::Key_Escape);
    QVERIFY(info.isVisible());
}

void TestInfoScreens::infoPrints()
{
    InfoForm info;
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    const auto &lines = info.infoData->text().printed();
    QCOMPARE(lines.size(), size_t(12));
    QCOMPARE(lines[0].text, QString("Vintora"));
    QCOMPARE(lines[2].text, QCoreApplication::applicationFilePath() + "  Version 1.0.0");
    QVERIFY(!lines[2].text.contains(".exe"));
    const FontMeasure m = fontMetricsMeasure(info.infoData);
    for (size_t i : {0, 1, 2, 3, 4, 5, 9, 11})
        QCOMPARE_LT(qAbs(lines[i].x + m.width(lines[i].font, lines[i].text) / 2 - 3045), 1e-6);

    // What was printed stays painted: the red name in the first line, black below.
    const QImage shot = info.infoData->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int nameHeight = int(m.lineHeight(lines[0].font) / TwipsPerPixel);
    const QImage first = shot.copy(0, 0, shot.width(), nameHeight);
    const QImage rest = shot.copy(0, nameHeight, shot.width(), shot.height() - nameHeight);
    QCOMPARE_GT(countPixels(first, reddish), 20);
    QCOMPARE(countPixels(first, darkGrey), 0);
    QCOMPARE_GT(countPixels(rest, darkGrey), 200);
    QCOMPARE(countPixels(rest, reddish), 0);
    if (qEnvironmentVariableIsSet("VINTORA_SHOTS")) {
        info.grab().save(qEnvironmentVariable("VINTORA_SHOTS") + "/info.png");
    }

    // Activated again, it prints the same lines instead of adding to them.
    info.Form_Activate();
    QCOMPARE(info.infoData->text().printed().size(), size_t(12));
}

void TestInfoScreens::heardByScreenReaders()
{
    // The information lines are painted: a screen reader has them from the panel's
    // description, a line each, in the order they were printed.
    InfoForm info;
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(info.infoData);
    QVERIFY(panel);
    QCOMPARE(panel->text(QAccessible::Name), QString("Product information"));
    const QStringList heard = panel->text(QAccessible::Description).split('\n');
    QStringList printed;
    for (const PrintedText &line : info.infoData->text().printed())
        printed << line.text;
    QCOMPARE(heard, printed);
    QCOMPARE(heard.size(), 12);
    QCOMPARE(heard[0], QString("Vintora"));
    QCOMPARE(heard[2], QCoreApplication::applicationFilePath() + "  Version 1.0.0");
    // Printed again, heard once.
    info.Form_Activate();
    QCOMPARE(panel->text(QAccessible::Description).split('\n'), heard);

    // The About picture is a named graphic.
    frmSplash about;
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(about.imgSplash);
    QVERIFY(picture);
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name),
             QString("A night map of the world with its time zones"));
}

void TestInfoScreens::aboutInformationOkOk()
{
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(ui(w).mnuHelpAbout->isEnabled());
    QCOMPARE(ui(w).mnuHelpAbout->text(), QString("&About Dorvik...."));
    QVERIFY(ui(w).mnuHelpAbout->shortcut().isEmpty());

    struct Seen {
        bool about = false, tickedUnderAbout = false, mainTookNoInput = false, info = false,
             tickedUnderInfo = false, aboutUnderInfo = false, infoClosed = false,
             backToAbout = false, aboutClosed = false;
        QPoint place;
    };
    auto openAndClose = [&](Seen &s) {
        whenModal<frmSplash>([&](frmSplash *about) {
            s.about = true;
            s.place = twipsPos(about);
            checkOwnedBorderless(about, &w);
            s.tickedUnderAbout = ticks(w);
            // The main window takes no input meanwhile: a click on "EXIT", sent as the
            // platform sends it, does not close it.
            clickExit(w);
            s.mainTookNoInput = w.isVisible();
            whenModal<InfoForm>([&](InfoForm *info) {
                s.info = true;
                checkOwnedBorderless(info, about);
                s.aboutUnderInfo = about->isVisible();
                s.tickedUnderInfo = ticks(w);
                QTest::mouseClick(info->GetOut, Qt::LeftButton);
                s.infoClosed = !info->isVisible();
                if (!s.infoClosed)
                    info->reject();
            });
            QTest::mouseClick(about->Info, Qt::LeftButton);
            s.backToAbout = about->isVisible() && QApplication::activeModalWidget() == about;
            QTest::mouseClick(about->Leave, Qt::LeftButton);
            s.aboutClosed = !about->isVisible();
            if (!s.aboutClosed)
                about->reject();
        });
        ui(w).mnuHelpAbout->trigger();
    };

    Seen first;
    openAndClose(first);
    QVERIFY(first.about);
    QCOMPARE(first.place, QPoint(915, 1080));
    QVERIFY(first.tickedUnderAbout);
    QVERIFY(first.mainTookNoInput);
    QVERIFY(first.info);
    QVERIFY(first.aboutUnderInfo);
    QVERIFY(first.tickedUnderInfo);
    QVERIFY(first.infoClosed);
    QVERIFY(first.backToAbout);
    QVERIFY(first.aboutClosed);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(w.isVisible());
    QVERIFY(ticks(w));

    // A second opening starts from the same layout and place.
    Seen second;
    openAndClose(second);
    QVERIFY(second.about);
    QVERIFY(second.info);
    QVERIFY(second.aboutClosed);
    QCOMPARE(second.place, first.place);

    // With no screen over it, the same click reaches "EXIT".
    clickExit(w);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestInfoScreens)
#include "tst_infoscreens.moc"
