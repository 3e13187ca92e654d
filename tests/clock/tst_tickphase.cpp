// The tick's timer on the real main window against the system clock, which libfaketime
// sets from a file the test writes (FAKETIME_TIMESTAMP_FILE, re-read at every reading
// with FAKETIME_NO_CACHE): an offset of a fraction of a second starts the window at a
// chosen moment of a second, and a new offset steps the clock under the running timer.
// The monotonic clock, which Qt's timers run on, stays real.
//
// The bound: a tick shows the second of the moment it comes, so an event m ms after the
// whole second leaves the face a second behind for those m ms. In phase, events come
// some milliseconds after it; out of phase, as late as the phase the program started or
// was stepped at (500 ms here, and more). An event counts as in phase when it comes in
// the first half of its second, which a loaded machine keeps; one that a stalled machine
// delays beyond it makes the check run again, and a fault fails every run.
#include "app/form1.h"
#include "form1access.h"
#include "programfolder.h"
#include "testfiles.h"

#include <QApplication>
#include <QTest>

#include <ctime>

using namespace vintora;

namespace {

constexpr int InPhaseMs = 500;
constexpr int Tries = 3;

struct Moment {
    qint64 second;
    int ms;
};

Moment now()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {qint64(ts.tv_sec), int(ts.tv_nsec / 1000000)};
}

QString describe(const QList<Moment> &events)
{
    QStringList ms;
    for (const Moment &m : events)
        ms.append(QString::number(m.ms));
    return QStringLiteral("events at ms %1 of their seconds").arg(ms.join(QStringLiteral(", ")));
}

// Events from the first-th on come in the first half of their seconds, one a second.
bool inPhase(const QList<Moment> &events, int first)
{
    for (qsizetype i = first; i < events.size(); ++i) {
        if (events[i].ms >= InPhaseMs)
            return false;
        if (i > first && events[i].second != events[i - 1].second + 1)
            return false;
    }
    return true;
}

} // namespace

class TestTickPhase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startedLateInASecond();
    void clockStepped_data();
    void clockStepped();
    void cleanupTestCase();

private:
    // Moves the system clock by seconds (a fraction of a second included).
    void stepClock(double seconds);
    // Steps the clock by whole seconds and a fraction, so that it is now ms into its second.
    void setPhase(int ms, int seconds = 0);
    // Starts a window whose timer events are recorded in events_.
    void startWindow();
    // Waits for n more events.
    bool waitForEvents(qsizetype n);

    TestProgramFolder dir_;
    QString offsetFile_;
    double offset_ = 0;
    ClockTable clocks_;
    std::unique_ptr<Form1> window_;
    QList<Moment> events_;
};

void TestTickPhase::initTestCase()
{
    QVERIFY(dir_.isValid());
    offsetFile_ = qEnvironmentVariable("FAKETIME_TIMESTAMP_FILE");
    QVERIFY2(!offsetFile_.isEmpty() && qgetenv("FAKETIME_NO_CACHE") == "1",
             "run by CTest, with libfaketime reading its offset from a file");
    stepClock(0);
    // libfaketime is in force: a step of a day shows at once.
    const qint64 before = now().second;
    stepClock(86400);
    const qint64 after = now().second;
    stepClock(-86400);
    QVERIFY2(after - before >= 86400 && after - before <= 86402, "libfaketime is not in force");
}

void TestTickPhase::cleanupTestCase()
{
    window_.reset();
}

void TestTickPhase::stepClock(double seconds)
{
    offset_ += seconds;
    QVERIFY(writeClockOffset(offsetFile_, offset_));
}

void TestTickPhase::setPhase(int ms, int seconds)
{
    stepClock(seconds + double((ms - now().ms + 1000) % 1000) / 1000);
}

void TestTickPhase::startWindow()
{
    window_.reset();
    clocks_ = ClockTable();
    window_ = std::make_unique<Form1>(clocks_, dir_.path());
    connect(&ui(*window_).Timer, &QTimer::timeout, this, [this] { events_.append(now()); });
}

bool TestTickPhase::waitForEvents(qsizetype n)
{
    // A second an event; ten more for a machine under load.
    const qsizetype want = events_.size() + n;
    return QTest::qWaitFor([&] { return events_.size() >= want; }, int(n + 10) * 1000);
}

void TestTickPhase::startedLateInASecond()
{
    // Four events from the first on, in phase. The window is made in the second half of
    // a second; one whose making ran into the next second is made again.
    QString why;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        window_.reset();
        events_.clear();
        setPhase(600);
        const Moment before = now();
        startWindow();
        const Moment after = now();
        if (before.ms < InPhaseMs || after.second != before.second) {
            why = QStringLiteral("the window was made from ms %1 to ms %2, not in the second "
                                 "half of one second")
                      .arg(before.ms)
                      .arg(after.ms);
            continue;
        }
        QVERIFY(waitForEvents(4));
        qInfo("%s", qPrintable(describe(events_)));
        if (inPhase(events_, 0))
            return;
        why = describe(events_);
    }
    QFAIL(qPrintable(why));
}

void TestTickPhase::clockStepped_data()
{
    // Just after an event, the clock is stepped by whole seconds and set to a moment
    // of its second.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("ms");
    QTest::addRow("on by 0.7 s") << 0 << 700;
    QTest::addRow("back by 1.2 s") << -2 << 800;
    QTest::addRow("on by a minute and 0.75 s") << 60 << 750;
}

void TestTickPhase::clockStepped()
{
    QFETCH(int, seconds);
    QFETCH(int, ms);
    if (!window_)
        startWindow();
    // The timer cannot know of a step before its next event, which comes as late as the
    // step made it; it is in phase from the one after on.
    QString why;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        QVERIFY(waitForEvents(1));
        events_.clear();
        setPhase(ms, seconds);
        QVERIFY(waitForEvents(5));
        qInfo("%s", qPrintable(describe(events_)));
        if (inPhase(events_, 1))
            return;
        why = describe(events_);
    }
    QFAIL(qPrintable(why));
}

int main(int argc, char *argv[])
{
    if (ownClockFile("+0\n").isEmpty())
        return 1;
    QApplication app(argc, argv);
    TestTickPhase test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tickphase.moc"
