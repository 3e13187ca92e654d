// Form1's part of the location catalogue: ReadDataFile, Edit Data File, Update Data and
// the handlers of the four pickers. The file's format and the table live in datafile.h
// and locationtable.h; this file only moves their results into the widgets.
#include "app/dstbox.h"
#include "app/form1.h"
#include "desktop/messages.h"
#include "locations/datafile.h"
#include "locations/editorcommand.h"
#include "locations/editorlaunch.h"
#include "locations/placezone.h"
#include "tz/zonenames.h"
#include "clock/clockface.h"
#include "clock/ticklogic.h"
#include "core/regularfile.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

#include <algorithm>
#include <cmath>

namespace vintora {

void Form1::wireLocations()
{
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(mnuFileEdit, &QAction::triggered, this, &Form1::Command2_Click);
    connect(mnuFileUpdate, &QAction::triggered, this, &Form1::Command3_Click);
    // The action inverts its own mark before it reports the click; the command does.
    connect(mnuViewDSTLocations, &QAction::triggered, this, [this] {
        mnuViewDSTLocations->setChecked(!mnuViewDSTLocations->isChecked());
        mnuViewDSTLocations_Click();
    });

    for (int k = 0; k < int(Combo1.size()); ++k) {
        QComboBox *picker = Combo1[k];
        // Inline completion would turn a typed letter into a whole name; a text that is
        // no name must fall back to the first entry instead. The one the editable box
        // made goes too: kept, it would still follow every refill of the list.
        delete picker->completer();
        picker->setCompleter(nullptr);
        // Sizing to the contents would measure every name of a long list on first show.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Rows of one font and no icon are all one height: the list's first opening then
        // lays out only the rows it shows, not every name of the catalogue.
        if (auto *list = qobject_cast<QListView *>(picker->view()))
            list->setUniformItemSizes(true);
        // The load's warning names any name longer than this.
        picker->lineEdit()->setMaxLength(MaxNameLength);
        connect(picker, &QComboBox::editTextChanged, this, [this, k] { pickerTextChanged(k); });
        connect(picker, &QComboBox::activated, this, [this, k] { Combo1_Click(k); });
    }
}

void Form1::ReadDataFile()
{
    QString warning;
    loadDataFile(false, warning);
    if (!warning.isEmpty())
        showWarning(this, warning);
}

bool Form1::loadDataFile(bool keepOnFailure, QString &warning)
{
    const DataFileBytes file = readDataFileBytes(DataPath);
    ParsedDataFile parsed;
    if (file.error.isEmpty())
        parsed = parseDataFile(file.bytes);
    // "Kept" only when an earlier load read something to keep.
    warning = dataFileWarning(DataPath, file.error, parsed.report,
                              keepOnFailure && !catalogueUnread_ ? DataFileLoad::Update
                                                                 : DataFileLoad::StartUp);
    // An editor that saves by delete and rename leaves a moment with no file: emptying
    // the pickers then would lose the user's four places at the next reload.
    const bool unread = !file.error.isEmpty() || parsed.report.notText;
    if (keepOnFailure && unread)
        return false;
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
        warning += (warning.isEmpty() ? QString() : QStringLiteral("\n\n")) + tieWarning;

    // Sorted once and handed over whole: inserting each name at its place would cost a
    // search and a shift per name and per picker. The four lists share the one sorted
    // list's storage; refilling a list resets it, emptying it first.
    const QStringList names = sortedNames(Locations);
    fillingPickers_ = true;
    for (int k = 0; k < int(Combo1.size()); ++k) {
        QComboBox *picker = Combo1[k];
        // createCells gave each picker its list.
        static_cast<QStringListModel *>(picker->model())->setStringList(names);
        // Filling an empty list selects its first entry; the text stays empty until the
        // caller sets it, so that setting is a real change.
        picker->setCurrentIndex(-1);
        picker->setEditText(QString());
        pickerRow_[k] = -1;
    }
    fillingPickers_ = false;
    return true;
}

void Form1::Command2_Click()
{
    // Said before the editor opens, not when an hour's edits fail to save.
    // The tie file lies in the same folder: one warning says it for both.
    QString text = dataFileNotWritableWarning(DataPath);
    if (text.isEmpty())
        text = dataFileNotWritableWarning(ZonesPath);
    if (!text.isEmpty())
        showWarning(this, text);
    // One launch per click, gone once its editor is known to run or to have failed; a
    // warning may come a moment later, while the clocks keep ticking.
    // The tie file opens beside the catalogue, in the same editor.
    auto *launch = new EditorLaunch(this);
    connect(launch, &EditorLaunch::finished, launch, &QObject::deleteLater);
    connect(launch, &EditorLaunch::warning, this,
            [this](const QString &said) { showWarning(this, said); });
    launch->start(EditorSetting, {DataPath, ZonesPath});
}

void Form1::Command3_Click()
{
    std::array<QString, CellCount - 1> kept;
    for (int k = 0; k < int(Combo1.size()); ++k)
        kept[k] = placeToKeep(k);
    QString warning;
    if (loadDataFile(true, warning)) {
        Busy = true;
        for (int k = 0; k < int(Combo1.size()); ++k)
            setPickerText(k, kept[k]);
        Busy = false;
    }
    // Only now: the box is modal and the window shows behind it, pickers filled again.
    if (!warning.isEmpty())
        showWarning(this, warning);
}

QString Form1::placeToKeep(int index) const
{
    if (catalogueUnread_)
        if (const auto stored = settings_.text(keys::location(index + 1)))
            return *stored;
    return Combo1[index]->currentText();
}

void Form1::Combo1_Click(int index)
{
    lookupAndCopy(index);
}

void Form1::Combo1_Change(int index)
{
    lookupAndCopy(index);
    Timer_Timer();
}

void Form1::pickerTextChanged(int index)
{
    if (fillingPickers_)
        return;
    const int row = Combo1[index]->currentIndex();
    if (row != pickerRow_[index]) {
        // The list's own choice moved the row and wrote its text; its Click follows.
        pickerRow_[index] = row;
        return;
    }
    Combo1_Change(index);
}

void Form1::setPickerText(int index, const QString &text)
{
    QComboBox *picker = Combo1[index];
    if (picker->currentText() == text)
        Combo1_Change(index); // an equal text is no change, yet the caller chose anew
    else
        picker->setEditText(text);
}

void Form1::lookupAndCopy(int index)
{
    QComboBox *picker = Combo1[index];
    int i = findLocation(Locations, picker->currentText());
    if (i > Locations.LocCount) {
        picker->setEditText(picker->itemText(0)); // runs the change handler, nested
        i = findLocation(Locations, picker->currentText());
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
    DST[index + 1]->setEnabled(!z.following);
    describeCell(index);

    // Keep the list's row on the name shown, so that choosing that name from the list
    // again is told apart from an edit.
    const int row = picker->findText(picker->currentText(),
                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0 && row != picker->currentIndex()) {
        pickerRow_[index] = row;
        picker->setCurrentIndex(row);
    }
}

void Form1::followZone(int index, qint64 utcMs)
{
    CellZone &z = cellZones_[index];
    z.following = true;
    z.state = zoneStateAt(z.zone.rules, utcMs);
    // Standard offset and summer change as the data file would give them, so the tick
    // computes a followed place exactly as any other.
    const int total = int(std::lround(z.state.offsetSeconds / 60.0));
    const int standard = int(std::lround(z.state.standardSeconds / 60.0));
    clocks.UtcOffset[index + 1] = Variant(std::int32_t(standard));
    clocks.DstBias[index + 1] = z.state.summer ? total - standard
                                               : int(std::lround(z.state.summerSeconds / 60.0));
    // The box's own click would tick in the middle of this one.
    const bool busy = Busy;
    Busy = true;
    DST[index + 1]->setValue(z.state.summer ? DstChecked : DstClear);
    Busy = busy;
    describeCell(index);
}

void Form1::describeCell(int index)
{
    const int cell = index + 1;
    const CellZone &z = cellZones_[index];
    QString text;
    QString box;
    const QString zonesFile = QDir::toNativeSeparators(ZonesPath);
    if (z.following) {
        text = zoneDescription(z.key, z.state);
        box = z.byName ? QStringLiteral("Follows the time zone %1, found by the place's name: "
                                        "checked on summer time. Turn off View > Auto DST for "
                                        "Locations to set it by hand, or tie the place to "
                                        "another zone in %2.")
                             .arg(QString::fromLatin1(z.key), zonesFile)
                       : QStringLiteral("Follows the time zone %1: checked on summer time. Turn "
                                        "off View > Auto DST for Locations to set it by hand.")
                             .arg(QString::fromLatin1(z.key));
    } else {
        // What the data file's values and the box give now.
        const double minutes = clocks.UtcOffset[cell].toNumber().value_or(0.0)
                               + (DST[cell]->value() == DstChecked ? clocks.DstBias[cell] : 0);
        text = QStringLiteral("%1 now, from the location data file; its DST box adds %2 "
                              "minutes while checked")
                   .arg(utcOffsetText(int(std::lround(std::clamp(minutes, -1e6, 1e6) * 60))))
                   .arg(clocks.DstBias[cell]);
        if (!z.key.isEmpty())
            text.prepend((AutoDstLocations ? QStringLiteral("%1 (its zone file cannot be used): ")
                                           : QStringLiteral("%1 (Auto DST for Locations is off): "))
                             .arg(QString::fromLatin1(z.key)));
        else
            text += untiedHint(index);
    }
    if (HomeDigitalTime[cell]->toolTip() != text) {
        HomeTime[cell]->setToolTip(text);
        HomeDigitalTime[cell]->setToolTip(text);
        HomeDigitalTime[cell]->setAccessibleDescription(text);
    }
    DST[cell]->setToolTip(box);
}

QString Form1::untiedHint(int index) const
{
    const int cell = index + 1;
    const QString name = Combo1[index]->currentText();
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

qint64 Form1::programUtcMs() const
{
    return utcMsOf(SystemClock().time, clocks.LocalToUtc);
}

QByteArray Form1::followedZone(int cell) const
{
    const CellZone &z = cellZones_[cell - 1];
    return z.following ? z.key : QByteArray();
}

void Form1::matchDeferredNames()
{
    namesDeferred_ = false;
    if (!namesPending_)
        return;
    namesPending_ = false;
    const bool busy = Busy;
    Busy = true;
    for (int k = 0; k < int(Combo1.size()); ++k)
        if (cellZones_[k].key.isEmpty())
            lookupAndCopy(k);
    Busy = busy;
    Timer_Timer();
}

void Form1::mnuViewDSTLocations_Click()
{
    AutoDstLocations = !AutoDstLocations;
    mnuViewDSTLocations->setChecked(AutoDstLocations);
    // Off: each place takes its data file's values again, its box keeping the state it
    // shows; on: each tied place its zone's.
    const bool busy = Busy;
    Busy = true;
    for (int k = 0; k < int(Combo1.size()); ++k)
        lookupAndCopy(k);
    Busy = busy;
    Timer_Timer();
}

} // namespace vintora
