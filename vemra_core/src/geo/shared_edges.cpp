#include "geo/shared_edges.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "geo/clipper_bridge.hpp"
#include "geo/union_find.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

namespace {

using Point = ClipperLib::IntPoint;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// An edge as a stretch [lo, hi] of a line: y for a row, x for a column, and
// for a slanted line its reduced direction (dx > 0) and dx·y − dy·x, with the
// stretch in x.
struct AxisSpan {
  int64_t line, lo, hi;
  uint32_t loop;
};
struct SlantSpan {
  int64_t dx, dy;
  __int128 offset;
  int64_t lo, hi;
  uint32_t loop;
};

bool same_line(const AxisSpan& a, const AxisSpan& b) { return a.line == b.line; }
bool same_line(const SlantSpan& a, const SlantSpan& b) {
  return a.dx == b.dx && a.dy == b.dy && a.offset == b.offset;
}
bool line_before(const AxisSpan& a, const AxisSpan& b) { return a.line < b.line; }
bool line_before(const SlantSpan& a, const SlantSpan& b) {
  if (a.dx != b.dx) return a.dx < b.dx;
  if (a.dy != b.dy) return a.dy < b.dy;
  return a.offset < b.offset;
}

template <class Span>
void sort_by_line(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    if (!same_line(a, b)) return line_before(a, b);
    return a.lo < b.lo;
  });
}

// Sorted by line, then lower end: a stretch overlaps one before it on its
// line exactly when it starts below the furthest end reached so far.
template <class Span>
void overlaps(std::vector<Span>& spans, Pairs& out) {
  sort_by_line(spans);
  int64_t reach = 0;
  uint32_t owner = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    const Span& s = spans[k];
    if (k == 0 || !same_line(spans[k - 1], s)) {
      reach = s.hi, owner = s.loop;
      continue;
    }
    if (s.lo < reach) out.emplace_back(std::min(owner, s.loop), std::max(owner, s.loop));
    if (s.hi > reach) reach = s.hi, owner = s.loop;
  }
}

// Whether y − x and y + x of the point fit 64 bits.
bool within_diagonal_range(const Point& p) {
  constexpr int64_t kLimit = int64_t{1} << 61;
  return -kLimit < p.X && p.X < kLimit && -kLimit < p.Y && p.Y < kLimit;
}

__int128 twice_area(const ClipperLib::Path& p) {
  __int128 a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point& u = p[i];
    const Point& w = p[(i + 1) % p.size()];
    a += static_cast<__int128>(u.X) * w.Y - static_cast<__int128>(w.X) * u.Y;
  }
  return a;
}

}  // namespace

Pairs shared_edge_pairs(const std::vector<ClipperLib::Path>& loops, size_t from) {
  // Kept between calls: the overlay checks every batch it runs.
  struct Rows;
  struct Columns;
  struct Slants;
  Scratch<AxisSpan, Rows> row_spans;
  Scratch<AxisSpan, Columns> column_spans;
  Scratch<SlantSpan, Slants> slant_spans;
  std::vector<AxisSpan>& rows = *row_spans;
  std::vector<AxisSpan>& columns = *column_spans;
  std::vector<SlantSpan>& slants = *slant_spans;
  // 45° edges, common in layouts, are keyed by their line like rows: y − x
  // or y + x.
  struct Rising;
  struct Falling;
  Scratch<AxisSpan, Rising> rising_spans;
  Scratch<AxisSpan, Falling> falling_spans;
  std::vector<AxisSpan>& rising = *rising_spans;
  std::vector<AxisSpan>& falling = *falling_spans;
  for (size_t k = from; k < loops.size(); ++k) {
    const ClipperLib::Path& p = loops[k];
    const auto loop = static_cast<uint32_t>(k);
    for (size_t i = 0; i < p.size(); ++i) {
      const Point& a = p[i];
      const Point& b = p[i + 1 == p.size() ? 0 : i + 1];
      if (a.Y == b.Y) {
        if (a.X != b.X) rows.push_back({a.Y, std::min(a.X, b.X), std::max(a.X, b.X), loop});
      } else if (a.X == b.X) {
        columns.push_back({a.X, std::min(a.Y, b.Y), std::max(a.Y, b.Y), loop});
      } else if (a.X - b.X == a.Y - b.Y && within_diagonal_range(a)) {
        rising.push_back({a.Y - a.X, std::min(a.X, b.X), std::max(a.X, b.X), loop});
      } else if (a.X - b.X == b.Y - a.Y && within_diagonal_range(a)) {
        falling.push_back({a.Y + a.X, std::min(a.X, b.X), std::max(a.X, b.X), loop});
      } else {
        int64_t dx = b.X - a.X, dy = b.Y - a.Y;
        if (dx < 0) dx = -dx, dy = -dy;
        const auto g = static_cast<int64_t>(std::gcd(static_cast<uint64_t>(dx), static_cast<uint64_t>(std::llabs(dy))));
        dx /= g, dy /= g;
        const __int128 offset = static_cast<__int128>(dx) * a.Y - static_cast<__int128>(dy) * a.X;
        slants.push_back({dx, dy, offset, std::min(a.X, b.X), std::max(a.X, b.X), loop});
      }
    }
  }
  Pairs out;
  overlaps(rows, out);
  overlaps(columns, out);
  overlaps(rising, out);
  overlaps(falling, out);
  overlaps(slants, out);
  return out;
}

void join_shared_edges(std::vector<ClipperLib::Path>& loops, size_t from, UniteLoops unite) {
  // One run of the library joins what it left apart nearly always; the
  // rounds only bound the work should it not.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    if (loops.size() - std::min(from, loops.size()) < 2) return;
    const Pairs pairs = shared_edge_pairs(loops, from);
    if (pairs.empty()) return;
    const size_t count = loops.size() - from;
    // Regions: each hole goes with the outer loop listed last before it.
    UnionFind groups(count);
    for (size_t k = 1, outer = 0; k < count; ++k) {
      if (twice_area(loops[from + k]) > 0) {
        outer = k;
      } else {
        groups.unite(static_cast<uint32_t>(outer), static_cast<uint32_t>(k));
      }
    }
    for (const auto& [i, j] : pairs) groups.unite(static_cast<uint32_t>(i - from), static_cast<uint32_t>(j - from));
    std::vector<char> joined(count, 0);
    for (const auto& [i, j] : pairs) joined[groups.find(static_cast<uint32_t>(i - from))] = 1;
    // Each group joined in again where its first loop stood; the other
    // loops stay in their order.
    std::vector<ClipperLib::Paths> members(count);
    for (size_t k = 0; k < count; ++k) {
      const uint32_t g = groups.find(static_cast<uint32_t>(k));
      if (joined[g]) members[g].push_back(std::move(loops[from + k]));
    }
    ClipperLib::Paths listed;
    listed.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      const uint32_t g = groups.find(static_cast<uint32_t>(k));
      if (!joined[g]) {
        listed.push_back(std::move(loops[from + k]));
      } else if (g == k) {
        unite(std::move(members[g]), listed);
      }
    }
    loops.resize(from);
    // A joined group can close a hole around regions listed before it.
    flatten_paths(std::move(listed), loops);
  }
}

}  // namespace vemra::clipper_bridge
