// The forms name the fonts of their design ("MS Sans Serif", "Arial"); these map them
// to metric-compatible fonts that Debian ships, so the code keeps the design's names.
#pragma once

#include <QFont>

namespace vintora {

void installFontSubstitutes();

// "MS Sans Serif" 8.25 pt, the forms' default, optionally bold.
QFont msSansSerif(bool bold = false);

// "Arial" at a point size of the design (8.25, 9, 24...).
QFont arial(double pointSize, bool bold = false, bool italic = false);

} // namespace vintora
