// Proximity and intersection of any two stored shapes, through their convex
// pieces: a concave polygon through its triangles, a path through the
// quadrilaterals of its segments. Piece results are folded with `combine`,
// starting from Proximity::far_result(), so an empty piece list (a path of
// fewer than two vertices, a concave polygon without pieces) gives that far
// result. Every result reads from the first argument towards the second.
// A Round path with a segment of non-zero length stops (not yet implemented).
#pragma once

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/proximity.hpp"
#include "geo/shape.hpp"

namespace vemra {

// A concave a is measured piece by piece against b; else a concave b piece by piece.
Proximity poly_vs_poly_distance(const Polygon& a, const Polygon& b);
// A concave p is measured piece by piece.
Proximity rect_vs_poly_distance(const Rectangle& r, const Polygon& p);
// p against every convex piece of s.
Proximity poly_f64_vs_shape_distance(const PolygonF64& p, const Shape& s);
// The segment quadrilaterals of the path against the other operand, combined.
Proximity path_segment_proximity(const Path& path, const Shape& other);
Proximity path_segment_proximity(const Path& path, const PolygonF64& other);

// True when some piece of a meets some piece of b (a convex polygon is its
// own one piece). No box pre-test.
bool poly_vs_poly_intersect(const Polygon& a, const Polygon& b);
// False when the boxes are apart (boxes sharing an edge or corner pass).
bool rect_vs_poly_intersect(const Rectangle& r, const Polygon& p);

// Shape::distance: Overlapping, Touching or Separated, with offset and travels
// from a towards b.
Proximity shape_distance(const Shape& a, const Shape& b);
// Shape::intersects: false for boxes apart; two rectangles whose closed boxes
// meet intersect (sharing an edge counts); otherwise the convex pieces decide
// (sharing an edge does not count).
bool shapes_intersect(const Shape& a, const Shape& b);

}  // namespace vemra
