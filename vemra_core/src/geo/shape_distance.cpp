/*
 * Measures proximity and intersection between shapes through their convex pieces: a concave
 * polygon through its pieces, a path through one quadrilateral per segment. Each pair of pieces
 * goes to convex_distance or convex_intersects. Distances fold the piece results with combine,
 * starting from the far result; intersection tests return at the first hit. convex_distance takes
 * its operands rectangle first, then integer polygon, then float polygon, so where a call swaps
 * the operands its result is reversed and still reads from the first argument to the second.
 * Intersection tests first reject shapes whose boxes are apart.
 */
#include "geo/shape_distance.hpp"

#include <cstddef>
#include <vector>

#include "geo/aabb.hpp"

namespace vemra {

namespace {

template <class Range, class Fn>
Proximity combine_over(const Range& pieces, Fn&& measure) {
  Proximity acc = Proximity::far_result();
  for (const auto& piece : pieces) acc = combine(acc, measure(piece));
  return acc;
}

// `measure` applied to the polygon whole, or combined over its pieces when concave.
template <class Fn>
Proximity over_polygon(const Polygon& p, Fn&& measure) {
  if (p.polygon_type().is_concave()) return combine_over(p.polygon_type().pieces, measure);
  return measure(p);
}

// A convex polygon is tested whole as its own piece. A concave one hits at its first hitting
// piece, and with no pieces it never hits.
template <class Fn>
bool any_piece(const Polygon& p, Fn&& hits) {
  if (!p.polygon_type().is_concave()) return hits(p);
  for (const Polygon& piece : p.polygon_type().pieces) {
    if (hits(piece)) return true;
  }
  return false;
}

// The GJK operands go rectangle first, then integer polygon, then float
// polygon; when that puts the second argument first, each piece result is
// reversed before combining, so that the far result of an empty piece list
// stays as it is.
Proximity polygon_to_f64(const Polygon& poly, const PolygonF64& q) {
  return over_polygon(poly, [&](const Polygon& piece) { return convex_distance(piece, q); });
}
Proximity f64_to_polygon(const PolygonF64& q, const Polygon& poly) {
  return over_polygon(poly, [&](const Polygon& piece) { return convex_distance(piece, q).reversed(); });
}
Proximity polygon_to_rect(const Polygon& poly, const Rectangle& r) {
  return over_polygon(poly, [&](const Polygon& piece) { return convex_distance(r, piece).reversed(); });
}

// Segment quadrilateral q of a path against a shape, tested as item by item
// hits; the other path's quadrilaterals are built once, on first need.
class SegmentHitTest {
 public:
  // Holds the shape by reference, so the test must not outlive it.
  explicit SegmentHitTest(const Shape& other) : other_(other) {}

  bool hits(const PolygonF64& q) {
    if (const Rectangle* r = other_.as_rectangle()) return convex_intersects(*r, q);
    if (const Polygon* p = other_.as_polygon()) {
      return any_piece(*p, [&](const Polygon& piece) { return convex_intersects(piece, q); });
    }
    const Path& path = other_.path();
    const auto& v = path.vertices();
    for (size_t j = 0; j + 1 < v.size(); ++j) {
      // Quadrilaterals are cached in segment order. j equals the cache size only the first time
      // segment j is reached, so each is built at most once across calls to hits, and a hit
      // returns before later ones are built.
      if (j == other_segments_.size()) other_segments_.push_back(path.create_segment_polygon(v[j], v[j + 1]));
      if (convex_intersects(q, other_segments_[j])) return true;
    }
    return false;
  }

 private:
  const Shape& other_;
  std::vector<PolygonF64> other_segments_;
};

}  // namespace

Proximity poly_vs_poly_distance(const Polygon& a, const Polygon& b) {
  // A concave a is split first and each piece recurses, which then splits a concave b, so every
  // piece of a meets every piece of b. No reversal is needed because a stays first.
  if (a.polygon_type().is_concave()) {
    return combine_over(a.polygon_type().pieces, [&](const Polygon& piece) { return poly_vs_poly_distance(piece, b); });
  }
  if (b.polygon_type().is_concave()) {
    return combine_over(b.polygon_type().pieces, [&](const Polygon& piece) { return poly_vs_poly_distance(a, piece); });
  }
  return convex_distance(a, b);
}

Proximity rect_vs_poly_distance(const Rectangle& r, const Polygon& p) {
  return over_polygon(p, [&](const Polygon& piece) { return convex_distance(r, piece); });
}

Proximity poly_f64_vs_shape_distance(const PolygonF64& p, const Shape& s) {
  if (const Path* path = s.as_path()) {
    return combine_over(segment_polygons(*path), [&](const PolygonF64& q) { return convex_distance(p, q); });
  }
  // The rectangle must go first, so the result is reversed to read from p.
  if (const Rectangle* r = s.as_rectangle()) return convex_distance(*r, p).reversed();
  return f64_to_polygon(p, s.polygon());
}

Proximity path_segment_proximity(const Path& path, const Shape& other) {
  return combine_over(segment_polygons(path),
                      [&](const PolygonF64& q) { return poly_f64_vs_shape_distance(q, other); });
}

Proximity path_segment_proximity(const Path& path, const PolygonF64& other) {
  return combine_over(segment_polygons(path), [&](const PolygonF64& q) { return convex_distance(q, other); });
}

bool poly_vs_poly_intersect(const Polygon& a, const Polygon& b) {
  // Both sides by their pieces, as the distance measures them: a concave b
  // taken whole would be taken as its hull, and a merged halo is concave.
  return any_piece(
      a, [&](const Polygon& pa) { return any_piece(b, [&](const Polygon& pb) { return convex_intersects(pa, pb); }); });
}

bool rect_vs_poly_intersect(const Rectangle& r, const Polygon& p) {
  if (!boxes_touch(r.aabb, p.aabb())) return false;
  return any_piece(p, [&](const Polygon& piece) { return convex_intersects(r, piece); });
}

Proximity shape_distance(const Shape& a, const Shape& b) {
  if (const Path* pa = a.as_path()) return path_segment_proximity(*pa, b);
  if (const Polygon* poly = a.as_polygon()) {
    // The integer polygon already goes before the float quadrilateral, so no reversal is needed.
    if (const Path* pb = b.as_path()) {
      return combine_over(segment_polygons(*pb), [&](const PolygonF64& q) { return polygon_to_f64(*poly, q); });
    }
    if (const Polygon* other = b.as_polygon()) return poly_vs_poly_distance(*poly, *other);
    return polygon_to_rect(*poly, b.rectangle());
  }
  const Rectangle& r = a.rectangle();
  if (const Path* pb = b.as_path()) {
    return combine_over(segment_polygons(*pb), [&](const PolygonF64& q) { return convex_distance(r, q); });
  }
  if (const Polygon* poly = b.as_polygon()) return rect_vs_poly_distance(r, *poly);
  return convex_distance(r, b.rectangle());
}

bool shapes_intersect(const Shape& a, const Shape& b) {
  if (!boxes_touch(a.aabb(), b.aabb())) return false;
  // Each rectangle fills its box, so boxes that touch mean the rectangles meet.
  if (a.is_rectangle() && b.is_rectangle()) return true;
  if (a.is_rectangle() && b.is_polygon()) return rect_vs_poly_intersect(a.rectangle(), b.polygon());
  if (a.is_polygon() && b.is_rectangle()) return rect_vs_poly_intersect(b.rectangle(), a.polygon());
  if (a.is_polygon() && b.is_polygon()) return poly_vs_poly_intersect(a.polygon(), b.polygon());

  // Here at least one shape is a path. a is taken as the path when it is one, so for two paths b
  // is the other; the test reads the same either way.
  const Shape& path_shape = a.is_path() ? a : b;
  const Shape& other = a.is_path() ? b : a;
  const Path& path = path_shape.path();
  const auto& v = path.vertices();
  SegmentHitTest test(other);
  // A path of fewer than two vertices has no segments and meets nothing.
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    const PolygonF64 q = path.create_segment_polygon(v[i], v[i + 1]);
    // A segment whose quadrilateral box misses the other shape's box is skipped without building
    // any of that shape's pieces.
    if (!boxes_touch(q.aabb(), other.aabb())) continue;
    if (test.hits(q)) return true;
  }
  return false;
}

}  // namespace vemra
