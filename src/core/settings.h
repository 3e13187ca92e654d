// The settings store: the INI file $XDG_CONFIG_HOME/ZELQ/ZELQ.conf (by default under
// ~/.config), in the format QSettings reads and writes natively on Linux. It is read
// whole, once, at start-up and written whole, once, at shutdown; every value is a text.
// Keys the program does not own (the "Editor" key, other sections) are written back as
// they were read.
#pragma once

#include "core/initext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

namespace vintora {

// The keys of the "Start" section, as the file spells them.
namespace keys {
inline const QString AutoDst = QStringLiteral("Auto DST");
inline const QString Dst0 = QStringLiteral("DST 0");
inline const QString Dst0Bias = QStringLiteral("DST 0 Bias");
inline const QString UtcOffset = QStringLiteral("UTC Offset");
inline QString location(int n)
{
    return QStringLiteral("Location %1").arg(n);
}
inline QString dst(int n)
{
    return QStringLiteral("DST %1").arg(n);
}
inline const QString Large = QStringLiteral("Large");
inline const QString OnTop = QStringLiteral("On Top");
inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Editor = QStringLiteral("Editor");
inline const QString AutoDstLocations = QStringLiteral("Auto DST Locations");
} // namespace keys

constexpr const char *SettingsSection = "Start";

// A settings file holds a few short texts; anything beyond this is something else.
constexpr qint64 MaxSettingsFileBytes = 16 * 1024 * 1024;

// The texts of the three encodings, read back. Each gives nullopt for a text that is not
// of its kind, which then takes the key's default as if it were absent.
// Flag text: "True" or "False" in any case, or a flag's number: -1 or 1 True, 0 False.
std::optional<bool> flagFromText(const QString &text);
QString flagText(bool v);
// Whole-number text: a decimal number that rounds (halves to even) into [min, max].
std::optional<std::int32_t> wholeNumberFromText(const QString &text, std::int32_t min,
                                                std::int32_t max);
// Number text: a finite decimal number, never "nan" or "inf".
std::optional<double> numberFromText(const QString &text);

// The folder QSettings keeps per-user INI files in: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config; empty when neither is usable (no home, or a home
// at the root of the file system, where nothing is to be written).
QString userConfigFolder();
// Why userConfigFolder() is empty, in words that name what HOME holds; empty when it is not.
QString noConfigFolderReason();
// userConfigFolder()/ZELQ/ZELQ.conf, or empty.
QString settingsFilePath();
// The system-wide settings files, most important first: ZELQ/ZELQ.conf in each folder
// of $XDG_CONFIG_DIRS that is an absolute path, by default /etc/xdg.
QStringList systemSettingsFilePaths();

// Writes bytes to path all or nothing: a new file without a name in the folder the path
// leads to, synced to disk and then put in the old one's place, so that a kill leaves
// nothing beside it. Where a name is needed (a file there already, a file system without
// unnamed files) the new file has one for an instant: "." + the file's name +
// ".vintora-tmp-" and six letters and digits. Links are followed and folders written
// into only as SettingsFolder allows (settingsfolder.h); the program's own folders are
// made. On failure the file is as it was and error says why.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error);

// The temporary files that writes of path cut off by a kill have left beside it (of the
// name writeFileWhole gives them alone, a regular file of this user's with one name, last
// changed before olderThan), removed. Returns the names removed.
QStringList removeStaleTemporaries(const QString &path, const timespec &olderThan);

// The name a settings file that cannot be read is kept under: path.corrupt, or when
// that is taken (an earlier one kept), path.corrupt.1, .2 and on.
QString corruptKeepName(const QString &path);

// What a file's status says of its contents: any write moves one of these.
struct FileStamp {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    std::pair<qint64, qint64> modified {}, changed {}; // seconds, nanoseconds
    bool operator==(const FileStamp &) const = default;
};
// The stamp of the file name in the open folder folder, a link not followed.
FileStamp stampOf(int folder, const QByteArray &name);

class SettingsStore {
public:
    enum class State {
        Absent,      // no file yet: a first run, written at shutdown
        Loaded,      // read; written back at shutdown
        Corrupt,     // not a settings file that can be read: kept as ZELQ.conf.corrupt at shutdown
        Untouchable, // not a regular file, too large or unreadable: never written
        NoHome,      // nowhere to keep settings: they last for this run only
    };

    // Reads the settings file at path (empty: there is none to be had), checked first
    // like any file from outside: only a regular file of bounded size is opened, and a
    // FIFO never makes the read wait.
    // Keys the file lacks are then read from the first of the system-wide files in
    // systemPaths that has them; those files are only read, never written.
    static SettingsStore load(const QString &path, const QStringList &systemPaths = {});
    // The store that bytes, read from the settings file at path, make: what load() does
    // once it has the file's bytes. Nothing is read or written at path.
    static SettingsStore fromBytes(const QString &path, const QByteArray &bytes);
    // The store of this user: load(settingsFilePath(), systemSettingsFilePaths()).
    static SettingsStore open();

    State state() const { return state_; }
    QString path() const { return path_; }
    // What the user must hear about the store, said once at start-up; empty when all is well.
    QString problem() const { return problem_; }

    // The value of a key of the "Start" section, by the kind its key needs; nullopt when
    // absent or not of that kind.
    std::optional<QString> text(const QString &key) const;
    std::optional<bool> flag(const QString &key) const;
    std::optional<std::int32_t> wholeNumber(const QString &key, std::int32_t min,
                                            std::int32_t max) const;
    std::optional<double> number(const QString &key) const;
    bool contains(const QString &key) const;
    // The value of a key as the user wrote it: the rest of its line after the '=', blanks
    // at both ends trimmed, none of the INI rules applied (quotes, backslashes and commas
    // stay as they are). For a value that is the user's own command line, not a text
    // that QSettings wrote.
    std::optional<QString> ownLine(const QString &key) const;

    // Writes values (keys of the "Start" section with their texts, in the order given)
    // into the file as it is on disk now: every line the program does not own stays as
    // it is there, also one added or changed while the program ran. The file is read
    // again and written under a lock on its folder, so two programs that end at once
    // write one after the other. False with the reason in error when the file could not
    // be written; it then stays as it was. A store that must not be written returns true
    // and writes nothing. When the file had become something that is no settings file,
    // it is kept aside, a new one written, and notice says so.
    // A file that changed since it was read is taken once it holds still (an editor may
    // be writing it in place), within two seconds. whileWaiting is called every few
    // milliseconds while the save waits (for another program's lock, or for the file).
    bool save(const QList<std::pair<QString, QString>> &values, QString *error,
              QString *notice = nullptr, const std::function<void()> &whileWaiting = {});

private:
    State state_ = State::Absent;
    QString path_;
    QString problem_;
    const IniEntry *entry(const QString &key) const;
    static SettingsStore loadUserFile(const QString &path);
    void readSystemFiles(const QStringList &paths);

    QByteArray bytes_; // the file as read, rewritten around the program's own keys
    IniText ini_;
    QList<IniText> system_; // the system-wide files' texts, most important first
    // When the store was read: temporary files older than this are no write of this run's.
    timespec loadedAt_ {};
    // The file as this store last read or wrote it.
    FileStamp seen_;
    bool seenKnown_ = false;
};

} // namespace vintora
