// Test helpers that sample integer contours at points off the grid.
#pragma once

#include <algorithm>
#include <polyclipping/clipper.hpp>
#include <vector>

namespace vemra::test {

// The winding number of the contours around (x, y).
inline int winding_at(const std::vector<ClipperLib::Path>& paths, double x, double y) {
  int w = 0;
  for (const ClipperLib::Path& p : paths)
    for (size_t i = 0; i < p.size(); ++i) {
      const double ax = static_cast<double>(p[i].X), ay = static_cast<double>(p[i].Y);
      const double bx = static_cast<double>(p[(i + 1) % p.size()].X), by = static_cast<double>(p[(i + 1) % p.size()].Y);
      const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
      if (ay <= y && y < by && side > 0) ++w;
      if (by <= y && y < ay && side < 0) --w;
    }
  return w;
}

// Whether (x, y) lies within `d` of an edge of the contours.
inline bool near_an_edge(const std::vector<ClipperLib::Path>& paths, double x, double y, double d) {
  for (const ClipperLib::Path& p : paths)
    for (size_t i = 0; i < p.size(); ++i) {
      const double ax = static_cast<double>(p[i].X), ay = static_cast<double>(p[i].Y);
      const double bx = static_cast<double>(p[(i + 1) % p.size()].X), by = static_cast<double>(p[(i + 1) % p.size()].Y);
      const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
      const double t = len2 > 0 ? std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2, 0.0, 1.0) : 0.0;
      const double dx = ax + t * (bx - ax) - x, dy = ay + t * (by - ay) - y;
      if (dx * dx + dy * dy < d * d) return true;
    }
  return false;
}

}  // namespace vemra::test
