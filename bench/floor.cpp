// The floor: the main window as a careful Qt programmer would write it with nothing but
// Qt, to measure the program beside. The same controls, places, fonts and colours (a menu
// bar with three menus, four editable combo boxes filled from the same data file, five
// read-only line edits, five check boxes with their labels, three buttons, the title
// label, five faces of 73 px); each face is filled and its 21 lines drawn with one
// drawLines call, the marks worked out once; a text is set only when its minute changes,
// from a QLocale made once.
//
// bench_floor [DATAFILE]                 shows the window and runs, like the program
// bench_floor --ticks N [minute] [FILE]  times N ticks on a shown window and exits
// bench_floor --popup FILE                opens the first picker's list once and exits
#include "waitforpaint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

QFont windowFont(bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

class Face : public QWidget {
public:
    Face(QColor colour, QWidget *parent) : QWidget(parent), colour_(colour)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(73, 73);
        for (int k = 0; k < 12; ++k)
            lines_[k] = ray(k / 12.0, 0.8, 1.0);
    }

    void setTime(QTime t)
    {
        if (t == time_)
            return;
        time_ = t;
        kite(&lines_[12], t.minute() / 60.0, 0.25, 1 / 15.0, 1.0);
        kite(&lines_[16], (t.hour() % 12 + t.minute() / 60.0) / 12.0, 0.125, 0.1, 0.7);
        lines_[20] = ray(t.second() / 60.0, 0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        p.drawLines(lines_.data(), int(lines_.size()));
    }

private:
    static constexpr double C = 36.5, R = 0.9 * C;
    static QLineF ray(double turn, double from, double to)
    {
        const double a = turn * 2 * M_PI, s = std::sin(a), c = std::cos(a);
        return {C + from * R * s, C - from * R * c, C + to * R * s, C - to * R * c};
    }
    // A hand: a kite of four lines from the centre.
    static void kite(QLineF *out, double turn, double along, double half, double length)
    {
        const double a = turn * 2 * M_PI, s = std::sin(a), c = std::cos(a);
        const QPointF centre(C, C), tip(C + length * R * s, C - length * R * c);
        const QPointF left(C + R * (along * s - half * c), C - R * (along * c + half * s));
        const QPointF right(C + R * (along * s + half * c), C - R * (along * c - half * s));
        out[0] = {centre, left};
        out[1] = {left, tip};
        out[2] = {tip, right};
        out[3] = {right, centre};
    }

    QColor colour_;
    QTime time_;
    std::array<QLineF, 21> lines_;
};

// The first field of each line, a quoted one to its closing quote.
QStringList placeNames(const QString &dataFile)
{
    QStringList names;
    QFile f(dataFile);
    if (!f.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray t = line.trimmed();
        QByteArray name;
        if (t.startsWith('"')) {
            const qsizetype end = t.indexOf('"', 1);
            name = t.mid(1, end < 0 ? -1 : end - 1);
        } else {
            name = t.left(t.indexOf(',')).trimmed();
        }
        if (!name.isEmpty())
            names.append(QString::fromUtf8(name));
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

struct Floor : QMainWindow {
    std::array<Face *, 5> faces {};
    std::array<QLineEdit *, 5> texts {};
    std::array<int, 5> offsets {0, -300, 60, 330, 600};
    std::array<qint64, 5> shownMinute {-1, -1, -1, -1, -1};
    QLocale locale;
    QTimer timer;
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };

    explicit Floor(const QString &dataFile)
    {
        setWindowTitle(QStringLiteral("Floor"));
        setFont(windowFont());
        QPalette grey = palette();
        grey.setColor(QPalette::Window, QColor(192, 192, 192));
        setPalette(grey);
        // The program's client area, so that both paint as many pixels.
        setFixedSize(365, 339);
        QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
        for (const char *item :
             {"&Edit Data", "&Update Data", "&Local Daylight Saving....", "E&xit"})
            file->addAction(QString::fromLatin1(item));
        QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
        for (const char *item : {"&Single", "&On Top", "Auto &DayLight Saving"})
            view->addAction(QString::fromLatin1(item));
        QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
        for (const char *item : {"&Help", "&About...."})
            help->addAction(QString::fromLatin1(item));

        const QStringList names = placeNames(dataFile);
        auto *client = new QWidget(this);
        client->setAutoFillBackground(true);
        setCentralWidget(client);
        // Places in pixels: picker, face, text, label, box; and the cell's colour.
        struct Place {
            int picker[2], face[2], text[2], label[2], box[2];
            QColor colour;
        };
        const Place places[5] = {
            {{0, 0}, {144, 88}, {128, 168}, {128, 192}, {192, 192}, QColor(192, 192, 192)},
            {{8, 0}, {24, 24}, {8, 104}, {8, 128}, {72, 128}, Qt::white},
            {{248, 0}, {264, 24}, {248, 104}, {248, 128}, {312, 128}, QColor(192, 255, 255)},
            {{8, 160}, {24, 184}, {8, 264}, {8, 288}, {72, 288}, QColor(255, 224, 192)},
            {{248, 160}, {264, 184}, {248, 264}, {248, 288}, {312, 288}, QColor(255, 255, 192)},
        };
        for (int i = 0; i < 5; ++i) {
            const Place &p = places[i];
            faces[i] = new Face(p.colour, client);
            faces[i]->move(p.face[0], p.face[1]);
            texts[i] = new QLineEdit(client);
            texts[i]->setReadOnly(true);
            texts[i]->setAlignment(Qt::AlignCenter);
            texts[i]->setGeometry(p.text[0], p.text[1], 105, 19);
            QPalette tp = texts[i]->palette();
            tp.setColor(QPalette::Text, Qt::black);
            if (i != 1)
                tp.setColor(QPalette::Base, p.colour);
            texts[i]->setPalette(tp);
            auto *label = new QLabel(QStringLiteral("DST"), client);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(p.label[0], p.label[1], 57, 17);
            auto *box = new QCheckBox(client);
            box->setGeometry(p.box[0], p.box[1], 17, 17);
            if (i == 0) {
                auto *title = new QLabel(QStringLiteral("Local  Time"), client);
                title->setGeometry(136, 64, 89, 17);
                title->setAlignment(Qt::AlignCenter);
                title->setFrameStyle(QFrame::Box | QFrame::Plain);
                title->setFont(windowFont(true));
                continue;
            }
            auto *picker = new QComboBox(client);
            picker->setEditable(true);
            picker->setInsertPolicy(QComboBox::NoInsert);
            picker->setGeometry(p.picker[0], p.picker[1], 105, 21);
            QPalette pp = picker->palette();
            pp.setColor(QPalette::Base, p.colour);
            pp.setColor(QPalette::Text, Qt::black);
            picker->setPalette(pp);
            picker->addItems(names);
        }
        const char *captions[3] = {"Edit Data File", "Update Data", "EXIT"};
        const int tops[3] = {0, 32, 232};
        for (int b = 0; b < 3; ++b) {
            auto *button = new QPushButton(QString::fromLatin1(captions[b]), client);
            button->setGeometry(144, tops[b], 73, 25);
            if (b == 2)
                button->setFont(windowFont(true));
        }

        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &Floor::tick);
        timer.start(1000);
        // The first paint shows the time, not empty faces until the first second.
        tick();
    }

    void tick()
    {
        const QDateTime now = clock();
        for (int i = 0; i < 5; ++i) {
            const QDateTime t = now.addSecs(offsets[i] * 60);
            faces[i]->setTime(t.time());
            const qint64 minute = t.toSecsSinceEpoch() / 60;
            if (minute == shownMinute[i])
                continue;
            shownMinute[i] = minute;
            texts[i]->setText(locale.toString(t.date(), QLocale::ShortFormat) + u' '
                              + t.time().toString(QStringLiteral("hh:mm")));
        }
    }
};

// Tick n of a bench run, as bench_tick counts them: the seconds 0 to 58 of one minute
// over and over, or at a new minute 61 s after the tick before.
QDateTime tickTime(long n, bool newMinute)
{
    const long s = newMinute ? 61 * n : n % 59;
    return QDateTime(QDate(2026, 12, 19), QTime(10, 0)).addSecs(s);
}

long tickNumber = 0;

} // namespace

// The first opening of a picker's list, up to its rows painted (--toggle-collect).
extern "C" __attribute__((noinline)) void benchPopup(QComboBox *picker)
{
    picker->showPopup();
    waitForPaint(picker->view()->viewport());
}

extern "C" __attribute__((noinline)) void benchTick(Floor &w)
{
    w.tick();
    QCoreApplication::processEvents();
}

__attribute__((noinline)) void warmUpTick(Floor &w)
{
    w.tick();
    QCoreApplication::processEvents();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // bench_floor --popup FILE: the first opening of the first picker's list, then exit.
    if (args.value(0) == QLatin1String("--popup")) {
        Floor w(args.value(1));
        w.timer.stop();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 1;
        QCoreApplication::processEvents();
        auto *picker = w.findChild<QComboBox *>();
        benchPopup(picker);
        std::printf("floor: first opening of a list of %d names\n", picker->count());
        return picker->view()->isVisible() ? 0 : 1;
    }
    int ticks = 0;
    bool newMinute = false;
    if (!args.isEmpty() && args.first() == QLatin1String("--ticks")) {
        ticks = args.value(1).toInt();
        args = args.mid(2);
        if (!args.isEmpty() && args.first() == QLatin1String("minute")) {
            newMinute = true;
            args.removeFirst();
        }
        QApplication::setCursorFlashTime(0);
    }
    Floor w(args.value(0, QCoreApplication::applicationDirPath() + QStringLiteral("/ZELQ.dat")));
    if (ticks == 0) {
        w.show();
        return app.exec();
    }
    w.timer.stop();
    w.clock = [newMinute] {
        return tickTime(tickNumber, newMinute);
    };
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    for (int i = 0; i < 20; ++i, ++tickNumber)
        warmUpTick(w);
    QElapsedTimer timer;
    qint64 ns = 0;
    for (int i = 0; i < ticks; ++i, ++tickNumber) {
        timer.start();
        benchTick(w);
        ns += timer.nsecsElapsed();
    }
    std::printf("floor tick%s: %.1f us a tick (%d ticks)\n", newMinute ? " at a new minute" : "",
                double(ns) / ticks / 1000.0, ticks);
    return 0;
}
