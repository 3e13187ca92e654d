// The floor: the plainest Qt Widgets program with the controls of the main window,
// written as anyone would write it with nothing but Qt. A menu bar with three menus,
// four editable combo boxes filled from the same data file, five line edits, five check
// boxes with their labels, three buttons, a title label, and five faces that redraw 21
// lines with QPainter once a second; the texts are set once a second whether or not they
// changed. The benchmarks run it beside the program, so that what the program costs can
// be read as a ratio to what Qt itself costs for the same window.
//
// bench_floor [DATAFILE]                 shows the window and runs, like the program
// bench_floor --ticks N [minute] [FILE]  times N ticks on a shown window and exits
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

namespace {

class Face : public QWidget {
public:
    Face(QColor colour, QWidget *parent) : QWidget(parent), colour_(colour) {}
    void setTime(QTime t)
    {
        time_ = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        const double c = width() / 2.0, r = 0.9 * c;
        auto ray = [&](double turn, double from, double to) {
            const double a = turn * 2 * M_PI;
            p.drawLine(QPointF(c + from * r * std::sin(a), c - from * r * std::cos(a)),
                       QPointF(c + to * r * std::sin(a), c - to * r * std::cos(a)));
        };
        for (int k = 0; k < 12; ++k)
            ray(k / 12.0, 0.8, 1.0);
        // Each hand a kite of four lines, the second hand one line.
        auto kite = [&](double turn, double along, double half, double length) {
            const double a = turn * 2 * M_PI, s = std::sin(a), co = std::cos(a);
            const QPointF centre(c, c), tip(c + length * r * s, c - length * r * co);
            const QPointF left(c + along * r * s - half * r * co, c - along * r * co - half * r * s);
            const QPointF right(c + along * r * s + half * r * co, c - along * r * co + half * r * s);
            p.drawLine(centre, left);
            p.drawLine(left, tip);
            p.drawLine(tip, right);
            p.drawLine(right, centre);
        };
        kite(time_.minute() / 60.0, 0.25, 1 / 15.0, 1.0);
        kite((time_.hour() % 12 + time_.minute() / 60.0) / 12.0, 0.125, 0.1, 0.7);
        ray(time_.second() / 60.0, 0, 1.0);
    }

private:
    QColor colour_;
    QTime time_;
};

struct Floor : QMainWindow {
    std::array<Face *, 5> faces {};
    std::array<QLineEdit *, 5> texts {};
    std::array<int, 5> offsets {0, -300, 60, 330, 600};
    QTimer timer;

    explicit Floor(const QString &dataFile)
    {
        setWindowTitle(QStringLiteral("Floor"));
        // The program's client area, so that both paint as many pixels.
        setFixedSize(365, 339);
        QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
        for (const char *item : {"&Edit Data", "&Update Data", "&Local Daylight Saving....", "E&xit"})
            file->addAction(QString::fromLatin1(item));
        QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
        for (const char *item : {"&Single", "&On Top", "Auto &DayLight Saving"})
            view->addAction(QString::fromLatin1(item));
        QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
        for (const char *item : {"&Help", "&About...."})
            help->addAction(QString::fromLatin1(item));

        QStringList names;
        QFile f(dataFile);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (const QByteArray name = line.split(',').first().trimmed(); !name.isEmpty())
                    names.append(QString::fromUtf8(name));
        names.sort(Qt::CaseInsensitive);

        auto *client = new QWidget(this);
        setCentralWidget(client);
        struct Place { int face[2], text[2], box[2], picker[2]; QColor colour; };
        const Place places[5] = {
            {{144, 88}, {128, 168}, {192, 192}, {0, 0}, QColor(192, 192, 192)},
            {{24, 24}, {8, 104}, {72, 128}, {8, 0}, Qt::white},
            {{264, 24}, {248, 104}, {312, 128}, {248, 0}, QColor(192, 255, 255)},
            {{24, 184}, {8, 264}, {72, 288}, {8, 160}, QColor(255, 224, 192)},
            {{264, 184}, {248, 264}, {312, 288}, {248, 160}, QColor(255, 255, 192)},
        };
        for (int i = 0; i < 5; ++i) {
            const Place &p = places[i];
            faces[i] = new Face(p.colour, client);
            faces[i]->setGeometry(p.face[0], p.face[1], 73, 73);
            texts[i] = new QLineEdit(client);
            texts[i]->setReadOnly(true);
            texts[i]->setAlignment(Qt::AlignCenter);
            texts[i]->setGeometry(p.text[0], p.text[1], 105, 19);
            auto *label = new QLabel(QStringLiteral("DST"), client);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(p.box[0] - 65, p.box[1], 57, 17);
            auto *box = new QCheckBox(client);
            box->setGeometry(p.box[0], p.box[1], 17, 17);
            if (i == 0) {
                auto *title = new QLabel(QStringLiteral("Local  Time"), client);
                title->setGeometry(136, 64, 89, 17);
                title->setAlignment(Qt::AlignCenter);
                continue;
            }
            auto *picker = new QComboBox(client);
            picker->setEditable(true);
            picker->setGeometry(p.picker[0], p.picker[1], 105, 21);
            picker->addItems(names);
        }
        const char *captions[3] = {"Edit Data File", "Update Data", "EXIT"};
        const int tops[3] = {0, 32, 232};
        for (int b = 0; b < 3; ++b)
            (new QPushButton(QString::fromLatin1(captions[b]), client))->setGeometry(144, tops[b], 73, 25);

        connect(&timer, &QTimer::timeout, this, &Floor::tick);
        timer.start(1000);
    }

    void tick()
    {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 5; ++i) {
            const QDateTime t = now.addSecs(offsets[i] * 60);
            faces[i]->setTime(t.time());
            texts[i]->setText(QLocale().toString(t.date(), QLocale::ShortFormat) + u' '
                              + t.time().toString(QStringLiteral("hh:mm")));
        }
    }
};

} // namespace

extern "C" __attribute__((noinline)) void benchTick(Floor &w, bool newMinute)
{
    if (newMinute)
        for (QLineEdit *text : w.texts)
            text->clear();
    w.tick();
    QCoreApplication::processEvents();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int ticks = 0;
    bool newMinute = false;
    if (!args.isEmpty() && args.first() == QLatin1String("--ticks")) {
        ticks = args.value(1).toInt();
        args = args.mid(2);
        if (!args.isEmpty() && args.first() == QLatin1String("minute")) {
            newMinute = true;
            args.removeFirst();
        }
    }
    Floor w(args.value(0, QCoreApplication::applicationDirPath() + QStringLiteral("/ZELQ.dat")));
    if (ticks == 0) {
        w.show();
        return app.exec();
    }
    w.timer.stop();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    for (int i = 0; i < 20; ++i)
        benchTick(w, newMinute);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i)
        benchTick(w, newMinute);
    std::printf("floor tick%s: %.1f us a tick (%d ticks)\n", newMinute ? " at a new minute" : "",
                double(timer.nsecsElapsed()) / ticks / 1000.0, ticks);
    return 0;
}
