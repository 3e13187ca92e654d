/*
 * Negates cell 0's offset, then takes off its DST: offset 60 with bias 60 gives -120.
 */
#include "clock/clocktable.h"

#include "core/rounding.h"

namespace vintora {

std::optional<std::int32_t> computeLocalToUtc(const ClockTable &t)
{
    const auto offset = t.UtcOffset[0].toNumber();
    if (!offset)
        return std::nullopt;
    double v = -*offset;
    if (t.DstOn[0])
        v -= double(t.DstBias[0]);
    return toInt32(v);
}

} // namespace vintora
