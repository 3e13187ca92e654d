// The clock table: what the five cells are computed from. Cell 0 is the local zone,
// cells 1 to 4 the chosen locations. It belongs to no window; the main window and the
// local zone dialog share one instance, which the program creates in main().
#pragma once

#include "core/variant.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vintora {

constexpr int CellCount = 5;

// The values of a cell's DST box, as the tick reads them and the settings file keeps
// them ("DST 1" to "DST 4"): clear, checked, or greyed (set only from code).
enum DstBoxValue { DstClear = 0, DstChecked = 1, DstGreyed = 2 };

struct ClockTable {
    // Minutes ahead of UTC in the cell's standard time, kept with the kind it was given.
    std::array<Variant, CellCount> UtcOffset {};
    // Minutes that daylight saving adds to the cell's standard time.
    std::array<std::int32_t, CellCount> DstBias {};
    // True when the cell's base time already includes DST (only ever true for cell 0).
    std::array<bool, CellCount> DstOn {};
    // Minutes to add to the system's local time to reach UTC; derived from cell 0 at
    // start-up, when the local zone dialog closes and, in automatic mode, whenever cell 0
    // is read again from the system.
    std::int32_t LocalToUtc = 0;
    bool AutoDst = false;
};

// -UtcOffset(0), less DstBias(0) while DstOn(0), rounded half to even. nullopt when the
// offset is a text that is no number or the result does not fit 32 bits.
std::optional<std::int32_t> computeLocalToUtc(const ClockTable &t);

} // namespace vintora
