// The layout is written in twips, as the forms were designed; this is the one place
// where twips become Qt's logical pixels (15 twips to the pixel).
#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

#include <cmath>

namespace vintora {

constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    // Whole-pixel rounding, halves away from zero: 5500 twips -> 367 px.
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

constexpr int pixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

inline QPointF twipsToPixels(double x, double y)
{
    return {x / TwipsPerPixel, y / TwipsPerPixel};
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

inline QRect pixelsToTwips(const QRect &r)
{
    return {pixelsToTwips(r.x()), pixelsToTwips(r.y()), pixelsToTwips(r.width()),
            pixelsToTwips(r.height())};
}

inline QSize twipsSize(int width, int height)
{
    return {twipsToPixels(width), twipsToPixels(height)};
}

} // namespace vintora
