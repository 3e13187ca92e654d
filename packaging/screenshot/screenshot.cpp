// Takes the README's and the metainfo's pictures of the real program: Xvfb with openbox,
// the program at a fixed time in a zone of its own, four locations chosen in its
// pickers as a user would, then a grab of its window with the window manager's frame;
// then, with PLANNED.png, the clocks moved to a planned moment with the keys a user
// presses, and a second grab.
//
//     vintora-screenshot ZELQ FAKETIME_LIB OUTPUT.png [PLANNED.png]
#include "xsession.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

int fail(const QString &what, const XSession &x)
{
    std::fprintf(stderr, "vintora-screenshot: %s\n%s\n", qPrintable(what), qPrintable(x.report()));
    return 1;
}

// The menu bar's height, from a grab of the client area: the layout's places count from
// below it. Column 1 of the cell 2 face is never drawn on, so it is one run of the cell's
// colour (RGB 192, 255, 255) 73 pixels long, starting 24 pixels (360 twips) into the layout.
int menuBarHeight(const QRect &client, int scale)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, client.x(), client.y(), client.width(), client.height())
                            .toImage();
    const int x = (3960 / 15 + 1) * scale;
    const QRgb colour = qRgb(192, 255, 255);
    int run = 0;
    for (int y = 0; y <= shot.height(); ++y) {
        if (y < shot.height() && (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
            ++run;
            continue;
        }
        if (run >= 60)
            return y - run - 360 / 15 * scale;
        run = 0;
    }
    return -1;
}

// Software centres show pictures for screens of twice the density: the program is
// taken at Qt's scale 2, every place below in its device pixels.
constexpr int Scale = 2;

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: vintora-screenshot ZELQ FAKETIME_LIB OUTPUT.png [PLANNED.png]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    XSession x;
    QString error;
    if (!x.start(&error))
        return fail(QStringLiteral("no X session: ") + error, x);

    // This process grabs the screen: the same display, natively.
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", x.environment().value("XDG_RUNTIME_DIR").toLocal8Bit());
    QGuiApplication app(argc, argv);

    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(argv[2]));
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2026-06-21 10:08:37"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(Scale));
    QProcess *zelq = x.launch(program, {}, env);
    const std::optional<quint32> window = x.findWindow(QStringLiteral("Vintora"), 20000,
                                                       zelq->processId());
    if (!window)
        return fail(QStringLiteral("the main window never showed"), x);
    QThread::msleep(500);

    // Each picker's place chosen as a user chooses it: its list opened with the arrow,
    // the name typed to find it, Return. Places in pixels from the client area's top
    // left, below the menu bar, where the form puts the pickers (twips / 15).
    const QString id = QString::number(*window);
    const auto xdotool = [&x](const QStringList &args) {
        return x.run(QStringLiteral("xdotool"), args).has_value();
    };
    const std::optional<QRect> client = x.geometry(*window);
    const int menuBar = client ? menuBarHeight(*client, Scale) : -1;
    const struct {
        int left, top;
        const char *name;
    } pickers[] {
        {120, 0, "New York"}, {3720, 0, "London"}, {120, 2400, "Tokyo"}, {3720, 2400, "Sydney"}};
    if (!client || menuBar < 0)
        return fail(QStringLiteral("no geometry for the window"), x);
    for (const auto &p : pickers) {
        const QPoint at(client->x() + (p.left / 15 + 1575 / 15 - 8) * Scale,
                        client->y() + menuBar + (p.top / 15 + 10) * Scale);
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")})
            || !(QThread::msleep(300), true)
            || !xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QString::fromLatin1(p.name)})
            || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return fail(QStringLiteral("xdotool failed"), x);
    }
    // Summer time in the two northern places, as their users would tick it in June.
    for (const QPoint box : {QPoint(1080, 1920), QPoint(4680, 1920)}) {
        const QPoint at(client->x() + (box.x() / 15 + 8) * Scale,
                        client->y() + menuBar + (box.y() / 15 + 8) * Scale);
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")}))
            return fail(QStringLiteral("xdotool failed"), x);
    }
    // The mouse away from the window, so that no button shows as hovered.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QThread::msleep(2500); // a few ticks: every face drawn

    const std::optional<quint32> frame = x.frameOf(*window);
    const std::optional<QRect> place = x.geometry(frame ? *frame : *window);
    if (!place)
        return fail(QStringLiteral("no geometry for the window"), x);

    const auto grab = [&](const QString &file) {
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, place->x(), place->y(), place->width(),
                                             place->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        if (shot.isNull() || !shot.save(file, "PNG", 9))
            return false;
        std::printf("%s: %dx%d\n", qPrintable(file), place->width(), place->height());
        return true;
    };
    if (!grab(output))
        return fail(QStringLiteral("could not write ") + output, x);
    if (argc == 5) {
        // 10:08 to the next quarter hour, then eight hours on: an evening call, with the
        // two eastern places past their midnight.
        QStringList keys {QStringLiteral("alt+Right")};
        for (int i = 0; i < 8; ++i)
            keys << QStringLiteral("alt+shift+Right");
        if (!xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id})
            || !xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"),
                                     QStringLiteral("100")}
                        + keys))
            return fail(QStringLiteral("xdotool failed"), x);
        QThread::msleep(1500);
        const QString planned = QString::fromLocal8Bit(argv[4]);
        if (!grab(planned))
            return fail(QStringLiteral("could not write ") + planned, x);
    }
    return 0;
}
