// Shortening a line of the information screen until it fits the usable width, with
// dots where text was taken away.
#pragma once

#include <QString>

#include <functional>

namespace vintora {

// The width of a text in twips, in whatever font the caller prints with.
using TextWidth = std::function<double(const QString &)>;

// Shortens line in place while width(line) is greater than maxTextWidth, one character
// at a time, from the end when bLeft (the beginning is kept) or from the beginning.
// Unless fewer than 6 characters are then left, 4 more go and dots mark the cut:
// "...." after a kept beginning, "..." before a kept end. The dotted line is not
// measured again, so it may still be wider than maxTextWidth.
void AdjustLength(QString &line, bool bLeft, double maxTextWidth, const TextWidth &width);

} // namespace vintora
