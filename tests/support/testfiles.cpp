/*
 * Makes, reads and compares the suites' files through Qt, and goes to Linux calls for what Qt does
 * not give: lstat for times to the nanosecond, O_TMPFILE and /proc for files without a name. Two
 * results of stampOf go to differences, and clockPassed tells when a further write is bound to
 * show in the times. newFileSign and writingNewFile both allow for a new file made either unnamed
 * or under a temporary name. Failure comes back as false, an empty value or a text, so the caller
 * has to check it.
 */
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The result is not looked at: a folder that could not be made lets the open below fail.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSnapshot stampOf(const QString &path)
{
    FileSnapshot s;
    s.ok = ::lstat(QFile::encodeName(path).constData(), &s.st) == 0;
    // Reading a FIFO could wait and a device might never end, so only regular files below 1048576
    // bytes are read. For the others bytes stays empty, and a new content shows in size and times
    // alone. lstat does not follow a link, so a link counts as one of these.
    if (s.ok && S_ISREG(s.st.st_mode) && s.st.st_size < 1024 * 1024)
        s.bytes = readFile(path);
    return s;
}

QString offsetText(int seconds)
{
    // The sign is taken off first, or the remainder would carry it too: -12600 gives 210 minutes,
    // so 3 and 30, "UTC-3:30".
    const int m = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60)
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

bool clockPassed(const FileSnapshot &s)
{
    // The kernel stamps files from its coarse clock.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Strictly later: a write within the same tick of the coarse clock would get an equal time and
    // go unseen.
    const auto later = [&now](const timespec &t) {
        return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec);
    };
    return later(s.st.st_mtim) && later(s.st.st_ctim);
}

QString differences(const FileSnapshot &a, const FileSnapshot &b)
{
    QStringList d;
    if (a.ok != b.ok)
        d << "existence";
    if (a.bytes != b.bytes)
        d << "bytes";
    // A file replaced by another with the same bytes still differs here. The device is compared
    // too, as inode numbers are unique only within one file system.
    if (a.st.st_ino != b.st.st_ino || a.st.st_dev != b.st.st_dev)
        d << "inode";
    if (a.st.st_mode != b.st.st_mode)
        d << "mode";
    if (a.st.st_size != b.st.st_size)
        d << "size";
    if (a.st.st_mtim.tv_sec != b.st.st_mtim.tv_sec || a.st.st_mtim.tv_nsec != b.st.st_mtim.tv_nsec)
        d << "modification time";
    if (a.st.st_ctim.tv_sec != b.st.st_ctim.tv_sec || a.st.st_ctim.tv_nsec != b.st.st_ctim.tv_nsec)
        d << "change time";
    return d.join(", ");
}

QStringList startSection(const QByteArray &text)
{
    QStringList lines;
    bool in = false;
    for (const QByteArray &line : text.split('\n')) {
        // Each header line decides anew, so the next section ends [Start], and a second [Start]
        // would add its lines. The match is exact: a space or carriage return after the bracket
        // keeps the section out.
        if (line.startsWith('['))
            in = line == "[Start]";
        else if (in && !line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

QStringList temporaries(const QString &folder)
{
    // The names begin with a dot, so without QDir::Hidden none would be listed.
    return QDir(folder).entryList({".ZELQ.conf.vintora-tmp-*"},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

NewFileSign newFileSign(const QString &folder)
{
    // A trial open shows whether the file system has unnamed files; closing it leaves nothing
    // behind. It is itself such an open, so a watch already set on the folder would report it.
    const int fd = ::openat(AT_FDCWD, QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY,
                            0600);
    if (fd < 0)
        return {IN_CREATE, QStringLiteral(".ZELQ.conf.vintora-tmp-")};
    ::close(fd);
    return {IN_OPEN, QStringLiteral("#")};
}

bool writingNewFile(qint64 pid, const QString &folder)
{
    if (!temporaries(folder).isEmpty())
        return true;
    // An unnamed file shows in /proc as "<folder>/#<inode> (deleted)".
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The kernel gives the full resolved path, so a folder reached through a link would not match.
    // "/#" keeps out a named file that was deleted while open.
    const QByteArray prefix = QFile::encodeName(folder) + "/#";
    for (const QString &fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + '/' + fd).constData(), target,
                                     sizeof target);
        // readlink writes no closing NUL, so the length comes from n. A descriptor that cannot be
        // read gives -1, hence an empty text that matches nothing.
        const QByteArray text(target, n > 0 ? int(n) : 0);
        if (text.startsWith(prefix) && text.endsWith(" (deleted)"))
            return true;
    }
    return false;
}

QString ownClockFile(const QByteArray &initial)
{
    // Made at the first call and removed at exit; later calls rewrite the same file and return the
    // same path.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clock"));
    if (!dir.isValid() || !writeFile(path, initial))
        return {};
    qputenv("FAKETIME_TIMESTAMP_FILE", QFile::encodeName(path));
    return path;
}

bool writeClockOffset(const QString &file, double seconds)
{
    QSaveFile f(file);
    // The number brings its own minus, so only the plus is added: 90 gives "+90.000", -1.5 gives
    // "-1.500".
    const QByteArray text = (seconds < 0 ? "" : "+") + QByteArray::number(seconds, 'f', 3) + '\n';
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

QString compileZones(const QString &source, const QString &folder)
{
    // zic comes with the C library's tools (Debian's essential libc-bin), in sbin.
    QString zic = QStandardPaths::findExecutable("zic");
    // An ordinary user's PATH often lacks the sbin folders.
    if (zic.isEmpty())
        zic = QStandardPaths::findExecutable("zic", {"/usr/sbin", "/sbin"});
    if (zic.isEmpty())
        return QStringLiteral("zic not found");
    QProcess p;
    // What zic itself prints goes straight to the test's output; the text returned below does not
    // hold it.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(zic, {"-d", folder, source});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("zic failed on %1: %2").arg(source, p.errorString());
    return {};
}

bool makeBadFile(const QString &kind, const QString &path, qint64 largeBytes,
                 const QByteArray &head)
{
    if (kind == "missing")
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (kind == "folder" || kind == "directory")
        return QDir().mkpath(path);
    if (kind == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    // Neither this nor mkfifo replaces what is there, so path must be free.
    if (kind == "zero")
        return QFile::link("/dev/zero", path);
    if (kind == "large") {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(largeBytes);
    }
    // The length is given because the NULs would end the text early. The literal is split after
    // \x7f, or the E would be read as one more hexadecimal digit.
    if (kind == "binary")
        return writeFile(path, QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10));
    if (kind == "unreadable")
        return writeFile(path, head) && QFile::setPermissions(path, QFileDevice::WriteOwner);
    return false;
}

void addBadFileRows(const QStringList &kinds, const QString &tooLarge)
{
    struct Row {
        const char *tag;
        const char *kind;
        QString reason;
    };
    const Row table[] = {
        {"missing", "missing", "cannot be read: No such file or directory"},
        {"folder", "folder", "cannot be read: it is a folder, not a regular file"},
        {"FIFO", "fifo", "cannot be read: it is a pipe, not a regular file"},
        {"link to /dev/zero", "zero", "cannot be read: it is a device, not a regular file"},
        {"too large", "large", tooLarge},
        {"binary", "binary", "is not a text file"},
        {"unreadable", "unreadable", "cannot be read: Permission denied"},
    };
    // The caller must have added both columns first. A kind the table lacks is passed over
    // silently, "directory" among them, as the table says "folder".
    for (const Row &row : table)
        if (kinds.contains(QLatin1String(row.kind)))
            QTest::addRow("%s", row.tag) << QString::fromLatin1(row.kind) << row.reason;
}
