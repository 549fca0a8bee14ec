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

  // Component-wise min of the minima, max of the maxima.
  static AABB union_of(const AABB& a, const AABB& b) {
    return AABB{{a.min.x < b.min.x ? a.min.x : b.min.x, a.min.y < b.min.y ? a.min.y : b.min.y},
                {a.max.x > b.max.x ? a.max.x : b.max.x, a.max.y > b.max.y ? a.max.y : b.max.y}};
  }
  // Box of the four corners mapped by the placement; an empty box (on either
  // axis) is returned unchanged.
  static AABB transform(const AABB& box, const Translate& t);

  friend bool operator==(const AABB&, const AABB&) = default;
};

inline constexpr AABB kEmptyAABB{{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
                                 {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()}};
inline const AABB AABB::EMPTY = kEmptyAABB;

// "AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 1, y: 1 } }"
std::string debug_text(const AABB& b);

// Box of a vertex list (EMPTY for an empty list).
AABB aabb_of(std::span<const Vertex> vertices);

}  // namespace vemra
