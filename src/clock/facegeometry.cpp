#include "clock/facegeometry.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vintora {
namespace {

struct Direction {
    double sn, cs;
};

// Angles are 3.14159 * (f + 1) and sine and cosine are taken of the negated angle,
// which puts f = 0 at the top and turns clockwise with y downward.
Direction direction(double fraction)
{
    const double e = FacePi * (fraction + 1.0);
    return {std::sin(-e), std::cos(-e)};
}

Segment segment(double x1, double y1, double x2, double y2)
{
    return {float(x1), float(y1), float(x2), float(y2)};
}

// A hand's outline: from the centre to side point A (a along the hand, b to one side),
// to the tip at length len, to side point B, back to the centre.
void kite(Segment *out, double c, Direction d, double a, double b, double len)
{
    const double ax = c + a * d.sn - b * d.cs, ay = c + a * d.cs + b * d.sn;
    const double tx = c + len * d.sn, ty = c + len * d.cs;
    const double bx = c + a * d.sn + b * d.cs, by = c + a * d.cs - b * d.sn;
    out[0] = segment(c, c, ax, ay);
    out[1] = segment(ax, ay, tx, ty);
    out[2] = segment(tx, ty, bx, by);
    out[3] = segment(bx, by, c, c);
}

} // namespace

FaceSegments faceSegments(double width, int hour, int minute, int second)
{
    FaceSegments s {};
    const double r = 0.9 * (width / 2.0);
    // Rounded to a 16-bit integer first, then halved and rounded again.
    const double whole = std::clamp(roundHalfEven(width), -32768.0, 32767.0);
    const double c = roundHalfEven(whole / 2.0);

    for (int k = 0; k < 12; ++k) {
        const Direction d = direction(k / 6.0);
        s[k] = segment(c + 0.8 * r * d.sn, c + 0.8 * r * d.cs, c + r * d.sn, c + r * d.cs);
    }

    kite(&s[12], c, direction(minute / 30.0), r / 4.0, r / 15.0, r);

    double h = hour > 12 ? hour - 12 : hour;
    h += minute / 60.0;
    kite(&s[16], c, direction(h / 6.0), r / 8.0, r / 10.0, 0.7 * r);

    s[20] = secondHandSegment(width, second);
    return s;
}

Segment secondHandSegment(double width, int second)
{
    const double r = 0.9 * (width / 2.0);
    const double whole = std::clamp(roundHalfEven(width), -32768.0, 32767.0);
    const double c = roundHalfEven(whole / 2.0);
    const Direction sd = direction(second / 30.0);
    return segment(c, c, c + r * sd.sn, c + r * sd.cs);
}

} // namespace vintora
