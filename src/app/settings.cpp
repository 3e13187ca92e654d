#include "app/settings.h"

#include "core/regularfile.h"

#include "core/rounding.h"
#include "core/variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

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

// QSettings reads anything as INI text without complaint: binary data and UTF-16 come
// back as keys of garbage. A settings file is UTF-8 text without NUL bytes.
bool looksLikeIniText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return !utf8.hasError();
}

// How QSettings spells one of the program's own keys in the file (letters, digits, blanks).
QByteArray escapedOwnKey(const QString &key)
{
    return key.toLatin1().replace(' ', "%20");
}

// A list of texts may come back from the file as a list of variants holding the same
// texts ("a, @String(\\0)" is read so, and QSettings writes a list with a NUL that way).
QVariant comparable(const QVariant &v)
{
    if (v.typeId() != QMetaType::QStringList)
        return v;
    QVariantList list;
    for (const QString &s : v.toStringList())
        list.append(s);
    return list;
}

bool sameEntries(const QMap<QString, QVariant> &a, const QMap<QString, QVariant> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (i.key() != j.key() || comparable(i.value()) != comparable(j.value()))
            return false;
    }
    return true;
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

IniParse parseIni(const QByteArray &bytes, QMap<QString, QVariant> *entries)
{
    entries->clear();
    if (!looksLikeIniText(bytes))
        return IniParse::NotIni;
    // QSettings parses only files; a scratch copy of what was read and checked, so that
    // what is parsed is what was checked.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return IniParse::NoScratch;
    const QString path = scratch.filePath(QStringLiteral("read.conf"));
    QString error;
    if (!writeFileWhole(path, bytes, &error))
        return IniParse::NoScratch;
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return IniParse::NotIni;
    for (const QString &key : s.allKeys()) {
        // A line without a key ("=x", or a key of slashes) reads as a name with an empty
        // part, which QSettings refuses to write: kept, it would make every save fail.
        if (key.split(QLatin1Char('/')).contains(QString()))
            continue;
        entries->insert(key, s.value(key));
    }
    return IniParse::Parsed;
}

std::optional<QByteArray> formatIni(const QMap<QString, QVariant> &entries,
                                    const QList<QString> &ordered)
{
    // QSettings does the escaping of every value and of keys it does not know; it sorts
    // a section's keys by name, so the program's own lines are then put in their order.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return std::nullopt;
    const QString path = scratch.filePath(QStringLiteral("write.conf"));
    {
        QSettings s(path, QSettings::IniFormat);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
        if (s.status() != QSettings::NoError)
            return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray written = f.readAll();
    // QSettings does not notice a file cut short: what it wrote must read back whole.
    QMap<QString, QVariant> back;
    if (parseIni(written, &back) != IniParse::Parsed || !sameEntries(back, entries))
        return std::nullopt;
    QList<QByteArray> lines = written.split('\n');

    // Ordered keys by section, in their order.
    QList<QString> sections;
    QMap<QString, QList<QString>> keysOf;
    for (const QString &k : ordered) {
        const QString sec = k.section(QLatin1Char('/'), 0, 0);
        if (!keysOf.contains(sec))
            sections.append(sec);
        keysOf[sec].append(k.section(QLatin1Char('/'), 1));
    }
    for (const QString &sec : std::as_const(sections)) {
        const QByteArray header = '[' + sec.toLatin1() + ']';
        const qsizetype start = lines.indexOf(header);
        if (start < 0)
            continue;
        qsizetype end = start + 1;
        while (end < lines.size() && !lines[end].startsWith('['))
            ++end;
        QMap<QByteArray, QByteArray> own; // escaped key -> value as QSettings wrote it
        QSet<QByteArray> wanted;
        for (const QString &k : keysOf[sec])
            wanted.insert(escapedOwnKey(k));
        QList<QByteArray> rest;
        for (qsizetype i = start + 1; i < end; ++i) {
            const qsizetype eq = lines[i].indexOf('=');
            const QByteArray key = eq < 0 ? QByteArray() : lines[i].left(eq);
            if (eq >= 0 && wanted.contains(key))
                own.insert(key, lines[i].mid(eq + 1));
            else
                rest.append(lines[i]);
        }
        QList<QByteArray> section;
        for (const QString &k : keysOf[sec]) {
            const auto it = own.constFind(escapedOwnKey(k));
            if (it != own.cend())
                section.append(k.toLatin1() + '=' + *it);
        }
        section += rest;
        lines = lines.mid(0, start + 1) + section + lines.mid(end);
    }
    return lines.join('\n');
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
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath(); // a linked settings file is written where it is
    const QString folder = QFileInfo(target).absolutePath();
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

SettingsStore SettingsStore::load(const QString &path)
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
    const IniParse parsed = parseIni(bytes, &s.entries_);
    if (parsed == IniParse::NoScratch) {
        s.state_ = State::Untouchable;
        s.problem_ = QStringLiteral("The settings file %1 cannot be read: no temporary file "
                                    "could be written to read it.\n\n%2")
                         .arg(where, leaveAlone());
        return s;
    }
    if (parsed == IniParse::NotIni) {
        s.state_ = State::Corrupt;
        s.problem_ = QStringLiteral(
                         "The settings file %1 is not a settings file this program can read "
                         "(it holds binary data, or text that is not UTF-8).\n\nThis run starts "
                         "with the default settings. When it ends, the file is kept as %2 and "
                         "a new settings file is written.")
                         .arg(where, QDir::toNativeSeparators(path + QStringLiteral(".corrupt")));
        return s;
    }
    s.state_ = State::Loaded;
    return s;
}

SettingsStore SettingsStore::open()
{
    return load(settingsFilePath());
}

bool SettingsStore::contains(const QString &key) const
{
    return entries_.contains(fullKey(key));
}

std::optional<QString> SettingsStore::text(const QString &key) const
{
    const auto it = entries_.constFind(fullKey(key));
    if (it == entries_.cend() || !it->isValid())
        return std::nullopt;
    // An unquoted value with commas ("Washington, D.C.") reads back as a list.
    if (it->typeId() == QMetaType::QStringList)
        return it->toStringList().join(QStringLiteral(", "));
    // Every value is a text; one that Qt stored as another kind ("@Variant(...)") is not.
    if (it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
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
    QMap<QString, QVariant> entries = entries_;
    QList<QString> ordered;
    for (const auto &[key, value] : values) {
        entries.insert(fullKey(key), value);
        ordered.append(fullKey(key));
    }
    const auto bytes = formatIni(entries, ordered);
    if (!bytes) {
        *error = QStringLiteral("no temporary file could be written to prepare it");
        return false;
    }
    return writeFileWhole(path_, *bytes, error);
}

} // namespace vintora
