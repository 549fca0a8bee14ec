// The pieces of a layer as the spacing check measures them: convex hulls of
// the connected parts of the layer's united region.
#pragma once

#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "geo/polygon_f64.hpp"

namespace vemra {

// One polygon per connected piece of the union (non-zero rule) of valid
// polygons (at least 3 vertices, finite), standing for that piece's convex
// hull; pieces that meet only at a point are two pieces, holes are left out
// (islands inside holes are pieces of their own). A piece made only of
// axis-parallel rectangles comes as the hull of their corners
// (counter-clockwise, no collinear points): uniting a large connected group
// such as a mesh would take the overlay quadratic time in its holes, and
// only the hull is measured. Any other piece comes as the outer ring of the
// overlay's union of its box-touching group. Rectangle pieces come first,
// box-touching group by group in the order of each group's first polygon,
// and within a group in the order of their first polygons; then the
// overlay's rings in the overlay's order.
std::vector<PolygonF64> spacing_pieces(const std::vector<PolygonF64>& polygons);
// The same with the polygons' groups already made: cluster_lists of the
// clusters of their boxes (as LayerGeometry::groups holds them).
std::vector<PolygonF64> spacing_pieces(const std::vector<PolygonF64>& polygons, const ClusterLists& lists);

}  // namespace vemra
