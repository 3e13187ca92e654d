// The help window: the program's help file, HTML, shown at its contents in a window of
// its own, transient for the clock so that it stays above it, also when the clock is On
// Top. It reads the file each time it is opened, so a help file replaced while the
// program runs shows at once. The help file comes from outside the program: the window
// reads only regular files of bounded size inside the help file's own folder, hands web
// links to the desktop, and refuses a page that Qt could not lay out in a moment.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace vintora {

// Largest help page read; the shipped one is a few kilobytes, and Qt lays out a megabyte
// of text in a tenth of a second.
constexpr qint64 MaxHelpFileBytes = 1024 * 1024;
// Largest picture or style sheet a page may show.
constexpr qint64 MaxHelpResourceBytes = 8 * 1024 * 1024;
// Qt's layout time doubles with each table nested in a table (16 take a second, 30 a
// day), and deep nesting of any block overflows its stack.
constexpr int MaxHelpTableNesting = 8;
constexpr int MaxHelpBlockNesting = 64;

// How deeply a page nests what Qt lays out as frames and blocks: tables, lists, block
// quotes, divisions; tables also by themselves.
struct HelpNesting {
    int blocks = 0;
    int tables = 0;
};
HelpNesting helpNesting(QByteArrayView html);

// What is wrong with a help page's bytes for showing, as a message puts it after "it"
// ("is nested too deeply..."); empty when it can be shown.
QString helpPageProblem(QByteArrayView html);

// What a link in the help leads to.
enum class HelpLink {
    InPage,  // an anchor of the page shown
    Page,    // another file inside the help file's folder
    Web,     // http or https: handed to the desktop
    Refused, // anything else: a file elsewhere, another scheme
};
// The link's kind and, for InPage and Page, the local file it leads to, resolved from the
// page shown (currentPage) and checked against root, the help file's folder (canonical).
HelpLink classifyHelpLink(const QUrl &link, const QString &currentPage, const QString &root,
                          QString *file);

// The help text itself: every picture and style sheet a page asks for goes through the
// same checks as a link, never fetched by Qt from wherever it names; a picture refused
// shows as a missing one.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    void setPage(const QString &page, const QString &root);
    QString page() const { return page_; }
    QString root() const { return root_; }
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString page_, root_;
};

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Loads the file at path and scrolls to its top, its contents. False, with what was
    // wrong in words naming the file, when it cannot be read or shown; the window then
    // says so itself.
    bool load(const QString &path, QString *error);

    QTextBrowser *browser() const { return browser_; }

private:
    // A link clicked in the text.
    void follow(const QUrl &link);
    // Shows the page at path inside the help's folder, at fragment when one is given.
    bool showPage(const QString &path, const QString &fragment, QString *error);

    HelpBrowser *browser_;
};

} // namespace vintora
