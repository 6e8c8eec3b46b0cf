#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes.h"

// The project's own position files (.VPOS), the target shapes the smoke
// gathers into: each file holds sets of points, one record per set (a
// 32-bit count, then the points as three 32-bit floats each, all
// little-endian). Tests, the fuzz seeds and the demo make them here from
// built-in shapes.
namespace Tools::Scene {

using CPositionSet = std::vector<CVec3>;

// Points on a sphere about the origin: rings of segments points from pole
// to pole, the poles included once (rings and segments at least 1 and 3).
CPositionSet SpherePoints(float radius, int rings, int segments);
// A grid in the x-y plane centred on the origin: columns × rows points
// spacing apart.
CPositionSet GridPoints(int columns, int rows, float spacing);
// The letters and digits of the word in a 5 × 7 dot font, in the x-y plane
// centred on the origin, the dots height / 7 apart, with a point between
// neighbouring dots of a stroke; other characters leave a gap.
CPositionSet WordPoints(const std::string& word, float height);

// One record: the count as given (which may differ from the points, for
// files that lie about their size), then the points.
std::string EncodePositionRecord(int32_t count, const CPositionSet& points);
// The records of the sets, each with its own count.
std::string EncodePositionFile(const std::vector<CPositionSet>& sets);
// Throws std::runtime_error when the file cannot be written.
void WritePositionFile(const std::vector<CPositionSet>& sets, const std::string& path);

}  // namespace Tools::Scene
