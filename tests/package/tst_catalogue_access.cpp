// Edit Data File on a catalogue the user may not write, as in a system-wide install:
// the check itself on a table of files and folders, and the window's box, which must
// come before the editor opens. File modes mean nothing to root, so run as root the
// test runs a copy of itself as the unprivileged user "nobody".
#include "clock/clocktable.h"
#include "app/form1.h"
#include "form1access.h"
#include "locations/editorcommand.h"
#include "locations/editorlaunch.h"

#include "modal.h"
#include "programfolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vintora;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestCatalogueAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();
    void boxBeforeEditor();
};

void TestCatalogueAccess::initTestCase()
{
    if (::geteuid() == 0)
        QSKIP("running as root, which file modes do not bind, and setpriv could not make "
              "this test run as another user");
}

void TestCatalogueAccess::check_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");     // -1: no file
    QTest::addColumn<QString>("expected"); // empty: no warning
    QTest::newRow("own file") << 0755 << 0644 << QString();
    QTest::newRow("read-only file") << 0755 << 0444 << "You cannot save changes to";
    QTest::newRow("writable file, read-only folder") << 0555 << 0644 << QString();
    QTest::newRow("no file, own folder") << 0755 << -1 << QString();
    QTest::newRow("no file, read-only folder") << 0555 << -1 << "You cannot create";
}

void TestCatalogueAccess::check()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString folder = root.filePath("zelq");
    const QString data = folder + "/ZELQ.dat";
    QVERIFY(QDir().mkdir(folder));
    if (fileMode >= 0)
        QVERIFY(writeFile(data, "Greenwich,0,0\r\n", fileMode));
    QVERIFY(setMode(folder, folderMode));
    const QString text = dataFileNotWritableWarning(data);
    QVERIFY(setMode(folder, 0755)); // so that the temporary folder can go
    if (expected.isEmpty()) {
        QVERIFY2(text.isEmpty(), qPrintable(text));
        return;
    }
    QVERIFY2(text.startsWith(expected), qPrintable(text));
    QVERIFY2(text.contains(data), qPrintable(text));
    QVERIFY2(text.contains("Permission denied"), qPrintable(text));
    QVERIFY2(text.contains("~/.local"), qPrintable(text));
}

void TestCatalogueAccess::boxBeforeEditor()
{
    TestProgramFolder program;
    QVERIFY(program.isValid());
    QTemporaryDir scratch;
    const QString opened = scratch.filePath("opened");
    const QString editor = scratch.filePath("editor");
    QVERIFY(
        writeFile(editor, "#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(opened) + "'\n", 0755));
    const QString data = program.filePath("ZELQ.dat");

    ClockTable clocks;
    Form1 w(clocks, program.path());
    QCOMPARE(ui(w).model.DataPath, data);
    ui(w).model.EditorSetting = editor;

    // Read-only: the box first, and no editor while it shows.
    QVERIFY(setMode(data, 0444));
    SeenBox seen;
    bool editorBeforeBox = true;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        QTest::qWait(300); // time enough for an editor started first to write its mark
        editorBeforeBox = QFile::exists(opened);
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ui(w).mnuFileEdit->trigger();
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString("Vintora"));
    QVERIFY2(seen.text.contains(data), qPrintable(seen.text));
    QVERIFY(!editorBeforeBox);
    // The file still opens, to read.
    QTRY_VERIFY(QFile::exists(opened));

    // Writable again: no box, straight to the editor.
    QVERIFY(QFile::remove(opened));
    QVERIFY(setMode(data, 0644));
    seen = {};
    answerBox(QMessageBox::Ok, &seen);
    QTest::mouseClick(ui(w).Command2, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(opened));
    QTest::qWait(EditorLaunch::WatchMs + 300);
    QCOMPARE(seen.count, 0);
}

// As root, runs a copy of this test as "nobody" (65534, no groups, the environment kept)
// and answers with its status. A copy in a folder of its own, since the build may lie
// below a home that only root can enter.
int runAsNobody(char *argv[])
{
    char dir[] = "/tmp/vintora-access-XXXXXX";
    if (!::mkdtemp(dir) || ::chmod(dir, 0755) != 0)
        return -1;
    const QString copy = QString::fromLocal8Bit(dir) + "/tst_catalogue_access";
    int status = -1;
    if (QFile::copy("/proc/self/exe", copy) && setMode(copy, 0755)) {
        const QByteArray program = QFile::encodeName(copy);
        std::vector<char *> args {const_cast<char *>(SETPRIV), const_cast<char *>("--reuid=65534"),
                                  const_cast<char *>("--regid=65534"),
                                  const_cast<char *>("--clear-groups"),
                                  const_cast<char *>(program.constData())};
        for (char **a = argv + 1; *a; ++a)
            args.push_back(*a);
        args.push_back(nullptr);
        qputenv("VINTORA_TEST_AS_NOBODY", "1");
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(SETPRIV, args.data());
            ::_exit(127);
        }
        int wait = 0;
        if (child > 0 && ::waitpid(child, &wait, 0) == child)
            status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 1;
        if (status == 127)
            status = -1; // no setpriv to run: the test runs on as root and skips
    }
    QFile::remove(copy);
    ::rmdir(dir);
    return status;
}

int main(int argc, char *argv[])
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("VINTORA_TEST_AS_NOBODY")
        && SETPRIV[0] != '\0') {
        const int status = runAsNobody(argv);
        if (status >= 0)
            return status;
    }
    QApplication app(argc, argv);
    TestCatalogueAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue_access.moc"
