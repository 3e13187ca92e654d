#include "core/settings.h"

#include "core/initext.h"

#include "core/regularfile.h"

#include "core/rounding.h"
#include "core/variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    QString target = path;
    QFileInfo info(path);
    for (int links = 0; info.isSymLink(); ++links) {
        if (links == 40) {
            errno = ELOOP;
            return failed("it is a link that leads to no file");
        }
        target = info.symLinkTarget();
        info = QFileInfo(target);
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
    QByteArray temp = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return failed("no new file can be made in its folder");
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
        failed("the new file could not take its place");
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
        s.problem_ = QStringLiteral(
            "No home folder is set (HOME is empty), so there is no place for the settings "
            "file. This run starts with the default settings, and its settings last only "
            "until it ends.");
        return s;
    }
    const QString where = QDir::toNativeSeparators(path);
    const RegularFile file = readRegularFile(path, MaxSettingsFileBytes);
    switch (file.kind) {
    case RegularFile::Missing:
        s.state_ = State::Absent;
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
    return fromBytes(path, file.bytes);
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
        s.problem_ =
            QStringLiteral("The settings file %1 is not a settings file this program can read "
                           "(it holds binary data, or text that is not UTF-8).\n\nThis run "
                           "starts with the default settings. When it ends, the file is kept "
                           "as %2 and a new settings file is written.")
                .arg(where, QDir::toNativeSeparators(path + QStringLiteral(".corrupt")));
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
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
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

bool SettingsStore::save(const QList<std::pair<QString, QString>> &values, QString *error)
{
    if (state_ == State::NoHome || state_ == State::Untouchable)
        return true;
    if (state_ == State::Corrupt) {
        const QString kept = path_ + QStringLiteral(".corrupt");
        QFile::remove(kept);
        if (QFile::exists(path_) && !QFile::rename(path_, kept)) {
            *error = QStringLiteral("it could not be kept as %1 first")
                         .arg(QDir::toNativeSeparators(kept));
            return false;
        }
        state_ = State::Absent;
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
