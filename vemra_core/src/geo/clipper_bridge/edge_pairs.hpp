// Pairs of edges whose boxes meet, found through a grid (or a sweep where the
// grid fits poorly): shared by snap rounding and the crossing-loops test.
// Only for geo/clipper_bridge/*.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "geo/key_sort.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

// floor(n / d) for d > 0.
inline __int128 floor_div(__int128 n, __int128 d) {
  __int128 q = n / d;
  return q * d > n ? q - 1 : q;
}

// As box_pairs, by a sweep over x that pairs each edge with every earlier one
// spanning its left end: the straightforward way, for edges the grid fits
// poorly. Reorders `edges`.
template <class Edge, class Meet>
bool sweep_pairs(std::vector<Edge>& edges, Meet meet) {
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.x0 < f.x0; });
  std::vector<uint32_t> active;
  for (uint32_t k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    size_t kept = 0;
    for (uint32_t j : active) {
      const Edge& f = edges[j];
      if (f.x1 < e.x0) continue;
      active[kept++] = j;
      if (f.y1 < e.y0 || e.y1 < f.y0) continue;
      if (meet(e, f)) return true;
    }
    active.resize(kept);
    active.push_back(k);
  }
  return false;
}

// As box_pairs, for up to some hundred edges, with no index to set up:
// sorted along the axis on which their box is longer, each edge is paired
// with the ones after it that start before it ends. Quadratic where most
// edges span that axis. Reorders `edges`.
template <class Edge, class Meet>
bool sorted_pairs(std::vector<Edge>& edges, Meet meet) {
  if (edges.empty()) return false;
  ClipperLib::cInt x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
  for (const Edge& e : edges)
    x0 = std::min(x0, e.x0), x1 = std::max(x1, e.x1), y0 = std::min(y0, e.y0), y1 = std::max(y1, e.y1);
  auto sweep = [&](auto lo, auto hi, auto across_lo, auto across_hi) {
    std::sort(edges.begin(), edges.end(), [&](const Edge& e, const Edge& f) { return e.*lo < f.*lo; });
    const size_t n = edges.size();
    for (size_t i = 0; i < n; ++i) {
      const Edge& e = edges[i];
      for (size_t j = i + 1; j < n && edges[j].*lo <= e.*hi; ++j) {
        const Edge& f = edges[j];
        if (f.*across_hi < e.*across_lo || e.*across_hi < f.*across_lo) continue;
        if (meet(e, f)) return true;
      }
    }
    return false;
  };
  // Spans compared as unsigned: they can pass the signed range.
  if (static_cast<uint64_t>(x1) - static_cast<uint64_t>(x0) >= static_cast<uint64_t>(y1) - static_cast<uint64_t>(y0))
    return sweep(&Edge::x0, &Edge::x1, &Edge::y0, &Edge::y1);
  return sweep(&Edge::y0, &Edge::y1, &Edge::x0, &Edge::x1);
}

// Tags of box_pairs' buffers, kept between calls.
struct PairCells;
struct PairSpare;
struct PairCorners;
struct PairWalked;

// Calls meet(e, f) once for each pair of edges whose closed boxes (fields
// x0, x1, y0, y1) overlap, until it returns true, and tells whether it did;
// `segment(e)` gives the ends of edge e. The pairs are found in a grid of
// cells about twice the mean edge's extent (narrower across where the edges
// run mostly one way, see below): each pair is looked at in
// the one cell that holds the lower left corner of the overlap. An edge whose
// box spans many cells (a long slanted one) is entered only in the cells its
// segment passes, which hold every point where it can meet another edge; a
// pair with such an edge is looked at once however many cells it shares.
// Where the grid fits too poorly, sweep_pairs takes the edges, reordering
// them.
template <class Edge, class Segment, class Meet>
bool box_pairs(std::vector<Edge>& edges, Segment segment, Meet meet) {
  if (edges.empty()) return false;
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, y1 = INT64_MIN;
  long double extent = 0, extent_x = 0, extent_y = 0;
  for (const Edge& e : edges) {
    x0 = std::min(x0, e.x0), y0 = std::min(y0, e.y0), y1 = std::max(y1, e.y1);
    extent += static_cast<long double>(std::max(e.x1 - e.x0, e.y1 - e.y0));
    extent_x += static_cast<long double>(e.x1 - e.x0), extent_y += static_cast<long double>(e.y1 - e.y0);
  }
  // Where the edges run mostly one way (the slanted teeth of a comb), cells
  // as long as the edges would each hold a crowd of them side by side: a
  // cell is narrower across that way, down to a sixteenth of its length.
  const auto n = static_cast<long double>(edges.size());
  auto side_of = [&](long double along) {
    const long double mean = extent / n;
    return static_cast<ClipperLib::cInt>(
        std::min<long double>(std::max<long double>(2 * std::min(mean, std::max(2 * along / n, mean / 16)), 1), 1e15L));
  };
  const ClipperLib::cInt side = side_of(extent_x), side_y = side_of(extent_y);
  auto cell = [&](ClipperLib::cInt v, ClipperLib::cInt origin) { return static_cast<uint64_t>((v - origin) / side); };
  auto cell_y = [&](ClipperLib::cInt v, ClipperLib::cInt origin) {
    return static_cast<uint64_t>((v - origin) / side_y);
  };
  const uint64_t rows = cell_y(y1, y0) + 1;
  Scratch<KeyedMember, PairCells> in_cell_buffer;
  std::vector<KeyedMember>& in_cell = *in_cell_buffer;  // (cell, edge)
  in_cell.reserve(4 * edges.size());
  Scratch<char, PairWalked> walked_buffer;
  std::vector<char>& walked = *walked_buffer;  // entered along its segment
  walked.assign(edges.size(), 0);
  // The cell of each edge's lower left corner: that of the overlap of two
  // boxes is the greater of theirs on each axis.
  Scratch<std::pair<uint32_t, uint32_t>, PairCorners> corner_buffer;
  std::vector<std::pair<uint32_t, uint32_t>>& corner = *corner_buffer;
  corner.resize(edges.size());
  bool gridded = rows < (uint64_t{1} << 31);
  for (uint32_t k = 0; k < edges.size() && gridded; ++k) {
    const Edge& e = edges[k];
    const uint64_t cx0 = cell(e.x0, x0), cx1 = cell(e.x1, x0), cy0 = cell_y(e.y0, y0), cy1 = cell_y(e.y1, y0);
    if (cx1 >= (uint64_t{1} << 31) || in_cell.size() > 16 * edges.size()) {
      gridded = false;
      break;
    }
    corner[k] = {static_cast<uint32_t>(cx0), static_cast<uint32_t>(cy0)};
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= 64 || e.x0 == e.x1 || e.y0 == e.y1) {
      for (uint64_t cx = cx0; cx <= cx1; ++cx)
        for (uint64_t cy = cy0; cy <= cy1; ++cy) in_cell.push_back({cx * rows + cy, k});
      continue;
    }
    walked[k] = 1;
    // Column by column: the segment over the column's closed x range lies
    // between the floor and the ceiling of its y at the range's ends.
    const auto ends = segment(e);
    const ClipperLib::IntPoint& a = ends.first;
    const ClipperLib::IntPoint& b = ends.second;
    const __int128 run = b.X - a.X, rise = b.Y - a.Y;
    auto y_floor = [&](ClipperLib::cInt x) {
      const __int128 n = static_cast<__int128>(x - a.X) * rise;
      return static_cast<ClipperLib::cInt>(a.Y + (run < 0 ? floor_div(-n, -run) : floor_div(n, run)));
    };
    for (uint64_t cx = cx0; cx <= cx1; ++cx) {
      const ClipperLib::cInt from = std::max(e.x0, x0 + static_cast<ClipperLib::cInt>(cx) * side);
      const ClipperLib::cInt to = std::min(e.x1, x0 + static_cast<ClipperLib::cInt>(cx + 1) * side);
      const ClipperLib::cInt ya = y_floor(from), yb = y_floor(to);
      // The ceiling is at most one above the floor.
      const uint64_t lo = cell_y(std::max(std::min(ya, yb), e.y0), y0);
      const uint64_t hi = cell_y(std::min(std::max(ya, yb) + 1, e.y1), y0);
      for (uint64_t cy = lo; cy <= hi; ++cy) in_cell.push_back({cx * rows + cy, k});
    }
  }
  if (gridded) {
    Scratch<KeyedMember, PairSpare> spare_buffer;
    std::vector<KeyedMember>& spare = *spare_buffer;
    radix_sort(
        in_cell, [](const KeyedMember& m) { return m.key; }, spare);
    std::vector<std::pair<uint32_t, uint32_t>> walked_pairs;
    for (size_t i = 0; i < in_cell.size();) {
      size_t j = i + 1;
      while (j < in_cell.size() && in_cell[j].key == in_cell[i].key) ++j;
      for (size_t m = i; m < j; ++m)
        for (size_t o = m + 1; o < j; ++o) {
          const uint32_t u = in_cell[m].member, w = in_cell[o].member;
          const Edge &e = edges[u], &f = edges[w];
          if (f.x1 < e.x0 || e.x1 < f.x0 || f.y1 < e.y0 || e.y1 < f.y0) continue;
          if (walked[u] || walked[w]) {
            walked_pairs.emplace_back(std::min(u, w), std::max(u, w));
            continue;
          }
          const uint64_t cx = std::max(corner[u].first, corner[w].first),
                         cy = std::max(corner[u].second, corner[w].second);
          if (cx * rows + cy != in_cell[i].key) continue;
          if (meet(e, f)) return true;
        }
      i = j;
    }
    std::sort(walked_pairs.begin(), walked_pairs.end());
    walked_pairs.erase(std::unique(walked_pairs.begin(), walked_pairs.end()), walked_pairs.end());
    for (const auto& [u, w] : walked_pairs)
      if (meet(edges[u], edges[w])) return true;
  } else if (sweep_pairs(edges, meet)) {
    return true;
  }
  return false;
}

}  // namespace vemra::clipper_bridge
