// The system's tz database, read as it stands on the disk: a zone's file, its rules and
// its state at an instant. Qt keeps the zones it has read for the life of the process,
// so a running program reads the files itself to see a tz database update.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace vintora {

// The database's largest zone files are some 100 kB, with the leap seconds of "right/".
constexpr qint64 MaxZoneFileBytes = 4 * 1024 * 1024;

// Where the zone files are looked for, as Qt looks for them.
inline constexpr const char *ZoneFolders[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/",
                                              "/usr/share/lib/zoneinfo/"};

// True for a key shaped as the tz database names its zones: parts of letters, digits and
// "._+-" joined by "/", none empty, "." or "..". A POSIX rule or a path is no key.
bool isZoneKeyShape(QByteArrayView key);

// A zone's state at an instant, in the terms of a DST box: the standard offset, what
// summer time adds to it, and whether it is in force. Summer time is the higher offset of
// a pair that the zone switches between, so a zone that the database writes with
// negative DST (Dublin's winter, Morocco's Ramadan) reads as every other: the box is
// checked while the clocks are forward.
struct ZoneState {
    int offsetSeconds = 0;   // ahead of UTC now, summer time included
    int standardSeconds = 0; // the offset without summer time
    int summerSeconds = 0;   // what summer time adds (also while it is not in force)
    bool summer = false;
    // When the state is to be worked out again (ms since 1970, UTC): the instant of the
    // next change, or the place's New Year before it when the description names the
    // change's year, or a year before a change further away, which it does not name yet;
    // the largest value when the zone knows no change.
    qint64 validUntil = std::numeric_limits<qint64>::max();
    int year = 0; // the place's calendar year at the instant
    // Where the state began, or the place's New Year after that when a change is named:
    // an instant before it (the clock set back, or LocalToUtc changed) needs it worked
    // out again too.
    qint64 validFrom = std::numeric_limits<qint64>::min();

    // The next change within a year, for the cell's description.
    enum class Change { None, SummerBegins, SummerEnds, OffsetChanges };
    Change change = Change::None;
    qint64 changeAtUtc = 0;     // ms since 1970
    int changeOffsetBefore = 0; // the offset the change's local time is read in
    int changeOffsetAfter = 0;
};

// A zone's rules as its TZif file (RFC 8536) holds them: the table of transitions, from
// the 64-bit data of a version 2 or later file, and the POSIX TZ rule of its footer for
// the times past the table. Qt keeps the zones it has read for the life of the process,
// so a running program reads the files itself to see a tz database update.
struct ZonePeriod {
    int total = 0;    // ahead of UTC, summer time included
    int standard = 0; // the offset without summer time
    int daylight = 0; // total - standard; negative in a zone written with negative DST
    bool operator==(const ZonePeriod &) const = default;
};

struct PosixZoneRule {
    struct Date {
        char kind = 'M'; // 'J': Julian day 1..365 without 29 Feb, 'D': day 0..365, 'M'
        int day = 0;     // J and D; in M the weekday 0 (Sunday) to 6
        int month = 0, week = 0;
        int time = 7200; // seconds after local midnight, -167 h to 167 h
    };
    bool valid = false;
    int standard = 0; // ahead of UTC
    bool hasDaylight = false;
    int daylightTotal = 0; // ahead of UTC while summer time is on
    Date start, end;
};

struct ZoneRules {
    struct Transition {
        qint64 at = 0; // seconds since 1970, UTC
        ZonePeriod period;
    };
    bool valid = false;
    ZonePeriod first;                    // before the first transition
    std::vector<Transition> transitions; // ascending
    PosixZoneRule footer;                // past the last transition, when valid
};

// Reads a TZif file; the rules are not valid unless the bytes are one, of any version.
ZoneRules parseTzif(QByteArrayView bytes);

// Reads a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3"; not valid when it is none.
PosixZoneRule parsePosixZoneRule(QByteArrayView text);

// The period in force at an instant (seconds since 1970, UTC), and the next instant after
// it at which the period differs; none when the zone knows no further change.
ZonePeriod zonePeriodAt(const ZoneRules &rules, qint64 utcSecs);
std::optional<qint64> nextZoneChange(const ZoneRules &rules, qint64 utcSecs);

// The file of a zone key in the system's tz database, in the folders where Qt looks too;
// empty when there is none.
QString zoneFilePath(const QByteArray &key);

// What tells a zone file from the one that replaces it: a package upgrade writes a new
// file (another inode, mtime, size) over the old name.
struct ZoneFileIdentity {
    quint64 device = 0, inode = 0;
    qint64 mtimeNs = 0, size = -1;
    bool operator==(const ZoneFileIdentity &) const = default;
};
// The identity of the file at path, following links; a default one when there is none.
ZoneFileIdentity zoneFileIdentity(const QString &path);

// A zone read from the database: its rules and the identity of the file they came from.
struct LoadedZone {
    QByteArray key;
    QString path;
    ZoneFileIdentity identity;
    ZoneRules rules;
};
// Reads key's file; the rules are not valid when there is no such zone or it is no TZif.
LoadedZone loadZone(const QByteArray &key);
// Reads the zone again when its file is no longer the one read; true when it did.
bool reloadIfReplaced(LoadedZone &zone);

ZoneState zoneStateAt(const ZoneRules &zone, qint64 utcMs);

} // namespace vintora
