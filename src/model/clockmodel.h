// What the main window shows and the rules it shows it by, without a widget: the clock
// table and the five cells' times, the location catalogue and its ties to zones, the zone
// each location cell follows, the local zone read from the system, the pickers' choice
// rules and the texts the cells show. The window binds its controls to one ClockModel:
// it hands the model what the user did (a picker's text, a DST box's click) and shows
// what the model tells it (ModelDisplay). A test builds and drives one without a window.
#pragma once

#include "clock/clocktable.h"
#include "core/datetime.h"
#include "locations/locationtable.h"
#include "locations/placezone.h"
#include "zone/timezoneinformation.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <limits>
#include <optional>

namespace vintora {

// What the model changed that a window shows; every call comes after the change. The
// defaults show nothing, for a model without a window.
class ModelDisplay {
public:
    virtual ~ModelDisplay() = default;
    // DST(cell)'s value, or whether the user may click it, changed.
    virtual void boxSet(int /*cell*/) {}
    virtual void boxEnabledSet(int /*cell*/) {}
    // The text of picker index (0 to 3) is the one the model chose (its list's first
    // place, for a text that names none).
    virtual void pickerTextSet(int /*index*/) {}
    // What location cell index + 1 says of itself (its description, its box's) changed.
    virtual void cellDescribed(int /*index*/) {}
    // Picker index's place was looked up and copied into its cell.
    virtual void placeCopied(int /*index*/) {}
};

// Busy for a scope: set now, given back its value before at the end. While Busy, a tick
// does nothing, so that a step of several changes shows only once it is whole.
class BusyGuard {
public:
    explicit BusyGuard(bool &busy) : busy_(busy), was_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = was_; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &busy_;
    bool was_;
};

// One cell worked out for an instant.
struct CellAt {
    DateValue time = 0;         // what the face and the text show
    DstBoxValue box = DstClear; // the cell's DST box
    // A location that follows its zone: the zone's state at the instant, which its
    // description tells.
    bool follows = false;
    ZoneState zone;
};
using CellsAt = std::array<CellAt, CellCount>;

// The instants cellsAt works out, in ms since 1970 (UTC), both ends included.
struct InstantRange {
    qint64 first = 0, last = 0;
};

class ClockModel {
public:
    explicit ClockModel(ClockTable &clocks);

    // Where the model shows what it changed; nullptr (the default) shows nothing.
    void setDisplay(ModelDisplay *display) { display_ = display; }

    // The clock the live tick reads: the system's local date and time, and the zone it
    // is in. A test that drives the display through chosen moments sets its own; a time
    // given without a zone leaves cell 0 as it is.
    std::function<LocalNow()> SystemClock = [this] {
        return readLocalNow(&zoneRefresh_);
    };

    // --- The tick ---

    // The live tick: reads nothing itself; given the clock's reading, it follows the
    // system zone (automatic mode) and each followed zone past its next change, and puts
    // the five cells' times into ClockTime. Nothing while Busy; false then.
    bool tick(const LocalNow &now);
    // Each cell's text, "short date hh:mm", when the minute it shows moved since the last
    // call for that cell (the text box is written once a minute); none otherwise.
    std::optional<QString> minuteText(int cell);

    // The five cells at any instant (ms since 1970, UTC), as the live tick would show
    // them then; nothing of the model changes, and no file is read. The instant is first
    // clamped to instantRange() and taken to its whole second (towards the past).
    // - Cell 0, in automatic mode, by the system zone's rules at that instant, as the C
    //   library last read the zone: its offset and DST state then, its box checked while
    //   daylight time is on (a box the user changed is kept while the zone's state is the
    //   one cell 0 was read in). In manual mode (or before cell 0 was first read) the
    //   instant less LocalToUtc, with the box as it stands.
    // - A location that follows its zone: by the zone's rules at that instant, its box
    //   checked while summer time is on.
    // - Any other location: its offset, with its box as it stands.
    // For the instant the live tick last read (its reading plus LocalToUtc, as
    // programUtcMs() gives it) it gives exactly ClockTime and the boxes.
    CellsAt cellsAt(qint64 utcMs) const;
    // The instants cellsAt is defined for: every cell's date inside the years 100 to
    // 9999 of DateValue, at an offset up to a day either side of UTC (near the ends a
    // location's offset beyond that counts as 0, as at every tick), and in manual mode
    // cell 0's local time, the instant less LocalToUtc, in range too. The tz database
    // sets no end: before its first change a zone keeps its first offset, past its table
    // the rule its file ends with.
    InstantRange instantRange() const;
    // utcMs, or the nearest instant of instantRange() when it lies outside.
    qint64 clampInstant(qint64 utcMs) const;
    // The texts of a cell worked out by cellsAt: "short date hh:mm", and what a location
    // cell's tooltip says (index: 0 to 3). The face says its own time (ClockFace).
    QString digitalTextOf(const CellAt &cell) const;
    QString descriptionAt(int index, const CellAt &cell) const;

    // UTC as the tick sees it now: the system clock plus LocalToUtc.
    qint64 programUtcMs() const;

    // --- The DST boxes ---

    // DST(cell)'s value; the window reports each change of its box here.
    DstBoxValue dstValue(int cell) const { return dst_[cell]; }
    void setDstValue(int cell, DstBoxValue value) { dst_[cell] = value; }
    // Whether DST(cell) is the user's to click: not while its place follows a zone.
    bool dstEnabled(int cell) const { return cell == 0 || !cellZones_[cell - 1].following; }

    // --- The local zone ---

    // The operating system's zone into cell 0 (its offset, DST change, state and box).
    void ReadSystemZone();
    // In automatic mode, cell 0 read again from the system and LocalToUtc recomputed with
    // it, with no tick in between.
    void followSystemZone();
    // Cell 0 as start-up sets it: in automatic mode read from the system, else the values
    // stored (its DST state, the DST change and the offset); LocalToUtc worked out from it.
    void startLocalZone(bool dstOn, std::int32_t dstBias, const Variant &utcOffset);
    // View > Auto DayLight Saving switched: on, cell 0 is read from the system at once;
    // off, every value stays until the local zone dialog changes it.
    void setAutoDst(bool on);
    // After the local zone dialog changed cell 0 in the clock table: LocalToUtc and the
    // box of cell 0 from it.
    void localZoneSet();
    // The zone cell 0 was last read from the system in; none before the first read.
    const std::optional<ZoneReading> &cell0ReadIn() const { return cell0ReadIn_; }

    // --- The catalogue and the pickers ---

    struct CatalogueLoad {
        bool loaded = false; // false: a file that yields nothing left all as it was
        QString warning;     // empty when all was well
    };
    // DataPath into Locations, with ZonesPath's ties. With keepOnFailure, a file that
    // yields nothing at all leaves the table and the pickers as they were. A load empties
    // the pickers' texts; names() is then their list.
    CatalogueLoad loadCatalogue(bool keepOnFailure);
    // The pickers' list: every place's name, sorted.
    const QStringList &names() const { return names_; }
    // Picker index's text (0 to 3); the window reports each change of it here.
    const QString &pickerText(int index) const { return pickerText_[index]; }
    void setPickerText(int index, const QString &text) { pickerText_[index] = text; }
    // The places start-up read from the settings, kept while no catalogue is read.
    void setStoredPlaces(const std::array<std::optional<QString>, CellCount - 1> &places)
    {
        storedPlaces_ = places;
    }
    // The place of picker index to keep: while no data file could be read since start-up,
    // the one stored, which the empty pickers cannot show; else the picker's text.
    QString placeToKeep(int index) const;
    // The picker's place copied into its cell: the record its text names (else the
    // list's first, shown in the picker), its zone followed when it has one.
    void lookupAndCopy(int index);
    // Names are matched to zones once the window is on the screen; until then a place
    // without a tie waits. True when a place waited, and was matched now.
    bool matchDeferredNames();
    // View > Auto DST for Locations: the places tied to a zone follow it, or go back to
    // the data file's values and their boxes.
    void mnuViewDSTLocations_Click();
    // The zone key location cell (1 to 4) follows now; empty when it follows none.
    QByteArray followedZone(int cell) const;

    // What location cell index + 1 says: its tooltip and accessible description, and its
    // DST box's tooltip.
    QString cellDescription(int index) const;
    QString boxDescription(int index) const;

    // --- What the window's parts share ---

    ClockTable &clocks;
    std::array<DateValue, CellCount> ClockTime {};
    bool Busy = false;
    QString DataPath;
    bool SingleView = false;
    TimeZoneInformation ZoneInfo {};
    // LocName, LocOffset, LocDst and LocCount.
    LocationTable Locations;
    // The tie file: the program's folder followed by "/ZELQ.zones", and the ties it gave.
    QString ZonesPath;
    QHash<QString, QByteArray> ZoneTies;
    // View > Auto DST for Locations, stored as "Auto DST Locations".
    bool AutoDstLocations = true;
    // The "Editor" setting, read at start-up: the program Edit Data File starts.
    QString EditorSetting;
    // The help file: the program's folder followed by "/zelq.HLP".
    QString HelpPath;

private:
    // What each location cell follows: its place's zone, and the zone's state at the
    // instant last worked out, until its next change.
    struct CellZone {
        QByteArray key;
        LoadedZone zone;
        ZoneState state;
        bool following = false;
        bool byName = false; // key found by the place's name, not by a tie line
        // For an untied place: the one zone of its name whose offset is another, and
        // that offset, for the hint of its description.
        QByteArray otherZone;
        int otherStandard = 0;
    };

    // The zone of picker index's place worked out for the instant given and put into its
    // cell and its box.
    void followZone(int index, qint64 utcMs);
    void setDst(int cell, DstBoxValue value);
    void describe(int index);
    // How an untied place is tied: the tie file and the line to add.
    QString untiedHint(int index) const;
    // The description of an unfollowed location whose box is box.
    QString offsetDescription(int index, DstBoxValue box) const;

    ModelDisplay *display_ = nullptr;
    ModelDisplay none_;
    ModelDisplay &display() { return display_ ? *display_ : none_; }

    std::array<DstBoxValue, CellCount> dst_ {};
    std::array<QString, CellCount - 1> pickerText_ {};
    std::array<std::optional<QString>, CellCount - 1> storedPlaces_ {};
    QStringList names_;
    std::array<CellZone, CellCount - 1> cellZones_ {};
    // Places whose tie line names no zone of the system.
    QSet<QString> refusedTies_;
    // Until the first frame is on screen no name is matched: the zone list is read then,
    // for the places start-up left untied.
    bool namesDeferred_ = true;
    bool namesPending_ = false;
    // The minute of the program's UTC at which the followed zones' files were last looked
    // at: a tz database update is seen within a minute, at no cost to the other ticks.
    qint64 zoneFilesMinute_ = std::numeric_limits<qint64>::min();
    // True while no data file has been read since start-up met one it could not read.
    bool catalogueUnread_ = false;

    std::optional<ZoneReading> cell0ReadIn_;
    ZoneRefresh zoneRefresh_;
    DateFormatter dateFormat_;
    // The minute each cell's text shows, seconds zero; none before the first tick.
    std::array<std::optional<DateParts>, CellCount> shownMinute_ {};
};

} // namespace vintora
