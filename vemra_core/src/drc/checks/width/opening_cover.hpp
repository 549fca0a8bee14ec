// How much of a region its opened pieces leave uncovered, bounded from
// above by areas alone. A region that the shrinking parts into several
// pieces (a bent path whose bends notch it) usually gets every point back
// from one piece or another; the difference that would show it costs as
// much as the rest of the opening.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// The most region vertices times opened pieces that the bound below takes.
inline constexpr size_t kOpenedBoundWork = 16384;

// Whether the region `rings` (an outer ring counter-clockwise followed by
// its holes clockwise) less the union of `opened` (each ring a convex
// polygon counter-clockwise) has an area below `bound`, by
//   area(R \ ∪O) ≤ area(R) − Σ area(R ∩ O_j) + Σ_{i<j} area(O_i ∩ O_j),
// the last sum over the pairs whose boxes touch. False is no verdict: also
// when a ring of `opened` is not convex or not counter-clockwise, and when
// the region's vertices times the pieces exceed kOpenedBoundWork (each piece clips the
// whole region: a big region split into many pieces goes to the overlay).
bool opened_leaves_less_than(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& opened, double bound);

// The shrunk pieces (each an outer ring followed by its holes, as
// regions_of gives them) grown by r with mitred corners, as grown_back
// grows them up to the offsetter's rounding (a point within 2/65536 DBU),
// when each is one convex counter-clockwise ring whose every corner the
// offsetter mitres: where the moved lines of each two following edges
// cross. Nothing otherwise.
std::optional<std::vector<PolygonF64>> convex_pieces_grown(const std::vector<std::vector<PolygonF64>>& pieces,
                                                           double r);

}  // namespace vemra
