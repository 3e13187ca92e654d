/*
 * Watches one folder through inotify and hands its events out as text. The constructor opens a
 * non-blocking descriptor; readAll empties the kernel's queue into pending_, which next and drain
 * then take from in order of arrival. An event handed out is gone for later calls.
 */
#include "folderwatch.h"

#include <QDeadlineTimer>
#include <QFile>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FolderWatch::FolderWatch(const QString &folder, uint32_t mask)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Failure leaves fd_ at -1: poll ignores a negative descriptor, so next then waits out its
    // time and gives nullopt.
    if (fd_ >= 0 && inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderWatch::~FolderWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<QString> FolderWatch::next(int timeoutMs)
{
    if (!pending_.isEmpty())
        return pending_.takeFirst();
    pollfd p {fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    readAll();
    if (pending_.isEmpty())
        return std::nullopt;
    return pending_.takeFirst();
}

bool FolderWatch::waitForCreated(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The deadline covers the whole wait, and events that do not match are consumed.
    while (const auto event = next(int(qMax<qint64>(0, deadline.remainingTime())))) {
        if (event->startsWith(prefix))
            return true;
    }
    return false;
}

QStringList FolderWatch::drain()
{
    readAll();
    QStringList all = pending_;
    pending_.clear();
    return all;
}

void FolderWatch::readAll()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString name = e->len ? QFile::decodeName(e->name) : QString();
            pending_.append(name + ": " + QString::number(e->mask, 16));
            // Names are padded, so the step is the header plus len: 16 + 16 bytes for "a.txt".
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}
