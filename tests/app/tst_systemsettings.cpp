// System-wide defaults: ZELQ/ZELQ.conf in the folders of $XDG_CONFIG_DIRS, read for each
// key the user's file lacks and never written. A first run shows four places of the
// shipped catalogue wherever it runs: the package's file names them, and so does the
// program when no file does.
#include "clock/clocktable.h"
#include "app/form1.h"
#include "core/settings.h"
#include "form1access.h"
#include "programfolder.h"
#include "testfiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vintora;

// Checks in three stages how system-wide settings reach the program: the list of file paths drawn
// from the environment, the merging and saving of values through SettingsStore, and the four
// clocks a real Form1 shows at start-up. The slots share one temporary folder, which init() clears
// before each test function and each data row, so files left by one case cannot answer for the
// next. The helpers user() and system(n) only build paths below it; a test writes the files it
// needs, and a file it does not write is a case of its own.
class TestSystemSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void paths_data();
    void paths();
    void userFileFirstThenSystemInOrder();
    void unusableSystemFileIsNamedAndPassedOver_data();
    void unusableSystemFileIsNamedAndPassedOver();
    void firstRunShowsTheShippedPlaces_data();
    void firstRunShowsTheShippedPlaces();

private:
    QTemporaryDir dir_;
    QString user() const { return dir_.filePath("home/ZELQ/ZELQ.conf"); }
    // system(1) gives sys1/ZELQ/ZELQ.conf, so the folder sys1 itself is what an entry of
    // XDG_CONFIG_DIRS has to name.
    QString system(int n) const
    {
        return dir_.filePath(QStringLiteral("sys%1/ZELQ/ZELQ.conf").arg(n));
    }
};

void TestSystemSettings::init()
{
    QVERIFY(dir_.isValid());
    for (const char *sub : {"home", "sys1", "sys2"})
        QDir(dir_.filePath(sub)).removeRecursively();
}

void TestSystemSettings::paths_data()
{
    QTest::addColumn<QByteArray>("dirs"); // "-": unset
    QTest::addColumn<QStringList>("paths");
    const QStringList etc {"/etc/xdg/ZELQ/ZELQ.conf"};
    QTest::newRow("unset") << QByteArray("-") << etc;
    QTest::newRow("empty") << QByteArray("") << etc;
    QTest::newRow("two, in order")
        << QByteArray("/opt/x/:/etc/xdg")
        << QStringList {"/opt/x/ZELQ/ZELQ.conf", "/etc/xdg/ZELQ/ZELQ.conf"};
    // Split at the colons this is "conf", "" and "/b//c": the first is relative, the second empty,
    // and the third is kept with its double slash reduced to one.
    QTest::newRow("relative and empty entries are skipped")
        << QByteArray("conf::/b//c") << QStringList {"/b/c/ZELQ/ZELQ.conf"};
}

void TestSystemSettings::paths()
{
    QFETCH(QByteArray, dirs);
    QFETCH(QStringList, paths);
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    if (dirs == "-")
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", dirs);
    const QStringList got = systemSettingsFilePaths();
    // Put back before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the row's value to later tests.
    qputenv("XDG_CONFIG_DIRS", before);
    QCOMPARE(got, paths);
}

void TestSystemSettings::userFileFirstThenSystemInOrder()
{
    const QByteArray userText = "[Start]\nLocation 1=Kathmandu\nEditor=kate\n";
    const QByteArray first = "[Start]\nLocation 1=Lima\nLocation 2=London\nOn Top=True\n";
    const QByteArray second = "; the site's\n[Start]\nLocation 2=Paris\nLocation 3=Tokyo\n"
                              "[Other]\nkept=here\n";
    QVERIFY(writeFile(user(), userText));
    QVERIFY(writeFile(system(1), first));
    QVERIFY(writeFile(system(2), second));
    // The middle path is never created: a missing system file must leave problem() empty and not
    // stop the search before system(2).
    SettingsStore store = SettingsStore::load(
        user(), {system(1), dir_.filePath("none/ZELQ.conf"), system(2)});
    QCOMPARE(store.state(), SettingsStore::State::Loaded);
    QVERIFY2(store.problem().isEmpty(), qPrintable(store.problem()));
    // Location 1 is in the user's file and the first system file, and the user's wins; Location 2
    // is in both system files, and the earlier one wins; Location 3 is found only in the last.
    QCOMPARE(store.text(keys::location(1)), QString("Kathmandu"));
    QCOMPARE(store.text(keys::location(2)), QString("London"));
    QCOMPARE(store.text(keys::location(3)), QString("Tokyo"));
    QCOMPARE(store.text(keys::location(4)), std::nullopt);
    QCOMPARE(store.flag(keys::OnTop), true);

    // Saving writes the user's file alone, and nothing of the system files it did not
    // give as its own values.
    QString error;
    // Location 2 had come from a system file as London; once saved as Oslo it belongs to the
    // user's file, beside the Editor line that was there already.
    QVERIFY2(store.save({{keys::location(2), "Oslo"}}, &error), qPrintable(error));
    QCOMPARE(readFile(system(1)), first);
    QCOMPARE(readFile(system(2)), second);
    const QByteArray written = readFile(user());
    QVERIFY2(written.contains("Location 2=Oslo\n") && written.contains("Editor=kate\n")
                 && !written.contains("Tokyo") && !written.contains("On Top")
                 && !written.contains("kept"),
             written.constData());

    // Without a user file, and with no home at all, the system's values still hold.
    for (const QString &path : {dir_.filePath("home/absent.conf"), QString()}) {
        const SettingsStore s = SettingsStore::load(path, {system(1)});
        QCOMPARE(s.text(keys::location(1)), QString("Lima"));
    }
}

void TestSystemSettings::unusableSystemFileIsNamedAndPassedOver_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a folder where the file should be
    QTest::newRow("a folder") << QByteArray();
    // The length is given because the text begins with a zero byte: without it the array would be
    // empty, which the test takes for the folder case.
    QTest::newRow("binary") << QByteArray("\x00\x01[Start]\nLocation 1=X\n", 22);
    QTest::newRow("open section") << QByteArray("[Start\nLocation 1=X\n");
}

void TestSystemSettings::unusableSystemFileIsNamedAndPassedOver()
{
    QFETCH(QByteArray, bytes);
    if (bytes.isEmpty())
        QVERIFY(QDir().mkpath(system(1)));
    else
        QVERIFY(writeFile(system(1), bytes));
    // A good second file shows that the search goes on after the bad one.
    QVERIFY(writeFile(system(2), "[Start]\nLocation 1=Tokyo\n"));
    const SettingsStore store = SettingsStore::load(user(), {system(1), system(2)});
    // The state speaks of the user's file alone, which init() has removed; a value read from
    // system(2) does not make it Loaded.
    QCOMPARE(store.state(), SettingsStore::State::Absent);
    QVERIFY2(store.problem().contains(QDir::toNativeSeparators(system(1))),
             qPrintable(store.problem()));
    QCOMPARE(store.text(keys::location(1)), QString("Tokyo"));
}

void TestSystemSettings::firstRunShowsTheShippedPlaces_data()
{
    QTest::addColumn<QByteArray>("system"); // "-": no system file, as in a build folder
    QTest::addColumn<QStringList>("shown");
    const QStringList four {"New York", "London", "Tokyo", "Sydney"};
    QTest::newRow("package") << readFile(VINTORA_SHIPPED_SYSTEM_SETTINGS) << four;
    QTest::newRow("build folder or home install") << QByteArray("-") << four;
    // Locations 1 and 3 come from this file, while 2 and 4, which it lacks, stay London and
    // Sydney.
    QTest::newRow("the site's own, key by key")
        << QByteArray("[Start]\nLocation 1=Lima\nLocation 3=Paris\n")
        << QStringList {"Lima", "London", "Paris", "Sydney"};
}

void TestSystemSettings::firstRunShowsTheShippedPlaces()
{
    // This local hides the member function of the same name, hence this->system(1) below.
    QFETCH(QByteArray, system);
    QFETCH(QStringList, shown);
    // The program's start-up with the shipped catalogue and no settings of the user's.
    const QByteArray catalogue = readFile(VINTORA_SHIPPED_CATALOGUE);
    QVERIFY(!catalogue.isEmpty());
    TestProgramFolder folder(catalogue);
    QVERIFY(folder.isValid());
    if (system != "-")
        QVERIFY(writeFile(this->system(1), system));
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    // Set before the window is made, and in the "-" row too: sys1 does not exist then, so no
    // settings of the machine running the test can slip in.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.filePath("sys1")));
    // A guard, since the checks below can return early; it is declared after the value it refers
    // to and so runs while that still exists.
    const auto restore = qScopeGuard([&before] { qputenv("XDG_CONFIG_DIRS", before); });
    QStringList names;
    {
        // Declared before the window, so that it is destroyed after it.
        ClockTable clocks;
        Form1 w(clocks, folder.path());
        for (int n = 0; n < 4; ++n) {
            names << ui(w).Combo1[n]->currentText();
            // Each a place of the catalogue, not a fallback to its first.
            QVERIFY2(findLocation(ui(w).model.Locations, names.last())
                         <= ui(w).model.Locations.LocCount,
                     qPrintable(names.last()));
        }
        w.close();
    }
    QCOMPARE(names, shown);
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 4);
    if (system != "-")
        QCOMPARE(readFile(this->system(1)), system);
    // Closing stores the places shown even when the user never chose them: Location 4=Sydney is
    // written in all three rows. The combo boxes count from 0 and the keys from 1, so the last
    // name belongs to Location 4.
    QVERIFY(readFile(folder.filePath("config/ZELQ/ZELQ.conf"))
                .contains("Location 4=" + shown.last().toUtf8()));
}

// The last test creates a real window, which needs the full application object this macro sets up.
QTEST_MAIN(TestSystemSettings)
#include "tst_systemsettings.moc"
