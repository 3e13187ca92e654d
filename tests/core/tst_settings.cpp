// The settings store on the real main window (offscreen): the conversions it reads with,
// the folder it takes, what shutdown writes and how (order, encodings, the user's lines,
// links, modes, limits), and files it cannot use. The settings are in a temporary
// XDG_CONFIG_HOME, the wall clock is fixed by libfaketime (2026-07-01 14:05:00) and the
// local zone is one the test defines itself: TZ "NST3:30NDT,M3.2.0,M11.1.0", UTC-3:30
// with an hour of daylight saving time, on in July.
#include "modal.h"
#include "folderwatch.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "app/helpwindow.h"
#include "app/qtplatform.h"
#include "core/settings.h"
#include "app/startplace.h"
#include "programfolder.h"
#include "testfiles.h"
#include "windowsuites.h"
#include "watch.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintora;

namespace {

QStringList keysOf(const QStringList &lines)
{
    QStringList keys;
    for (const QString &l : lines)
        keys.append(l.section('=', 0, 0));
    return keys;
}

// The lines of a text, each with its own line end (none for a last line without one).
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (qsizetype begin = 0; begin < text.size();) {
        const qsizetype lf = text.indexOf('\n', begin);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(text.mid(begin, end - begin));
        begin = end;
    }
    return lines;
}

// A key of the [Start] section the program writes.
bool isOwnLine(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0
           && SettingsWindowSuite::WriteOrder.contains(
               QString::fromUtf8(line.left(equals).trimmed()));
}

// A settings file's text with each of the program's own lines of the given keys as its
// key alone, and its other own lines left out: where the keys stand among the user's lines.
QList<QByteArray> ownKeysAmongLines(const QByteArray &text, const QSet<QByteArray> &keys)
{
    QList<QByteArray> out;
    bool inStart = false;
    for (const QByteArray &line : linesOf(text)) {
        if (line.trimmed().startsWith('['))
            inStart = line.trimmed() == "[Start]";
        else if (inStart && isOwnLine(line)) {
            const QByteArray key = line.left(line.indexOf('=')).trimmed();
            if (keys.contains(key))
                out.append("<" + key + ">");
            continue;
        }
        out.append(line.trimmed());
    }
    return out;
}

// The program's own keys that a settings file's text holds in its [Start] section.
QSet<QByteArray> ownKeysOf(const QByteArray &text)
{
    QSet<QByteArray> keys;
    bool inStart = false;
    for (const QByteArray &line : linesOf(text)) {
        if (line.trimmed().startsWith('['))
            inStart = line.trimmed() == "[Start]";
        else if (inStart && isOwnLine(line))
            keys.insert(line.left(line.indexOf('=')).trimmed());
    }
    return keys;
}

// A settings file's text without the program's own lines: what the user wrote.
QByteArray withoutOwnLines(const QByteArray &text)
{
    QByteArray out;
    bool inStart = false;
    for (const QByteArray &line : linesOf(text)) {
        if (line.trimmed().startsWith('['))
            inStart = line.trimmed() == "[Start]";
        else if (inStart && isOwnLine(line))
            continue;
        out += line;
    }
    return out;
}

QString mode(mode_t m)
{
    return QString::number(m & 07777, 8);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs one case of this suite again in a child process as the user nobody (uid 65534),
// as runChild does.
void runAsOtherUser(const QString &testCase)
{
    QTemporaryDir cache; // for fontconfig, which the other user needs writable
    QVERIFY(cache.isValid());
    QFile::setPermissions(cache.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VINTORA_AS_OTHER_USER", "1");
    env.insert("HOME", "/nonexistent");
    env.insert("XDG_CACHE_HOME", cache.path());
    // libfaketime shares a semaphore in /dev/shm made by the superuser's process, which
    // the other user may not open, and leaves stale ones behind that a reused pid then
    // meets: the child would fail to start now and then. It runs without libfaketime;
    // nothing in the cases run so reads the time.
    QStringList preload = env.value("LD_PRELOAD").split(':', Qt::SkipEmptyParts);
    preload.removeIf([](const QString &p) { return p.contains("faketime"); });
    env.insert("LD_PRELOAD", preload.join(':'));
    env.remove("FAKETIME_SHARED");
    runChild(testCase, env, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

} // namespace

class TestSettings : public QObject, protected SettingsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void conversions_data();
    void conversions();
    void configFolder_data();
    void configFolder();

    void garbageTakesDefaults_data();
    void garbageTakesDefaults();
    void writeOrderAndEncodings();
    void strayEntriesDoNotStopSaving_data();
    void strayEntriesDoNotStopSaving();

    void unwritableAtShutdown_data();
    void unwritableAtShutdown();
    void failedSyncIsAFailedSave();
    void savedWithoutUnnamedFiles();
    void linkedFileStaysALink_data();
    void linkedFileStaysALink();
    void linkIntoMissingFolder();
    void permissionsKept_data();
    void permissionsKept();
    void userLinesKeptByteForByte_data();
    void userLinesKeptByteForByte();
    void sizeLimit_data();
    void sizeLimit();
    void notARegularFile_data();
    void notARegularFile();
    void unreadableFileKeptAsCorrupt_data();
    void unreadableFileKeptAsCorrupt();
    void noHome_data();
    void noHome();
};

void TestSettings::initTestCase()
{
    checkSetting();
}

void TestSettings::init()
{
    clearSettings();
}

void TestSettings::conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("flag");   // bool, or invalid for none
    QTest::addColumn<QVariant>("whole");  // int in the 32-bit range, or invalid
    QTest::addColumn<QVariant>("number"); // double, or invalid
    const QVariant none;
    QTest::addRow("True") << "True" << QVariant(true) << none << none;
    QTest::addRow("false, any case") << "fALSE" << QVariant(false) << none << none;
    QTest::addRow("flag -1") << "-1" << QVariant(true) << QVariant(-1) << QVariant(-1.0);
    QTest::addRow("zero") << "0" << QVariant(false) << QVariant(0) << QVariant(0.0);
    QTest::addRow("maybe") << "maybe" << none << none << none;
    QTest::addRow("letters") << "abc" << none << none << none;
    QTest::addRow("empty") << "" << none << none << none;
    QTest::addRow("whole") << "4980" << none << QVariant(4980) << QVariant(4980.0);
    QTest::addRow("blanks around") << " -300 " << none << QVariant(-300) << QVariant(-300.0);
    QTest::addRow("decimal") << "5.5" << none << QVariant(6) << QVariant(5.5);
    QTest::addRow("half to even") << "4.5" << none << QVariant(4) << QVariant(4.5);
    QTest::addRow("largest") << "2147483647" << none << QVariant(2147483647)
                             << QVariant(2147483647.0);
    QTest::addRow("beyond 32 bits") << "2147483648" << none << none << QVariant(2147483648.0);
    QTest::addRow("below 32 bits") << "-2147483649" << none << none << QVariant(-2147483649.0);
    QTest::addRow("beyond a double") << "1e309" << none << none << none;
    QTest::addRow("NaN") << "NaN" << none << none << none;
    QTest::addRow("inf") << "inf" << none << none << none;
    QTest::addRow("decimal comma") << "5,5" << none << none << none;
    QTest::addRow("hex") << "0x10" << none << none << none;
}

void TestSettings::conversions()
{
    QFETCH(QString, text);
    QFETCH(QVariant, flag);
    QFETCH(QVariant, whole);
    QFETCH(QVariant, number);
    const auto f = flagFromText(text);
    QCOMPARE(f.has_value(), flag.isValid());
    if (f)
        QCOMPARE(*f, flag.toBool());
    const auto w = wholeNumberFromText(text, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max());
    QCOMPARE(w.has_value(), whole.isValid());
    if (w)
        QCOMPARE(*w, whole.toInt());
    const auto n = numberFromText(text);
    QCOMPARE(n.has_value(), number.isValid());
    if (n)
        QCOMPARE(*n, number.toDouble());
    // A range narrower than 32 bits is kept too.
    QVERIFY(!wholeNumberFromText("3", 0, 2));
    QCOMPARE(wholeNumberFromText("2", 0, 2).value_or(-1), 2);
}

void TestSettings::configFolder_data()
{
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("folder");
    QTest::addRow("XDG_CONFIG_HOME") << QByteArray("/x/conf") << QByteArray("/home/u") << "/x/conf";
    QTest::addRow("home") << QByteArray() << QByteArray("/home/u") << "/home/u/.config";
    QTest::addRow("relative XDG_CONFIG_HOME is ignored")
        << QByteArray("conf") << QByteArray("/home/u/") << "/home/u/.config";
    QTest::addRow("no home") << QByteArray() << QByteArray() << "";
    QTest::addRow("home at the root") << QByteArray() << QByteArray("/") << "";
    QTest::addRow("relative home") << QByteArray() << QByteArray("u") << "";
}

void TestSettings::configFolder()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    QFETCH(QString, folder);
    const QByteArray oldHome = qgetenv("HOME");
    const auto restore = qScopeGuard([oldHome] { qputenv("HOME", oldHome); });
    qputenv("XDG_CONFIG_HOME", xdg);
    qputenv("HOME", home);
    const QString got = userConfigFolder();
    const QString path = settingsFilePath();
    QCOMPARE(got, folder);
    QCOMPARE(path, folder.isEmpty() ? QString() : folder + "/ZELQ/ZELQ.conf");
}

void TestSettings::garbageTakesDefaults_data()
{
    QTest::addColumn<QString>("garbage");
    for (const char *g :
         {"abc", "maybe", "1e309", "2147483648", "-2147483649", "NaN", "inf", "-inf", "5,5", "0x10",
          "", "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", "\"\"", "Tru"})
        QTest::addRow("%s", g) << QString(g);
}

void TestSettings::garbageTakesDefaults()
{
    QFETCH(QString, garbage);
    for (bool manual : {false, true}) {
        QByteArray conf = "[Start]\n";
        for (const QString &key : WriteOrder) {
            const QString value = manual && key == "Auto DST" ? "False" : garbage;
            conf += (key + "=" + value + "\n").toUtf8();
        }
        writeConf(conf);
        ClockTable clocks;
        Form1 w(clocks, dir_.path());
        QCOMPARE(ui(w).settings().state(), SettingsStore::State::Loaded);
        QCOMPARE(clocks.AutoDst, !manual);
        if (manual) {
            QVERIFY(!clocks.DstOn[0]);
            QCOMPARE(ui(w).DST[0]->value(), 0);
            QCOMPARE(clocks.DstBias[0], 0);
            // 2^31 minutes west still give a 32-bit LocalToUtc, as the zone dialog allows.
            const bool usable = garbage == "2147483648";
            QCOMPARE(clocks.UtcOffset[0].toText(), usable ? garbage : QString("0"));
            QCOMPARE(clocks.LocalToUtc, usable ? std::numeric_limits<std::int32_t>::min() : 0);
        } else {
            QCOMPARE(num(clocks.UtcOffset[0]), -210.0);
            QCOMPARE(clocks.LocalToUtc, 150);
        }
        QVERIFY(!ui(w).mnuViewOnTop->isChecked());
        QVERIFY(!ui(w).model.SingleView);
        QCOMPARE(ui(w).outerSizePixels(), QSize(367, 360));
        QCOMPARE(w.pos(), centred(5500, 5400));
        for (int n = 1; n < CellCount; ++n) {
            QCOMPARE(ui(w).Combo1[n - 1]->currentText(), QString("Greenwich"));
            QCOMPARE(ui(w).DST[n]->value(), 0);
        }
    }
}

void TestSettings::writeOrderAndEncodings()
{
    // What the user wrote by hand is kept: the editor, an unknown key, another section.
    writeConf("[General]\nlooks=plain\n\n[Other]\nwidth=3\n\n[Start]\nEditor=gedit --new-window\n"
              "Zoom=\"a, b\"\nAuto DST=True\n");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // a decimal comma
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).model.EditorSetting, QString("gedit --new-window"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The zone as the local zone dialog leaves it in manual mode.
    clocks.AutoDst = false;
    clocks.UtcOffset[0] = Variant(5.5);
    clocks.DstBias[0] = -45;
    clocks.DstOn[0] = true;
    ui(w).Combo1[1]->setEditText("Washington, D.C.");
    ui(w).Combo1[3]->setEditText("Kathmandu");
    ui(w).DST[2]->setValue(DstChecked);
    ui(w).DST[4]->setValue(DstGreyed);
    ui(w).mnuViewSingle->trigger();
    ui(w).mnuViewOnTop->trigger();
    w.move(64, 32);
    QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(64, 32));
    exitWindow(w);
    QLocale::setDefault(QLocale::c());

    const QByteArray text = readConf();
    const QStringList lines = startSection(text);
    // A key the file had stays in its place; the others follow in the order they are
    // written in, which is the whole file's order for a first run.
    const QStringList expected = {"Editor=gedit --new-window",
                                  "Zoom=\"a, b\"",
                                  "Auto DST=False",
                                  "DST 0=True",
                                  "DST 0 Bias=-45",
                                  "UTC Offset=5.5",
                                  "Location 1=Greenwich",
                                  "DST 1=0",
                                  "Location 2=\"Washington, D.C.\"",
                                  "DST 2=1",
                                  "Location 3=Greenwich",
                                  "DST 3=0",
                                  "Location 4=Kathmandu",
                                  "DST 4=2",
                                  "Large=True",
                                  "On Top=True",
                                  "Top=480",
                                  "Left=960",
                                  "Auto DST Locations=True"};
    QCOMPARE(lines, expected);
    QVERIFY2(text.contains("[General]\nlooks=plain"), text.constData());
    QVERIFY2(text.contains("[Other]\nwidth=3"), text.constData());
    QVERIFY(!text.contains("@Variant"));

    // Qt reads the file back as written, and the next start restores it.
    QSettings s(confPath(), QSettings::IniFormat);
    QCOMPARE(s.value("Start/Location 2").toString(), QString("Washington, D.C."));
    QCOMPARE(s.value("Start/UTC Offset").toString(), QString("5.5"));
    ClockTable again;
    Form1 w2(again, dir_.path());
    QVERIFY(ui(w2).model.SingleView);
    QVERIFY(ui(w2).mnuViewOnTop->isChecked());
    QCOMPARE(ui(w2).mnuViewSingle->text(), QString("&Full"));
    QCOMPARE(w2.pos(), QPoint(64, 32));
    QCOMPARE(again.UtcOffset[0].toText(), QString("5.5"));
    QCOMPARE(again.LocalToUtc, 40); // -5.5 + 45, halves to even
    QCOMPARE(ui(w2).Combo1[1]->currentText(), QString("Washington, D.C."));
    QCOMPARE(ui(w2).DST[2]->value(), 1);
    QCOMPARE(ui(w2).DST[4]->value(), 2);
}

void TestSettings::strayEntriesDoNotStopSaving_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("list"); // what More/0 holds afterwards
    QTest::addRow("no key in Start") << QByteArray("[Start]\n=-491505\nTop=480\n") << QStringList();
    QTest::addRow("no key before a section")
        << QByteArray("=x\n[Start]\nTop=480\n") << QStringList();
    QTest::addRow("keys of slashes")
        << QByteArray("[Start]\n%2F=x\n/a=1\nb/=2\nTop=480\n") << QStringList();
    QTest::addRow("empty section name")
        << QByteArray("[]\n=z\n[Start]\nTop=480\n") << QStringList();
    QTest::addRow("list holding a NUL") << QByteArray("[More]\n0=,\\0\n[Start]\nTop=480\n")
                                        << QStringList {QString(), QString(QChar(0))};
}

void TestSettings::strayEntriesDoNotStopSaving()
{
    // An entry Qt cannot write back as it read it made every shutdown fail to save, for
    // as long as the file held it: such lines are now kept as they are.
    QFETCH(QByteArray, text);
    QFETCH(QStringList, list);
    writeConf("[Other]\nwidth=3\n" + text + "Editor=gedit\n");
    SettingsStore store = SettingsStore::load(confPath());
    QCOMPARE(store.state(), SettingsStore::State::Loaded);
    QCOMPARE(store.wholeNumber(keys::Top, -100000, 100000), 480);
    QString error;
    QVERIFY2(store.save({{keys::Top, "960"}, {keys::OnTop, "True"}}, &error), qPrintable(error));
    const SettingsStore back = SettingsStore::load(confPath());
    QCOMPARE(back.wholeNumber(keys::Top, -100000, 100000), 960);
    QCOMPARE(back.flag(keys::OnTop), true);
    QCOMPARE(back.text(keys::Editor), QString("gedit"));
    QVERIFY2(readConf().contains("[Other]\nwidth=3"), readConf().constData());
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("Top="))
            QVERIFY2(readConf().contains(line), line.constData());
    }
    QCOMPARE(QSettings(confPath(), QSettings::IniFormat).value("More/0").toStringList(), list);
}

void TestSettings::unwritableAtShutdown_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("link"); // ZELQ.conf a link to the file in the refusing folder
    QTest::addRow("read-only folder") << false << false;
    QTest::addRow("link into a read-only folder") << false << true;
    QTest::addRow("disk full") << true << false;
}

void TestSettings::unwritableAtShutdown()
{
    QFETCH(bool, fullDisk);
    QFETCH(bool, link);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // An "Editor" long enough that the new file cannot be written before the limit.
    const QByteArray old = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\nEditor=vi "
                           + QByteArray(4096, 'x') + "\n";
    if (!fullDisk && geteuid() == 0) {
        // The superuser writes into read-only folders: run this case as another user.
        if (qEnvironmentVariableIsSet("VINTORA_AS_OTHER_USER"))
            QFAIL("still the superuser after setpriv");
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("a read-only folder does not stop the superuser, and setpriv is missing to "
                  "run this case as another user");
        runAsOtherUser("unwritableAtShutdown:" + tag);
        return;
    }
    const QString real = link ? dir_.filePath("elsewhere/ZELQ.conf") : confPath();
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    if (link) {
        QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
        QVERIFY(QFile::link(real, confPath()));
    }
    const QString folder = QFileInfo(real).path();
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    ui(w).Combo1[0]->setEditText("Greenwich");
    if (!fullDisk)
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    rlimit before {};
    if (fullDisk) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 1024; // the new file stops at a kilobyte, as on a full disk
        setrlimit(RLIMIT_FSIZE, &small);
    }
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    exitWindow(w);
    if (fullDisk)
        setrlimit(RLIMIT_FSIZE, &before);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(seen.text.contains(confPath()), qPrintable(seen.text));
    // The folder that refused is named, not only the link that led there.
    if (!fullDisk)
        QVERIFY2(seen.text.contains("no new file can be made in the folder " + folder + " ("),
                 qPrintable(seen.text));
    QVERIFY(!w.isVisible()); // the program still ends
    QCOMPARE(readConf(), old);
    // No half-written file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {"ZELQ.conf"});
}

void TestSettings::failedSyncIsAFailedSave()
{
    // A disk that takes the new file's bytes but cannot write them out reports it at the
    // sync: the save has failed, and the file must stay as it was. The failing sync is
    // preloaded into a child.
    if (!inChild()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value("LD_PRELOAD");
        env.insert("LD_PRELOAD", (preload.isEmpty() ? "" : preload + ':') + VINTORA_FAILSYNC);
        runChild("failedSyncIsAFailedSave", env);
        return;
    }
    const QByteArray old = "[Start]\nAuto DST=True\nLocation 1=Kathmandu\n; mine\nEditor=vi\n";
    writeConf(old);
    const QString folder = QFileInfo(confPath()).canonicalPath();
    ClockTable clocks;
    auto w = std::make_unique<Form1>(clocks, dir_.path());
    ui(*w).Combo1[0]->setEditText("Greenwich");
    // From here on, every file in the settings folder fails its sync.
    qputenv("VINTORA_FAIL_SYNC_IN", QFile::encodeName(folder));
    const auto restore = qScopeGuard([] { qunsetenv("VINTORA_FAIL_SYNC_IN"); });
    {
        QFile probe(folder + "/probe");
        QVERIFY(probe.open(QIODevice::WriteOnly));
        errno = 0;
        QVERIFY2(::fsync(probe.handle()) == -1 && errno == EIO,
                 "the failing sync is not preloaded");
        probe.remove();
    }
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    exitWindow(*w);
    w.reset();
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(seen.text.contains(confPath()), qPrintable(seen.text));
    // The program has ended: the file as it was, and nothing beside it.
    QCOMPARE(readConf(), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"ZELQ.conf"});
}

void TestSettings::savedWithoutUnnamedFiles()
{
    // A file system without unnamed files: the new file is written under the temporary's
    // name instead, and renamed into place; nothing is left beside the file. Such a file
    // system is preloaded into a child.
    if (!inChild()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value("LD_PRELOAD");
        env.insert("LD_PRELOAD", (preload.isEmpty() ? "" : preload + ':') + VINTORA_FAILSYNC);
        env.insert("VINTORA_NO_TMPFILE", "1");
        runChild("savedWithoutUnnamedFiles", env);
        return;
    }
    const QString folder = QFileInfo(confPath()).path();
    QVERIFY(QDir().mkpath(folder));
    errno = 0;
    QVERIFY2(::openat(AT_FDCWD, QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600)
                     == -1
                 && errno == EOPNOTSUPP,
             "the file system without unnamed files is not preloaded");
    for (const QByteArray &before : {QByteArray(), QByteArray("; mine\n[Start]\nTop=1500\n")}) {
        if (!before.isEmpty())
            writeConf(before);
        ClockTable clocks;
        auto w = std::make_unique<Form1>(clocks, dir_.path());
        ui(*w).Combo1[0]->setEditText("Kathmandu");
        FolderWatch watch(folder, IN_CREATE);
        QVERIFY(watch.isValid());
        BoxAnswerer boxes;
        exitWindow(*w);
        w.reset();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QVERIFY(watch.waitForCreated(".ZELQ.conf.vintora-tmp-", 0));
        const QByteArray after = readConf();
        QVERIFY2(after.startsWith(before.isEmpty() ? "[Start]\n" : "; mine\n[Start]\nTop="),
                 after.constData());
        QVERIFY(startSection(after).contains("Location 1=Kathmandu"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
                 QStringList {"ZELQ.conf"});
    }
}

void TestSettings::linkedFileStaysALink_data()
{
    // What ZELQ.conf links to; the file itself is dotfiles/zelq/ZELQ.conf.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("via"); // a link between the two, or none
    QTest::addColumn<bool>("made");   // false: linked before the file was first written
    QTest::addRow("absolute") << "@/dotfiles/zelq/ZELQ.conf"
                              << "" << true;
    QTest::addRow("relative") << "../../dotfiles/zelq/ZELQ.conf"
                              << "" << true;
    QTest::addRow("link to a link") << "@/dotfiles/current.conf"
                                    << "zelq/ZELQ.conf" << true;
    QTest::addRow("to a file not made yet") << "../../dotfiles/zelq/ZELQ.conf"
                                            << "" << false;
    QTest::addRow("via a link, to a file not made yet") << "@/dotfiles/current.conf"
                                                        << "zelq/ZELQ.conf" << false;
}

void TestSettings::linkedFileStaysALink()
{
    // Settings kept with the user's other dotfiles in a folder of their own, linked into
    // place: the link stays, and the file it leads to takes the new values.
    QFETCH(QString, link);
    QFETCH(QString, via);
    QFETCH(bool, made);
    // The links are the running user's own: also for a user who is not the superuser,
    // whose links the rules for other users' links must not refuse.
    if (geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty()) {
        runAsOtherUser("linkedFileStaysALink:" + QString::fromLatin1(QTest::currentDataTag()));
        if (QTest::currentTestFailed())
            return;
    }
    link.replace('@', dir_.path());
    const QString file = dir_.filePath("dotfiles/zelq/ZELQ.conf");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    if (made) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Start]\nLocation 1=Kathmandu\nOn Top=True\n");
    }
    const auto cleanup = qScopeGuard(
        [this] { QDir(dir_.filePath("dotfiles")).removeRecursively(); });
    if (!via.isEmpty())
        QCOMPARE(::symlink(QFile::encodeName(via).constData(),
                           QFile::encodeName(dir_.filePath("dotfiles/current.conf")).constData()),
                 0);
    QCOMPARE(
        ::symlink(QFile::encodeName(link).constData(), QFile::encodeName(confPath()).constData()),
        0);

    ClockTable clocks;
    BoxAnswerer boxes; // none is to come, at start-up or at the end
    auto w = std::make_unique<Form1>(clocks, dir_.path());
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    QCOMPARE(ui(*w).settings().state(),
             made ? SettingsStore::State::Loaded : SettingsStore::State::Absent);
    QCOMPARE(ui(*w).Combo1[0]->currentText(), QString(made ? "Kathmandu" : "Greenwich"));
    QCOMPARE(ui(*w).mnuViewOnTop->isChecked(), made);
    ui(*w).Combo1[0]->setEditText("Washington, D.C.");
    exitWindow(*w);
    w.reset(); // the program has ended
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));

    const auto linkText = [](const QString &path) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
        return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
    };
    QCOMPARE(linkText(confPath()), link);
    if (!via.isEmpty())
        QCOMPARE(linkText(dir_.filePath("dotfiles/current.conf")), via);
    QVERIFY(QFileInfo(file).isFile());
    QVERIFY(!QFileInfo(file).isSymLink());
    const SettingsStore stored = SettingsStore::load(file);
    QCOMPARE(stored.text(keys::location(1)), QString("Washington, D.C."));
    QCOMPARE(stored.flag(keys::OnTop), made);
    // Nothing left beside either.
    QCOMPARE(QDir(QFileInfo(file).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"ZELQ.conf"});
    QCOMPARE(QDir(QFileInfo(confPath()).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"ZELQ.conf"});
}

void TestSettings::linkIntoMissingFolder()
{
    // A link into a folder that is not there (a repository not checked out): the folder
    // is the user's to make, so the save fails with a word and the link stays.
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    const QByteArray link = QFile::encodeName(dir_.filePath("dotfiles/none/ZELQ.conf"));
    QCOMPARE(::symlink(link.constData(), QFile::encodeName(confPath()).constData()), 0);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    exitWindow(w);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QVERIFY2(seen.text.contains(confPath()), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(dir_.filePath("dotfiles/none")), qPrintable(seen.text));
    QVERIFY(QFileInfo(confPath()).isSymLink());
    QVERIFY(!QFileInfo::exists(dir_.filePath("dotfiles")));
}

void TestSettings::permissionsKept_data()
{
    QTest::addColumn<int>("before"); // the file's mode; -1: no file yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("after");
    QTest::addRow("0640") << 0640 << 022 << 0640;
    QTest::addRow("0600") << 0600 << 022 << 0600;
    QTest::addRow("0644 under umask 077") << 0644 << 077 << 0644;
    QTest::addRow("0400, read-only to its owner") << 0400 << 022 << 0400;
    QTest::addRow("a new file, umask 022") << -1 << 022 << 0644;
    QTest::addRow("a new file, umask 027") << -1 << 027 << 0640;
}

void TestSettings::permissionsKept()
{
    // A file the user has made private (or shared) stays so after the program rewrites it;
    // a new one is made as the user's umask asks.
    QFETCH(int, before);
    QFETCH(int, umask);
    QFETCH(int, after);
    if (before >= 0) {
        writeConf("[Start]\nOn Top=True\n");
        QVERIFY(::chmod(QFile::encodeName(confPath()).constData(), mode_t(before)) == 0);
    }
    const mode_t oldMask = ::umask(mode_t(umask));
    const auto restore = qScopeGuard([oldMask] { ::umask(oldMask); });
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(ui(w).mnuViewOnTop->isChecked(), before >= 0);
    exitWindow(w);
    QStringList written = keysOf(startSection(readConf()));
    written.sort();
    QStringList all = WriteOrder;
    all.sort();
    QCOMPARE(written, all); // written, and written whole
    QCOMPARE(mode(modeOf(confPath())), mode(mode_t(after)));
}

void TestSettings::userLinesKeptByteForByte_data()
{
    // A file edited by hand, the program's own keys among the user's lines.
    const QByteArray lf = "; Vintora, kept with my dotfiles\n"
                          "\n"
                          "[General]\n"
                          "theme=dark\n"
                          "\n"
                          "[Start]\n"
                          "Editor=gedit --new-window\n"
                          "Top=1500\n"
                          "\n"
                          "Left=3000\n"
                          "; the corner clocks, chosen by hand\n"
                          "Location 1=Kathmandu\n"
                          "\t\n"
                          "Zoom = \"a, b\"   \n"
                          "  Auto DST = False\n"
                          "\n"
                          "\n"
                          "DST 1=1\n"
                          "[Other]\n"
                          "Top=7\n"
                          " width = 3 \n"
                          "\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("LF") << lf;
    QTest::addRow("CR LF") << crlf;
    QTest::addRow("CR LF, no line end at the end") << crlf + "last=1";
    QTest::addRow("LF, the section last") << QByteArray("[Other]\nwidth=3\n\n[Start]\n\nTop=1500\n"
                                                        "\nEditor=vi\n\n; end\n");
}

void TestSettings::userLinesKeptByteForByte()
{
    QFETCH(QByteArray, text);
    writeConf(text);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    const bool manual = text.contains("Auto DST = False");
    QCOMPARE(clocks.AutoDst, !manual);
    QCOMPARE(ui(w).model.EditorSetting.isEmpty(), !text.contains("Editor="));
    ui(w).Combo1[1]->setEditText("Washington, D.C.");
    exitWindow(w);
    const QByteArray after = readConf();
    // Every line but the program's own, as it was, in its place among the others.
    QCOMPARE(withoutOwnLines(after), withoutOwnLines(text));
    // And each own key the file had in its place among them (a comment above it stays
    // above it); only keys it lacked are added.
    const QSet<QByteArray> had = ownKeysOf(text);
    QCOMPARE(ownKeysAmongLines(after, had), ownKeysAmongLines(text, had));
    // The program's own, each once, with the values of this run.
    QStringList own;
    bool inStart = false;
    for (const QByteArray &line : linesOf(after)) {
        if (line.trimmed().startsWith('['))
            inStart = line.trimmed() == "[Start]";
        else if (inStart && isOwnLine(line))
            own.append(QString::fromUtf8(line.left(line.indexOf('=')).trimmed()));
    }
    own.sort();
    QStringList all = WriteOrder;
    all.sort();
    QCOMPARE(own, all);
    const SettingsStore back = SettingsStore::load(confPath());
    QCOMPARE(back.text(keys::location(1)), QString(manual ? "Kathmandu" : "Greenwich"));
    QCOMPARE(back.text(keys::location(2)), QString("Washington, D.C."));
    QCOMPARE(back.flag(keys::AutoDst), !manual);
    // A file kept in CR LF stays so, the program's lines too.
    if (text.contains("\r\n")) {
        for (const QByteArray &line : linesOf(after))
            QVERIFY2(line.endsWith("\r\n") || line == "last=1", line.constData());
    }
}

void TestSettings::sizeLimit_data()
{
    // 16 MiB, as the user is told, written out here rather than taken from the program.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    QTest::addRow("16 MiB: read") << qint64(16777216) << true;
    QTest::addRow("16 MiB and a byte: left alone") << qint64(16777217) << false;
}

void TestSettings::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    // Settings, then a comment that fills the file to its size.
    QByteArray text = "[Start]\nOn Top=True\nLocation 1=Kathmandu\n;";
    text += QByteArray(size - text.size() - 1, 'x') + '\n';
    QCOMPARE(qint64(text.size()), size);
    writeConf(text);
    text.clear();
    // The store as start-up opens it.
    const SettingsStore store = SettingsStore::open();
    QCOMPARE(store.path(), confPath());
    if (read) {
        QCOMPARE(store.state(), SettingsStore::State::Loaded);
        QVERIFY2(store.problem().isEmpty(), qPrintable(store.problem()));
        QCOMPARE(store.flag(keys::OnTop), true);
        QCOMPARE(store.text(keys::location(1)), QString("Kathmandu"));
    } else {
        QCOMPARE(store.state(), SettingsStore::State::Untouchable);
        QVERIFY2(store.problem().contains(confPath()), qPrintable(store.problem()));
        QVERIFY2(store.problem().contains("too large"), qPrintable(store.problem()));
        QVERIFY(!store.flag(keys::OnTop));
    }
}

void TestSettings::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("FIFO") << "fifo";
    QTest::addRow("folder") << "folder";
    QTest::addRow("too large") << "large";
}

void TestSettings::notARegularFile()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).path()));
    const QByteArray path = QFile::encodeName(confPath());
    QVERIFY(makeBadFile(kind, confPath(), 16 * 1024 * 1024 + 1, "[Start]\nOn Top=True\n"));
    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);

    // A FIFO opened for reading waits for a writer: fail rather than hang the suite.
    HangGuard guard("reading a settings file that is no regular file");
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    guard.release();
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QVERIFY2(seen.text.contains(confPath()), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(kind == "fifo"     ? "a pipe, not a regular file"
                                : kind == "folder" ? "a folder, not a regular file"
                                                   : "too large"),
             qPrintable(seen.text));
    QCOMPARE(ui(w).settings().state(), SettingsStore::State::Untouchable);
    QVERIFY(clocks.AutoDst); // the defaults
    QVERIFY(!ui(w).mnuViewOnTop->isChecked());
    exitWindow(w);
    QCOMPARE(seen.count, 1); // and no second word at shutdown
    struct stat after {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    QCOMPARE(after.st_mode, st.st_mode);
    QCOMPARE(after.st_ino, st.st_ino);
    QCOMPARE(after.st_size, st.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    QCOMPARE(QDir(QFileInfo(confPath()).path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"ZELQ.conf"});
}

void TestSettings::unreadableFileKeptAsCorrupt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary.append(char((i * 151 + 7) % 256));
    QTest::addRow("binary") << binary;
    const QString text = "[Start]\r\nOn Top=True\r\nLocation 1=Kathmandu\r\n";
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTest::addRow("UTF-16") << utf16;
    QTest::addRow("Latin-1") << QByteArray("[Start]\nLocation 1=Z\xfcrich\n");
}

void TestSettings::unreadableFileKeptAsCorrupt()
{
    QFETCH(QByteArray, bytes);
    writeConf(bytes);
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    ClockTable clocks;
    Form1 w(clocks, dir_.path());
    QCOMPARE(seen.count, 1);
    QVERIFY2(seen.text.contains(confPath() + ".corrupt"), qPrintable(seen.text));
    QCOMPARE(ui(w).settings().state(), SettingsStore::State::Corrupt);
    QVERIFY(!ui(w).mnuViewOnTop->isChecked());
    QCOMPARE(ui(w).Combo1[0]->currentText(), QString("Greenwich"));
    // A run that is killed leaves the file as it was; the orderly end keeps it aside.
    QCOMPARE(readConf(), bytes);
    exitWindow(w);
    QFile kept(confPath() + ".corrupt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QCOMPARE(keysOf(startSection(readConf())), WriteOrder);
    QCOMPARE(seen.count, 1);
}

void TestSettings::noHome_data()
{
    QTest::addColumn<QByteArray>("home"); // "-": not set
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("says");
    QTest::addRow("no HOME") << QByteArray("-") << QByteArray("-")
                             << "No home folder is set (HOME is empty), so there is no place";
    QTest::addRow("empty HOME") << QByteArray("") << QByteArray("-")
                                << "No home folder is set (HOME is empty), so there is no place";
    QTest::addRow("relative HOME")
        << QByteArray("relative") << QByteArray("-")
        << "The home folder HOME=relative is not an absolute path, so there is no place";
    QTest::addRow("HOME at the root")
        << QByteArray("/") << QByteArray("-")
        << "The home folder HOME=/ is the root of the file system, so there is no place";
    QTest::addRow("relative XDG_CONFIG_HOME too")
        << QByteArray("/") << QByteArray("conf")
        << "The home folder HOME=/ is the root of the file system, and XDG_CONFIG_HOME=conf is "
           "not an absolute path, so there is no place";
}

void TestSettings::noHome()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, xdg);
    QFETCH(QString, says);
    const QByteArray oldHome = qgetenv("HOME");
    const bool rootConfigExisted = QFileInfo::exists("/.config/ZELQ");
    const auto set = [](const char *name, const QByteArray &value) {
        if (value == "-")
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", xdg);
    const auto restore = qScopeGuard([oldHome] { qputenv("HOME", oldHome); });
    SeenBox seen;
    answerBox(QMessageBox::Ok, &seen);
    {
        ClockTable clocks;
        Form1 w(clocks, dir_.path());
        QCOMPARE(ui(w).settings().state(), SettingsStore::State::NoHome);
        QVERIFY(clocks.AutoDst);
        exitWindow(w);
    }
    QCOMPARE(seen.count, 1);
    QVERIFY2(seen.text.startsWith(says), qPrintable(seen.text));
    QVERIFY(!QFileInfo::exists("relative"));
    if (!rootConfigExisted)
        QVERIFY(!QFileInfo::exists("/.config/ZELQ"));
    QVERIFY(!QFileInfo::exists("/ZELQ"));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
