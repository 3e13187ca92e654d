// The forms name the fonts of their design ("MS Sans Serif", "Arial"); these map them
// to metric-compatible fonts that Debian ships. "Arial" keeps the design's name, which
// the information screens show and compare; the forms' default font, on every window
// from the first, is asked for by the installed families directly.
#pragma once

#include <QFont>

namespace vintora {

void installFontSubstitutes();

// "MS Sans Serif" 8.25 pt, the forms' default, optionally bold: Liberation Sans, else
// DejaVu Sans.
QFont msSansSerif(bool bold = false);

// "Arial" at a point size of the design (8.25, 9, 24...).
QFont arial(double pointSize, bool bold = false, bool italic = false);

} // namespace vintora
