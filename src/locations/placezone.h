// Places tied to zones of the tz database. The tie file "ZELQ.zones", beside "ZELQ.dat",
// names a zone key for a place, one line each (name,Zone/Key), so that the data file
// keeps its three fields for every reader of the format. While View > Auto DST for
// Locations is on, a tied place shows its zone's time: its offset and summer state at an
// instant, and the next change, are worked out from the zone's file in the system's tz
// database (tz/zonerules.h), once when the place is chosen and again only when that
// change comes or the file is replaced.
#pragma once

#include "core/variant.h"
#include "locations/locationtable.h"
#include "tz/zonenames.h"
#include "tz/zonerules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <limits>
#include <optional>
#include <vector>

namespace vintora {

// A tie file lists at most one line per place of a catalogue; anything beyond this is
// something else.
constexpr qint64 MaxZoneTieFileBytes = 16 * 1024 * 1024;
// What a load of the tie file met; each list holds the lines, in file order.
struct ZoneTieReport {
    QList<int>
        malformedLines; // not "name,Zone/Key": a field missing or too many, a quote left open
    QList<int> unknownZoneLines; // a key that names no zone the system has
    QList<int> repeatedLines;    // a place tied already on an earlier line; the first tie holds
    bool isClean() const
    {
        return malformedLines.isEmpty() && unknownZoneLines.isEmpty() && repeatedLines.isEmpty();
    }
};

struct ParsedZoneTies {
    QHash<QString, QByteArray> zones; // place name -> zone key
    // Places whose tie line names no zone: the line was the user's word, so they follow
    // no zone, not even one of their name.
    QSet<QString> refused;
    ZoneTieReport report;
};

// Splits a tie file: one tie a line, its two fields read as the data file reads fields
// (a name in double quotes may hold a comma), blank lines and lines that begin with "#"
// skipped, each line decoded as UTF-8 or else as Windows-1252. A tie is kept only when
// its key names a zone Qt can read and its name is a place of places; a line for a place
// the catalogue lacks is passed over unread, since a catalogue trimmed to the user's own
// places leaves the others' ties behind.
ParsedZoneTies parseZoneTies(QByteArrayView bytes, const LocationTable &places);

// The part of a load's warning that speaks of the tie file; empty when all was well.
// readError: why the file could not be read at all (a missing file is no error).
QString zoneTieWarning(const QString &path, const QString &readError, const ZoneTieReport &report);

// "UTC+5:45", "UTC-3:30", "UTC+0:00"; seconds rounded to the nearest minute.
QString utcOffsetText(int seconds);

// What a tied cell's tooltip and accessible description say: the zone key, the offset
// now and the next change, as "summer time ends Sun 25 Oct 03:00" (the local time at
// which the clocks change; "Sun 2 Apr 2028 03:00" in a later year than the place's
// own) or "no change this year".
QString zoneDescription(const QByteArray &key, const ZoneState &state);

// The instant a tick computes the locations from, in ms since 1970: the system's local
// date value plus LocalToUtc, as the program sees UTC.
qint64 utcMsOf(double dateValue, int localToUtcMinutes);

// What a place's name finds.
struct NameMatch {
    QByteArray key;       // the one zone of that name; empty when none, or more than one
    LoadedZone zone;      // its rules, when key is set
    int standard = 0;     // its standard offset at the instant, in seconds ahead of UTC
    bool follows = false; // that offset is the place's offset in the data file
};

// The zone the place named name, at offset minutes ahead of UTC in the data file,
// follows at utcMs; index: the system's, unless a test gives its own.
NameMatch matchZoneByName(const QString &name, const Variant &offset, qint64 utcMs,
                          const ZoneNameIndex &index = systemZoneNames());

// The tie line that ties name to key, as the tie file reads it.
QString zoneTieLine(const QString &name, const QByteArray &key);

} // namespace vintora
