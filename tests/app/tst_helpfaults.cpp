// Help files that are no help file (a folder, 200 MB, noise, pages nested too deeply),
// on the real main window (offscreen) with its files in temporary folders, and what the
// help may open: only its own folder's files, and nothing else of the desktop.
// The local zone is TZ "XST-5:45", UTC+5:45 without DST; the tick reads a clock fixed by
// the test.
#include "modal.h"
#include "folderwatch.h"
#include "killtally.h"
#include "testfiles.h"
#include "windowsuites.h"
#include "xsession.h"
#include "watch.h"
#include "app/dstbox.h"
#include "app/form1.h"
#include "form1access.h"
#include "app/helpwindow.h"
#include "core/settings.h"
#include "info/frmsplash.h"
#include "info/infoform.h"
#include "locations/locationtable.h"
#include "zone/dstdetails.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vintora;

class TestHelpFaults : public QObject, protected FaultsWindowSuite {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void helpFileFaults_data();
    void helpFileFaults();
    void helpReadsOnlyItsFolder();
    void helpOpensNothingElse();
};

void TestHelpFaults::initTestCase()
{
    checkZone();
}

void TestHelpFaults::init()
{
    setUp();
}

void TestHelpFaults::cleanup()
{
    tearDown();
}

void TestHelpFaults::helpFileFaults_data()
{
    // A missing help file and a FIFO in its place are tst_help's cases.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says"); // empty: the window shows what it could read
    QTest::addRow("directory") << "directory"
                               << "is a folder, not a regular file";
    QTest::addRow("200 MB") << "large"
                            << "is too large (209715200 bytes)";
    QTest::addRow("random bytes") << "garbage" << QString();
    // Qt's layout doubles its time with each table in a table, and overflows its stack
    // on deep nesting: such a page never reaches it.
    QTest::addRow("tables nested 3000 deep")
        << "tables 3000"
        << "is nested too deeply to be shown (tables 3000 deep; at most 8)";
    QTest::addRow("tables nested 20 deep")
        << "tables 20"
        << "is nested too deeply to be shown (tables 20 deep; at most 8)";
    QTest::addRow("tables nested 9 deep")
        << "tables 9"
        << "is nested too deeply to be shown (tables 9 deep; at most 8)";
    QTest::addRow("tables nested 8 deep, the limit") << "tables 8" << QString();
    // Each table's end closes the list left open in it too.
    QTest::addRow("nine tables side by side") << "side 9" << QString();
    QTest::addRow("lists nested 10000 deep")
        << "lists 10000"
        << "is nested too deeply to be shown (lists, tables and blocks 10000 deep; at most 64)";
    QTest::addRow("2 MB of text") << "text"
                                  << "is too large (2097152 bytes)";
}

void TestHelpFaults::helpFileFaults()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const QString path = programFolder() + "/zelq.HLP";
    if (kind == "directory" || kind == "large") {
        QVERIFY(makeBadFile(kind, path, 200 * 1024 * 1024));
    } else if (kind.startsWith("tables ") || kind.startsWith("lists ")) {
        const bool tables = kind.startsWith("tables ");
        const int depth = kind.section(' ', 1).toInt();
        const QByteArray open = tables ? "<table border=1><tr><td>" : "<ul><li>";
        const QByteArray close = tables ? "</td></tr></table>" : "</li></ul>";
        QVERIFY(writeFile(path, "<html><body>" + open.repeated(depth) + "deep"
                                    + close.repeated(depth) + "</body></html>"));
    } else if (kind.startsWith("side ")) {
        const int count = kind.section(' ', 1).toInt();
        QVERIFY(writeFile(path, "<html><body>"
                                    + QByteArray("<table border=1><tr><td><ul><li>side</td></tr>"
                                                 "</table>\n")
                                          .repeated(count)
                                    + "</body></html>"));
    } else if (kind == "text") {
        QByteArray text = "<html><body>";
        while (text.size() < 2 * 1024 * 1024 - 16)
            text += "<p>Help text.</p>\n";
        text += QByteArray(2 * 1024 * 1024 - 14 - text.size(), ' ') + "</body></html>";
        QVERIFY(writeFile(path, text));
    } else {
        QRandomGenerator random(7);
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QVERIFY(writeFile(path, bytes));
    }
    auto w = open();
    {
        // A stack overflow or an hour of layout fails here, not the whole run.
        HangGuard guard("Help on a help file that is no help file");
        ui(*w).mnuHelpHelp->trigger();
    }
    if (says.isEmpty()) {
        QVERIFY2(boxes_->texts.isEmpty(), qPrintable(boxes_->texts.join('\n')));
        QVERIFY(ui(*w).helpWindow());
        QVERIFY(ui(*w).helpWindow()->isVisible());
    } else {
        QCOMPARE(boxes_->texts.size(), 1);
        QCOMPARE(boxes_->titles[0], QString("Vintora"));
        QCOMPARE(boxes_->texts[0], QString("The help file %1 %2.").arg(path, says));
        QVERIFY(!ui(*w).helpWindow() || !ui(*w).helpWindow()->isVisible());
    }
    // The clocks go on, and the program ends as usual.
    ui(*w).Timer_Timer();
    QCOMPARE(ui(*w).HomeDigitalTime[0]->text(), QString("01/07/2026 14:05"));
    exitWindow(*w);
}

namespace {

// Catches what the help hands to the desktop, in place of a web browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Clicks the link whose text is given, as a user clicks it in the help window.
void clickLink(QTextBrowser *browser, const QString &text)
{
    QTextCursor found = browser->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor middle(browser->document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QRect at = browser->cursorRect(middle);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at.center());
}

} // namespace

void TestHelpFaults::helpReadsOnlyItsFolder()
{
    // A help file from outside the program asks for pictures and pages from anywhere:
    // only regular files inside its own folder are read, web links go to the desktop,
    // and anything else is refused with a word.
    const QString folder = programFolder();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(folder + "/inside.png"));
    QVERIFY(picture.save(dir_->filePath("outside.png")));
    QVERIFY(QFile::link(dir_->filePath("outside.png"), folder + "/link.png"));
    // A folder beside the help's whose name begins with the help folder's name.
    QVERIFY(writeFile(folder + "-private/notes.htm",
                      "<html><body><p>Private notes.</p></body></html>"));
    QCOMPARE(::mkfifo(QFile::encodeName(folder + "/fifo.png").constData(), 0600), 0);
    QVERIFY(writeFile(folder + "/page2.html",
                      "<html><body><p>The second page.</p><a name=\"part\"></a></body></html>"));
    QVERIFY(writeFile(folder + "/deep.html", "<html><body>"
                                                 + QByteArray("<table><tr><td>").repeated(40) + "x"
                                                 + "</body></html>"));
    QVERIFY(
        writeFile(folder + "/zelq.HLP",
                  "<html><body><h1>Help</h1>"
                  "<img src=\"/dev/zero\"><img src=\"file:///dev/zero\"><img src=\"fifo.png\">"
                  "<img src=\"../outside.png\"><img src=\"link.png\"><img src=\"inside.png\">"
                  "<p><a href=\"file:///dev/zero\">zero</a> <a href=\"file:///etc/passwd\">"
                  "passwd</a> <a href=\"ftp://example.org/x\">ftp</a> <a "
                  "href=\"https://example.org/help?a=1\">web</a> <a href=\"deep.html\">deep</a> "
                  "<a href=\"page2.html#part\">second</a> <a "
                  "href=\"../program-private/notes.htm\">private</a></p></body></html>"));
    UrlCatcher desktop;
    QDesktopServices::setUrlHandler("https", &desktop, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });

    auto w = open();
    w->show();
    alarm(60); // /dev/zero or a FIFO read would never end
    ui(*w).mnuHelpHelp->trigger();
    HelpWindow *help = ui(*w).helpWindow();
    QVERIFY(help && help->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QTextBrowser *browser = help->browser();
    QTextDocument *page = browser->document();
    // Each picture as the layout asks for it.
    const auto pictureOf = [page](const char *name) {
        const QVariant v = page->resource(QTextDocument::ImageResource, QUrl(name));
        if (v.typeId() == QMetaType::QByteArray)
            return QImage::fromData(v.toByteArray());
        return v.typeId() == QMetaType::QImage ? v.value<QImage>() : v.value<QPixmap>().toImage();
    };
    // A refused picture shows as one that is not there, which Qt takes as it stands.
    const QImage missing = pictureOf("not-there.png");
    QVERIFY(!missing.isNull());
    QVERIFY(missing.size() != picture.size());
    for (const char *refused : {"/dev/zero", "file:///dev/zero", "fifo.png", "../outside.png",
                                "link.png", "../program-private/notes.htm", "page2.html"})
        QVERIFY2(pictureOf(refused) == missing, refused);
    const QImage inside = pictureOf("inside.png");
    QCOMPARE(inside.size(), picture.size());
    QCOMPARE(inside.pixel(1, 1), picture.pixel(1, 1));

    const QString shown = browser->toPlainText();
    for (const char *link : {"zero", "passwd", "ftp", "private"}) {
        clickLink(browser, link);
        QCOMPARE(boxes_->texts.size(), 1);
        QCOMPARE(boxes_->titles.takeFirst(), QString("Vintora"));
        const QString said = boxes_->texts.takeFirst();
        QVERIFY2(said.startsWith("The help opens only its own pages and web links: ")
                     && said.endsWith("is neither, so it is not opened."),
                 qPrintable(said));
        QCOMPARE(browser->toPlainText(), shown);
    }
    clickLink(browser, "web");
    QCOMPARE(desktop.urls, QList<QUrl> {QUrl("https://example.org/help?a=1")});
    QVERIFY(boxes_->texts.isEmpty());
    clickLink(browser, "deep");
    QCOMPARE(boxes_->texts.size(), 1);
    QCOMPARE(boxes_->texts.takeFirst(),
             QString("The help file %1/deep.html is nested too deeply to be shown (tables 40 "
                     "deep; at most 8).")
                 .arg(folder));
    QCOMPARE(browser->toPlainText(), shown);
    clickLink(browser, "second");
    QVERIFY(boxes_->texts.isEmpty());
    QCOMPARE(browser->toPlainText().trimmed(), QString("The second page."));
    alarm(0);
    exitWindow(*w);
}

namespace {

// Every open and openat of this process, of all its threads, from start() to stop(), as
// strace attached to it sees them: the names made absolute by the folder strace gives.
class OpenRecorder {
public:
    // False, with what strace said, when it cannot attach here.
    bool start(const QString &log, QString *why)
    {
        log_ = log;
        // Yama's rule lets a process be traced by its parents only, unless it allows more.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        strace_.setProcessChannelMode(QProcess::MergedChannels);
        strace_.start("strace", {"-f", "-y", "-e", "trace=open,openat,openat2", "-e", "signal=none",
                                 "-s", "4096", "-o", log, "-p",
                                 QString::number(QCoreApplication::applicationPid())});
        // "Process N attached" once every thread is.
        QByteArray said;
        waitFor(
            [&] {
                said += strace_.readAll();
                return said.contains(" attached") || strace_.state() == QProcess::NotRunning;
            },
            30000);
        said += strace_.readAll();
        *why = strace_.error() == QProcess::FailedToStart
                   ? QStringLiteral("strace is not installed")
                   : QString::fromLocal8Bit(said).trimmed();
        return said.contains(" attached");
    }

    QStringList stop()
    {
        strace_.terminate();
        strace_.waitForFinished(30000);
        static const QRegularExpression call(
            R"(^\d+\s+open(?:at2?)?\((?:[^<",]*<([^>]*)>, )?"((?:[^"\\]|\\.)*)\")");
        QStringList names;
        const QString cwd = QDir::currentPath();
        for (const QString &line : QString::fromLocal8Bit(readFile(log_)).split('\n')) {
            const QRegularExpressionMatch m = call.match(line);
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(2);
            const QString base = m.captured(1).isEmpty() ? cwd : m.captured(1);
            names << QDir::cleanPath(name.startsWith('/') ? name : base + '/' + name);
        }
        return names;
    }

private:
    QString log_;
    QProcess strace_;
};

// How many pixels of the picture are mostly of the colour given.
int pixelsOf(const QImage &picture, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40
                 && std::abs(qBlue(p) - qBlue(colour)) < 40;
        }
    return n;
}

} // namespace

void TestHelpFaults::helpOpensNothingElse()
{
    // Help pages name pictures and a style sheet anywhere: a file elsewhere by its path
    // and by a file URL, a device, names that the working directory holds and the help
    // folder does not, FIFOs there, elsewhere and in the help folder (an open waits for a
    // writer for ever), and a folder beside the help's whose name begins with its name.
    // While two pages are shown, laid out and painted, every open of the process is
    // recorded: none lies outside the help folder, none is of a FIFO, and no picture from
    // outside shows.
    const QString folder = programFolder();
    const QString elsewhere = dir_->filePath("elsewhere");
    const QString sibling = folder + "-private";
    const QString cwd = dir_->filePath("cwd");
    for (const QString &f : {elsewhere, sibling, cwd})
        QVERIFY(QDir().mkpath(f));
    QImage red(6, 6, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage green(6, 6, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    QVERIFY(green.save(folder + "/inside.png"));
    for (const QString &path :
         {elsewhere + "/outside.png", sibling + "/notes.png", cwd + "/cwdonly.png"})
        QVERIFY(red.save(path));
    QVERIFY(writeFile(elsewhere + "/outside.css", "body { background-color: #ff0000; }"));
    for (const QString &path :
         {elsewhere + "/pipe.png", cwd + "/cwdpipe.png", folder + "/fifo.png"})
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray outside = QFile::encodeName(elsewhere);
    QVERIFY(writeFile(folder + "/zelq.HLP",
                      "<html><head><link rel=\"stylesheet\" href=\"" + outside
                          + "/outside.css\"></head><body><p><img src=\"" + outside
                          + "/outside.png\"><img src=\"file://" + outside
                          + "/outside.png\"><img src=\"/dev/zero\"><img src=\"cwdonly.png\">"
                            "<img src=\"../program-private/notes.png\"><img src=\"fifo.png\">"
                            "<img src=\"inside.png\"></p><p><a href=\"page2.html\">more</a>"
                            "</p></body></html>"));
    QVERIFY(writeFile(folder + "/page2.html",
                      "<html><body><p>More.<img src=\"" + outside
                          + "/pipe.png\"><img src=\"cwdpipe.png\"><img src=\"inside.png\">"
                            "</p></body></html>"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd));
    const auto back = qScopeGuard([before] { QDir::setCurrent(before); });

    auto w = open();
    w->show();
    OpenRecorder recorder;
    QString why;
    if (!recorder.start(dir_->filePath("opens.log"), &why))
        QSKIP(qPrintable("strace cannot attach to this process here: " + why));
    QList<QImage> shown;
    {
        HangGuard guard("the help window on pages that name FIFOs");
        ui(*w).mnuHelpHelp->trigger();
        HelpWindow *help = ui(*w).helpWindow();
        QVERIFY(help && help->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QTextBrowser *browser = help->browser();
        browser->document()->documentLayout()->documentSize();
        shown << browser->viewport()->grab().toImage();
        clickLink(browser, "more");
        QVERIFY(browser->toPlainText().startsWith("More."));
        browser->document()->documentLayout()->documentSize();
        shown << browser->viewport()->grab().toImage();
    }
    const QStringList opened = recorder.stop();

    // Every bait lies in the test's folders or is /dev/zero; the program's libraries, fonts
    // and the like lie elsewhere.
    const QString tests = QDir(dir_->path()).canonicalPath() + '/';
    const QString help = QDir(folder).canonicalPath() + '/';
    QVERIFY2(opened.contains(help + "inside.png"), qPrintable(opened.join('\n')));
    QStringList wrong;
    for (const QString &name : opened) {
        const QString real = QFileInfo::exists(name) ? QFileInfo(name).canonicalFilePath() : name;
        struct stat st {};
        if (::stat(QFile::encodeName(name).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
            wrong << "the FIFO " + name;
        else if (real == "/dev/zero" || (real.startsWith(tests) && !real.startsWith(help)))
            wrong << name + " outside the help folder";
    }
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(), qPrintable("opened: " + wrong.join(", ")));
    for (const QImage &page : shown) {
        QVERIFY(pixelsOf(page, qRgb(0, 255, 0)) > 0);
        QCOMPARE(pixelsOf(page, qRgb(255, 0, 0)), 0);
    }
    QVERIFY(boxes_->texts.isEmpty());
    exitWindow(*w);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestHelpFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_helpfaults.moc"
