/*
 * Holds the steps the window suites share: ending a window, running one case again in a child
 * process, and preparing the folders, settings and clock of the two suite bases. Both bases point
 * XDG_CONFIG_HOME into their own temporary folder before a test opens its window. A failed QVERIFY
 * or QCOMPARE in a helper marks the test as failed but returns from the helper alone, so the
 * calling slot goes on unless it checks.
 */
#include "windowsuites.h"

#include "form1access.h"
#include "testfiles.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QRect>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vintora;

void exitWindow(Form1 &w)
{
    // The spy must listen before the trigger. No event loop runs before the count is read, so the
    // signal has to come during the trigger itself.
    QSignalSpy unloaded(&w, &Form1::unloaded);
    ui(w).mnuFileExit->trigger();
    QCOMPARE(unloaded.count(), 1);
}

void runChild(const QString &testCase, QProcessEnvironment env, const QStringList &wrapper)
{
    env.insert("VINTORA_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = wrapper;
    args << QCoreApplication::applicationFilePath() << testCase;
    // The first entry is the program to start: the wrapper's command, or the suite itself when
    // there is no wrapper. args is passed by reference, so the child gets the list without that
    // entry.
    child.start(args.takeFirst(), args);
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    // What failed in the child, and where.
    const qsizetype fail = out.indexOf("FAIL!");
    const QString why = fail < 0 ? out.right(2000) : out.mid(fail, 1000);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(why));
    // The case itself passed there: a child that ran no case ends with 0 as well.
    const QRegularExpression passed(
        QStringLiteral("^PASS   : \\w+::")
            + QRegularExpression::escape(testCase.section(':', 0, 0) + '('
                                         + testCase.section(':', 1) + ')'),
        QRegularExpression::MultilineOption);
    // For "change:summer" the line sought ends in "change(summer)", for plain "change" in
    // "change()". A tag with colons of its own stays whole, and escaping keeps its characters from
    // acting as a pattern.
    QVERIFY2(out.contains(passed), qPrintable(why));
}

bool inChild()
{
    return qEnvironmentVariableIsSet("VINTORA_CHILD");
}

void SettingsWindowSuite::checkSetting() const
{
    QVERIFY(dir_.isValid());
    QCOMPARE(qgetenv("TZ"), QByteArray("NST3:30NDT,M3.2.0,M11.1.0"));
    // The child that runs as another user has no libfaketime, and reads no time.
    if (qEnvironmentVariableIsSet("VINTORA_AS_OTHER_USER"))
        return;
    QCOMPARE(QDate::currentDate(), QDate(2026, 7, 1));                 // libfaketime is in force
    // TZ counts hours west as positive: NST3:30 is UTC-3:30, and NDT, an hour ahead, UTC-2:30,
    // which is -150 minutes.
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), -150 * 60); // daylight time now
}

void SettingsWindowSuite::clearSettings() const
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
    QDir(dir_.filePath("config")).removeRecursively();
    QFile::remove(dir_.filePath("zelq.HLP"));
}

void SettingsWindowSuite::writeConf(const QByteArray &text) const
{
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    QFile f(confPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), text.size());
}

double SettingsWindowSuite::num(const Variant &v)
{
    // NaN cannot be mistaken for a stored 0.
    return v.toNumber().value_or(std::nan(""));
}

int SettingsWindowSuite::px(int twips)
{
    // Adding 7 before dividing by 15 rounds to the nearest pixel, for zero and more: 22 twips give
    // 1, 23 give 2.
    return (twips + 7) / 15;
}

QPoint SettingsWindowSuite::centred(int widthTwips, int heightTwips)
{
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // Halved in twips and rounded once at the end: 3000 twips on a screen 1920 pixels wide from 0
    // leave 12900, so 860 pixels.
    return {px(s.x() * 15 + (s.width() * 15 - widthTwips) / 2),
            px(s.y() * 15 + (s.height() * 15 - heightTwips) / 2)};
}

QByteArray SettingsWindowSuite::readConf() const
{
    return readFile(confPath());
}

void FaultsWindowSuite::checkZone() const
{
    QCOMPARE(qgetenv("TZ"), QByteArray("XST-5:45"));
    // Here the minus in TZ means east of Greenwich, so the offset is positive.
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 345 * 60);
}

void FaultsWindowSuite::setUp()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir().mkpath(programFolder()));
    QVERIFY(writeFile(dataPath(), Fixture));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    // A fresh table, so that no clock state passes from one test to the next.
    clocks_ = ClockTable {};
    boxes_ = std::make_unique<BoxAnswerer>();
}

void FaultsWindowSuite::tearDown()
{
    // The answering timer ends before the folder is removed.
    boxes_.reset();
    dir_.reset();
}

void FaultsWindowSuite::writeConf(const QByteArray &text) const
{
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    QVERIFY(writeFile(confPath(), text));
}

std::unique_ptr<Form1> FaultsWindowSuite::open()
{
    auto w = std::make_unique<Form1>(clocks_, programFolder());
    ui(*w).Timer.stop();
    // The clock is replaced before the tick below, which is called by hand, so what the window
    // shows does not hang on real time.
    ui(*w).model.SystemClock = [] {
        return FixedNow;
    };
    ui(*w).Timer_Timer();
    return w;
}
