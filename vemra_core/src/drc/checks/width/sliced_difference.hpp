// What the opening removes from a big region, found slab by slab. The
// difference of a region and its opening is mostly slivers of the overlay's
// rounding along every edge that the opening gives back; one overlay of a
// region of thousands of vertices splits them off one by one, and each split
// is tested against the rest of the outline, so its cost grows faster than
// the region. Slabs of a few hundred vertices keep it near linear.
#pragma once

#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// The part of `region` outside `opened` (both any number of rings, non-zero
// fill), as difference_f64 gives it: outer contours counter-clockwise, each
// followed by its holes, regions in no fixed order. A region of more than
// about a thousand vertices is cut into slabs across the longer side of its
// box, each slab's difference taken alone, and the parts that reach a cut
// joined again by one union of those parts only. Pointwise the difference of
// the slabs is the difference of the whole; the parts differ from it only by
// the overlay's rounding where a cut meets a slanted edge (a point within
// 1/65536 DBU of it). Where the loops of any slab's overlay cross, every
// slab is snap-rounded, as one overlay of the whole would be. Stops
// (internal stop) as difference_f64 does on rings it refuses.
std::vector<PolygonF64> difference_by_slabs(const std::vector<PolygonF64>& region,
                                            const std::vector<PolygonF64>& opened);

}  // namespace vemra
