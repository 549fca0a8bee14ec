// Convex proximity: whether two convex operands overlap, touch or lie apart,
// their shortest offset, and how far the first can travel along one axis
// before it runs into the second. GJK on the Minkowski difference
// first − second. Operands are integer rectangles, integer polygons and float
// polygons; a polygon's vertex list acts as its convex hull, whatever its type.
// All lengths in DBU.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// Tolerance of every comparison of the proximity code (DBU, or the unnormalised
// products that stand for it).
inline constexpr double kProximityTolerance = 0.0001;

struct Proximity {
  enum class Kind : uint8_t { Separated, Touching, Overlapping };

  Kind kind = Kind::Touching;
  // The fields below are meaningful for Separated only (zero otherwise).
  // Shortest vector from the first operand to the second.
  Vector2 offset;
  // Length of offset, at least 0.0001.
  double distance = 0.0;
  // Per axis, the signed travel of the first operand towards the second
  // (sign of the offset component, zero counting as positive) before the two
  // overlap; ±∞ when no travel up to 524288 makes them overlap.
  Vector2 axis_travel;
  // Per axis, the nearest travel towards +x / +y (> 0, or +∞ when none) and
  // towards −x / −y (< 0, or −∞ when none). For a single convex pair one of
  // them is axis_travel and the other is infinite; over several pieces they
  // keep the nearest obstacle on each side.
  Vector2 travel_plus;
  Vector2 travel_minus;

  // A single convex pair: the travel against the sign of axis_travel is none.
  static Proximity separated(Vector2 offset, double distance, Vector2 axis_travel);
  static Proximity touching() { return Proximity{Kind::Touching, {}, 0.0, {}, {}, {}}; }
  static Proximity overlapping() { return Proximity{Kind::Overlapping, {}, 0.0, {}, {}, {}}; }
  // Nothing to measure against: Separated, offset and distance at the largest
  // finite double, every travel infinite.
  static Proximity far_result();

  bool is_separated() const { return kind == Kind::Separated; }
  bool is_touching() const { return kind == Kind::Touching; }
  bool is_overlapping() const { return kind == Kind::Overlapping; }

  // The same relation read from the second operand towards the first: offset
  // and travels negated, axis_travel chosen by the sign of the new offset.
  Proximity reversed() const;

  friend bool operator==(const Proximity&, const Proximity&) = default;
};

// "Separated", "Touching", "Overlapping" (static texts).
std::string_view proximity_name(Proximity::Kind kind);
// "Separated { offset: (-20, 0), distance: 20, axis_travel: (-20.00006, inf), ... }", "Touching"
std::string debug_text(const Proximity& p);

// One piece result folded into an accumulator that starts as Proximity::far():
// Overlapping wins over Touching, which wins over Separated; among Separated
// results the smaller distance (the later one on a tie or when unordered)
// gives offset and distance, and the travels keep the nearest obstacle per
// axis and direction. axis_travel then takes, per axis, the nearest travel in
// the direction in which the closest piece's own travel pointed.
Proximity combine(const Proximity& acc, const Proximity& piece);

// At most three points of the Minkowski difference, newest last; no allocation.
class Simplex {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // 0 is the oldest point.
  const Vector2& operator[](size_t i) const { return points_[i]; }
  const Vector2& newest() const { return points_[size_ - 1]; }
  // Stops when the simplex already holds three points.
  void push(Vector2 p);
  void clear() { size_ = 0; }

 private:
  std::array<Vector2, 3> points_{};
  size_t size_ = 0;
};

// The intersection step: true when the simplex encloses the origin (by more
// than the tolerance from the edges through the newest point). Otherwise may
// drop a point and sets `direction` to the next search direction. One point:
// false, direction towards the origin. Stops with EmptySimplex when empty.
bool simplex_contains_origin(Simplex& simplex, Vector2& direction);
// The point of the simplex nearest the origin (the edge opposite the newest
// point is not examined); reduces the simplex to the feature of that point and
// sets `direction` to its negation. Stops with EmptySimplex when empty.
Vector2 simplex_closest_point(Simplex& simplex, Vector2& direction);

// True when the operands overlap by more than the tolerance; touching along an
// edge or at a corner is not overlap.
bool convex_intersects(const Rectangle& first, const Polygon& second);
bool convex_intersects(const Rectangle& first, const PolygonF64& second);
bool convex_intersects(const Polygon& first, const Polygon& second);
bool convex_intersects(const Polygon& first, const PolygonF64& second);
bool convex_intersects(const PolygonF64& first, const PolygonF64& second);

// Overlapping, Touching (distance below 0.0001) or Separated with offset,
// distance and the axis travels.
Proximity convex_distance(const Rectangle& first, const Rectangle& second);
Proximity convex_distance(const Rectangle& first, const Polygon& second);
Proximity convex_distance(const Rectangle& first, const PolygonF64& second);
Proximity convex_distance(const Polygon& first, const Polygon& second);
Proximity convex_distance(const Polygon& first, const PolygonF64& second);
Proximity convex_distance(const PolygonF64& first, const PolygonF64& second);

// What convex_distance finds of a pair without the axis travels, for
// callers that need only the gap: the same kind, offset and distance (zero
// unless Separated).
struct ConvexGap {
  Proximity::Kind kind = Proximity::Kind::Touching;
  Vector2 offset;
  double distance = 0.0;
};
ConvexGap convex_gap(const PolygonF64& first, const PolygonF64& second);

// Factor t > 0 at which the first operand moved by t·dir first overlaps the
// second with positive area, found by the doubling (0.5, 1, 2, … 524288) and
// bisection bracket against the exact entry of the ray into the Minkowski
// difference of the two hulls: the meeting end of the bracket, just beyond the
// contact (within 0.0001 for travels up to about 128, 0.25 near the reach).
// Never an obstacle behind one that was passed. +∞ when none is met within
// 524288, and for a graze (an overlap no longer than 0.0001 along the way).
double cast_axis(const Rectangle& first, const Rectangle& second, Vector2 dir);
double cast_axis(const Rectangle& first, const Polygon& second, Vector2 dir);
double cast_axis(const Rectangle& first, const PolygonF64& second, Vector2 dir);
double cast_axis(const Polygon& first, const Polygon& second, Vector2 dir);
double cast_axis(const Polygon& first, const PolygonF64& second, Vector2 dir);
double cast_axis(const PolygonF64& first, const PolygonF64& second, Vector2 dir);
// The same travel with every vertex projected on every edge normal: quadratic
// in the hull sizes, kept as the plain twin that cast_axis is tested against.
double cast_axis_by_all_projections(const PolygonF64& first, const PolygonF64& second, Vector2 dir);

}  // namespace vemra
