// The outline of a Butt path that touches nothing else, made from its
// segments directly: the overlay that would unite them costs more than the
// width check of the outline itself.
#pragma once

#include <optional>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// The union of the path's segment quadrilaterals (`quads`, as
// Path::create_segment_polygon makes them, one per pair of `centre`
// points, in order) as one counter-clockwise ring on the overlay's grid of
// 1/65536 DBU, when its shape is plain: at least two segments, each bend
// turning by between 5° and 90° either way, so that the outer side is
// notched to the bend's point and the inner sides cross within both
// segments, and, on each side of every segment, the two crossings keep
// more than 1 DBU apart; segments that do not follow each other keep their
// boxes more than 1 DBU apart (up to 64 segments). The outer side of a bend
// is then the end of one segment, the bend's point and the start of the
// next, and the inner side the point where the two inner sides cross.
// Nothing otherwise.
std::optional<PolygonF64> butt_path_outline(const std::vector<Vertex>& centre, const std::vector<PolygonF64>& quads);

// For a path whose outline butt_path_outline draws: whether shrinking that
// outline by r and growing it back, with mitred corners as
// offset_rings_f64 makes them, gives it back up to the overlay's rounding.
// Each segment's rectangle shrunk by r, E, is then left whole by the
// shrinking: the band that each boundary edge sweeps keeps out of every E
// (its points lie within r of the edge, which no segment's inside holds),
// and the mitre wedge swept at each reflex corner (a bend's notch or inner
// crossing) lies behind the moved lines of its two edges, which bound the E
// of the two segments there, and keeps more than 1e-3 DBU from the box of
// every other E. Growing E's piece back gives the segment, corners and all,
// when the piece is E itself near each corner of E: across each of E's two
// sides there the shrinking takes everything, either by the sweep of a
// boundary edge along the segment's side reaching more than 1e-3 DBU past
// the corner's foot both ways, or, on the inner half of a bend's end, by
// the notch's wedge, whose side along the moved end reaches
// r (1 + cos θ) / sin θ from the segment's middle line for a turn θ. So
// true when every segment is more than 2r + 2 DBU long and the path more
// than 2r + 2 DBU wide (an E thinner than that is rounded by the offsetter by
// more than a sliver of it), every turn is at least 10°, and those
// conditions hold.
// False is no verdict, and for more than 64 segments.
bool butt_path_opening_gives_back(const std::vector<Vertex>& centre, double width, double r);

}  // namespace vemra
