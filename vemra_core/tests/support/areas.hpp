// Test helpers for the area that polygons and boundaries cover.
#pragma once

#include <vector>

#include "geo/boundary.hpp"
#include "geo/polygon.hpp"

namespace vemra::test {

// Twice the area of a set of polygons, exactly; clockwise ones (holes) count
// negative.
inline __int128 twice_area(const std::vector<Polygon>& polygons) {
  __int128 sum = 0;
  for (const Polygon& p : polygons) {
    const auto& v = p.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vertex& s = v[i];
      const Vertex& t = v[(i + 1) % v.size()];
      sum += static_cast<__int128>(s.x) * t.y - static_cast<__int128>(t.x) * s.y;
    }
  }
  return sum;
}

// The members of a boundary as polygons, in order.
inline std::vector<Polygon> polygons_of(const Boundary& b) {
  std::vector<Polygon> out;
  for (const Shape& s : b.shapes) out.push_back(s.to_polygon());
  return out;
}

}  // namespace vemra::test
