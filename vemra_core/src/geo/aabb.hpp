// Axis-aligned bounding boxes, closed on all sides.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "geo/vertex.hpp"

namespace vemra {

struct Translate;

struct AABB {
  Vertex min;
  Vertex max;

  // The identity of union and the box of every empty point list.
  static const AABB EMPTY;

  // Empty on an axis when max is below min on that axis.
  bool is_empty() const { return max.x < min.x || max.y < min.y; }
  // Positive extent on both axes: a point, a line and an empty box have none.
  bool has_area() const { return min.x < max.x && min.y < max.y; }
  // Closed: `inner` may share edges with this box. Compares the coordinates
  // as stored, so an empty `inner` is contained only where they say so.
  bool contains(const AABB& inner) const {
    return min.x <= inner.min.x && min.y <= inner.min.y && max.x >= inner.max.x && max.y >= inner.max.y;
  }
  // Each side moved outwards by its own amount (negative moves it inwards),
  // saturating at the 32-bit range. An empty box is moved like any other and
  // need not stay empty.
  AABB grown(int64_t left, int64_t down, int64_t right, int64_t up) const;

  // Component-wise min of the minima, max of the maxima.
  static AABB union_of(const AABB& a, const AABB& b) {
    return AABB{{a.min.x < b.min.x ? a.min.x : b.min.x, a.min.y < b.min.y ? a.min.y : b.min.y},
                {a.max.x > b.max.x ? a.max.x : b.max.x, a.max.y > b.max.y ? a.max.y : b.max.y}};
  }
  // Component-wise max of the minima, min of the maxima: empty (on some axis)
  // when the boxes are apart, a point or a line when they only touch.
  static AABB intersection_of(const AABB& a, const AABB& b) {
    return AABB{{a.min.x > b.min.x ? a.min.x : b.min.x, a.min.y > b.min.y ? a.min.y : b.min.y},
                {a.max.x < b.max.x ? a.max.x : b.max.x, a.max.y < b.max.y ? a.max.y : b.max.y}};
  }
  // Box of the four corners mapped by the placement; an empty box (on either
  // axis) is returned unchanged.
  static AABB transform(const AABB& box, const Translate& t);

  friend bool operator==(const AABB&, const AABB&) = default;
};

inline constexpr AABB kEmptyAABB{{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
                                 {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()}};
inline const AABB AABB::EMPTY = kEmptyAABB;

// Closed boxes touch when they share a point: an edge or a corner in common
// is enough. The test is applied to the coordinates as stored, so empty and
// inverted boxes give what b.max.x < q.min.x, b.min.x > q.max.x,
// b.max.y < q.min.y, b.min.y > q.max.y (any of them: apart) says.
inline bool boxes_touch(const AABB& b, const AABB& q) {
  return !(b.max.x < q.min.x || b.min.x > q.max.x || b.max.y < q.min.y || b.min.y > q.max.y);
}

// Whether the boxes overlap with positive extent on both axes; an edge or a
// corner in common is not enough.
inline bool boxes_share_area(const AABB& a, const AABB& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// "AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 1, y: 1 } }"
std::string debug_text(const AABB& b);

// Box of a vertex list (EMPTY for an empty list).
AABB aabb_of(std::span<const Vertex> vertices);

}  // namespace vemra
