#include "viewer/canvas/screen_triangulation.hpp"

namespace vemra {
namespace {

double cross(ScreenPoint o, ScreenPoint a, ScreenPoint b) {
  return (double{a.x} - o.x) * (double{b.y} - o.y) - (double{a.y} - o.y) * (double{b.x} - o.x);
}

// Inside or on the edges of the triangle abc, whose orientation is `sign`.
bool in_triangle(ScreenPoint p, ScreenPoint a, ScreenPoint b, ScreenPoint c, double sign) {
  return cross(a, b, p) * sign >= 0 && cross(b, c, p) * sign >= 0 && cross(c, a, p) * sign >= 0;
}

}  // namespace

std::vector<uint32_t> triangulate_screen_polygon(std::span<const ScreenPoint> points) {
  std::vector<uint32_t> out;
  const size_t n = points.size();
  if (n < 3) return out;
  double area2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const ScreenPoint& p = points[i];
    const ScreenPoint& q = points[(i + 1) % n];
    area2 += double{p.x} * q.y - double{q.x} * p.y;
  }
  const double sign = area2 >= 0 ? 1.0 : -1.0;
  std::vector<uint32_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(i);
  out.reserve(3 * (n - 2));

  size_t i = 0;
  size_t misses = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    const uint32_t ia = ring[(i + m - 1) % m];
    const uint32_t ib = ring[i % m];
    const uint32_t ic = ring[(i + 1) % m];
    const ScreenPoint a = points[ia];
    const ScreenPoint b = points[ib];
    const ScreenPoint c = points[ic];
    const double turn = cross(a, b, c) * sign;
    bool ear = turn > 0;
    if (ear) {
      for (uint32_t k : ring) {
        if (k == ia || k == ib || k == ic) continue;
        const ScreenPoint p = points[k];
        // A point equal to a corner (a repeated vertex) does not block.
        if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y)) continue;
        if (in_triangle(p, a, b, c, sign)) {
          ear = false;
          break;
        }
      }
    }
    // A degenerate corner (collinear or repeated point) adds no area: drop it.
    if (ear || turn == 0) {
      if (turn != 0) out.insert(out.end(), {ia, ib, ic});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
      misses = 0;
      if (i >= ring.size()) i = 0;
      continue;
    }
    i = (i + 1) % m;
    if (++misses > m) break;  // no ear: the outline crosses itself
  }
  if (ring.size() == 3) {
    out.insert(out.end(), {ring[0], ring[1], ring[2]});
  } else {
    for (size_t k = 1; k + 1 < ring.size(); ++k) out.insert(out.end(), {ring[0], ring[k], ring[k + 1]});
  }
  return out;
}

}  // namespace vemra
