#include "geo/shared_edges.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>

#include "geo/clipper_bridge.hpp"
#include "geo/edge_lines.hpp"
#include "geo/union_find.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

namespace {

using Point = ClipperLib::IntPoint;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// An edge as a stretch [lo, hi] of a line: y for a row, x for a column, and
// for a slanted line its SlantLine, with the stretch in x.
struct AxisSpan {
  int64_t line, lo, hi;
  uint32_t loop;
};
struct SlantSpan {
  SlantLine line;
  int64_t lo, hi;
  uint32_t loop;
};

// Sorted by line, then lower end: a stretch overlaps one before it on its
// line exactly when it starts below the furthest end reached so far.
template <class Span>
void overlaps(std::vector<Span>& spans, Pairs& out) {
  sort_by_line(spans);
  int64_t reach = 0;
  uint32_t owner = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    const Span& s = spans[k];
    if (k == 0 || !(spans[k - 1].line == s.line)) {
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

// A slanted edge, kept aside until its line is known to hold another edge.
struct SlantEdge {
  Point a, b;
  uint32_t loop;
};

// A key equal for all edges on one line: the line's slope and its height at
// x = 0, as the doubles nearest to them. Each is a quotient of integers that
// a double holds exactly, so the same line rounds alike whichever of its
// edges gives it. 0 where those integers reach 2^53.
uint64_t line_key(const Point& a, const Point& b) {
  constexpr int64_t kExact = int64_t{1} << 53;
  int64_t dx = b.X - a.X, dy = b.Y - a.Y;
  if (dx < 0) dx = -dx, dy = -dy;
  if (dx >= kExact || dy >= kExact || dy <= -kExact) return 0;
  const __int128 n = static_cast<__int128>(dx) * a.Y - static_cast<__int128>(dy) * a.X;
  if (n >= kExact || n <= -kExact) return 0;
  const double slope = static_cast<double>(dy) / static_cast<double>(dx);
  const double height = static_cast<double>(static_cast<int64_t>(n)) / static_cast<double>(dx);
  uint64_t h = std::bit_cast<uint64_t>(slope) * 0x9E3779B97F4A7C15ULL ^ std::bit_cast<uint64_t>(height);
  h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ULL;
  return (h ^ (h >> 29)) | 1;
}

// Marks in `shared` the edges whose key another edge has too, and those
// without a key: only they can lie on a line with another edge.
void mark_shared_keys(const std::vector<uint64_t>& keys, std::vector<char>& shared) {
  struct Slots;
  struct Firsts;
  Scratch<uint64_t, Slots> slot_keys;
  Scratch<uint32_t, Firsts> slot_firsts;
  std::vector<uint64_t>& slots = *slot_keys;
  std::vector<uint32_t>& first = *slot_firsts;
  const size_t mask = std::bit_ceil(2 * keys.size()) - 1;
  slots.assign(mask + 1, 0);
  first.resize(mask + 1);
  shared.assign(keys.size(), 0);
  for (uint32_t i = 0; i < keys.size(); ++i) {
    const uint64_t k = keys[i];
    if (k == 0) {
      shared[i] = 1;
      continue;
    }
    size_t at = (k >> 20) & mask;
    while (slots[at] != 0 && slots[at] != k) at = (at + 1) & mask;
    if (slots[at] == 0) {
      slots[at] = k, first[at] = i;
    } else {
      shared[i] = shared[first[at]] = 1;
    }
  }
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
  struct SlantEdges;
  struct SlantKeys;
  struct SlantShared;
  Scratch<SlantEdge, SlantEdges> slant_edge_list;
  Scratch<uint64_t, SlantKeys> slant_keys;
  Scratch<char, SlantShared> slant_shared;
  std::vector<SlantEdge>& slant_edges = *slant_edge_list;
  std::vector<uint64_t>& keys = *slant_keys;
  std::vector<char>& shared = *slant_shared;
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
        slant_edges.push_back({a, b, loop});
        keys.push_back(line_key(a, b));
      }
    }
  }
  // Other slanted edges are keyed by their exact line: a reduced direction
  // and an offset, dearer to find and to sort. Nearly every slanted line in a
  // layout holds one edge: only edges whose line key is not their own alone
  // are keyed so.
  mark_shared_keys(keys, shared);
  for (size_t k = 0; k < slant_edges.size(); ++k) {
    if (!shared[k]) continue;
    const Point& a = slant_edges[k].a;
    const Point& b = slant_edges[k].b;
    slants.push_back({slant_line(a, b), std::min(a.X, b.X), std::max(a.X, b.X), slant_edges[k].loop});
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
