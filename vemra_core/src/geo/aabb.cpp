#include "geo/aabb.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "library/instance.hpp"

namespace vemra {

AABB AABB::transform(const AABB& box, const Translate& t) {
  if (box.is_empty()) return box;
  const Vertex corners[4] = {t.apply({box.min.x, box.min.y}), t.apply({box.max.x, box.min.y}),
                             t.apply({box.max.x, box.max.y}), t.apply({box.min.x, box.max.y})};
  AABB out{corners[0], corners[0]};
  for (const Vertex& c : corners) {
    out.min.x = std::min(out.min.x, c.x);
    out.min.y = std::min(out.min.y, c.y);
    out.max.x = std::max(out.max.x, c.x);
    out.max.y = std::max(out.max.y, c.y);
  }
  return out;
}

std::string debug_text(const AABB& b) {
  return fmt::format("AABB {{ min: {}, max: {} }}", debug_text(b.min), debug_text(b.max));
}

}  // namespace vemra
