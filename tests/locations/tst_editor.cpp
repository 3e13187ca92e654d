// Edit Data File's editor, taken every way it can be chosen: the "Editor" setting, the
// desktop's application for plain text, $VISUAL and the usual editors on PATH. The
// editors are stand-ins: scripts in a temporary folder, the only folder on PATH, that
// write down the arguments they were given. The XDG folders are the test's own, and the
// data file sits in a folder whose name a shell would take apart. GIO reads the XDG
// variables once per process, so each launch that looks for an editor runs in a process
// of its own, this program started again.
#include "app/form1.h"
#include "form1access.h"
#include "locations/editorlaunch.h"

#include "modal.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace vintora;

namespace {

// The program's settings folder, one for the whole run: the settings store takes its
// folder from XDG_CONFIG_HOME once per process. Emptied before each test.
QString configHome;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The outcome of one launch, waited for.
struct Run {
    bool done = false;
    bool doneInStart = false; // finished() came before start() returned
    EditorOutcome outcome;
    QStringList warnings;
    bool startedAny = false; // the launching process had a child when it ended
};

// The fields of /proc/<pid>/stat after the name: state, parent, ...; none once the
// process is gone. The name may hold blanks, so the fields count from its end.
QList<QByteArray> statOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void settingWithArguments_data();
    void settingWithArguments();
    void desktopDefault_data();
    void desktopDefault();
    void desktopSeveralFiles_data();
    void desktopSeveralFiles();
    void visualAndPath_data();
    void visualAndPath();
    void nothingToStart_data();
    void nothingToStart();
    void hugeSetting();
    void failsAtOnce_data();
    void failsAtOnce();
    void keepsRunning();
    void outlivesProgram();
    void windowWarns();
    void settingAsWritten_data();
    void settingAsWritten();

private:
    // A stand-in editor on PATH: writes its arguments to <name>.args, then runs tail.
    void standIn(const QString &name, const QByteArray &tail = {});
    // A stand-in that writes its pid, then runs until it is ended; a SIGUSR1 makes it
    // write "alive".
    void keeper();
    pid_t keeperPid();
    bool answersAlive(pid_t pid);
    // The arguments the stand-in was given, once it has written them; none when it
    // did not run within a few seconds.
    std::optional<QStringList> argsOf(const QString &name, int timeoutMs = 5000);
    // Edit Data File's start on the data file and then on more files.
    Run run(const QString &setting, int watchMs = 600, const QStringList &more = {});
    QString expand(QString text) const;
    bool injected() const;

    std::unique_ptr<QTemporaryDir> root_;
    QString bin_, dataPath_;
    SeenBox seen_;
    QList<pid_t> started_;
};

void TestEditor::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    bin_ = root_->filePath("bin");
    QVERIFY(QDir().mkpath(bin_));
    // Blanks, quotes, a tab, a line end, the shell's special characters and what a message
    // would take for its placeholders.
    const QString folder = root_->filePath(
        "it's \"my\" clocks %1 %2; $(touch INJ) `touch INJ` & | *\t\n?");
    dataPath_ = folder + "/ZELQ.dat";
    QVERIFY(writeFile(dataPath_, "Greenwich,0,0\r\n"));

    qputenv("PATH", QFile::encodeName(bin_));
    QVERIFY(QDir(configHome).removeRecursively() && QDir().mkpath(configHome));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root_->filePath("etc")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_->filePath("share")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root_->filePath("usr")));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("VISUAL");
}

void TestEditor::cleanup()
{
    for (pid_t pid : started_)
        ::kill(pid, SIGTERM);
    started_.clear();
    QVERIFY(!injected());
    root_.reset();
}

void TestEditor::standIn(const QString &name, const QByteArray &tail)
{
    const QString log = root_->filePath(name);
    const QString path = bin_ + '/' + name;
    QVERIFY(writeFile(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + QFile::encodeName(log)
                                + ".part' && /bin/mv '" + QFile::encodeName(log) + ".part' '"
                                + QFile::encodeName(log) + ".args'\n" + tail));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

std::optional<QStringList> TestEditor::argsOf(const QString &name, int timeoutMs)
{
    const QString log = root_->filePath(name + ".args");
    if (!QTest::qWaitFor([&] { return QFile::exists(log); }, timeoutMs))
        return std::nullopt;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList args;
    for (const QByteArray &a : f.readAll().split('\0'))
        args << QFile::decodeName(a);
    args.removeLast(); // after the last NUL
    return args;
}

void TestEditor::keeper()
{
    standIn("keeper", "echo $$ > '" + QFile::encodeName(root_->filePath("pid"))
                          + "'\ntrap \"echo > '" + QFile::encodeName(root_->filePath("alive"))
                          + "'\" USR1\nwhile :; do /bin/sleep 0.1; done\n");
}

pid_t TestEditor::keeperPid()
{
    QFile f(root_->filePath("pid"));
    if (!QTest::qWaitFor([&f] { return f.exists() && f.size() > 0; }, 5000)
        || !f.open(QIODevice::ReadOnly))
        return -1;
    const pid_t pid = f.readAll().trimmed().toInt();
    started_ << pid;
    return pid;
}

bool TestEditor::answersAlive(pid_t pid)
{
    QFile::remove(root_->filePath("alive"));
    return ::kill(pid, SIGUSR1) == 0
           && QTest::qWaitFor([this] { return QFile::exists(root_->filePath("alive")); }, 5000);
}

// The launch runs in this program started again (see main), with the environment the
// test has set; the setting goes in on standard input, which takes any size.
Run TestEditor::run(const QString &setting, int watchMs, const QStringList &more)
{
    Run r;
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  QStringList {"--launch", QString::number(watchMs), dataPath_} + more);
    program.write(setting.toUtf8());
    program.closeWriteChannel();
    if (!program.waitForFinished(watchMs + 60000) || program.exitCode() != 0)
        return r;
    QDataStream in(program.readAllStandardOutput());
    int kind = 0;
    in >> r.doneInStart >> kind >> r.outcome.code >> r.outcome.command.program >> r.warnings
        >> r.startedAny;
    r.outcome.kind = EditorOutcome::Kind(kind);
    r.done = in.status() == QDataStream::Ok;
    return r;
}

QString TestEditor::expand(QString text) const
{
    return text.replace("@ROOT", root_->path())
        .replace("@CONFIG", configHome)
        .replace("@DATA", dataPath_);
}

bool TestEditor::injected() const
{
    return QFile::exists(root_->filePath("INJ")) || QFile::exists("INJ")
           || QFile::exists(QFileInfo(dataPath_).path() + "/INJ");
}

void TestEditor::settingWithArguments_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("args"); // before the data file's path
    QTest::addRow("program only") << "gedit"
                                  << "gedit" << QStringList {};
    QTest::addRow("with an option") << "gedit --new-window"
                                    << "gedit" << QStringList {"--new-window"};
    QTest::addRow("blanks around") << "  kate    -n  "
                                   << "kate" << QStringList {"-n"};
    QTest::addRow("quotes")
        << R"(myedit "two words" 'it''s' back\ slash "a \"q\" \\ \$HOME" '$(x)')"
        << "myedit" << QStringList {"two words", "its", "back slash", R"(a "q" \ $HOME)", "$(x)"};
    QTest::addRow("quoted path with a blank") << "\"@ROOT/bin/my editor\" --flag"
                                              << "my editor" << QStringList {"--flag"};
    QTest::addRow("empty argument") << "myedit '' -x"
                                    << "myedit" << QStringList {"", "-x"};
}

void TestEditor::settingWithArguments()
{
    QFETCH(QString, setting);
    QFETCH(QString, editor);
    QFETCH(QStringList, args);
    standIn(editor);
    // A usual editor on PATH, which the setting must win over.
    standIn("mousepad");
    const Run r = run(expand(setting));
    QVERIFY(r.done);
    QCOMPARE(r.outcome.kind, EditorOutcome::Kind::Running);
    QCOMPARE(r.warnings, QStringList {});
    QCOMPARE(argsOf(editor), args << dataPath_);
    QVERIFY(!QFile::exists(root_->filePath("mousepad.args")));
}

void TestEditor::desktopDefault_data()
{
    // files: path and content, in turns; @ROOT is the test's folder, @DATA the data path.
    QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("args");
    const QString term = "[Desktop Entry]\nType=Application\nName=Term\nExec=termedit %f\n"
                         "Terminal=true\n";
    const QString good = "[Desktop Entry]\nType=Application\nName=Good\nExec=deskedit --new %U\n";
    const QString other = "[Desktop Entry]\nType=Application\nName=Other\nExec=otheredit %f\n";
    const QString userApps = "@ROOT/share/applications/", systemApps = "@ROOT/usr/applications/";

    // The applications that declare the type, as the folder's cache lists them, come after
    // the default.
    QTest::addRow("terminal default passed over")
        << ""
        << QStringList {"@CONFIG/mimeapps.list",
                        "[Default "
                        "Applications]\ntext/plain=gone.desktop;term.desktop;good.desktop;\n",
                        userApps + "mimeinfo.cache",
                        "[MIME Cache]\ntext/plain=term.desktop;good.desktop;\n",
                        userApps + "term.desktop",
                        term,
                        userApps + "good.desktop",
                        good}
        << "deskedit" << QStringList {"--new", "@DATA"};
    QTest::addRow("field codes")
        << ""
        << QStringList {"@CONFIG/mimeapps.list",
                        "[Default Applications]\ntext/plain=codes.desktop\n",
                        userApps + "codes.desktop",
                        "# a comment\n[Desktop Entry]\nType=Application\nName=Good "
                        "Editor\nIcon=ed-icon\n"
                        "Exec=deskedit %i --name=%c \"--at %%\" %k\\s--file=%f %d \"a\\\\\\\\b\"\n"
                        "[Desktop Action x]\nExec=termedit\n"}
        << "deskedit" << QStringList {"--icon",
                                      "ed-icon",
                                      "--name=Good Editor",
                                      "--at %",
                                      userApps + "codes.desktop",
                                      "--file=@DATA",
                                      "a\\b"};
    QTest::addRow("no file code: path last")
        << ""
        << QStringList {"@CONFIG/mimeapps.list", "[Default Applications]\ntext/plain=s.desktop\n",
                        userApps + "s.desktop",
                        "[Desktop Entry]\nType=Application\nExec=deskedit -s\n"}
        << "deskedit" << QStringList {"-s", "@DATA"};
    QTest::addRow("current desktop's list first")
        << "Fake:Other" << QStringList {"@CONFIG/mimeapps.list",
                                        "[Default Applications]\ntext/plain=good.desktop\n",
                                        "@CONFIG/other-mimeapps.list",
                                        "[Default Applications]\ntext/plain=other.desktop\n",
                                        userApps + "good.desktop",
                                        good,
                                        userApps + "other.desktop",
                                        other}
        << "otheredit" << QStringList {"@DATA"};
    QTest::addRow("system list, entry in a vendor folder")
        << ""
        << QStringList {"@ROOT/etc/mimeapps.list",
                        "[Default Applications]\ntext/plain=vendor-good.desktop\n",
                        systemApps + "vendor/good.desktop", good}
        << "deskedit" << QStringList {"--new", "@DATA"};
    QTest::addRow("hidden user entry deletes the system one")
        << "" << QStringList {"@CONFIG/mimeapps.list",
                              "[Default Applications]\ntext/plain=good.desktop;other.desktop\n",
                              userApps + "good.desktop",
                              good + "Hidden=true\n",
                              systemApps + "mimeinfo.cache",
                              "[MIME Cache]\ntext/plain=good.desktop;other.desktop;\n",
                              systemApps + "good.desktop",
                              good,
                              systemApps + "other.desktop",
                              other}
        << "otheredit" << QStringList {"@DATA"};
    QTest::addRow("TryExec not installed")
        << ""
        << QStringList {"@CONFIG/mimeapps.list",
                        "[Default Applications]\ntext/plain=try.desktop;good.desktop\n",
                        userApps + "try.desktop",
                        "[Desktop Entry]\nType=Application\nTryExec=nowhere\nExec=otheredit %f\n",
                        userApps + "good.desktop",
                        good}
        << "deskedit" << QStringList {"--new", "@DATA"};
    // A list removes what the lists below it and the entries add.
    QTest::addRow("associations less removed ones, then the cache")
        << ""
        << QStringList {"@CONFIG/mimeapps.list",
                        "[Removed Associations]\ntext/plain=other.desktop;good.desktop\n",
                        "@ROOT/etc/mimeapps.list",
                        "[Added Associations]\ntext/plain=term.desktop;other.desktop;\n",
                        systemApps + "mimeinfo.cache",
                        "[MIME Cache]\ntext/plain=good.desktop;cached.desktop;\n",
                        userApps + "term.desktop",
                        term,
                        userApps + "other.desktop",
                        other,
                        userApps + "good.desktop",
                        good,
                        systemApps + "cached.desktop",
                        "[Desktop Entry]\nType=Application\nExec=\"@ROOT/bin/my editor\" %F\n"}
        << "my editor" << QStringList {"@DATA"};
    QTest::addRow("none usable: $VISUAL")
        << ""
        << QStringList {"@CONFIG/mimeapps.list",
                        "[Default Applications]\ntext/plain=term.desktop\n",
                        userApps + "term.desktop", term}
        << "gedit" << QStringList {"@DATA"};
}

void TestEditor::desktopDefault()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, files);
    QFETCH(QString, editor);
    QFETCH(QStringList, args);
    if (!desktop.isEmpty())
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        QVERIFY(writeFile(expand(files[i]), expand(files[i + 1]).toUtf8()));
    for (const char *name : {"termedit", "deskedit", "otheredit", "my editor", "gedit", "mousepad"})
        standIn(name);
    // $VISUAL and PATH come only after the desktop's choice.
    qputenv("VISUAL", "gedit");
    const Run r = run(QString());
    QCOMPARE(r.outcome.kind, EditorOutcome::Kind::Running);
    QCOMPARE(r.warnings, QStringList {});
    for (QString &a : args)
        a = expand(a);
    QCOMPARE(argsOf(editor), args);
    for (const char *name : {"termedit", "deskedit", "otheredit", "my editor", "gedit", "mousepad"})
        if (name != editor)
            QVERIFY2(!QFile::exists(root_->filePath(QString(name) + ".args")), name);
}

void TestEditor::desktopSeveralFiles_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QList<QStringList>>("starts"); // the arguments of each, in any order
    QTest::addRow("one start for a list code")
        << "deskedit --all %F" << QList<QStringList> {{"--all", "@DATA", "@TIES"}};
    QTest::addRow("a start for each file for a one-file code")
        << "deskedit %f" << QList<QStringList> {{"@DATA"}, {"@TIES"}};
}

void TestEditor::desktopSeveralFiles()
{
    QFETCH(QString, exec);
    QFETCH(QList<QStringList>, starts);
    const QString ties = QFileInfo(dataPath_).path() + "/ZELQ.zones";
    QVERIFY(writeFile(ties, "Greenwich=Europe/London\n"));
    QVERIFY(writeFile(configHome + "/mimeapps.list",
                      "[Default Applications]\ntext/plain=several.desktop\n"));
    QVERIFY(writeFile(root_->filePath("share/applications/several.desktop"),
                      "[Desktop Entry]\nType=Application\nExec=" + exec.toUtf8() + "\n"));
    // Each start writes its arguments to a file of its own.
    const QByteArray log = QFile::encodeName(root_->filePath("start."));
    QVERIFY(writeFile(bin_ + "/deskedit", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + log
                                              + "'$$.part && /bin/mv '" + log + "'$$.part '" + log
                                              + "'$$.args\n"));
    QVERIFY(
        QFile::setPermissions(bin_ + "/deskedit", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const Run r = run(QString(), 600, {ties});
    QCOMPARE(r.outcome.kind, EditorOutcome::Kind::Running);
    const auto logs = [this] {
        return QDir(root_->path()).entryList({"start.*.args"}, QDir::Files, QDir::Name);
    };
    QTRY_COMPARE(logs().size(), starts.size());
    QList<QStringList> seen;
    for (const QString &name : logs()) {
        QFile f(root_->filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList args;
        for (const QByteArray &a : f.readAll().split('\0'))
            args << QFile::decodeName(a);
        args.removeLast();
        seen << args.replaceInStrings(dataPath_, "@DATA").replaceInStrings(ties, "@TIES");
    }
    std::sort(seen.begin(), seen.end());
    std::sort(starts.begin(), starts.end());
    QCOMPARE(seen, starts);
}

void TestEditor::visualAndPath_data()
{
    QTest::addColumn<QString>("visual"); // unset when empty
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("args"); // before the data file's path
    QTest::addRow("graphical $VISUAL")
        << "gvim -f" << QStringList {"gvim", "mousepad"} << "gvim" << QStringList {"-f"};
    QTest::addRow("$VISUAL by its path") << "@ROOT/bin/kwrite" << QStringList {"kwrite", "gedit"}
                                         << "@ROOT/bin/kwrite" << QStringList {};
    QTest::addRow("emacs in a window")
        << "emacs" << QStringList {"emacs", "xedit"} << "emacs" << QStringList {};
    QTest::addRow("terminal $VISUAL passed over")
        << "vim" << QStringList {"vim", "mousepad"} << "mousepad" << QStringList {};
    QTest::addRow("emacs in the terminal passed over")
        << "emacs -nw" << QStringList {"emacs", "xedit"} << "xedit" << QStringList {};
    QTest::addRow("$VISUAL not installed")
        << "gedit" << QStringList {"xedit"} << "xedit" << QStringList {};
    QTest::addRow("usual editors in order")
        << "" << QStringList {"xedit", "mousepad", "kate"} << "kate" << QStringList {};
}

void TestEditor::visualAndPath()
{
    QFETCH(QString, visual);
    QFETCH(QStringList, installed);
    QFETCH(QString, editor);
    QFETCH(QStringList, args);
    if (!visual.isEmpty())
        qputenv("VISUAL", expand(visual).toUtf8());
    for (const QString &name : installed)
        standIn(name);
    const Run r = run(QString());
    QCOMPARE(r.outcome.kind, EditorOutcome::Kind::Running);
    QCOMPARE(r.outcome.command.program, expand(editor));
    QCOMPARE(argsOf(QFileInfo(editor).fileName()), args << dataPath_);
    for (const QString &name : installed)
        if (name != QFileInfo(editor).fileName())
            QVERIFY2(!QFile::exists(root_->filePath(name + ".args")), qPrintable(name));
}

void TestEditor::nothingToStart_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<EditorOutcome::Kind>("kind");
    QTest::addColumn<QString>("says");
    QTest::addRow("no editor anywhere")
        << "" << EditorOutcome::Kind::NoEditor << "No text editor was found to edit @DATA.";
    QTest::addRow("setting names no program")
        << "nowhere --new-window" << EditorOutcome::Kind::NotFound
        << "The editor \"nowhere\" could not be started to "
           "edit @DATA: no such program was found.";
    QTest::addRow("setting names a file that does not run")
        << "@ROOT/bin/plain" << EditorOutcome::Kind::NotFound
        << "\"@ROOT/bin/plain\" could not be started";
    QTest::addRow("quote never closed")
        << "mousepad \"my file" << EditorOutcome::Kind::BadSetting
        << "The \"Editor\" setting \"mousepad \"my file\" has a quote "
           "that is never closed";
}

void TestEditor::nothingToStart()
{
    QFETCH(QString, setting);
    QFETCH(EditorOutcome::Kind, kind);
    QFETCH(QString, says);
    // Not runnable, and a terminal editor: neither counts.
    QVERIFY(writeFile(bin_ + "/plain", "#!/bin/sh\n"));
    standIn("vim");
    qputenv("VISUAL", "vim");
    if (kind == EditorOutcome::Kind::BadSetting)
        standIn("mousepad");
    const Run r = run(expand(setting));
    // Known before start() returns: nothing was started.
    QVERIFY(r.done);
    QVERIFY(r.doneInStart);
    QVERIFY(!r.startedAny);
    QCOMPARE(r.outcome.kind, kind);
    QCOMPARE(r.warnings.size(), 1);
    const QString settings =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZELQ", "ZELQ").fileName();
    QCOMPARE(settings, configHome + "/ZELQ/ZELQ.conf");
    QVERIFY2(r.warnings[0].contains(expand(says)), qPrintable(r.warnings[0]));
    QVERIFY2(r.warnings[0].contains("The \"Editor\" key in the [Start] section of " + settings),
             qPrintable(r.warnings[0]));
}

void TestEditor::hugeSetting()
{
    // A megabyte of setting, as a program name and as arguments of a missing one.
    for (const QString &setting : {QString(1 << 20, 'x'), "nowhere " + QString(1 << 20, 'y'),
                                   "\"" + QString(1 << 20, 'z')}) {
        const Run r = run(setting);
        QVERIFY(r.done);
        QVERIFY(r.doneInStart);
        QCOMPARE(r.warnings.size(), 1);
        QVERIFY2(r.warnings[0].size() < 1000, qPrintable(r.warnings[0].left(2000)));
        QVERIFY(r.warnings[0].contains("characters in all")
                || r.warnings[0].contains("\"nowhere\""));
    }
    QCOMPARE(shortenedForMessage("short"), QString("short"));
    const QString cut = shortenedForMessage(QString(200, 'a'), 10);
    QCOMPARE(cut, QString("aaaaaaaaaa… (200 characters in all)"));
    // Never half a character: a cut between the halves of a surrogate pair moves back.
    QCOMPARE(shortenedForMessage("abcdefghi\U0001F600xyz", 10),
             QString("abcdefghi… (14 characters in all)"));
}

void TestEditor::failsAtOnce_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<EditorOutcome::Kind>("kind");
    QTest::addColumn<QString>("says");
    QTest::addRow("exit status") << QByteArray("exit 3\n") << EditorOutcome::Kind::Failed
                                 << "The editor \"fail %1er\" ended at once with exit status 3";
    QTest::addRow("signal") << QByteArray("kill -TERM $$\n") << EditorOutcome::Kind::Killed
                            << "ended at once on signal SIGTERM";
    // Runnable, but no program the system can start: no shell tries it as a script.
    QTest::addRow("not a program")
        << QByteArray() << EditorOutcome::Kind::StartFailed
        << "The editor \"fail %1er\" could not be started to edit @DATA: "
               + QString::fromLocal8Bit(strerror(ENOEXEC));
}

void TestEditor::failsAtOnce()
{
    QFETCH(QByteArray, script);
    QFETCH(EditorOutcome::Kind, kind);
    QFETCH(QString, says);
    if (script.isEmpty()) {
        QVERIFY(writeFile(bin_ + "/fail %1er", "no program\n"));
        QVERIFY(QFile::setPermissions(bin_ + "/fail %1er",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        standIn("fail %1er", script);
    }
    const Run r = run("'fail %1er' --opt", 3000);
    QVERIFY(r.done);
    QCOMPARE(r.outcome.kind, kind);
    // An editor that was started is not waited for: its end is reported afterwards.
    QCOMPARE(r.doneInStart, kind == EditorOutcome::Kind::StartFailed);
    QCOMPARE(r.warnings.size(), 1);
    QVERIFY2(r.warnings[0].contains(expand(says)), qPrintable(r.warnings[0]));
    QVERIFY2(r.warnings[0].contains("\"Editor\" key"), qPrintable(r.warnings[0]));
    if (!script.isEmpty())
        QCOMPARE(argsOf("fail %1er"), (QStringList {"--opt", dataPath_}));
}

void TestEditor::keepsRunning()
{
    keeper();
    Run r;
    auto launch = std::make_unique<EditorLaunch>();
    connect(launch.get(), &EditorLaunch::finished, [&r](const EditorOutcome &o) {
        r.outcome = o;
        r.done = true;
    });
    connect(launch.get(), &EditorLaunch::warning,
            [&r](const QString &text) { r.warnings << text; });
    QElapsedTimer time;
    time.start();
    launch->start("keeper", {dataPath_}, 400);
    // The window does not wait for the editor.
    QVERIFY(!r.done);
    QCOMPARE(argsOf("keeper"), QStringList {dataPath_});
    const pid_t pid = keeperPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY(r.done);
    QVERIFY(time.elapsed() >= 400);
    QCOMPARE(r.outcome.kind, EditorOutcome::Kind::Running);
    QCOMPARE(r.warnings, QStringList {});
    launch.reset();
    QVERIFY(answersAlive(pid));
    // Out of the program's session, in one of its own.
    QCOMPARE(::getsid(pid), pid);
    QVERIFY(::getsid(pid) != ::getsid(0));
    // When it ends, it is reaped: no zombie stays behind.
    QVERIFY(::kill(pid, SIGTERM) == 0);
    QTRY_VERIFY(statOf(pid).isEmpty());
}

void TestEditor::outlivesProgram()
{
    // A program of its own starts the editor and ends before the watch is over.
    keeper();
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {"--launch-and-exit", "keeper", dataPath_});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const pid_t pid = keeperPid();
    QVERIFY(pid > 0);
    QCOMPARE(argsOf("keeper"), QStringList {dataPath_});
    QVERIFY(answersAlive(pid));
    QCOMPARE(::getsid(pid), pid);
}

void TestEditor::windowWarns()
{
    const QString folder = QFileInfo(dataPath_).path();
    const QString settings = configHome + "/ZELQ/ZELQ.conf";
    QVERIFY(writeFile(settings, "[Start]\nEditor=failer --opt\n"));
    standIn("failer", "exit 3\n");
    ClockTable clocks;
    Form1 w(clocks, folder);
    QCOMPARE(ui(w).model.DataPath, dataPath_);
    QCOMPARE(ui(w).model.EditorSetting, QString("failer --opt"));

    // The editor ends at once with an error: the click returns, the box comes after.
    // The last part arms an answer for a box that must not come; the member outlives it.
    SeenBox &seen = seen_;
    seen = {};
    answerBox(QMessageBox::Ok, &seen);
    QTest::mouseClick(ui(w).Command2, Qt::LeftButton);
    QCOMPARE(seen.count, 0);
    QVERIFY(ui(w).Timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(seen.count, 1, 5000);
    QCOMPARE(seen.title, QString("Vintora"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(seen.text.contains("exit status 3"), qPrintable(seen.text));
    QVERIFY2(seen.text.contains("The \"Editor\" key in the [Start] section of " + settings),
             qPrintable(seen.text));
    // The tie file opens beside the catalogue.
    QCOMPARE(ui(w).model.ZonesPath, folder + "/ZELQ.zones");
    QCOMPARE(argsOf("failer"),
             (QStringList {"--opt", ui(w).model.DataPath, ui(w).model.ZonesPath}));

    // Nothing to start, and a megabyte of setting: the box at once, short.
    for (const QString &setting : {QString(), QString(1 << 20, 'x')}) {
        ui(w).model.EditorSetting = setting;
        seen = {};
        answerBox(QMessageBox::Ok, &seen);
        ui(w).mnuFileEdit->trigger();
        QVERIFY2(seen.count == 1, qPrintable(QString("%1 boxes for a setting of %2 characters")
                                                 .arg(seen.count)
                                                 .arg(setting.size())));
        QCOMPARE(seen.title, QString("Vintora"));
        QVERIFY2(seen.text.size() < 1000, qPrintable(seen.text.left(2000)));
        QVERIFY2(seen.text.contains("\"Editor\" key"), qPrintable(seen.text));
    }

    // An editor that runs: no box at all, by the end of the watch.
    keeper();
    ui(w).model.EditorSetting = "keeper";
    seen = {};
    answerBox(QMessageBox::Ok, &seen);
    QTest::mouseClick(ui(w).Command2, Qt::LeftButton);
    QVERIFY(keeperPid() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<EditorLaunch *>().isEmpty(),
                             EditorLaunch::WatchMs + 5000);
    QCOMPARE(seen.count, 0);
}

void TestEditor::settingAsWritten_data()
{
    // The line of the settings file after "Editor=", and the program and arguments that
    // must come of it; none when the program is to be looked for in vain.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("args");
    // The README's examples, as printed there.
    QTest::addRow("README: an option")
        << QByteArray("gedit --new-window") << "gedit" << QStringList {"--new-window"};
    QTest::addRow("README: a quoted path")
        << QByteArray("\"/opt/My Editor/edit\" -n") << "/opt/My Editor/edit" << QStringList {};
    // The same form where it can run, and what the INI rules would have changed.
    QTest::addRow("a quoted path that runs")
        << QByteArray("\"@ROOT/bin/My Editor\" -n") << "My Editor" << QStringList {"-n"};
    QTest::addRow("backslash and blank")
        << QByteArray("my\\ editor -x") << "my editor" << QStringList {"-x"};
    QTest::addRow("a comma") << QByteArray("term --geometry=80,24") << "term"
                             << QStringList {"--geometry=80,24"};
    QTest::addRow("a semicolon, blanks around")
        << QByteArray(" \t term -e 'a; b'  \t") << "term" << QStringList {"-e", "a; b"};
}

void TestEditor::settingAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, editor);
    QFETCH(QStringList, args);
    if (QTest::currentDataTag() == QByteArray("README: an option")
        || QTest::currentDataTag() == QByteArray("README: a quoted path")) {
        QFile readme(VINTORA_README);
        QVERIFY(readme.open(QIODevice::ReadOnly));
        QVERIFY2(readme.readAll().contains("`Editor=" + line + "`"), line.constData());
    }
    const bool runs = !editor.startsWith('/');
    if (runs)
        standIn(editor);
    const QString folder = QFileInfo(dataPath_).path();
    QVERIFY(writeFile(configHome + "/ZELQ/ZELQ.conf",
                      "[Start]\nEditor=" + expand(QString::fromUtf8(line)).toUtf8() + "\n"));
    ClockTable clocks;
    Form1 w(clocks, folder);
    // Answered also when it comes late, after the row: the box is the test's for its run.
    seen_ = {};
    answerBox(QMessageBox::Ok, &seen_);
    const SeenBox &seen = seen_;
    QTest::mouseClick(ui(w).Command2, Qt::LeftButton);
    if (runs) {
        const auto given = argsOf(editor);
        QVERIFY2(given, qPrintable(seen.text));
        QCOMPARE(*given, args << ui(w).model.DataPath << ui(w).model.ZonesPath);
    } else {
        // Looked for whole, quotes and all taken as the splitting takes them.
        QTRY_COMPARE_WITH_TIMEOUT(seen.count, 1, 5000);
        QVERIFY2(seen.text.startsWith("The editor \"" + editor + "\" could not be started"),
                 qPrintable(seen.text));
    }
}

// One launch, as run() asks for it: the setting on standard input, the outcome on
// standard output.
int launchOnce(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QString setting = QString::fromUtf8(in.readAll());
    EditorLaunch launch;
    bool done = false;
    EditorOutcome outcome;
    QStringList warnings;
    QObject::connect(&launch, &EditorLaunch::finished, [&](const EditorOutcome &o) {
        outcome = o;
        done = true;
    });
    QObject::connect(&launch, &EditorLaunch::warning,
                     [&warnings](const QString &text) { warnings << text; });
    QStringList files;
    for (int i = 3; i < argc; ++i)
        files << QFile::decodeName(argv[i]);
    launch.start(setting, files, QByteArray(argv[2]).toInt());
    const bool doneInStart = done;
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    siginfo_t child {};
    const bool startedAny = ::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT) == 0;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QDataStream(&out) << doneInStart << int(outcome.kind) << outcome.code << outcome.command.program
                      << warnings << startedAny;
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--launch") == 0)
        return launchOnce(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--launch-and-exit") == 0) {
        QCoreApplication app(argc, argv);
        EditorLaunch launch;
        launch.start(QString::fromLocal8Bit(argv[2]), {QFile::decodeName(argv[3])}, 300);
        return 0;
    }
    QTemporaryDir config;
    configHome = config.filePath("config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    QApplication app(argc, argv);
    TestEditor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editor.moc"
