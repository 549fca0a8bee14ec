#include "geo/aabb.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "geo/vertex_list.hpp"
#include "geo/transform.hpp"

namespace vemra {

AABB AABB::transform(const AABB& box, const Translate& t) {
  if (box.is_empty()) return box;
  const Vertex corners[4] = {t.apply({box.min.x, box.min.y}), t.apply({box.max.x, box.min.y}),
                             t.apply({box.max.x, box.max.y}), t.apply({box.min.x, box.max.y})};
  return aabb_of(corners);
}

std::string debug_text(const AABB& b) {
  return fmt::format("AABB {{ min: {}, max: {} }}", debug_text(b.min), debug_text(b.max));
}

AABB aabb_of(std::span<const Vertex> vertices) {
  if (vertices.empty()) return AABB::EMPTY;
  AABB box{vertices.front(), vertices.front()};
  if (vertices.size() <= VertexList::kInline) {
    // Short lists were mostly just written point by point; reading them back
    // a point at a time lets the processor forward the stores, which the
    // wide loads of the loop below defeat.
    for (size_t i = 1; i < vertices.size(); ++i) {
      const int32_t x = vertices[i].x;
      const int32_t y = vertices[i].y;
      box.min.x = x < box.min.x ? x : box.min.x;
      box.max.x = x > box.max.x ? x : box.max.x;
      box.min.y = y < box.min.y ? y : box.min.y;
      box.max.y = y > box.max.y ? y : box.max.y;
    }
    return box;
  }
  for (const Vertex& v : vertices) {
    box.min.x = std::min(box.min.x, v.x);
    box.min.y = std::min(box.min.y, v.y);
    box.max.x = std::max(box.max.x, v.x);
    box.max.y = std::max(box.max.y, v.y);
  }
  return box;
}

}  // namespace vemra
