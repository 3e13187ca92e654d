// The folder a settings file is read from and written into, found the way the kernel
// finds it but one name at a time, so that what is checked is what is then used: a link
// is followed only when it belongs to the running user or to root (as the kernel's rule
// for links in sticky folders has it, which does not apply when a program follows links
// itself), and the folder the file lies in must belong to that user or root and be
// writable by nobody else. The folder is held open, and every later step (reading,
// writing, renaming, sweeping) works in it by name, never by a path looked up again.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vintora {

class SettingsFolder {
public:
    enum class Make {
        None,   // a missing folder is reported, nothing is made
        OwnPath // the folders of the path itself are made, private; never one a link leads into
    };
    enum class State {
        Open,        // fd() is the folder, name() the file's name in it (which may not exist yet)
        Missing,     // a folder on the way is not there (Make::None)
        Refused,     // another user's link or folder: refusal() says why
        Unreachable, // a folder on the way cannot be opened: reason() says why
    };

    static SettingsFolder open(const QString &path, Make make);

    SettingsFolder() = default;
    SettingsFolder(SettingsFolder &&other) noexcept;
    SettingsFolder &operator=(SettingsFolder &&other) noexcept;
    SettingsFolder(const SettingsFolder &) = delete;
    SettingsFolder &operator=(const SettingsFolder &) = delete;
    ~SettingsFolder();

    State state() const { return state_; }
    // The folder, opened for reading when it may be (a lock, a sync), else as a path.
    int fd() const { return fd_; }
    QByteArray name() const { return name_; }
    // The folder's path as it was reached, for messages.
    QString folderPath() const { return folder_; }
    QString filePath() const
    {
        return folder_ + (folder_.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
               + QFile::decodeName(name_);
    }
    // Why the file may not be used, as a message puts it after a colon: "it is reached
    // through the link ..., which belongs to another user (nobody)".
    QString refusal() const { return refusal_; }
    // For Unreachable, the system's word alone: "Not a directory".
    QString reason() const { return reason_; }

private:
    State state_ = State::Refused;
    int fd_ = -1;
    QByteArray name_;
    QString folder_;
    QString refusal_;
    QString reason_;
};

} // namespace vintora
