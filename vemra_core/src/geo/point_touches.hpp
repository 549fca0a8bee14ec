// Regions whose inside meets itself only at points. Where two pieces of an
// overlay result touch at a point, the overlay library may list them as two
// outer contours or as one outer contour with a hole pinched against it at
// that point, and which one it lists depends on the direction of its sweep:
// the same layout mirrored or rotated gives the other. Parting such regions
// at their touch points gives one answer.
#pragma once

#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// The region (an outer contour counter-clockwise followed by its holes
// clockwise, as regions_of lists one) parted into regions whose insides are
// connected other than through single points: at every point where contours
// meet (a vertex shared, or a vertex inside another contour's edge), each
// stretch of inside between two edges there is kept to itself. A hole that
// touches its outer contour at one point stays a hole; one that touches it
// at two cuts the region in two. Each result is an outer contour
// counter-clockwise followed by its holes (clockwise); without a touch
// point the region comes back as it is. Coordinates must lie on the
// overlay's grid (1/65536 DBU, within ±2^44 DBU), and contours must meet
// only at points: a region off the grid, or with edges that run along
// each other, comes back as it is. A region whose holes' boxes touch
// neither one another nor the box of an edge of its outer contour is let
// through after that test alone; otherwise about n log n for n vertices,
// more where long slanted edges pass many vertices.
std::vector<std::vector<PolygonF64>> parted_at_point_touches(std::vector<PolygonF64> region);

}  // namespace vemra
