#include "geo/retraced_edges.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace vemra::clipper_bridge {

namespace {

// An edge as a stretch [lo, hi] of its line. The line: its reduced direction
// (dx > 0, or dx == 0 and dy > 0) and dx·y − dy·x, the same for all its
// points. The stretch runs in x, or in y for a column.
struct Stretch {
  int64_t dx, dy;
  __int128 offset;
  int64_t lo, hi;
  bool forward;  // the edge runs from lo to hi
};

bool same_line(const Stretch& a, const Stretch& b) { return a.dx == b.dx && a.dy == b.dy && a.offset == b.offset; }

}  // namespace

bool runs_back_along_itself(const ClipperLib::Path& path) {
  std::vector<Stretch> stretches;
  stretches.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[i + 1 == path.size() ? 0 : i + 1];
    if (a == b) continue;
    int64_t dx = b.X - a.X, dy = b.Y - a.Y;
    const bool forward = dx > 0 || (dx == 0 && dy > 0);
    if (!forward) dx = -dx, dy = -dy;
    const auto g = static_cast<int64_t>(std::gcd(static_cast<uint64_t>(dx), static_cast<uint64_t>(std::llabs(dy))));
    dx /= g, dy /= g;
    const __int128 offset = static_cast<__int128>(dx) * a.Y - static_cast<__int128>(dy) * a.X;
    const int64_t u = dx != 0 ? a.X : a.Y, v = dx != 0 ? b.X : b.Y;
    stretches.push_back({dx, dy, offset, std::min(u, v), std::max(u, v), forward});
  }
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    if (a.dx != b.dx) return a.dx < b.dx;
    if (a.dy != b.dy) return a.dy < b.dy;
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.lo < b.lo;
  });
  // Sorted by line, then lower end: a stretch overlaps one before it that
  // runs the other way exactly when it starts below the furthest end those
  // reach.
  constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
  int64_t reach[2] = {kNone, kNone};  // by direction: backward, forward
  for (size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[k];
    if (k > 0 && !same_line(stretches[k - 1], s)) reach[0] = reach[1] = kNone;
    if (s.lo < reach[s.forward ? 0 : 1]) return true;
    reach[s.forward ? 1 : 0] = std::max(reach[s.forward ? 1 : 0], s.hi);
  }
  return false;
}

}  // namespace vemra::clipper_bridge
