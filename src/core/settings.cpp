#include "core/settings.h"

#include "core/initext.h"

#include "core/regularfile.h"

#include "core/rounding.h"
#include "core/variant.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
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
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return !utf8.hasError();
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

// Makes folder and any missing folder above it, readable by this user alone, as the XDG
// rules ask of the folders a program creates for its settings.
bool makePrivateFolders(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makePrivateFolders(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0
           || (errno == EEXIST && QFileInfo(folder).isDir());
}

} // namespace

namespace {

// A temporary's six characters are letters and digits, never all small letters: such a
// name is left to the user (ZELQ.conf.backup).
bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6)
        return false;
    bool word = true;
    for (const QChar c : suffix) {
        const char16_t u = c.unicode();
        const bool lower = u >= 'a' && u <= 'z';
        if (!lower && !(u >= 'A' && u <= 'Z') && !(u >= '0' && u <= '9'))
            return false;
        word = word && lower;
    }
    return !word;
}

// Opens a new file beside target under a temporary's name. The name is whole from the
// start, never made and then changed: a run killed at any moment leaves only names
// that a later save recognises and removes.
int createTemporary(const QByteArray &target, QByteArray *temp)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    QRandomGenerator *random = QRandomGenerator::system();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first of the six is a capital or a digit, so the name is never a word.
        char suffix[6];
        suffix[0] = alphabet[random->bounded(36)];
        for (int i = 1; i < 6; ++i)
            suffix[i] = alphabet[random->bounded(int(sizeof alphabet - 1))];
        *temp = target + '.' + QByteArray(suffix, 6);
        const int fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Where a write of path goes: where its links lead, also to a file not made yet; empty
// for links that lead round in a loop.
QString writeTarget(const QString &path)
{
    QString target = path;
    QFileInfo info(path);
    for (int links = 0; info.isSymLink(); ++links) {
        if (links == 40)
            return {};
        target = info.symLinkTarget();
        info = QFileInfo(target);
    }
    return target;
}

// The folder as a message names it: where a link leads, when it does, since that is
// the folder that refuses.
QString folderInWords(const QString &folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    return QDir::toNativeSeparators(real.isEmpty() ? folder : real);
}

} // namespace

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // Qt's own writers report success for a file cut short (QSaveFile and QSettings both,
    // when the disk fills); every write and the sync are checked here instead.
    const auto failed = [error](const char *what) {
        *error = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what),
                                               QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // A linked settings file (dotfiles kept in a folder of their own) is written where
    // the link leads, so the link stays; that too when the file is not there yet. Only
    // the program's own folder is made: one that a link leads into is the user's.
    const QString target = writeTarget(path);
    if (target.isEmpty()) {
        errno = ELOOP;
        return failed("it is a link that leads to no file");
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (target != path && !QFileInfo(folder).isDir()) {
        *error = QStringLiteral("it links into the folder %1, which does not exist")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!makePrivateFolders(folder)) {
        *error =
            QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QByteArray temp;
    const int fd = createTemporary(QFile::encodeName(target), &temp);
    if (fd < 0) {
        const int saved = errno;
        *error = QStringLiteral("no new file can be made in the folder %1 (%2)")
                     .arg(folderInWords(folder), QString::fromLocal8Bit(std::strerror(saved)));
        return false;
    }
    struct stat old {};
    const QByteArray native = QFile::encodeName(target);
    if (::stat(native.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            failed("it could not be written whole");
            ::close(fd);
            ::unlink(temp.constData());
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        failed("it could not be written whole");
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    if (::close(fd) != 0) {
        failed("it could not be written whole");
        ::unlink(temp.constData());
        return false;
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int saved = errno;
        *error = QStringLiteral("the new file could not take its place in the folder %1 (%2)")
                     .arg(folderInWords(folder), QString::fromLocal8Bit(std::strerror(saved)));
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

QStringList removeStaleTemporaries(const QString &path, const timespec &olderThan)
{
    const QString target = writeTarget(path);
    if (target.isEmpty())
        return {};
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QLatin1Char('.');
    QStringList removed;
    const QDir folder(info.absolutePath());
    const QStringList names = folder.entryList({prefix + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || !isTemporarySuffix(QStringView(name).sliced(prefix.size())))
            continue;
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        // A file the writer made: regular (never a link), one name, this user's, and
        // left by a run before this one, never the write of another program now.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
            || st.st_uid != ::geteuid())
            continue;
        const bool older = st.st_mtim.tv_sec < olderThan.tv_sec
                           || (st.st_mtim.tv_sec == olderThan.tv_sec
                               && st.st_mtim.tv_nsec < olderThan.tv_nsec);
        if (older && ::unlink(native.constData()) == 0)
            removed.append(name);
    }
    return removed;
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

// Keeps a settings file that cannot be read under the first free name; never over one
// kept before, also when another program keeps one at the same moment.
bool keepCorrupt(const QString &path, QString *kept)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        *kept = corruptKeepName(path);
        const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(*kept);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
            == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: the name was free a moment ago.
        return ::rename(from.constData(), to.constData()) == 0;
    }
    return false;
}

// An exclusive lock on the settings folder while one program reads the file and puts
// its new one in place, so that two programs ending at once write one after the other.
// A lock on the folder leaves no file of its own behind. A lock that cannot be had (a
// file system without locks, a program stopped while it holds one) is waited for a
// while, then gone without: the file is still replaced whole.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
    {
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    const RegularFile file = readRegularFile(path, MaxSettingsFileBytes);
    switch (file.kind) {
    case RegularFile::Missing:
        s.state_ = State::Absent;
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
    clock_gettime(CLOCK_REALTIME, &s.loadedAt_);
    if (s.state_ == State::Corrupt)
        s.problem_ = corruptProblem(path, corruptKeepName(path));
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

bool SettingsStore::save(const QList<std::pair<QString, QString>> &values, QString *error,
                         QString *notice)
{
    if (state_ == State::NoHome || state_ == State::Untouchable)
        return true;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!makePrivateFolders(folder)) {
        *error =
            QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const FolderLock lock(folder);
    removeStaleTemporaries(path_, loadedAt_);

    // The file as it is now, not as start-up read it: a line the user added or changed
    // while the program ran is theirs to keep.
    const RegularFile now = readRegularFile(path_, MaxSettingsFileBytes);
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
            if (!keepCorrupt(path_, &kept)) {
                *error = QStringLiteral("it could not be kept as %1 first")
                             .arg(QDir::toNativeSeparators(kept));
                return false;
            }
            // Start-up said so already when it found the file so; else it changed meanwhile.
            if (state_ != State::Corrupt && notice)
                *notice = QStringLiteral("The settings file %1 was changed while the program "
                                         "ran into something that is not a settings file this "
                                         "program can read. It is kept as %2, and a new "
                                         "settings file is written.")
                              .arg(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(kept));
            bytes_.clear();
            ini_ = IniText();
            state_ = State::Absent;
        } else {
            bytes_ = now.bytes;
            ini_ = std::move(current.ini_);
        }
        break;
    }
    }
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
    QByteArray bytes = replaceIniEntries(bytes_, ini_, section(), names, lines);
    if (!readsBack(bytes))
        bytes = replaceIniEntries(bytes_, ini_, section(), names, lines, Placement::AtStart);
    if (!readsBack(bytes)) {
        *error = QStringLiteral("its values could not be written so as to read back");
        return false;
    }
    return writeFileWhole(path_, bytes, error);
}

} // namespace vintora
