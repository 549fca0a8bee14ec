// How much of a region its opened pieces leave uncovered, bounded from
// above by areas alone. A region that the shrinking parts into several
// pieces (a bent path whose bends notch it) usually gets every point back
// from one piece or another; the difference that would show it costs as
// much as the rest of the opening.
#pragma once

#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// Whether the region `rings` (an outer ring counter-clockwise followed by
// its holes clockwise) less the union of `opened` (each ring a convex
// polygon counter-clockwise) has an area below `bound`, by
//   area(R \ ∪O) ≤ area(R) − Σ area(R ∩ O_j) + Σ_{i<j} area(O_i ∩ O_j),
// the last sum over the pairs whose boxes touch. False is no verdict: also
// when a ring of `opened` is not convex or not counter-clockwise.
bool opened_leaves_less_than(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& opened, double bound);

}  // namespace vemra
