// Readable failure output for the geometry value types in GoogleTest.
#pragma once

#include <ostream>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"

namespace vemra {

inline void PrintTo(const Vertex& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const Vector2& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const AABB& b, std::ostream* os) {
  *os << debug_text(b);
}

}  // namespace vemra
