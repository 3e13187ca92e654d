#include "app/helpwindow.h"

#include "clock/programicon.h"
#include "core/regularfile.h"
#include "core/twips.h"

#include <QDir>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vintora {

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Vintora Help"));
    setWindowIcon(programIcon());
    setAccessibleName(QStringLiteral("Vintora help"));
    // Links inside the file move within it; nothing is fetched from elsewhere.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(twipsSize(8400, 7800));
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool HelpWindow::load(const QString &path, QString *error)
{
    const RegularFile file = readRegularFile(path, MaxHelpFileBytes);
    if (file.kind != RegularFile::Read) {
        *error = QStringLiteral("The help file %1 %2.")
                     .arg(QDir::toNativeSeparators(path), regularFileError(file));
        browser_->setPlainText(*error);
        return false;
    }
    // The file is shown from what was read, never fetched again by name: a relative
    // link or image would otherwise be opened without the checks above.
    browser_->setSearchPaths({});
    browser_->setHtml(QString::fromUtf8(file.bytes));
    browser_->moveCursor(QTextCursor::Start);
    browser_->ensureCursorVisible();
    return true;
}

} // namespace vintora
