// The help window: the program's help file, HTML, shown at its contents in a window of
// its own beside the clock. It reads the file each time it is opened, so a help file
// replaced while the program runs shows at once.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace vintora {

// Largest help file read; the shipped one is a few kilobytes.
constexpr qint64 MaxHelpFileBytes = 4 * 1024 * 1024;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Loads the file at path and scrolls to its top, its contents. False, with what was
    // wrong in words naming the file, when it cannot be read; the window then says so
    // itself.
    bool load(const QString &path, QString *error);

    QTextBrowser *browser() const { return browser_; }

private:
    QTextBrowser *browser_;
};

} // namespace vintora
