#include "app/settings.h"

#include "app/regularfile.h"

#include "core/rounding.h"
#include "core/variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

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
    // A flag converted from a number: 0 is False, anything else True.
    if (const auto n = numberFromText(t))
        return *n != 0;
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
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return IniParse::NoScratch;
    f.close();
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return IniParse::NotIni;
    for (const QString &key : s.allKeys())
        entries->insert(key, s.value(key));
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
    QList<QByteArray> lines = f.readAll().split('\n');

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

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // QSaveFile writes a temporary file beside the target and renames it over the target
    // only once all of it is written; a folder that takes no new file fails it cleanly.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        *error = f.errorString();
        return false;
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
    const IniParse parsed = parseIni(file.bytes, &s.entries_);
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
    if (!it->canConvert<QString>())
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
