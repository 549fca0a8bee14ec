#include "geo/retraced_edges.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "geo/edge_lines.hpp"

namespace vemra::clipper_bridge {

namespace {

// An edge as a stretch [lo, hi] of its line, and whether it runs from lo to
// hi. Rows are keyed by y and columns by x, with the stretch in the other
// coordinate; a slanted line by its SlantLine, with the stretch in x.
struct AxisStretch {
  int64_t line, lo, hi;
  bool forward;
};
struct SlantStretch {
  SlantLine line;
  int64_t lo, hi;
  bool forward;
};

uint64_t mixed(uint64_t x) {
  x ^= x >> 30, x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27, x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
uint64_t line_hash(const AxisStretch& s, uint64_t kind) {
  return mixed(static_cast<uint64_t>(s.line) + kind);
}
uint64_t line_hash(const SlantStretch& s, uint64_t kind) {
  const auto o = static_cast<unsigned __int128>(s.line.offset);
  return mixed(mixed(mixed(static_cast<uint64_t>(s.line.dx) + kind) ^ static_cast<uint64_t>(s.line.dy)) ^
               static_cast<uint64_t>(o) ^ mixed(static_cast<uint64_t>(o >> 64)));
}

// Only a line run both ways can hold a retraced stretch. Each line's hash
// marks a bucket with the ways its edges run; edges in buckets marked one
// way only are dropped (a shared bucket only keeps more), so that a contour
// that never runs a line both ways is cleared in linear time.
template <class Stretch>
void mark(const std::vector<Stretch>& stretches, uint64_t kind, std::vector<uint8_t>& ways) {
  const uint64_t mask = ways.size() - 1;
  for (const Stretch& s : stretches) ways[line_hash(s, kind) & mask] |= s.forward ? 1 : 2;
}
template <class Stretch>
void keep_lines_run_both_ways(std::vector<Stretch>& stretches, uint64_t kind, const std::vector<uint8_t>& ways) {
  const uint64_t mask = ways.size() - 1;
  std::erase_if(stretches, [&](const Stretch& s) { return ways[line_hash(s, kind) & mask] != 3; });
}

// Sorted by line, then lower end: a stretch overlaps one before it that runs
// the other way exactly when it starts below the furthest end those reach.
template <class Stretch>
bool opposite_overlap(std::vector<Stretch>& stretches) {
  sort_by_line(stretches);
  constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
  int64_t reach[2] = {kNone, kNone};  // by direction: backward, forward
  for (size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[k];
    if (k > 0 && !(stretches[k - 1].line == s.line)) reach[0] = reach[1] = kNone;
    if (s.lo < reach[s.forward ? 0 : 1]) return true;
    reach[s.forward ? 1 : 0] = std::max(reach[s.forward ? 1 : 0], s.hi);
  }
  return false;
}

}  // namespace

bool runs_back_along_itself(const ClipperLib::Path& path) {
  std::vector<AxisStretch> rows, columns;
  std::vector<SlantStretch> slants;
  rows.reserve(path.size() / 2 + 1);
  columns.reserve(path.size() / 2 + 1);
  for (size_t i = 0; i < path.size(); ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[i + 1 == path.size() ? 0 : i + 1];
    if (a.Y == b.Y) {
      if (a.X != b.X) rows.push_back({a.Y, std::min(a.X, b.X), std::max(a.X, b.X), a.X < b.X});
    } else if (a.X == b.X) {
      columns.push_back({a.X, std::min(a.Y, b.Y), std::max(a.Y, b.Y), a.Y < b.Y});
    } else {
      slants.push_back({slant_line(a, b), std::min(a.X, b.X), std::max(a.X, b.X), a.X < b.X});
    }
  }
  std::vector<uint8_t> ways(std::bit_ceil(2 * path.size() + 1), 0);
  constexpr uint64_t kRow = 0, kColumn = 0x9e3779b97f4a7c15ULL, kSlant = 0x7f4a7c159e3779b9ULL;
  mark(rows, kRow, ways);
  mark(columns, kColumn, ways);
  mark(slants, kSlant, ways);
  keep_lines_run_both_ways(rows, kRow, ways);
  keep_lines_run_both_ways(columns, kColumn, ways);
  keep_lines_run_both_ways(slants, kSlant, ways);
  return opposite_overlap(rows) || opposite_overlap(columns) || opposite_overlap(slants);
}

}  // namespace vemra::clipper_bridge
