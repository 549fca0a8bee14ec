#include "geo/aabb.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "geo/transform.hpp"
#include "geo/vertex_list.hpp"

namespace vemra {

AABB AABB::transform(const AABB& box, const Translate& t) {
  if (box.is_empty()) return box;
  const Vertex corners[4] = {t.apply({box.min.x, box.min.y}), t.apply({box.max.x, box.min.y}),
                             t.apply({box.max.x, box.max.y}), t.apply({box.min.x, box.max.y})};
  return aabb_of(corners);
}

AABB AABB::grown(int64_t left, int64_t down, int64_t right, int64_t up) const {
  // Any amount past 2^33 already carries every edge beyond the 32-bit range,
  // so clamping it first keeps the 64-bit sums (and the negation) exact.
  static constexpr int64_t kReach = int64_t{1} << 33;
  auto reach = [](int64_t amount) { return std::clamp(amount, -kReach, kReach); };
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  return AABB{{clamp32(int64_t{min.x} - reach(left)), clamp32(int64_t{min.y} - reach(down))},
              {clamp32(int64_t{max.x} + reach(right)), clamp32(int64_t{max.y} + reach(up))}};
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
