// Whether a rectilinear region is wide everywhere, decided without the
// overlay: the width check passes such regions by before shrinking them.
#pragma once

#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "geo/polygon_f64.hpp"

namespace vemra {

// True when every edge of the rings (an outer ring and its holes, any
// orientation, forming one region without overlaps) is axis-parallel and the
// region is a union of axis-parallel rectangles that are each at least w DBU
// wide and high. Then every point of the region lies in a w × w square
// inside it, so shrinking and growing back by less than w/2 (with mitred
// corners) gives the region back.
// False is no verdict: such a region may still be wide (two squares
// overlapping corner to corner are cut into slabs thinner than w), and
// false is also given up to keep the work linear in the vertex count.
bool covered_by_wide_rectangles(const std::vector<PolygonF64>& rings, double w);

// Whether two of the rectangles (finite corners, x0 <= x1, y0 <= y1) meet by
// more than a corner across a shared box whose diagonal is shorter than w:
// where a union of rectangles at least w wide may still pinch. Bucketed in
// horizontal strips and swept along x within each; a group that strips serve
// badly (long bars across each other) is walked through a box tree instead.
bool has_narrow_junction(const std::vector<RectangleF64>& rects, double w);
// The same by testing every pair, kept as the reference the above is tested
// against.
bool has_narrow_junction_by_pairs(const std::vector<RectangleF64>& rects, double w);

}  // namespace vemra
