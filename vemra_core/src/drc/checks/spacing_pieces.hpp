// The pieces of a layer as the spacing check measures them: convex hulls of
// the connected parts of the layer's united region.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "geo/polygon_f64.hpp"

namespace vemra {

// One polygon per connected piece of the union of valid polygons (at least
// 3 vertices, finite; each taken counter-clockwise, so that none cancels
// another where they overlap), standing for that piece's convex
// hull; pieces that meet only at a point are two pieces, holes are left out
// (islands inside holes are pieces of their own). A piece made only of
// axis-parallel rectangles comes as the hull of their corners
// (counter-clockwise, no collinear points): uniting a large connected group
// such as a mesh would take the overlay quadratic time in its holes, and
// only the hull is measured. Any other piece comes as an outer ring of the
// overlay's union of its box-touching group. Pieces come box-touching group
// by group in the order of each group's first polygon; within a group of
// rectangles in the order of their first polygons, within any other group
// in the overlay's order.
std::vector<PolygonF64> spacing_pieces(const std::vector<PolygonF64>& polygons);

// The regions (outer ring counter-clockwise, then its holes) of the union of
// group `group` of `lists`; asked only for groups not all rectangles, and
// each list must stay in place as long as the pieces taken from it are used.
using GroupRegions = std::function<const std::vector<Rings>&(size_t group)>;

// The pieces in the same order, each where it already lies when it can: a
// lone rectangle whose gathered corners come as its hull lists them is the
// gathered polygon itself, an outer ring is the one in its group's regions;
// only the other hulls are made (and held here), so that a large layer is
// not copied once more.
struct SpacingPieces {
  std::vector<const PolygonF64*> pieces;
  std::deque<PolygonF64> made;  // a deque, so that pieces may point into it as it grows
};

// The same pieces with the polygons' groups already made (cluster_lists of
// the clusters of their boxes, as LayerGeometry::groups holds them) and their
// unions taken from `regions`, so that one union per group serves every
// check. Points into `polygons` and into the lists `regions` gives.
SpacingPieces spacing_piece_refs(const std::vector<PolygonF64>& polygons, const ClusterLists& lists,
                                 const GroupRegions& regions);

}  // namespace vemra
