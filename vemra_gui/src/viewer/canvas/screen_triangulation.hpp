// Triangulation of a simple polygon given by screen points, for filling
// regions that may be concave (a fan from the first point would paint outside
// them).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/painter.hpp"

namespace vemra {

// Ear clipping. Returns index triples into `points`, n − 2 triangles for a
// simple polygon of n ≥ 3 points in either orientation; nothing for fewer
// points. Repeated and collinear points are tolerated. When the outline
// crosses itself and no ear is left, the remaining points are fanned, so the
// whole region is still covered. Quadratic in n: meant for violation regions.
std::vector<uint32_t> triangulate_screen_polygon(std::span<const ScreenPoint> points);

}  // namespace vemra
