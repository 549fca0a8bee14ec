// Floating-point polygons in DBU.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/vertex.hpp"

namespace vemra {

struct Rectangle;

class PolygonF64 {
 public:
  PolygonF64() = default;
  PolygonF64(const PolygonF64& other);
  PolygonF64& operator=(const PolygonF64& other);
  PolygonF64(PolygonF64&& other) noexcept;
  PolygonF64& operator=(PolygonF64&& other) noexcept;

  // Takes the points over; Unclassified; box not yet computed.
  static PolygonF64 make(std::vector<Vector2> points);
  // Exact conversion of each coordinate; Unclassified.
  static PolygonF64 from_vertex_list(const std::vector<Vertex>& vertices);
  // Corners (x0,y0),(x1,y0),(x1,y1),(x0,y1) from lower_left/upper_right; Convex.
  static PolygonF64 from_rectangle(const Rectangle& r);
  // Points and type given explicitly.
  static PolygonF64 with_type(std::vector<Vector2> points, PolygonType type);

  const std::vector<Vector2>& vertices() const { return vertices_; }
  const PolygonType& polygon_type() const { return type_; }

  // Floor of the minima and ceiling of the maxima, saturated to 32 bits, NaN
  // coordinates skipped; computed on the first call and kept.
  AABB aabb() const;
  // True once aabb() has been computed (for this object or the one it was copied from).
  bool aabb_cached() const { return aabb_state_.load(std::memory_order_acquire) == kBoxReady; }

  // Each coordinate rounded to nearest (halves away from zero), saturated, NaN -> 0.
  std::vector<Vertex> to_vertex_list() const;
  // The points in counter-clockwise order (reversed when the signed area is negative).
  std::vector<Vector2> to_ccw() const;

 private:
  std::vector<Vector2> vertices_;
  PolygonType type_ = PolygonType::unclassified();
  // Write-once box cell: empty -> computing -> ready. One first caller
  // computes, concurrent first callers wait for it, later readers take no lock.
  // (A std::once_flag cannot be reset, which assignment needs.)
  static constexpr uint8_t kBoxEmpty = 0;
  static constexpr uint8_t kBoxComputing = 1;
  static constexpr uint8_t kBoxReady = 2;
  void copy_box_from(const PolygonF64& other);

  mutable std::atomic<uint8_t> aabb_state_{kBoxEmpty};
  mutable AABB aabb_ = AABB::EMPTY;
};

// Shoelace area 0.5 × Σ (xᵢ·yᵢ₊₁ − xᵢ₊₁·yᵢ), the last point paired with the
// first, in DBU²: positive for counter-clockwise rings, 0 for fewer than 3
// points, NaN when a coordinate is. Exact (then rounded once) when every
// coordinate is a whole number within ±2^40, as stored layouts are, so the
// sign is right at any distance from the origin; otherwise, from a first
// point 2^20 DBU or more out, summed in doubles over the differences from the
// first point, which a translation keeping those differences exact leaves
// unchanged, and nearer the origin summed in doubles as written.
double signed_area(const std::vector<Vector2>& points);

// The same value by the plain route, for comparison with signed_area: a
// 128-bit sum over every vertex when all coordinates are whole within
// ±2^40, else the double sum as written near the origin and about the first
// point farther out.
double signed_area_plain(const std::vector<Vector2>& points);

// A float box in DBU, unrounded (aabb() widens to whole DBU).
struct BoundsF64 {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

// Smallest and largest x and y over the points, NaN coordinates passed over;
// a polygon without points keeps the infinite start values.
BoundsF64 float_bounds(const PolygonF64& polygon);

}  // namespace vemra
