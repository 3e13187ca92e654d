// The analog face as geometry: the 21 black segments of one drawing (12 hour marks,
// the minute and hour hands as four-sided kites, the second hand), in the face's own
// unit (twips) with y growing downward. A pure function of the width and the time, so
// the drawing can be checked against figures without a widget.
#pragma once

#include <array>

namespace vintora {

struct Segment {
    float x1, y1, x2, y2;
};

constexpr int FaceSegmentCount = 21;
using FaceSegments = std::array<Segment, FaceSegmentCount>;

// The angle constant of the face, five decimals, deliberately not pi: the drawing of the
// marks and hands is fixed by it.
constexpr double FacePi = 3.14159;

// Segments in drawing order: marks k = 0..11, minute kite (C-A, A-T, T-B, B-C),
// hour kite, second hand. Only the width is read; the centre is (c, c) with
// c = round(round(width) / 2), halves to even.
FaceSegments faceSegments(double width, int hour, int minute, int second);

// The last of those segments alone, the one that moves every second.
Segment secondHandSegment(double width, int second);

// The first 20 segments, which move only with the minute.
constexpr int SecondHandIndex = FaceSegmentCount - 1;

} // namespace vintora
