// The part within a big region of many small pieces spread along it, slab
// by slab. One overlay over all of them holds every piece and the whole
// region at once; slabs of a few thousand points each stay in the caches,
// and only the results that reach past their slab are united again.
#pragma once

#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// The pieces' union within the region (rings read by their non-zero winding,
// as intersection_f64 reads them), as intersection_f64 gives it up to the
// overlay's rounding: outer contours counter-clockwise, each followed by its
// holes, in another order. Where every piece is a counter-clockwise ring
// meeting itself nowhere, the pieces are sorted along the longer side of
// their joint box and cut into runs of about 8192 points; each run meets
// only the region within a slab one unit wider than it, cut without an
// overlay (within_slab), and each result whose box lies strictly between the
// pieces of the runs before and after it is final, since no other piece can
// meet it. The rest are united once more, together. Other pieces (holes,
// rings that cross themselves, which count against what other pieces
// cover wherever they lie), and fewer than 16384 points in all, go through
// intersection_f64 whole. Stops as intersection_f64 does on contours it
// refuses.
std::vector<PolygonF64> clipped_by_slabs(const std::vector<PolygonF64>& pieces, const std::vector<PolygonF64>& region);

}  // namespace vemra
