// What the morphological opening removes from a large rectilinear region,
// found tile by tile. One overlay over a region with many holes sweeps a
// scan line that crosses every column of the region at once, so its cost
// grows faster than the region; tiles of bounded size keep it linear.
#pragma once

#include <optional>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/polygon_f64.hpp"

namespace vemra {

// The opening's grown-back part: each shrunk piece (an outer ring followed
// by its holes, as regions_of gives them) grown by r on its own, in order.
std::vector<PolygonF64> grown_back(const std::vector<std::vector<PolygonF64>>& eroded, double r);

struct TiledOpening {
  // Whether shrinking by r left nothing of the region.
  bool nothing_eroded = false;
  // The region less its opening (shrunk by r, each shrunk piece grown back
  // by r), united: outer contours counter-clockwise, holes clockwise.
  std::vector<PolygonF64> remainder;
};

// For `rings` (an outer ring counter-clockwise followed by its holes
// clockwise) whose every edge is horizontal or vertical and which is big
// enough to be worth cutting (thousands of vertices spread over several
// tiles, most of them on holes): the opening of radius r (0 < r < w/2) by tiles. Each tile is cut
// out of the region with a margin of 2w + 2 DBU around it. On such a region
// shrinking and growing with mitred corners are exact square erosion and
// dilation on the overlay's lattice, so the opening at a point depends on
// the region within 2r of it only, and the tiles' own parts join into the
// remainder of the whole region exactly.
// A region of thousands of vertices with slanted edges, when `simple` (its
// rings neither cross nor overlap each other or themselves), is opened by
// halves: its box halved across the longer side until each piece holds a
// few thousand vertices, each cut out with a margin beyond the
// offsets' reach (about 62r + 2w + 2 DBU). The halves' own parts join into
// the remainder of the whole region up to the overlay's rounding (where a
// cut meets a slanted edge, a point within 1/65536 DBU of it).
// Nothing when the region does not qualify: the caller then works on the
// region whole.
std::optional<TiledOpening> opening_by_tiles(const std::vector<PolygonF64>& rings, double r, double w,
                                             bool simple = false);

// The rings' region within lo <= c <= hi, c the coordinate along `axis`
// (0: x, 1: y), as rings that may run along the lines c = lo and c = hi both
// ways: every point beyond a line is moved straight onto it, and where a
// ring runs along one line only the ends of that stretch are kept. Moving
// points onto the slab never carries the ring across a point inside it, so
// the ring winds around every such point as before; what lies on the lines
// has no area, and an overlay of the rings gives the region within the slab.
// A ring that leaves the slab comes back by the side it left (it cannot pass
// to the other side without crossing the slab), so a stretch outside costs
// two points however long it is: cutting a region into slabs this way costs
// about its vertices, where an overlay per cut would sweep it whole.
std::vector<ContourF64> within_slab(const std::vector<ContourF64>& rings, int axis, double lo, double hi);

}  // namespace vemra
