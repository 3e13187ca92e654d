// The real program under Xvfb (1024 x 768) with a window manager: Help > About, then
// "Information", then "OK" twice, as a user does it with the keyboard and the mouse;
// what the window manager makes of the two screens is read back from the X server.
#include "xsession.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

namespace {

// Both screens are borderless and centred: 518 x 336 pixels (7770 x 5040 twips) and
// 424 x 241 (6360 x 3615), the half pixel of 263.5 to the even neighbour.
const QRect AboutPlace(253, 216, 518, 336);
const QRect InfoPlace(300, 264, 424, 241);
// Centres of the buttons in their windows: "Information" and "OK" on the About screen,
// "OK" on the information screen.
const QPoint InfoButton(17 + 35, 260 + 13), LeaveButton(17 + 35, 227 + 13);
const QPoint GetOutButton(181 + 30, 200 + 13);

} // namespace

class TestAboutEndToEnd : public QObject {
    Q_OBJECT
public:
    explicit TestAboutEndToEnd(XSession &x) : x_(x) {}

private slots:
    void initTestCase();
    void aboutInformationOkOk();
    void cleanupTestCase();

private:
    bool click(QPoint at) const
    {
        return bool(x_.run("xdotool", {"mousemove", QString::number(at.x()),
                                       QString::number(at.y()), "click", "1"}));
    }
    bool gone(const QString &name) const
    {
        return QTest::qWaitFor([&] { return !x_.findWindow(name, 300); }, 5000);
    }
    std::optional<quint32> transientFor(quint32 window) const
    {
        // xprop: "window id # 0x1a00007"
        const auto p = x_.property(window, "WM_TRANSIENT_FOR");
        bool ok = false;
        const quint32 id = p ? p->section('#', 1).trimmed().toUInt(&ok, 16) : 0;
        return ok ? std::optional<quint32>(id) : std::nullopt;
    }
    // A window the manager did not decorate, where it should be, owned by its opener.
    void checkPlaced(quint32 window, QRect place, quint32 opener) const;
    void keep(const char *name) const
    {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString("e2e-about-%1.png").arg(name));
    }

    XSession &x_;
    QProcess *program_ = nullptr;
    quint32 main_ = 0;
};

void TestAboutEndToEnd::initTestCase()
{
    program_ = x_.launch(ZELQ_PATH, {}, x_.programEnvironment("<+0545>-5:45"));
    QString why;
    // Framed at its full size, 5500 x 5400 twips, before any key reaches it.
    const auto window = x_.waitForMainWindow(program_, "Vintora", QSize(367, 360), &why);
    if (!window)
        keep("no-main");
    QVERIFY2(window, qPrintable(why));
    main_ = *window;
}

void TestAboutEndToEnd::checkPlaced(quint32 window, QRect place, quint32 opener) const
{
    const auto frame = x_.frameOf(window);
    QVERIFY(frame);
    const auto outer = x_.geometry(*frame), client = x_.geometry(window);
    QVERIFY(outer);
    QVERIFY(client);
    QCOMPARE(*client, place);
    QCOMPARE(*outer, place); // no border, no title bar
    QCOMPARE(transientFor(window), std::optional<quint32>(opener));
    const auto type = x_.property(window, "_NET_WM_WINDOW_TYPE");
    QVERIFY(type);
    QVERIFY(type->contains("_NET_WM_WINDOW_TYPE_DIALOG"));
    const auto state = x_.property(window, "_NET_WM_STATE");
    QVERIFY2(state && state->contains("_NET_WM_STATE_MODAL"), qPrintable(state.value_or("")));
    QVERIFY2(state->contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(*state));
}

void TestAboutEndToEnd::aboutInformationOkOk()
{
    QVERIFY(x_.activate(main_));
    QVERIFY(x_.keys(program_->processId(), {"alt+h", "a"}));
    const auto about = x_.findWindow("About Vintora", 10000);
    if (!about)
        keep("no-about");
    QVERIFY2(about, "Help > About showed no About screen");
    checkPlaced(*about, AboutPlace, main_);
    if (QTest::currentTestFailed())
        return keep("about");

    QVERIFY(click(AboutPlace.topLeft() + InfoButton));
    const auto info = x_.findWindow("Vintora Information", 10000);
    if (!info)
        keep("no-info");
    QVERIFY2(info, "\"Information\" showed no information screen");
    checkPlaced(*info, InfoPlace, *about);
    if (QTest::currentTestFailed())
        return keep("info");

    QVERIFY(click(InfoPlace.topLeft() + GetOutButton));
    QVERIFY2(gone("Vintora Information"), "the information screen's OK left it open");
    QCOMPARE(x_.findWindow("About Vintora", 1000), about);

    QVERIFY(click(AboutPlace.topLeft() + LeaveButton));
    QVERIFY2(gone("About Vintora"), "the About screen's OK left it open");
    QCOMPARE(x_.findWindow("Vintora", 1000), std::optional<quint32>(main_));
}

void TestAboutEndToEnd::cleanupTestCase()
{
    if (program_)
        QVERIFY2(program_->state() == QProcess::Running,
                 qPrintable("the program ended: " + program_->readAllStandardError()));
}

int main(int argc, char **argv)
{
    return runUnderXSession<TestAboutEndToEnd>(argc, argv);
}

#include "tst_about_e2e.moc"
