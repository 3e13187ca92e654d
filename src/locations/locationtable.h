// The location table as the data file loads it, and the two questions the pickers ask of
// it: which record bears a name, and what a record's DST change is as a whole number.
// The main window holds one table; the data file reader builds it and the pickers read it.
#pragma once

#include "core/variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vintora {

// A file holds at most this many records: the count is a 16-bit signed integer.
constexpr int MaxLocations = 32767;

// The longest name a picker's text field holds (a line edit's own default). A longer name
// would be cut short in the field, match no record and so could never be chosen. The
// limit stays: a line edit lays out its whole text at every repaint, and a name of
// megabytes (a quote left open) would make the window crawl.
constexpr int MaxNameLength = 32767;

struct LocationTable {
    // Entries 0 to N for N records; entry N is a spare that stays empty, so a lookup
    // that finds nothing still has a location to copy (one that shows UTC).
    QStringList LocName {QString()};
    QList<Variant> LocOffset {Variant()};
    QList<Variant> LocDst {Variant()};
    // The index of the last record, N - 1; -1 when there is none.
    std::int16_t LocCount = -1;

    // Appends a record before the spare entry.
    void append(const QString &name, const Variant &offset, const Variant &dst);
};

// The first record, in file order, whose name equals text exactly (case and blanks
// count); LocCount + 1, the spare entry, when none does.
int findLocation(const LocationTable &table, const QString &text);

// A DST change as the clock table holds it: rounded half to even; 0 for a text that is
// no number or a value beyond 32 bits, so that no record can stop the clocks.
std::int32_t dstBiasOf(const Variant &dst);

// Every name of the table, duplicates included, in alphabetical order without regard
// to case; equal names keep their file order.
QStringList sortedNames(const LocationTable &table);
// The same order through QCollator's own sort keys, which sortedNames gives faster.
QStringList collatorSortedNames(const LocationTable &table);

} // namespace vintora
