#include "model/clockmodel.h"

#include "clock/ticklogic.h"
#include "core/regularfile.h"
#include "core/rounding.h"
#include "locations/datafile.h"
#include "tz/zonenames.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace vintora {
namespace {

// The first and last instants, in seconds, whose date is a date value.
qint64 firstDateSeconds()
{
    return unixSecondsOf(*dateSerial({100, 1, 1, 0, 0, 0}));
}

qint64 lastDateSeconds()
{
    return unixSecondsOf(*dateSerial({9999, 12, 31, 23, 59, 59}));
}

constexpr qint64 DaySeconds = 86400;

// Standard offset and summer change as the data file would give them, so the tick
// computes a followed place exactly as any other.
DstBoxValue applyZoneState(ClockTable &t, int cell, const ZoneState &state)
{
    const int total = int(std::lround(state.offsetSeconds / 60.0));
    const int standard = int(std::lround(state.standardSeconds / 60.0));
    t.UtcOffset[cell] = Variant(std::int32_t(standard));
    t.DstBias[cell] = state.summer ? total - standard
                                   : int(std::lround(state.summerSeconds / 60.0));
    return state.summer ? DstChecked : DstClear;
}

} // namespace

ClockModel::ClockModel(ClockTable &table) : clocks(table) {}

// --- The tick ---

bool ClockModel::tick(const LocalNow &now)
{
    if (Busy)
        return false;
    if (systemZoneMoved(clocks.AutoDst, cell0ReadIn_, now.zone))
        followSystemZone();
    // A followed zone is worked out again only when its state has run out: two
    // comparisons a place, no lookup in the zone.
    if (AutoDstLocations) {
        const qint64 utcMs = utcMsOf(now.time, clocks.LocalToUtc);
        // Once a minute, a stat of each followed zone's file: a tz database update
        // replaces the files, and Qt would go on with the rules it read first.
        const qint64 minute = utcMs / 60000;
        const bool lookAtFiles = minute != zoneFilesMinute_;
        zoneFilesMinute_ = minute;
        for (int k = 0; k < int(cellZones_.size()); ++k) {
            CellZone &z = cellZones_[k];
            if (z.following
                && ((lookAtFiles && reloadIfReplaced(z.zone)) || utcMs >= z.state.validUntil
                    || utcMs < z.state.validFrom))
                followZone(k, utcMs);
        }
    }
    ClockTime = clockTimes(now.time, clocks, dst_);
    return true;
}

std::optional<QString> ClockModel::minuteText(int cell)
{
    DateParts minute = dateParts(ClockTime[cell]);
    minute.second = 0;
    if (shownMinute_[cell] == minute)
        return std::nullopt;
    shownMinute_[cell] = minute;
    return digitalText(dateFormat_, ClockTime[cell]);
}

CellsAt ClockModel::cellsAt(qint64 utcMs) const
{
    const qint64 secs = floorDiv(clampInstant(utcMs), 1000);
    ClockTable t = clocks;
    std::array<DstBoxValue, CellCount> boxes = dst_;
    DateValue local = 0;
    if (clocks.AutoDst && cell0ReadIn_) {
        const std::time_t at = std::time_t(secs);
        std::tm tm {};
        localtime_r(&at, &tm);
        local = dateSerial({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            std::min(tm.tm_sec, 59)})
                    .value_or(0.0);
        // In the zone cell 0 was read in, the table holds what a reading then gives.
        if (ZoneReading {tm.tm_gmtoff, tm.tm_isdst > 0} != *cell0ReadIn_) {
            TimeZoneInformation tzi = ZoneInfo;
            const std::uint32_t result = zoneInformationAt(at, &tzi);
            if (result != TIME_ZONE_ID_INVALID) {
                const SystemZoneCell cell = systemZoneCell(tzi, result);
                t.DstBias[0] = cell.dstBias;
                t.UtcOffset[0] = Variant(cell.utcOffset);
                t.DstOn[0] = cell.dstOn;
                boxes[0] = cell.dstOn ? DstChecked : DstClear;
                if (const auto l = computeLocalToUtc(t))
                    t.LocalToUtc = *l;
            }
        }
    } else {
        const qint64 localSecs = std::clamp(secs - qint64(clocks.LocalToUtc) * 60,
                                            firstDateSeconds(), lastDateSeconds());
        local = dateOfUnixSeconds(localSecs).value_or(0.0);
    }

    CellsAt cells {};
    const qint64 programUtc = (unixSecondsOf(local) + qint64(t.LocalToUtc) * 60) * 1000;
    for (int k = 0; k < int(cellZones_.size()); ++k) {
        const CellZone &z = cellZones_[k];
        if (!AutoDstLocations || !z.following)
            continue;
        CellAt &c = cells[k + 1];
        c.follows = true;
        c.zone = zoneStateAt(z.zone.rules, programUtc);
        boxes[k + 1] = applyZoneState(t, k + 1, c.zone);
    }
    const std::array<DateValue, CellCount> times = clockTimes(local, t, boxes);
    for (int i = 0; i < CellCount; ++i) {
        cells[i].time = times[i];
        cells[i].box = boxes[i];
    }
    return cells;
}

InstantRange ClockModel::instantRange() const
{
    InstantRange r {(firstDateSeconds() + DaySeconds) * 1000,
                    (lastDateSeconds() - DaySeconds) * 1000 + 999};
    if (!clocks.AutoDst || !cell0ReadIn_) {
        // Cell 0 is the instant less LocalToUtc. A 32-bit LocalToUtc is some 4,000 years
        // at most, so instants are left for it.
        const qint64 shift = qint64(clocks.LocalToUtc) * 60;
        r.first = std::max(r.first, (firstDateSeconds() + shift) * 1000);
        r.last = std::min(r.last, (lastDateSeconds() + shift) * 1000 + 999);
    }
    return r;
}

qint64 ClockModel::clampInstant(qint64 utcMs) const
{
    const InstantRange r = instantRange();
    return std::clamp(utcMs, r.first, r.last);
}

QString ClockModel::digitalTextOf(const CellAt &cell) const
{
    return digitalText(dateFormat_, cell.time);
}

QString ClockModel::descriptionAt(int index, const CellAt &cell) const
{
    if (cell.follows)
        return zoneDescription(cellZones_[index].key, cell.zone);
    return offsetDescription(index, cell.box);
}

qint64 ClockModel::programUtcMs() const
{
    return utcMsOf(SystemClock().time, clocks.LocalToUtc);
}

// --- The DST boxes ---

void ClockModel::setDst(int cell, DstBoxValue value)
{
    dst_[cell] = value;
    display().boxSet(cell);
}

// --- The local zone ---

void ClockModel::ReadSystemZone()
{
    // Taken before the record, so that a change between the two shows at the next tick
    // rather than hiding behind a reading already made in the new zone.
    cell0ReadIn_ = currentZoneReading();
    TimeZoneInformation tzi = ZoneInfo;
    const std::uint32_t result = GetTimeZoneInformation(&tzi);
    ZoneInfo = tzi;
    const SystemZoneCell cell = systemZoneCell(ZoneInfo, result);
    clocks.DstBias[0] = cell.dstBias;
    clocks.UtcOffset[0] = Variant(cell.utcOffset);
    setDst(0, cell.dstOn ? DstChecked : DstClear);
    clocks.DstOn[0] = cell.dstOn;
}

void ClockModel::followSystemZone()
{
    // The DST(0) box's click asks for a tick, which would show the locations at the
    // former LocalToUtc beside cell 0 in the new zone; Busy holds it back.
    const BusyGuard busy(Busy);
    ReadSystemZone();
    if (const auto l = computeLocalToUtc(clocks))
        clocks.LocalToUtc = *l;
}

void ClockModel::startLocalZone(bool dstOn, std::int32_t dstBias, const Variant &utcOffset)
{
    if (clocks.AutoDst) {
        ReadSystemZone();
    } else {
        clocks.DstOn[0] = dstOn;
        setDst(0, dstOn ? DstChecked : DstClear);
        clocks.DstBias[0] = dstBias;
        clocks.UtcOffset[0] = utcOffset;
    }
    // A cell 0 that gives no 32-bit LocalToUtc (an offset and a bias that are each
    // sound but too large together) counts as UTC, so the locations still show; the
    // zone dialog then puts it right.
    clocks.LocalToUtc = computeLocalToUtc(clocks).value_or(0);
    for (int i = 1; i < CellCount; ++i)
        clocks.DstOn[i] = false;
}

void ClockModel::setAutoDst(bool on)
{
    clocks.AutoDst = on;
    if (on)
        followSystemZone();
}

void ClockModel::localZoneSet()
{
    // The dialog refuses a zone that gives no 32-bit LocalToUtc; one that still does not
    // (a stored offset that is no number) leaves the former value in place.
    if (const auto l = computeLocalToUtc(clocks))
        clocks.LocalToUtc = *l;
    setDst(0, clocks.DstOn[0] ? DstChecked : DstClear);
}

// --- The catalogue and the pickers ---

ClockModel::CatalogueLoad ClockModel::loadCatalogue(bool keepOnFailure)
{
    CatalogueLoad load;
    const DataFileBytes file = readDataFileBytes(DataPath);
    ParsedDataFile parsed;
    if (file.error.isEmpty())
        parsed = parseDataFile(file.bytes);
    // "Kept" only when an earlier load read something to keep.
    load.warning = dataFileWarning(DataPath, file.error, parsed.report,
                                   keepOnFailure && !catalogueUnread_ ? DataFileLoad::Update
                                                                      : DataFileLoad::StartUp);
    // An editor that saves by delete and rename leaves a moment with no file: emptying
    // the pickers then would lose the user's four places at the next reload.
    const bool unread = !file.error.isEmpty() || parsed.report.notText;
    if (keepOnFailure && unread)
        return load;
    // At start-up the pickers then stay empty, and the four stored places are kept for
    // the next load that can read the file, and for the settings written at shutdown.
    catalogueUnread_ = unread;
    Locations = std::move(parsed.table);

    // The ties, read with the places they name. A missing tie file is an install from
    // before ties, or a catalogue of the user's own: no place is tied, and nothing is said.
    // Without a catalogue there is nothing to tie, and every tie would be reported.
    ZoneTies.clear();
    refusedTies_.clear();
    RegularFile ties;
    if (unread)
        ties.kind = RegularFile::Missing;
    else
        ties = readRegularFile(ZonesPath, MaxZoneTieFileBytes);
    QString tieWarning;
    if (ties.kind == RegularFile::Read) {
        ParsedZoneTies t = parseZoneTies(ties.bytes, Locations);
        ZoneTies = std::move(t.zones);
        refusedTies_ = std::move(t.refused);
        tieWarning = zoneTieWarning(ZonesPath, QString(), t.report);
    } else if (ties.kind != RegularFile::Missing) {
        tieWarning = zoneTieWarning(ZonesPath,
                                    regularFileError(ties).prepend(QStringLiteral("it ")), {});
    }
    if (!tieWarning.isEmpty())
        load.warning += (load.warning.isEmpty() ? QString() : QStringLiteral("\n\n")) + tieWarning;

    // Sorted once: inserting each name at its place would cost a search and a shift per
    // name and per picker.
    names_ = sortedNames(Locations);
    for (QString &text : pickerText_)
        text.clear();
    load.loaded = true;
    return load;
}

QString ClockModel::placeToKeep(int index) const
{
    if (catalogueUnread_)
        if (const auto &stored = storedPlaces_[index])
            return *stored;
    return pickerText_[index];
}

void ClockModel::lookupAndCopy(int index)
{
    int i = findLocation(Locations, pickerText_[index]);
    if (i > Locations.LocCount) {
        pickerText_[index] = names_.value(0);
        display().pickerTextSet(index); // the window's change handler runs, nested
        i = findLocation(Locations, pickerText_[index]);
    }
    clocks.UtcOffset[index + 1] = Locations.LocOffset[i];
    clocks.DstBias[index + 1] = dstBiasOf(Locations.LocDst[i]);

    CellZone &z = cellZones_[index];
    QByteArray key;
    bool byName = false;
    z.otherZone.clear();
    if (i <= Locations.LocCount) {
        const QString &name = Locations.LocName[i];
        key = ZoneTies.value(name);
        // A tie line wins; a place without one may find its zone by its name.
        if (key.isEmpty() && !refusedTies_.contains(name)) {
            if (namesDeferred_) {
                namesPending_ = true;
            } else {
                NameMatch m = matchZoneByName(name, Locations.LocOffset[i], programUtcMs());
                if (m.follows) {
                    key = m.key;
                    byName = true;
                    if (key != z.key) {
                        z.key = key;
                        z.zone = std::move(m.zone);
                    }
                } else if (!m.key.isEmpty()) {
                    z.otherZone = m.key;
                    z.otherStandard = m.standard;
                }
            }
        }
    }
    z.byName = byName;
    if (key != z.key) {
        z.key = key;
        z.zone = key.isEmpty() ? LoadedZone() : loadZone(key);
    }
    z.following = false;
    if (AutoDstLocations && z.zone.rules.valid)
        followZone(index, programUtcMs());
    display().boxEnabledSet(index + 1);
    describe(index);
    display().placeCopied(index);
}

void ClockModel::followZone(int index, qint64 utcMs)
{
    CellZone &z = cellZones_[index];
    z.following = true;
    z.state = zoneStateAt(z.zone.rules, utcMs);
    const DstBoxValue box = applyZoneState(clocks, index + 1, z.state);
    {
        // The box's own click would tick in the middle of this one.
        const BusyGuard busy(Busy);
        setDst(index + 1, box);
    }
    describe(index);
}

bool ClockModel::matchDeferredNames()
{
    namesDeferred_ = false;
    if (!namesPending_)
        return false;
    namesPending_ = false;
    const BusyGuard busy(Busy);
    for (int k = 0; k < int(cellZones_.size()); ++k)
        if (cellZones_[k].key.isEmpty())
            lookupAndCopy(k);
    return true;
}

void ClockModel::mnuViewDSTLocations_Click()
{
    AutoDstLocations = !AutoDstLocations;
    // Off: each place takes its data file's values again, its box keeping the state it
    // shows; on: each tied place its zone's.
    const BusyGuard busy(Busy);
    for (int k = 0; k < int(cellZones_.size()); ++k)
        lookupAndCopy(k);
}

QByteArray ClockModel::followedZone(int cell) const
{
    const CellZone &z = cellZones_[cell - 1];
    return z.following ? z.key : QByteArray();
}

// --- What a cell says ---

void ClockModel::describe(int index)
{
    display().cellDescribed(index);
}

QString ClockModel::cellDescription(int index) const
{
    const CellZone &z = cellZones_[index];
    if (z.following)
        return zoneDescription(z.key, z.state);
    return offsetDescription(index, dst_[index + 1]);
}

QString ClockModel::offsetDescription(int index, DstBoxValue box) const
{
    const int cell = index + 1;
    const CellZone &z = cellZones_[index];
    // What the data file's values and the box give.
    const double minutes = clocks.UtcOffset[cell].toNumber().value_or(0.0)
                           + (box == DstChecked ? clocks.DstBias[cell] : 0);
    QString text = QStringLiteral("%1 now, from the location data file; its DST box adds %2 "
                                  "minutes while checked")
                       .arg(utcOffsetText(int(std::lround(std::clamp(minutes, -1e6, 1e6) * 60))))
                       .arg(clocks.DstBias[cell]);
    if (!z.key.isEmpty())
        text.prepend((AutoDstLocations ? QStringLiteral("%1 (its zone file cannot be used): ")
                                       : QStringLiteral("%1 (Auto DST for Locations is off): "))
                         .arg(QString::fromLatin1(z.key)));
    else
        text += untiedHint(index);
    return text;
}

QString ClockModel::boxDescription(int index) const
{
    const CellZone &z = cellZones_[index];
    if (!z.following)
        return {};
    if (z.byName)
        return QStringLiteral("Follows the time zone %1, found by the place's name: checked on "
                              "summer time. Turn off View > Auto DST for Locations to set it by "
                              "hand, or tie the place to another zone in %2.")
            .arg(QString::fromLatin1(z.key), QDir::toNativeSeparators(ZonesPath));
    return QStringLiteral("Follows the time zone %1: checked on summer time. Turn off View > "
                          "Auto DST for Locations to set it by hand.")
        .arg(QString::fromLatin1(z.key));
}

QString ClockModel::untiedHint(int index) const
{
    const int cell = index + 1;
    const QString &name = pickerText_[index];
    const int i = findLocation(Locations, name);
    if (i > Locations.LocCount)
        return {};
    const CellZone &z = cellZones_[index];
    const QString zonesFile = QDir::toNativeSeparators(ZonesPath);
    if (refusedTies_.contains(name))
        return QStringLiteral(". Its line in %1 names no time zone of this system: give it the "
                              "key of a zone of the tz database.")
            .arg(zonesFile);
    QString said;
    if (!z.otherZone.isEmpty())
        said = QStringLiteral(". The time zone %1 bears its name but is at %2, not at %3")
                   .arg(QString::fromLatin1(z.otherZone), utcOffsetText(z.otherStandard),
                        utcOffsetText(int(std::lround(
                            std::clamp(clocks.UtcOffset[cell].toNumber().value_or(0.0), -1e6, 1e6)
                            * 60))));
    const QString line = zoneTieLine(name, z.otherZone.isEmpty() ? QByteArrayLiteral("Area/City")
                                                                 : z.otherZone);
    return said
           + QStringLiteral(". To have it follow a time zone, add the line %1 to %2%3.")
                 .arg(line, zonesFile,
                      z.otherZone.isEmpty()
                          ? QStringLiteral(", with its zone's key in the tz database, such as "
                                           "Europe/Paris, for Area/City")
                          : QString());
}

} // namespace vintora
