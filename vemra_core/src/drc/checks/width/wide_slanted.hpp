// Whether the width check's opening gives a region back, decided without the
// overlay, for regions with edges at any angle: most regions of a layer are
// wide everywhere, and shrinking, growing back, subtracting and cleaning
// each of them is most of the check's work.
#pragma once

#include <cstddef>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// True when shrinking the region by r and growing the result back by r, both
// with mitred corners as offset_rings_f64 makes them, gives the region back
// up to the overlay's rounding. `rings` is an outer ring counter-clockwise
// followed by its holes clockwise (the region on the left of every edge).
//
// Edge i's line, moved in by t from 0 to r, sweeps a trapezoid between
// the lines its corners move along (the bisectors); at a reflex corner it
// reaches past the edge's end, where the offsets place the mitre point and
// grow it back onto the edge's line. When every corner is within the
// offsetter's mitre limit, no edge shrinks to nothing, and the trapezoids of
// edges that do not follow each other on a ring keep apart, the region
// with every edge moved in by t is simple for every t up to r: shrinking
// gives it, since the loops that the offsetter draws through the convex
// corners lie in what the edges have swept, and growing moves every edge
// back onto itself.
// False is no verdict: such a region may still be given back (a strip just
// w wide is), and false is also given when two trapezoids come within 1e-3
// DBU, so that rounding cannot decide.
bool opening_gives_back(const std::vector<PolygonF64>& rings, double r);

// The same by testing every pair of trapezoids, kept as the reference the above
// is tested against.
bool opening_gives_back_by_pairs(const std::vector<PolygonF64>& rings, double r);

}  // namespace vemra
