#include "core/settings.h"

#include "core/initext.h"

#include "core/regularfile.h"
#include "core/settingsfolder.h"

#include "core/rounding.h"
#include "core/variant.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace vintora {
namespace {

QString section()
{
    return QString::fromLatin1(SettingsSection);
}

QString fullKey(const QString &key)
{
    return section() + QLatin1Char('/') + key;
}

// Anything reads as INI text without complaint: binary data and UTF-16 come back as
// keys of garbage. A settings file is UTF-8 text without NUL bytes.
bool looksLikeIniText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    return bytes.isValidUtf8();
}

const QString &leaveAlone()
{
    static const QString s = QStringLiteral(
        "It is left as it is: this run starts with the default settings and does not "
        "keep its settings when it ends.");
    return s;
}

} // namespace

std::optional<bool> flagFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // A flag written as its number: True is -1, False 0; 1 is how many write True.
    if (t == QLatin1String("-1") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString flagText(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<std::int32_t> wholeNumberFromText(const QString &text, std::int32_t min,
                                                std::int32_t max)
{
    const auto n = numberFromText(text);
    if (!n)
        return std::nullopt;
    const auto v = toInt32(*n);
    if (!v || *v < min || *v > max)
        return std::nullopt;
    return v;
}

std::optional<double> numberFromText(const QString &text)
{
    // parseNumber takes plain decimal forms only and no value beyond a double.
    const auto v = parseNumber(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString userConfigFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QDir::rootPath())
        return {};
    return QDir::cleanPath(home) + QStringLiteral("/.config");
}

QString noConfigFolderReason()
{
    if (!userConfigFolder().isEmpty())
        return {};
    const QString home = qEnvironmentVariable("HOME");
    QString reason;
    if (home.isEmpty())
        reason = QStringLiteral("No home folder is set (HOME is empty)");
    else if (!QDir::isAbsolutePath(home))
        reason = QStringLiteral("The home folder HOME=%1 is not an absolute path").arg(home);
    else
        reason = QStringLiteral("The home folder HOME=%1 is the root of the file system").arg(home);
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        reason += QStringLiteral(", and XDG_CONFIG_HOME=%1 is not an absolute path").arg(xdg);
    return reason;
}

QString settingsFilePath()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZELQ/ZELQ.conf");
}

QStringList systemSettingsFilePaths()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    QStringList paths;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            paths << QDir::cleanPath(dir) + QStringLiteral("/ZELQ/ZELQ.conf");
    return paths;
}

namespace {

// The name a write gives its new file while it takes its place over the old one: hidden,
// with a fixed word no user would choose, so that the sweep takes only these.
const QByteArray TemporaryWord = ".vintora-tmp-";
constexpr int TemporaryRandomChars = 6;

QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name + TemporaryWord;
}

bool isTemporaryName(const QByteArray &entry, const QByteArray &name)
{
    const QByteArray prefix = temporaryPrefix(name);
    if (entry.size() != prefix.size() + TemporaryRandomChars || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

QByteArray randomTemporaryName(const QByteArray &name)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray out = temporaryPrefix(name);
    for (int i = 0; i < TemporaryRandomChars; ++i)
        out += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    return out;
}

// Gives the unnamed file fd the name name in folder; false with errno set (EEXIST when
// the name is taken).
bool linkUnnamed(int fd, int folder, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // No /proc: the superuser may link by the descriptor itself.
    return ::linkat(fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0;
}

enum class Placed { Written, Failed, Changed };

// Writes bytes as the file name in folder, all or nothing. The new file has no name while
// it is written and synced (a file system without unnamed files: a temporary's name), and
// takes its place by one rename, so a kill at any moment leaves the old file or the new
// one, and nothing beside it but, for an instant, the temporary's name. unchanged() is
// asked last, before the new file takes its place: false leaves the old file as it is.
Placed writeInFolder(const SettingsFolder &folder, const QByteArray &bytes, QString *error,
                     const std::function<bool()> &unchanged = {})
{
    const int dir = folder.fd();
    const QByteArray name = folder.name();
    const QString where = QDir::toNativeSeparators(folder.folderPath());
    const auto failed = [error](const QString &what, int saved) {
        *error = QStringLiteral("%1 (%2)").arg(what, QString::fromLocal8Bit(std::strerror(saved)));
        return Placed::Failed;
    };
    QByteArray temp; // the new file's name while it has one of its own
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = randomTemporaryName(name);
            fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return failed(QStringLiteral("no new file can be made in the folder %1").arg(where), errno);
    const auto discard = [&](const QString &what, int saved) {
        ::close(fd);
        if (!temp.isEmpty())
            ::unlinkat(dir, temp.constData(), 0);
        return failed(what, saved);
    };
    struct stat old {};
    if (::fstatat(dir, name.constData(), &old, 0) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // Qt's own writers report success for a file cut short (QSaveFile and QSettings both,
    // when the disk fills); every write and the sync are checked here instead.
    const QString notWhole = QStringLiteral("it could not be written whole");
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return discard(notWhole, n == 0 ? ENOSPC : errno);
        done += n;
    }
    if (::fsync(fd) != 0)
        return discard(notWhole, errno);
    if (unchanged && !unchanged()) {
        ::close(fd);
        if (!temp.isEmpty())
            ::unlinkat(dir, temp.constData(), 0);
        return Placed::Changed;
    }
    const QString noPlace =
        QStringLiteral("the new file could not take its place in the folder %1").arg(where);
    if (temp.isEmpty()) {
        // Straight into place where there is no file yet; else under a name of its own
        // first, since a link never replaces a name.
        if (!linkUnnamed(fd, dir, name)) {
            if (errno != EEXIST)
                return discard(noPlace, errno);
            for (int attempt = 0;; ++attempt) {
                temp = randomTemporaryName(name);
                if (linkUnnamed(fd, dir, temp))
                    break;
                if (errno != EEXIST || attempt == 100) {
                    temp.clear();
                    return discard(noPlace, errno);
                }
            }
        }
    }
    if (::close(fd) != 0) {
        fd = -1;
        const int saved = errno;
        if (!temp.isEmpty())
            ::unlinkat(dir, temp.constData(), 0);
        return failed(notWhole, saved);
    }
    if (!temp.isEmpty() && ::renameat(dir, temp.constData(), dir, name.constData()) != 0) {
        const int saved = errno;
        ::unlinkat(dir, temp.constData(), 0);
        return failed(noPlace, saved);
    }
    // The new name itself reaches the disk with its folder.
    ::fsync(dir);
    return Placed::Written;
}

QStringList sweepTemporaries(const SettingsFolder &folder, const timespec &olderThan)
{
    QStringList removed;
    const int listing = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return removed;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return removed;
    }
    while (const dirent *e = ::readdir(entries)) {
        const QByteArray entry(e->d_name);
        if (!isTemporaryName(entry, folder.name()))
            continue;
        struct stat st {};
        // A file the writer made: regular (never a link), one name, this user's, and
        // left by a run before this one, never the write of another program now.
        if (::fstatat(folder.fd(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
            continue;
        const bool older = st.st_mtim.tv_sec < olderThan.tv_sec
                           || (st.st_mtim.tv_sec == olderThan.tv_sec
                               && st.st_mtim.tv_nsec < olderThan.tv_nsec);
        if (older && ::unlinkat(folder.fd(), entry.constData(), 0) == 0)
            removed.append(QFile::decodeName(entry));
    }
    ::closedir(entries);
    return removed;
}

} // namespace

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // A linked settings file (dotfiles kept in a folder of their own) is written where
    // the link leads, so the link stays; that too when the file is not there yet. Only
    // the program's own folder is made: one that a link leads into is the user's.
    const SettingsFolder folder = SettingsFolder::open(path, SettingsFolder::Make::OwnPath);
    if (folder.state() != SettingsFolder::State::Open) {
        *error = folder.refusal();
        return false;
    }
    return writeInFolder(folder, bytes, error) == Placed::Written;
}

QStringList removeStaleTemporaries(const QString &path, const timespec &olderThan)
{
    const SettingsFolder folder = SettingsFolder::open(path, SettingsFolder::Make::None);
    if (folder.state() != SettingsFolder::State::Open)
        return {};
    return sweepTemporaries(folder, olderThan);
}

QString corruptKeepName(const QString &path)
{
    const QString first = path + QStringLiteral(".corrupt");
    struct stat st {};
    if (::lstat(QFile::encodeName(first).constData(), &st) != 0)
        return first;
    for (int n = 1;; ++n) {
        const QString next = first + QLatin1Char('.') + QString::number(n);
        if (::lstat(QFile::encodeName(next).constData(), &st) != 0)
            return next;
    }
}

namespace {

// The first free name of name.corrupt, name.corrupt.1, .2 ... in folder.
QByteArray corruptKeepNameIn(int folder, const QByteArray &name)
{
    const QByteArray first = name + ".corrupt";
    struct stat st {};
    if (::fstatat(folder, first.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return first;
    for (int n = 1;; ++n) {
        const QByteArray next = first + '.' + QByteArray::number(n);
        if (::fstatat(folder, next.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return next;
    }
}

// Keeps a settings file that cannot be read under the first free name; never over one
// kept before, also when another program keeps one at the same moment.
bool keepCorrupt(const SettingsFolder &folder, QString *kept)
{
    const int dir = folder.fd();
    const QByteArray from = folder.name();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray to = corruptKeepNameIn(dir, from);
        *kept = folder.folderPath() + QLatin1Char('/') + QFile::decodeName(to);
        if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: the name was free a moment ago.
        return ::renameat(dir, from.constData(), dir, to.constData()) == 0;
    }
    return false;
}

// An exclusive lock on the settings folder while one program reads the file and puts
// its new one in place, so that two programs ending at once write one after the other.
// A lock on the folder leaves no file of its own behind. A lock that cannot be had (a
// file system without locks, a program stopped while it holds one) is waited for a
// while, then gone without: the file is still replaced whole. whileWaiting is called
// every few milliseconds of the wait (to keep a window painted).
class FolderLock {
public:
    FolderLock(int folder, const std::function<void()> &whileWaiting)
    {
        fd_ = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        QDeadlineTimer deadline(WaitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            if (whileWaiting)
                whileWaiting();
            const timespec pause {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    static constexpr int WaitMs = 10000;
    int fd_ = -1;
};

QString corruptProblem(const QString &path, const QString &kept)
{
    return QStringLiteral("The settings file %1 is not a settings file this program can read "
                          "(it holds binary data, or text that is not UTF-8).\n\nThis run "
                          "starts with the default settings. When it ends, the file is kept "
                          "as %2 and a new settings file is written.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(kept));
}

} // namespace

SettingsStore SettingsStore::load(const QString &path, const QStringList &systemPaths)
{
    SettingsStore s = loadUserFile(path);
    s.readSystemFiles(systemPaths);
    return s;
}

void SettingsStore::readSystemFiles(const QStringList &paths)
{
    // An administrator's file that cannot serve is named and passed over; the user's
    // own settings and the built-in defaults still hold.
    QStringList problems;
    for (const QString &path : paths) {
        const QString where = QDir::toNativeSeparators(path);
        const RegularFile file = readRegularFile(path, MaxSettingsFileBytes);
        // A folder this user may not search hides the file as well as its absence does.
        if (file.kind == RegularFile::Missing
            || (file.kind == RegularFile::Failed && !QFileInfo::exists(path)))
            continue;
        if (file.kind == RegularFile::Read && looksLikeIniText(file.bytes)) {
            IniText ini = readIniText(file.bytes);
            if (ini.wellFormed) {
                system_.append(std::move(ini));
                continue;
            }
        }
        problems << QStringLiteral("The system-wide settings file %1 is not one this program "
                                   "can read; its defaults are not used.")
                        .arg(where);
    }
    if (!problems.isEmpty())
        problem_ += (problem_.isEmpty() ? QString() : QStringLiteral("\n\n"))
                    + problems.join(QStringLiteral("\n\n"));
}

SettingsStore SettingsStore::loadUserFile(const QString &path)
{
    SettingsStore s;
    s.path_ = path;
    if (path.isEmpty()) {
        s.state_ = State::NoHome;
        QString reason = noConfigFolderReason();
        if (reason.isEmpty())
            reason = QStringLiteral("No folder for the settings is known");
        s.problem_ = QStringLiteral("%1, so there is no place for the settings file. This run "
                                    "starts with the default settings, and its settings last "
                                    "only until it ends.")
                         .arg(reason);
        return s;
    }
    const QString where = QDir::toNativeSeparators(path);
    const SettingsFolder folder = SettingsFolder::open(path, SettingsFolder::Make::None);
    if (folder.state() == SettingsFolder::State::Refused) {
        // Another user's link or folder: what it holds is not this user's to read or run
        // (the Editor line), nor to write.
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 is not used: %2.\n\n%3")
                         .arg(where, folder.refusal(), leaveAlone());
        return s;
    }
    if (folder.state() == SettingsFolder::State::Unreachable) {
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 cannot be read: %2.\n\n%3")
                         .arg(where, folder.reason(), leaveAlone());
        return s;
    }
    const RegularFile file = folder.state() == SettingsFolder::State::Missing
                                 ? RegularFile {RegularFile::Missing, {}, {}, 0}
                                 : readRegularFileAt(folder.fd(), folder.name(),
                                                     MaxSettingsFileBytes, true);
    const FileStamp stamp = folder.state() == SettingsFolder::State::Missing
                                ? FileStamp {}
                                : stampOf(folder.fd(), folder.name());
    switch (file.kind) {
    case RegularFile::Missing:
        s.state_ = State::Absent;
        s.seen_ = stamp;
        s.seenKnown_ = true;
        clock_gettime(CLOCK_REALTIME, &s.loadedAt_);
        return s;
    case RegularFile::NotRegular:
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 is %2, not a regular file.\n\n%3")
                         .arg(where, file.reason, leaveAlone());
        return s;
    case RegularFile::TooLarge:
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 is too large to be a settings "
                                    "file (%2 bytes).\n\n%3")
                         .arg(where, QString::number(file.size), leaveAlone());
        return s;
    case RegularFile::Failed:
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 cannot be read: %2.\n\n%3")
                         .arg(where, file.reason, leaveAlone());
        return s;
    case RegularFile::Read:
        break;
    }
    s = fromBytes(path, file.bytes);
    s.seen_ = stamp;
    s.seenKnown_ = true;
    clock_gettime(CLOCK_REALTIME, &s.loadedAt_);
    if (s.state_ == State::Corrupt)
        s.problem_ = corruptProblem(path, corruptKeepName(folder.filePath()));
    return s;
}

SettingsStore SettingsStore::fromBytes(const QString &path, const QByteArray &bytes)
{
    SettingsStore s;
    s.path_ = path;
    const QString where = QDir::toNativeSeparators(path);
    const bool isText = looksLikeIniText(bytes);
    IniText ini = isText ? readIniText(bytes) : IniText();
    if (!isText || !ini.wellFormed) {
        s.state_ = State::Corrupt;
        s.problem_ = corruptProblem(path, path + QStringLiteral(".corrupt"));
        return s;
    }
    s.bytes_ = bytes;
    s.ini_ = std::move(ini);
    s.state_ = State::Loaded;
    return s;
}

SettingsStore SettingsStore::open()
{
    return load(settingsFilePath(), systemSettingsFilePaths());
}

const IniEntry *SettingsStore::entry(const QString &key) const
{
    if (const IniEntry *own = findIniEntry(ini_, fullKey(key)))
        return own;
    for (const IniText &system : system_)
        if (const IniEntry *e = findIniEntry(system, fullKey(key)))
            return e;
    return nullptr;
}

bool SettingsStore::contains(const QString &key) const
{
    return entry(key) != nullptr;
}

std::optional<QString> SettingsStore::text(const QString &key) const
{
    // Every value is a text; one of Qt's typed forms ("@Variant(...)") is not.
    const IniEntry *e = entry(key);
    return e ? e->text : std::nullopt;
}

std::optional<QString> SettingsStore::ownLine(const QString &key) const
{
    const IniEntry *e = entry(key);
    if (!e)
        return std::nullopt;
    const QByteArrayView entryBytes = QByteArrayView(bytes_).sliced(e->begin);
    const qsizetype equals = entryBytes.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    qsizetype begin = equals + 1, end = begin;
    while (end < entryBytes.size() && entryBytes[end] != '\n' && entryBytes[end] != '\r')
        ++end;
    const auto blank = [](char c) {
        return c == ' ' || c == '\t';
    };
    while (begin < end && blank(entryBytes[begin]))
        ++begin;
    while (end > begin && blank(entryBytes[end - 1]))
        --end;
    return QString::fromUtf8(entryBytes.sliced(begin, end - begin));
}

std::optional<bool> SettingsStore::flag(const QString &key) const
{
    const auto t = text(key);
    return t ? flagFromText(*t) : std::nullopt;
}

std::optional<std::int32_t> SettingsStore::wholeNumber(const QString &key, std::int32_t min,
                                                       std::int32_t max) const
{
    const auto t = text(key);
    return t ? wholeNumberFromText(*t, min, max) : std::nullopt;
}

std::optional<double> SettingsStore::number(const QString &key) const
{
    const auto t = text(key);
    return t ? numberFromText(*t) : std::nullopt;
}

namespace {

// A file that changed since the program read it may be in the middle of a write (an
// editor that saves in place truncates the file and then writes it): it is taken once it
// has kept its size and times this long, waiting no longer than SteadyWaitMs in all.
constexpr int SteadyMs = 200;
constexpr int SteadyWaitMs = 2000;

// Sleeps ms milliseconds, calling whileWaiting every few of them.
void pause(int ms, const std::function<void()> &whileWaiting)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        if (whileWaiting)
            whileWaiting();
        const qint64 left = qMin<qint64>(10, until.remainingTime());
        const timespec step {0, long(left) * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
}

// The lines of text that are not the entries named in names and not blank: the user's.
qsizetype userLines(const QByteArray &text, const IniText &ini, const QList<QString> &names)
{
    QList<bool> own(text.size(), false);
    for (const IniEntry &e : ini.entries) {
        if (names.contains(e.name))
            for (qsizetype i = e.begin; i < e.end; ++i)
                own[i] = true;
    }
    qsizetype count = 0;
    bool counted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            counted = false;
        } else if (!counted && !own[i] && c != ' ' && c != '\t') {
            ++count;
            counted = true;
        }
    }
    return count;
}

} // namespace

FileStamp stampOf(int folder, const QByteArray &name)
{
    FileStamp f;
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return f;
    f.exists = true;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.size = st.st_size;
    f.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    f.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    return f;
}

bool SettingsStore::save(const QList<std::pair<QString, QString>> &values, QString *error,
                         QString *notice, const std::function<void()> &whileWaiting)
{
    if (state_ == State::NoHome || state_ == State::Untouchable)
        return true;
    const SettingsFolder folder = SettingsFolder::open(path_, SettingsFolder::Make::OwnPath);
    if (folder.state() != SettingsFolder::State::Open) {
        *error = folder.refusal();
        return false;
    }
    const FolderLock lock(folder.fd(), whileWaiting);
    sweepTemporaries(folder, loadedAt_);

    QList<QString> names;
    QList<QByteArray> lines;
    for (const auto &[key, value] : values) {
        names.append(fullKey(key));
        lines.append(key.toUtf8() + '=' + iniEscapedText(value));
    }
    // What is written must read back as given, or an open quote in the file, or an
    // escaping slip, would lose a value.
    const auto readsBack = [&](const QByteArray &bytes) {
        const SettingsStore back = fromBytes(path_, bytes);
        for (const auto &[key, value] : values) {
            if (back.text(key) != value)
                return false;
        }
        return true;
    };
    const QString stillChanging =
        QStringLiteral("another program was still writing it after %1 seconds, so it is left "
                       "as it is")
            .arg(SteadyWaitMs / 1000);
    const QDeadlineTimer deadline(SteadyWaitMs);
    for (;;) {
        // The file as it is now, not as start-up read it: a line the user added or changed
        // while the program ran is theirs to keep. Once it holds still.
        FileStamp read = stampOf(folder.fd(), folder.name());
        if (!seenKnown_ || read != seen_) {
            for (;;) {
                pause(SteadyMs, whileWaiting);
                const FileStamp again = stampOf(folder.fd(), folder.name());
                if (again == read)
                    break;
                if (deadline.hasExpired()) {
                    *error = stillChanging;
                    return false;
                }
                read = again;
            }
        }
        const RegularFile now = readRegularFileAt(folder.fd(), folder.name(), MaxSettingsFileBytes,
                                                  true);
        if (stampOf(folder.fd(), folder.name()) != read) {
            seenKnown_ = false; // changed while it was read: wait for it again
            if (deadline.hasExpired()) {
                *error = stillChanging;
                return false;
            }
            continue;
        }
        switch (now.kind) {
        case RegularFile::Missing:
            bytes_.clear();
            ini_ = IniText();
            break;
        case RegularFile::NotRegular:
        case RegularFile::TooLarge:
        case RegularFile::Failed:
            *error = QStringLiteral("it %1 now, so it is left as it is").arg(regularFileError(now));
            return false;
        case RegularFile::Read: {
            SettingsStore current = fromBytes(path_, now.bytes);
            if (current.state_ == State::Corrupt) {
                QString kept;
                if (!keepCorrupt(folder, &kept)) {
                    *error = QStringLiteral("it could not be kept as %1 first")
                                 .arg(QDir::toNativeSeparators(kept));
                    return false;
                }
                // Start-up said so already when it found the file so; else it changed
                // meanwhile.
                if (state_ != State::Corrupt && notice)
                    *notice = QStringLiteral("The settings file %1 was changed while the program "
                                             "ran into something that is not a settings file this "
                                             "program can read. It is kept as %2, and a new "
                                             "settings file is written.")
                                  .arg(QDir::toNativeSeparators(path_),
                                       QDir::toNativeSeparators(kept));
                bytes_.clear();
                ini_ = IniText();
                state_ = State::Absent;
                read = stampOf(folder.fd(), folder.name());
            } else {
                bytes_ = now.bytes;
                ini_ = std::move(current.ini_);
            }
            break;
        }
        }
        QByteArray bytes = replaceIniEntries(bytes_, ini_, section(), names, lines);
        if (!readsBack(bytes))
            bytes = replaceIniEntries(bytes_, ini_, section(), names, lines, Placement::AtStart);
        if (!readsBack(bytes)) {
            *error = QStringLiteral("its values could not be written so as to read back");
            return false;
        }
        // Every line of the user's that the file holds is written back.
        if (userLines(bytes, readIniText(bytes), names) < userLines(bytes_, ini_, names)) {
            *error = QStringLiteral("not all of its other lines could be kept, so it is left as "
                                    "it is");
            return false;
        }
        const Placed placed = writeInFolder(
            folder, bytes, error, [&] { return stampOf(folder.fd(), folder.name()) == read; });
        if (placed == Placed::Failed)
            return false;
        if (placed == Placed::Changed) {
            seenKnown_ = false;
            if (deadline.hasExpired()) {
                *error = stillChanging;
                return false;
            }
            continue;
        }
        seen_ = stampOf(folder.fd(), folder.name());
        seenKnown_ = true;
        return true;
    }
}

} // namespace vintora
