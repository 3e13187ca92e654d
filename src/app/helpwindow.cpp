#include "app/helpwindow.h"

#include "clock/programicon.h"
#include "desktop/messages.h"
#include "core/regularfile.h"
#include "core/twips.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vintora {
namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The elements Qt lays out as a frame or a block of their own, each inside the one
// around it.
bool isBlockContainer(QByteArrayView name)
{
    static constexpr std::array<const char *, 9> names = {
        "table", "ul", "ol", "dl", "div", "blockquote", "center", "menu", "dir"};
    return std::any_of(names.begin(), names.end(), [name](const char *n) {
        return name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0;
    });
}

// The canonical path of a local file when it lies inside root, else empty. A file that
// is not there is placed by its folder, so that its page is reported missing.
QString insideRoot(const QString &path, const QString &root)
{
    const QFileInfo info(path);
    QString real = info.canonicalFilePath();
    if (real.isEmpty() && !info.isSymLink()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            real = folder + QLatin1Char('/') + info.fileName();
    }
    if (real.isEmpty() || root.isEmpty())
        return {};
    return real.startsWith(root + QLatin1Char('/')) ? real : QString();
}

// What a picture that cannot be shown shows: Qt's own mark for one, from its resources.
QImage missingPicture()
{
    static const QImage picture = [] {
        QImage mark(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (mark.isNull()) {
            mark = QImage(16, 16, QImage::Format_ARGB32);
            mark.fill(Qt::transparent);
        }
        return mark;
    }();
    return picture;
}

} // namespace

HelpNesting helpNesting(QByteArrayView html)
{
    HelpNesting deepest;
    HelpNesting now;
    // The open containers, innermost last: a table's end closes what is left open in it.
    QList<bool> open; // true for a table
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (html[i] != '<')
            continue;
        if (html.sliced(i).startsWith("<!--")) {
            const qsizetype end = html.indexOf("-->", i + 4);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        qsizetype j = i + 1;
        const bool closing = j < n && html[j] == '/';
        if (closing)
            ++j;
        const qsizetype start = j;
        while (j < n && isNameChar(html[j]))
            ++j;
        const QByteArrayView name = html.sliced(start, j - start);
        // To the tag's end, over quoted attribute values that may hold '>'.
        char quote = 0;
        while (j < n && (quote || html[j] != '>')) {
            if (quote && html[j] == quote)
                quote = 0;
            else if (!quote && (html[j] == '"' || html[j] == '\''))
                quote = html[j];
            ++j;
        }
        const bool selfClosing = j > 0 && j < n && html[j - 1] == '/';
        i = j;
        if (name.isEmpty() || !isBlockContainer(name) || selfClosing)
            continue;
        const bool table = name.compare("table", Qt::CaseInsensitive) == 0;
        if (!closing) {
            open.append(table);
            ++now.blocks;
            now.tables += table ? 1 : 0;
            deepest.blocks = std::max(deepest.blocks, now.blocks);
            deepest.tables = std::max(deepest.tables, now.tables);
            continue;
        }
        // An end tag closes the nearest open element of its kind and what it holds.
        for (qsizetype k = open.size() - 1; k >= 0; --k) {
            if (open[k] != table)
                continue;
            for (qsizetype m = open.size() - 1; m >= k; --m) {
                --now.blocks;
                now.tables -= open[m] ? 1 : 0;
            }
            open.resize(k);
            break;
        }
    }
    return deepest;
}

QString helpPageProblem(QByteArrayView html)
{
    const HelpNesting nesting = helpNesting(html);
    if (nesting.tables > MaxHelpTableNesting)
        return QStringLiteral("is nested too deeply to be shown (tables %1 deep; at most %2)")
            .arg(nesting.tables)
            .arg(MaxHelpTableNesting);
    if (nesting.blocks > MaxHelpBlockNesting)
        return QStringLiteral("is nested too deeply to be shown (lists, tables and blocks %1 "
                              "deep; at most %2)")
            .arg(nesting.blocks)
            .arg(MaxHelpBlockNesting);
    return {};
}

HelpLink classifyHelpLink(const QUrl &link, const QString &currentPage, const QString &root,
                          QString *file)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return link.host().isEmpty() ? HelpLink::Refused : HelpLink::Web;
    const QUrl resolved = QUrl::fromLocalFile(currentPage).resolved(link);
    if (!resolved.isLocalFile() || !resolved.host().isEmpty())
        return HelpLink::Refused;
    const QString inside = insideRoot(resolved.toLocalFile(), root);
    if (inside.isEmpty())
        return HelpLink::Refused;
    *file = inside;
    return inside == QFileInfo(currentPage).canonicalFilePath() ? HelpLink::InPage : HelpLink::Page;
}

HelpBrowser::HelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Links are followed by the window, which checks where each leads.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
}

void HelpBrowser::setPage(const QString &page, const QString &root)
{
    page_ = page;
    root_ = root;
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    // Qt reads a resource by its name itself, wherever it is and whatever it is (a FIFO
    // hangs it for ever), when the answer is none or, for a picture, one it cannot
    // decode: a refused or broken one is answered with a value it takes as it stands.
    QString file;
    const HelpLink kind = classifyHelpLink(name, page_, root_, &file);
    RegularFile read;
    if (kind == HelpLink::Page || kind == HelpLink::InPage)
        read = readRegularFile(file, type == QTextDocument::HtmlResource ? MaxHelpFileBytes
                                                                         : MaxHelpResourceBytes);
    const bool ok = read.kind == RegularFile::Read;
    if (type == QTextDocument::ImageResource) {
        QImage picture;
        if (ok)
            picture.loadFromData(read.bytes);
        const QImage shown = picture.isNull() ? missingPicture() : picture;
        // In the window's thread a pixmap, as Qt's own loader gives, so that no paint
        // converts it again.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return QPixmap::fromImage(shown);
        return shown;
    }
    // A page or a style sheet: for Qt an empty one is one, not none.
    if (!ok || (type == QTextDocument::HtmlResource && !helpPageProblem(read.bytes).isEmpty()))
        return QByteArray("");
    return read.bytes;
}

HelpWindow::HelpWindow(QWidget *parent)
    // A window of the dialog kind, since Qt marks only those transient for their parent:
    // as a plain window the window manager put it below an On Top clock. It keeps the
    // buttons of a window, and is not modal.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      browser_(new HelpBrowser(this))
{
    setWindowTitle(QStringLiteral("Vintora Help"));
    setWindowIcon(programIcon());
    setAccessibleName(QStringLiteral("Vintora help"));
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::follow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(twipsSize(8400, 7800));
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool HelpWindow::load(const QString &path, QString *error)
{
    const QString root = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    browser_->setPage(path, root);
    if (!showPage(path, QString(), error)) {
        browser_->setPlainText(*error);
        return false;
    }
    return true;
}

bool HelpWindow::showPage(const QString &path, const QString &fragment, QString *error)
{
    const RegularFile file = readRegularFile(path, MaxHelpFileBytes);
    QString problem = file.kind == RegularFile::Read ? helpPageProblem(file.bytes)
                                                     : regularFileError(file);
    if (!problem.isEmpty()) {
        *error =
            QStringLiteral("The help file %1 %2.").arg(QDir::toNativeSeparators(path), problem);
        return false;
    }
    // The page is shown from what was read and checked, never fetched again by name.
    browser_->setPage(path, browser_->root());
    browser_->setHtml(QString::fromUtf8(file.bytes));
    if (fragment.isEmpty()) {
        browser_->moveCursor(QTextCursor::Start);
        browser_->ensureCursorVisible();
    } else {
        browser_->scrollToAnchor(fragment);
    }
    return true;
}

void HelpWindow::follow(const QUrl &link)
{
    QString file;
    QString error;
    switch (classifyHelpLink(link, browser_->page(), browser_->root(), &file)) {
    case HelpLink::InPage:
        if (link.hasFragment())
            browser_->scrollToAnchor(link.fragment());
        else
            browser_->verticalScrollBar()->setValue(0);
        return;
    case HelpLink::Page:
        if (!showPage(file, link.fragment(), &error))
            showWarning(this, error);
        return;
    case HelpLink::Web:
        if (!QDesktopServices::openUrl(link))
            showWarning(this, QStringLiteral("The link %1 could not be handed to a web browser.")
                                  .arg(link.toDisplayString()));
        return;
    case HelpLink::Refused:
        showWarning(this, QStringLiteral("The help opens only its own pages and web links: %1 "
                                         "is neither, so it is not opened.")
                              .arg(link.toDisplayString()));
        return;
    }
}

} // namespace vintora
