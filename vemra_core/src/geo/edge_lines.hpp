// Edges keyed by the line they lie on, exactly, so that the edges of one line
// sort together. Internal to the geometry kernel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <polyclipping/clipper.hpp>
#include <vector>

namespace vemra::clipper_bridge {

// A slanted line: its reduced direction (dx > 0) and dx·y − dy·x, the same
// for all its points. Exact for coordinates within ±2^62.
struct SlantLine {
  int64_t dx, dy;
  __int128 offset;

  friend bool operator==(const SlantLine& a, const SlantLine& b) {
    return a.dx == b.dx && a.dy == b.dy && a.offset == b.offset;
  }
  friend bool operator<(const SlantLine& a, const SlantLine& b) {
    if (a.dx != b.dx) return a.dx < b.dx;
    if (a.dy != b.dy) return a.dy < b.dy;
    return a.offset < b.offset;
  }
};

// The line through two points that differ in both coordinates.
inline SlantLine slant_line(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
  int64_t dx = b.X - a.X, dy = b.Y - a.Y;
  if (dx < 0) dx = -dx, dy = -dy;
  const auto g = static_cast<int64_t>(std::gcd(static_cast<uint64_t>(dx), static_cast<uint64_t>(std::llabs(dy))));
  dx /= g, dy /= g;
  return {dx, dy, static_cast<__int128>(dx) * a.Y - static_cast<__int128>(dy) * a.X};
}

// Stretches (a `line` — a row's y, a column's x, or a SlantLine — and the
// stretch [lo, hi] along it) sorted by line, then by lower end.
template <class Stretch>
void sort_by_line(std::vector<Stretch>& stretches) {
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    if (!(a.line == b.line)) return a.line < b.line;
    return a.lo < b.lo;
  });
}

}  // namespace vemra::clipper_bridge
