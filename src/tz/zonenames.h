// The zones of the tz database by city, so that a place of the catalogue that the tie
// file does not name finds its zone by its name (locations/placezone.h): the city of a
// zone's key (its last part, "_" read as a space, letter case ignored) is matched against
// the place's name. The list of zones comes from the tz database's own table of its zones
// and links, "tzdata.zi" (else "zone.tab"), read when a name is first looked for, not at
// start-up.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace vintora {

// A name as it is matched: "_" as a space, case folded, as UTF-8. The keys of the
// database are ASCII, so a name with other letters matches none.
QByteArray cityKey(QStringView name);

// The zones of each city: a link counts as the zone it names, so a city with a link of
// its old name and a zone of its new one is one zone.
struct ZoneNameIndex {
    QHash<QByteArray, QList<QByteArray>> zonesOfCity; // cityKey -> zone keys, each once
    bool isEmpty() const { return zonesOfCity.isEmpty(); }
    QList<QByteArray> zonesNamed(QStringView place) const
    {
        return zonesOfCity.value(cityKey(place));
    }
};

// From "tzdata.zi": its "Z key ..." and "L target link" lines; every other line is passed
// over.
ZoneNameIndex zoneNamesFromTzdataZi(QByteArrayView text);
// From "zone.tab": the third field of each line that is no comment.
ZoneNameIndex zoneNamesFromZoneTab(QByteArrayView text);

// The index of the system's tz database, read at the first call and again when its file
// has been replaced; empty when the database has neither table.
const ZoneNameIndex &systemZoneNames();

} // namespace vintora
