// Every fractional-to-integer conversion of the program rounds to the nearest integer,
// halves to the even neighbour (547.5 -> 548, 548.5 -> 548).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vintora {

inline double roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which nothing in the program changes
    // from its default, round-to-nearest-even.
    return std::nearbyint(v);
}

// nullopt when the rounded value does not fit, or v is not a number.
inline std::optional<std::int32_t> toInt32(double v)
{
    const double r = roundHalfEven(v);
    if (!(r >= double(std::numeric_limits<std::int32_t>::min())
          && r <= double(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

// a / b rounded towards minus infinity (b not 0): instants before 1970 fall in the same
// second, minute or day as those after it do, floorDiv(-1, 1000) being -1.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

inline std::optional<std::int16_t> toInt16(double v)
{
    const double r = roundHalfEven(v);
    if (!(r >= -32768.0 && r <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

} // namespace vintora
