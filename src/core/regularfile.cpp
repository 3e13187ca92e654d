#include "core/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintora {

namespace {

QString kindOf(const struct stat &st)
{
    return S_ISDIR(st.st_mode)    ? QStringLiteral("a folder")
           : S_ISFIFO(st.st_mode) ? QStringLiteral("a pipe")
           : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                  : QStringLiteral("a device");
}

} // namespace

RegularFile readRegularFile(const QString &path, qint64 maxBytes)
{
    return readRegularFileAt(AT_FDCWD, QFile::encodeName(path), maxBytes, false);
}

RegularFile readRegularFileAt(int folder, const QByteArray &name, qint64 maxBytes, bool noFollow)
{
    RegularFile r;
    // What is no regular file is refused before it is opened: an open of a FIFO lets a
    // writer waiting at its other end go on, and a device may act on being opened. A link
    // not to be followed is left to the open, which refuses it as one.
    struct stat named {};
    if (::fstatat(folder, name.constData(), &named, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0
        && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) {
        r.kind = RegularFile::NotRegular;
        r.reason = kindOf(named);
        return r;
    }
    // Non-blocking, so that a FIFO swapped in since opens at once; the kind is then
    // checked again on what was opened.
    const int fd = ::openat(folder, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        r.kind = errno == ENOENT ? RegularFile::Missing : RegularFile::Failed;
        r.reason = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        r.kind = RegularFile::NotRegular;
        r.reason = kindOf(st);
    } else if (st.st_size > maxBytes) {
        r.kind = RegularFile::TooLarge;
        r.size = st.st_size;
    } else {
        // The size may change while reading: read to the end, never beyond the limit.
        QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        qsizetype used = 0;
        bool failed = false;
        for (;;) {
            if (used == bytes.size()) {
                if (used > maxBytes)
                    break;
                bytes.resize(qMin<qint64>(maxBytes + 1, qint64(used) * 2 + 4096));
            }
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                r.reason = QString::fromLocal8Bit(std::strerror(errno));
                failed = true;
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        if (!failed && used > maxBytes) {
            r.kind = RegularFile::TooLarge;
            r.size = used;
        } else if (!failed) {
            bytes.truncate(used);
            r.kind = RegularFile::Read;
            r.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return r;
}

QString regularFileError(const RegularFile &file)
{
    switch (file.kind) {
    case RegularFile::Read:
        return {};
    case RegularFile::Missing:
        return QStringLiteral("does not exist");
    case RegularFile::NotRegular:
        return QStringLiteral("is %1, not a regular file").arg(file.reason);
    case RegularFile::TooLarge:
        return QStringLiteral("is too large (%1 bytes)").arg(file.size);
    case RegularFile::Failed:
        return QStringLiteral("cannot be read (%1)").arg(file.reason);
    }
    // Reached only if kind holds none of the listed values.
    return {};
}

} // namespace vintora
