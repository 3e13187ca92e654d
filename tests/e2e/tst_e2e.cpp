// The real program, build/bin/zelq, copied into a program folder of the test's own with a
// data file of one place, on a virtual X display with a window manager, in the zone that
// E2E_TZ names (UTC when unset), at an instant fixed by libfaketime (E2E_INSTANT, seconds
// since 1970; 2026-07-01 07:45:05 UTC when unset), running on from there, the monotonic
// clock left real so that the timer fires. The test reads the window back from the X
// server and from a grab of the screen: caption, outer size with the frame, every control
// in the client area, hands on the faces where the zone and the place put them, the zone
// dialog's window state, and the real process ending by each of the ways out.
#include "clock/facegeometry.h"
#include "xsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using vintora::FaceSegments;
using vintora::faceSegments;

namespace {

constexpr qint64 DefaultInstant = 1782891905; // 2026-07-01 07:45:05 UTC
// The one place of the data file, which every picker shows on a first run.
// A name that no zone of the database bears: the place keeps its box by hand.
constexpr const char *DataFile = "Mumbai,330,0\r\n";
constexpr int LocationMinutes = 330;
constexpr int OuterWidth = 367, OuterHeight = 360; // 5500 x 5400 twips
constexpr int FacePixels = 73;                     // 1095 twips
constexpr double FaceTwips = 1095;

constexpr QRgb Grey = qRgb(192, 192, 192);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb CellColour[5] = {Grey, White, qRgb(192, 255, 255), qRgb(255, 224, 192),
                                qRgb(255, 255, 192)};

QByteArray zoneId()
{
    const QByteArray zone = qgetenv("E2E_TZ");
    return zone.isEmpty() ? QByteArray("UTC") : zone;
}

qint64 fakeStart()
{
    bool ok = false;
    const qint64 instant = qgetenv("E2E_INSTANT").toLongLong(&ok);
    return ok ? instant : DefaultInstant;
}

// The time of day that cell i shows `elapsed` seconds after the start, worked out from
// the instant and Qt's own reading of the tz database: local time in the centre, the
// place's standard time in the corners.
QTime cellTime(int cell, int elapsed)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(fakeStart() + elapsed, Qt::UTC);
    const int minutes = cell == 0 ? QTimeZone(zoneId()).offsetFromUtc(utc) / 60 : LocationMinutes;
    return utc.addSecs(minutes * 60).time();
}

int px(int twips)
{
    return (twips + 7) / 15;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

// The layout as designed, in twips from the client area's top-left corner below the menus.
struct Cell {
    QPoint picker, face, digital, label, dst;
};
constexpr Cell Cells[5] = {
    {{0, 0}, {2160, 1320}, {1920, 2520}, {1920, 2880}, {2880, 2880}},
    {{120, 0}, {360, 360}, {120, 1560}, {120, 1920}, {1080, 1920}},
    {{3720, 0}, {3960, 360}, {3720, 1560}, {3720, 1920}, {4680, 1920}},
    {{120, 2400}, {360, 2760}, {120, 3960}, {120, 4320}, {1080, 4320}},
    {{3720, 2400}, {3960, 2760}, {3720, 3960}, {3720, 4320}, {4680, 4320}},
};

QRect faceRect(int cell)
{
    return twipsRect(Cells[cell].face.x(), Cells[cell].face.y(), 1095, 1095);
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// How a drawn face differs from the drawing of a time: points along the 21 segments that
// have no black pixel within one pixel, and pixels well away from every segment that are
// not the cell's colour (an old hand left standing, a hand drawn at the wrong place).
struct FaceCheck {
    int missingInk = 0;
    int strayPixels = 0;
    bool passes() const { return missingInk == 0 && strayPixels == 0; }
};

FaceCheck checkFace(const QImage &screen, QPoint topLeft, QRgb background, QTime t)
{
    const FaceSegments segments = faceSegments(FaceTwips, t.hour(), t.minute(), t.second());
    std::array<std::pair<QPointF, QPointF>, vintora::FaceSegmentCount> lines;
    for (int i = 0; i < vintora::FaceSegmentCount; ++i)
        lines[i] = {QPointF(segments[i].x1, segments[i].y1) / 15.0,
                    QPointF(segments[i].x2, segments[i].y2) / 15.0};

    FaceCheck result;
    for (const auto &[a, b] : lines) {
        for (double along : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            const QPointF p = a + along * (b - a);
            bool ink = false;
            for (int dy = -1; dy <= 1 && !ink; ++dy)
                for (int dx = -1; dx <= 1 && !ink; ++dx)
                    ink = screen.pixel(topLeft.x() + int(p.x()) + dx, topLeft.y() + int(p.y()) + dy)
                          == Black;
            result.missingInk += !ink;
        }
    }
    for (int y = 0; y < FacePixels; ++y)
        for (int x = 0; x < FacePixels; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            double nearest = 1e9;
            for (const auto &[a, b] : lines)
                nearest = std::min(nearest, distanceToSegment(centre, a, b));
            if (nearest > 2.0 && screen.pixel(topLeft.x() + x, topLeft.y() + y) != background)
                ++result.strayPixels;
        }
    return result;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
public:
    explicit TestEndToEnd(XSession &x) : x_(x) {}

private slots:
    void initTestCase();
    void windowHasCaptionAndOuterSize();
    void clientAreaShowsEveryControl();
    void facesShowTheFakedTime();
    void secondHandMovesOn();
    void idleWakesOnceASecond();
    void menuShortcutInPickerText();
    void zoneDialogHasNoTaskbarEntry();
    void waysOutEndTheProgram_data();
    void waysOutEndTheProgram();
    void cleanup();

private:
    QImage grab() const;
    // Where the layout's origin lies on the screen, found from the faces of cells 1 to 4.
    std::optional<QPoint> layoutOrigin(const QImage &screen) const;
    // The seconds since the start whose time every face shows, or nullopt (with what was
    // wrong) if any face matches no second since the program started.
    std::optional<int> secondShown(const QImage &screen, QPoint origin, QString *why) const;
    // The same for a fresh grab, kept as e2e-<name>.png when it does not match.
    std::optional<int> secondOnScreen(const char *name, QString *why) const;
    void keep(const QImage &screen, const char *name) const;

    XSession &x_;
    QTemporaryDir programDir_;
    QString programPath_;
    QProcessEnvironment env_;
    QProcess *program_ = nullptr;
    QElapsedTimer sinceStart_;
    quint32 window_ = 0;
    QRect client_;
    QString editorLog_;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY2(QTimeZone(zoneId()).isValid(), zoneId().constData());
    // The program reads its data file from its own folder.
    QVERIFY(programDir_.isValid());
    programPath_ = programDir_.filePath("zelq");
    QVERIFY(QFile::copy(ZELQ_PATH, programPath_));
    QVERIFY(QFile::setPermissions(programPath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner));
    QFile data(programDir_.filePath("ZELQ.dat"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    QCOMPARE_GT(data.write(DataFile), 0);
    data.close();

    QProcessEnvironment env = x_.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LD_PRELOAD", FAKETIME_LIB);
    env.insert("FAKETIME_FMT", "%s");
    env.insert("FAKETIME", "@" + QString::number(fakeStart()));
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("TZ", QString::fromUtf8(zoneId()));
    env.insert("LC_ALL", "en_GB.UTF-8");
    // Edit Data File starts a stand-in that writes down its arguments.
    const QString config = env.value("XDG_CONFIG_HOME");
    editorLog_ = config + "/editor-args.txt";
    const QString editor = config + "/editor.sh";
    QVERIFY(QDir().mkpath(config + "/ZELQ"));
    QFile script(editor);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QString("#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"$a\"; done; } > '%1.part'\n"
                "mv '%1.part' '%1'\n")
            .arg(editorLog_)
            .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile conf(config + "/ZELQ/ZELQ.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QString("[Start]\nEditor=%1\n").arg(editor).toUtf8());
    conf.close();

    env_ = env;
    sinceStart_.start();
    program_ = x_.launch(programPath_, {}, env);
    QVERIFY2(program_->waitForStarted(5000), qPrintable(program_->errorString()));

    const auto window = x_.findWindow("Vintora", 20000, program_->processId());
    if (!window)
        qWarning().noquote() << "windows on the display:"
                             << x_.run("xwininfo", {"-root", "-tree"}).value_or("none") << "\n"
                             << x_.report();
    QVERIFY2(window,
             qPrintable(QString("no window named Vintora mapped within 20 s; the program %1: %2")
                            .arg(program_->state() == QProcess::Running ? "runs" : "ended")
                            .arg(QString::fromLocal8Bit(program_->readAllStandardError()))));
    window_ = *window;

    // The window takes its final size once the frame is known; wait for it to settle.
    const QDeadlineTimer settle(5000);
    std::optional<QRect> frame;
    do {
        if (const auto f = x_.frameOf(window_))
            frame = x_.geometry(*f);
        if (frame && frame->size() == QSize(OuterWidth, OuterHeight))
            break;
        QTest::qWait(100);
    } while (!settle.hasExpired());
    const auto client = x_.geometry(window_);
    QVERIFY(client);
    client_ = *client;

    // The faces stay blank until the first tick, about a second after the window shows.
    const QDeadlineTimer tick(10000);
    bool ticked = false;
    while (!ticked && !tick.hasExpired()) {
        const QImage screen = grab();
        if (const auto origin = layoutOrigin(screen)) {
            const QPoint face = *origin + faceRect(1).topLeft();
            ticked = screen.pixel(face + QPoint(36, 6)) == Black; // the 12 o'clock mark
        }
        if (!ticked)
            QTest::qWait(100);
    }
    if (!ticked)
        keep(grab(), "first-tick");
    QVERIFY2(ticked, "the faces were not drawn within 10 s");
}

void TestEndToEnd::cleanup()
{
    QVERIFY2(program_->state() == QProcess::Running,
             qPrintable("the program ended: " + program_->readAllStandardError()));
}

void TestEndToEnd::windowHasCaptionAndOuterSize()
{
    QCOMPARE(x_.property(window_, "_NET_WM_NAME"), QString("\"Vintora\""));

    const auto frame = x_.frameOf(window_);
    QVERIFY(frame); // openbox has framed it
    QVERIFY(*frame != window_);
    const auto outer = x_.geometry(*frame);
    QVERIFY(outer);
    QVERIFY2(std::abs(outer->width() - OuterWidth) <= 1
                 && std::abs(outer->height() - OuterHeight) <= 1,
             qPrintable(QString("outer size %1 x %2").arg(outer->width()).arg(outer->height())));
    QVERIFY(outer->contains(client_));

    // A fixed border with a minimise box: the window manager offers neither resizing nor
    // maximising.
    const auto actions = x_.property(window_, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY(actions);
    QVERIFY2(actions->contains("_NET_WM_ACTION_MINIMIZE"), qPrintable(*actions));
    QVERIFY2(!actions->contains("_NET_WM_ACTION_MAXIMIZE"), qPrintable(*actions));
    QVERIFY2(!actions->contains("_NET_WM_ACTION_RESIZE"), qPrintable(*actions));
}

void TestEndToEnd::clientAreaShowsEveryControl()
{
    const QImage screen = grab();
    const auto origin = layoutOrigin(screen);
    if (!origin)
        keep(screen, "controls");
    QVERIFY2(origin, "the faces of cells 1 to 4 are not where the layout puts them");
    // The menu bar lies between the client area's top and the layout.
    QCOMPARE(origin->x(), client_.x());
    QVERIFY2(origin->y() > client_.y() && origin->y() < client_.y() + 40,
             qPrintable(QString("the layout begins at y %1, the client area at %2")
                            .arg(origin->y())
                            .arg(client_.y())));

    // What each control shows: a pixel of its own colour at a place its text leaves
    // free, and enough ink for its text, frame or box.
    struct Control {
        QString name;
        QRect rect;   // twips
        QPoint probe; // pixels inside the control; (-1, -1) for none
        QRgb colour;
        int minInk; // pixels that are neither the window's grey nor its own colour
    };
    std::vector<Control> controls;
    for (int i = 0; i < 5; ++i) {
        const Cell &c = Cells[i];
        const QString cell = QString("cell %1 ").arg(i);
        controls.push_back(
            {cell + "face", QRect(c.face, QSize(1095, 1095)), {1, 1}, CellColour[i], 40});
        // Cell 1 keeps the default text-box background, white.
        controls.push_back({cell + "time",
                            QRect(c.digital, QSize(1575, 285)),
                            {3, 9},
                            i == 1 ? White : CellColour[i],
                            40});
        controls.push_back({cell + "DST label", QRect(c.label, QSize(855, 255)), {3, 8}, Grey, 10});
        controls.push_back({cell + "DST box", QRect(c.dst, QSize(255, 255)), {8, 8}, White, 10});
        if (i > 0)
            controls.push_back(
                {cell + "picker", QRect(c.picker, QSize(1575, 315)), {75, 10}, CellColour[i], 30});
    }
    controls.push_back({"Local  Time title", QRect(2040, 960, 1335, 255), {-1, -1}, Grey, 40});
    controls.push_back({"Edit Data File", QRect(2160, 0, 1095, 375), {-1, -1}, Grey, 30});
    controls.push_back({"Update Data", QRect(2160, 480, 1095, 375), {-1, -1}, Grey, 30});
    controls.push_back({"EXIT", QRect(2160, 3480, 1095, 375), {-1, -1}, Grey, 30});

    bool failed = false;
    for (const Control &c : controls) {
        const QRect r =
            twipsRect(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()).translated(*origin);
        if (!client_.contains(r)) {
            qWarning() << c.name << "lies outside the client area" << r << client_;
            failed = true;
            continue;
        }
        if (c.probe.x() >= 0 && screen.pixel(r.topLeft() + c.probe) != c.colour) {
            qWarning() << c.name << "shows" << QColor(screen.pixel(r.topLeft() + c.probe))
                       << "instead of" << QColor(c.colour);
            failed = true;
        }
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = screen.pixel(x, y);
                ink += p != Grey && p != c.colour;
            }
        if (ink < c.minInk) {
            qWarning() << c.name << "shows almost nothing:" << ink << "pixels";
            failed = true;
        }
    }
    if (failed)
        keep(screen, "controls");
    QVERIFY(!failed);
}

void TestEndToEnd::facesShowTheFakedTime()
{
    QString why;
    const auto second = secondOnScreen("faces", &why);
    QVERIFY2(second, qPrintable(why));
    qInfo() << "in" << zoneId() << "the centre shows" << cellTime(0, *second) << "and the corners"
            << cellTime(1, *second);
}

void TestEndToEnd::secondHandMovesOn()
{
    // A reading of its own, then the faces two seconds on: a grab taken while the window
    // redraws may match no second, and the next one is taken.
    QString why;
    const auto first = secondOnScreen("faces-first", &why);
    QVERIFY2(first, qPrintable(why));
    std::optional<int> later;
    const bool movedOn = waitFor(
        [&] {
            const QImage screen = grab();
            const auto origin = layoutOrigin(screen);
            later = origin ? secondShown(screen, *origin, &why) : std::nullopt;
            return later && *later >= *first + 2;
        },
        30000);
    if (!movedOn)
        keep(grab(), "faces-later");
    QVERIFY2(movedOn, qPrintable(QString("second %1, then %2 within 30 s: %3")
                                     .arg(*first)
                                     .arg(later ? QString::number(*later) : QString("none"))
                                     .arg(later ? QString() : why)));
}

namespace {

// The times all threads of a process went to sleep and were woken: their voluntary
// context switches. Being preempted (the others, which load decides) is not counted.
std::optional<qint64> wakeUps(qint64 pid)
{
    QDir tasks(QString("/proc/%1/task").arg(pid));
    qint64 total = 0;
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return std::nullopt;
    for (const QString &id : ids) {
        QFile status(tasks.filePath(id + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue; // a thread that ended meanwhile
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

} // namespace

void TestEndToEnd::idleWakesOnceASecond()
{
    // Left alone, the program wakes for its tick and for nothing else: no thread waits
    // on the X server at each repaint.
    const qint64 pid = program_->processId();
    const auto before = wakeUps(pid);
    QVERIFY(before);
    QElapsedTimer span;
    span.start();
    QTest::qWait(6000);
    const auto after = wakeUps(pid);
    QVERIFY(after);
    const double seconds = span.elapsed() / 1000.0;
    const double perSecond = double(*after - *before) / seconds;
    QVERIFY2(perSecond < 2.0,
             qPrintable(QString("%1 wake-ups in %2 s").arg(*after - *before).arg(seconds)));
}

void TestEndToEnd::menuShortcutInPickerText()
{
    // The text field's own key bindings on X (Ctrl+E: end of line, Ctrl+U: delete the
    // line) must not take the menu's shortcut while a picker has the focus.
    const auto origin = layoutOrigin(grab());
    QVERIFY(origin);
    const QPoint text = *origin + twipsRect(Cells[1].picker.x(), 0, 1575, 315).center()
                        - QPoint(20, 0);
    // The window has the focus first: the key then follows the click in the X server's
    // one queue of input, and reaches the picker that the click focused.
    QVERIFY(x_.activate(window_));
    QVERIFY(x_.run("xdotool", {"mousemove", QString::number(text.x()), QString::number(text.y()),
                               "click", "1"}));
    QVERIFY(x_.run("xdotool", {"key", "ctrl+e"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(editorLog_), 5000);
    QFile log(editorLog_);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()),
             "2\n" + programDir_.path() + "/ZELQ.dat\n" + programDir_.path() + "/ZELQ.zones\n");
}

void TestEndToEnd::zoneDialogHasNoTaskbarEntry()
{
    const QString caption = "Dorvik Local Time Details";
    QVERIFY(x_.run("xdotool", {"windowactivate", "--sync", QString::number(window_)}));
    QVERIFY(x_.run("xdotool", {"key", "ctrl+l"}));
    const auto dialog = x_.findWindow(caption, 5000, program_->processId());
    QVERIFY2(dialog, "Ctrl+L showed no zone dialog");

    const auto state = x_.property(*dialog, "_NET_WM_STATE");
    QVERIFY(state);
    QVERIFY2(state->contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(*state));
    QVERIFY2(state->contains("_NET_WM_STATE_MODAL"), qPrintable(*state));

    // Its other looks as they were: a dialog of the main window at its place on the
    // screen, with a close box, neither maximised nor resized.
    const auto type = x_.property(*dialog, "_NET_WM_WINDOW_TYPE");
    QVERIFY(type);
    QVERIFY(type->startsWith("_NET_WM_WINDOW_TYPE_DIALOG"));
    const auto owner = x_.property(*dialog, "WM_TRANSIENT_FOR");
    QVERIFY(owner);
    QVERIFY(owner->contains(QString("0x%1").arg(window_, 0, 16)));
    const auto actions = x_.property(*dialog, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY(actions);
    QVERIFY2(actions->contains("_NET_WM_ACTION_CLOSE"), qPrintable(*actions));
    QVERIFY2(!actions->contains("_NET_WM_ACTION_MAXIMIZE"), qPrintable(*actions));
    QVERIFY2(!actions->contains("_NET_WM_ACTION_RESIZE"), qPrintable(*actions));
    const auto frame = x_.frameOf(*dialog);
    QVERIFY(frame);
    const auto outer = x_.geometry(*frame);
    const auto client = x_.geometry(*dialog);
    QVERIFY(outer);
    QVERIFY(client);
    QCOMPARE(outer->topLeft(), QPoint(px(2955), px(2760)));
    // 4695 twips wide; tall enough for its controls and their margin (1455 twips).
    QVERIFY2(std::abs(client->width() - px(4695)) <= 2
                 && std::abs(client->height() - px(1455)) <= 1,
             qPrintable(QString("client %1 x %2").arg(client->width()).arg(client->height())));

    const QPoint cancel = twipsRect(2280, 960, 1095, 375).center();
    QVERIFY(x_.run("xdotool",
                   {"mousemove", "--window", QString::number(*dialog), QString::number(cancel.x()),
                    QString::number(cancel.y()), "click", "1"}));
    QVERIFY2(x_.waitUntilGone(caption, 5000), "Cancel left the dialog open");
}

void TestEndToEnd::waysOutEndTheProgram_data()
{
    QTest::addColumn<QString>("way");
    QTest::addRow("EXIT") << "EXIT";
    QTest::addRow("File > Exit") << "File > Exit";
    QTest::addRow("close box") << "close box";
}

void TestEndToEnd::waysOutEndTheProgram()
{
    QFETCH(QString, way);
    // Where the layout begins below the menu bar, from the window already running.
    const auto origin = layoutOrigin(grab());
    QVERIFY(origin);
    const QPoint layout = *origin - client_.topLeft();

    QProcess *p = x_.launch(programPath_, {}, env_);
    QVERIFY2(p->waitForStarted(5000), qPrintable(p->errorString()));
    const auto window = x_.findWindow("Vintora", 20000, p->processId());
    QVERIFY2(window, "the second program showed no window");
    const QString id = QString::number(*window);
    // Framed at its full size, in front.
    QDeadlineTimer settle(5000);
    std::optional<QRect> frame;
    while (!settle.hasExpired()) {
        if (const auto f = x_.frameOf(*window))
            frame = x_.geometry(*f);
        if (frame && frame->size() == QSize(OuterWidth, OuterHeight))
            break;
        QTest::qWait(100);
    }
    QVERIFY(frame);
    QVERIFY(x_.activate(*window));

    if (way == "EXIT") {
        const QPoint exit = layout + twipsRect(2160, 3480, 1095, 375).center();
        QVERIFY(x_.run("xdotool", {"mousemove", "--window", id, QString::number(exit.x()),
                                   QString::number(exit.y()), "click", "1"}));
    } else if (way == "File > Exit") {
        QVERIFY(x_.keys(p->processId(), {"alt+f", "x"}));
    } else {
        // openbox's close box, the last button of its title bar: 11 pixels in from the
        // frame's right edge and 10 down from its top in the default theme.
        const QPoint box(frame->x() + frame->width() - 11, frame->y() + 10);
        QVERIFY(x_.run("xdotool", {"mousemove", QString::number(box.x()), QString::number(box.y()),
                                   "click", "1"}));
    }
    QVERIFY2(p->waitForFinished(10000),
             qPrintable(QString("the program still runs after %1").arg(way)));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
}

std::optional<int> TestEndToEnd::secondOnScreen(const char *name, QString *why) const
{
    const QImage screen = grab();
    const auto origin = layoutOrigin(screen);
    const auto second = origin ? secondShown(screen, *origin, why) : std::nullopt;
    if (!origin)
        *why = "the faces are not where the layout puts them";
    if (!second)
        keep(screen, name);
    return second;
}

QImage TestEndToEnd::grab() const
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

std::optional<QPoint> TestEndToEnd::layoutOrigin(const QImage &screen) const
{
    // Column 1 of a face is never drawn on (the marks begin 3.7 pixels in), so it is one
    // unbroken run of the cell's colour, exactly as tall as the face.
    std::optional<int> top;
    for (int cell = 1; cell < 5; ++cell) {
        const QRect face = faceRect(cell);
        const int x = client_.x() + face.x() + 1;
        std::optional<int> found;
        int run = 0;
        for (int y = client_.top(); y <= client_.bottom() + 1; ++y) {
            if (y <= client_.bottom() && screen.pixel(x, y) == CellColour[cell]) {
                ++run;
                continue;
            }
            if (run == FacePixels)
                found = y - run - face.y();
            run = 0;
        }
        if (!found || (top && *top != *found))
            return std::nullopt;
        top = found;
    }
    return QPoint(client_.x(), *top);
}

std::optional<int> TestEndToEnd::secondShown(const QImage &screen, QPoint origin,
                                             QString *why) const
{
    // libfaketime's clock ran on from the program's start; the faces may show any second
    // since then, and exactly one of them must match every face.
    const int last = int(sinceStart_.elapsed() / 1000) + 1;
    std::optional<int> common;
    for (int cell = 0; cell < 5; ++cell) {
        const QPoint topLeft = origin + faceRect(cell).topLeft();
        std::optional<int> match;
        QString tried;
        for (int s = 0; s <= last; ++s) {
            const FaceCheck c = checkFace(screen, topLeft, CellColour[cell], cellTime(cell, s));
            if (c.passes()) {
                match = s;
                break;
            }
            tried += QString(" %1: %2 points without ink, %3 stray pixels;")
                         .arg(cellTime(cell, s).toString())
                         .arg(c.missingInk)
                         .arg(c.strayPixels);
        }
        if (!match) {
            *why =
                QString("face %1 shows none of the times since the start -%2").arg(cell).arg(tried);
            return std::nullopt;
        }
        if (common && *common != *match) {
            *why = QString("face %1 shows %2, face 0 %3")
                       .arg(cell)
                       .arg(cellTime(cell, *match).toString(), cellTime(0, *common).toString());
            return std::nullopt;
        }
        common = match;
    }
    return common;
}

void TestEndToEnd::keep(const QImage &screen, const char *name) const
{
    const QString path = QDir::current().filePath(QString("e2e-%1.png").arg(name));
    screen.save(path);
    qWarning() << "screen kept in" << path;
}

int main(int argc, char **argv)
{
    return runUnderXSession<TestEndToEnd>(argc, argv);
}

#include "tst_e2e.moc"
