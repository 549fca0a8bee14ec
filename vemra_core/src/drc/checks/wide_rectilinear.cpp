#include "drc/checks/wide_rectilinear.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <utility>

namespace vemra {

namespace {

struct VerticalEdge {
  double x, y0, y1;
};

struct Interval {
  double x0, x1;
};

// The region cut into horizontal slabs between consecutive vertex heights;
// each slab's inside intervals, left to right.
struct Slabs {
  std::vector<double> ys;             // slab k spans ys[k] .. ys[k + 1]
  std::vector<size_t> first;          // slab k's intervals: first[k] .. first[k + 1]
  std::vector<Interval> intervals;

  double height(size_t k) const { return ys[k + 1] - ys[k]; }

  // Whether slab k has an interval holding [x0, x1].
  bool holds(size_t k, double x0, double x1) const {
    auto begin = intervals.begin() + static_cast<std::ptrdiff_t>(first[k]);
    auto end = intervals.begin() + static_cast<std::ptrdiff_t>(first[k + 1]);
    auto after = std::upper_bound(begin, end, x0, [](double x, const Interval& i) { return x < i.x0; });
    return after != begin && std::prev(after)->x1 >= x1;
  }
};

// Fails for an edge that is neither horizontal nor vertical, for a slab
// with an odd number of crossings, and once more than `budget` intervals.
bool cut_into_slabs(const std::vector<PolygonF64>& rings, size_t budget, Slabs& out) {
  std::vector<VerticalEdge> edges;
  for (const PolygonF64& ring : rings) {
    const std::vector<Vector2>& v = ring.vertices();
    for (size_t i = 0, n = v.size(); i < n; ++i) {
      const Vector2 a = v[i], b = v[(i + 1) % n];
      out.ys.push_back(a.y);
      if (a.x == b.x) {
        if (a.y != b.y) edges.push_back({a.x, std::min(a.y, b.y), std::max(a.y, b.y)});
      } else if (a.y != b.y) {
        return false;
      }
    }
  }
  if (edges.empty()) return false;
  std::sort(out.ys.begin(), out.ys.end());
  out.ys.erase(std::unique(out.ys.begin(), out.ys.end()), out.ys.end());

  std::vector<const VerticalEdge*> by_start, by_end;
  for (const VerticalEdge& e : edges) by_start.push_back(&e), by_end.push_back(&e);
  std::sort(by_start.begin(), by_start.end(), [](auto* a, auto* b) { return a->y0 < b->y0; });
  std::sort(by_end.begin(), by_end.end(), [](auto* a, auto* b) { return a->y1 < b->y1; });

  std::multiset<double> active;
  size_t s = 0, e = 0;
  for (size_t k = 0; k + 1 < out.ys.size(); ++k) {
    const double y = out.ys[k];
    for (; e < by_end.size() && by_end[e]->y1 <= y; ++e) {
      auto at = active.find(by_end[e]->x);
      if (at == active.end()) return false;
      active.erase(at);
    }
    for (; s < by_start.size() && by_start[s]->y0 <= y; ++s) active.insert(by_start[s]->x);
    if (active.size() % 2 != 0) return false;
    out.first.push_back(out.intervals.size());
    if (out.intervals.size() + active.size() / 2 > budget) return false;
    for (auto it = active.begin(); it != active.end(); std::advance(it, 2))
      out.intervals.push_back({*it, *std::next(it)});
  }
  out.first.push_back(out.intervals.size());
  return true;
}

}  // namespace

bool covered_by_wide_rectangles(const std::vector<PolygonF64>& rings, double w) {
  size_t vertices = 0;
  for (const PolygonF64& ring : rings) vertices += ring.vertices().size();
  // Enough for regions whose slabs are few per feature; beyond it the plain
  // check is the cheaper way to an answer.
  const size_t budget = 16 * vertices + 1024;
  Slabs slabs;
  if (!cut_into_slabs(rings, budget, slabs)) return false;

  // Each interval must be w wide and lie in a column of slabs holding its
  // x range that is w high: that column is then a w-wide rectangle inside
  // the region.
  size_t steps = 0;
  for (size_t k = 0; k + 1 < slabs.first.size(); ++k) {
    for (size_t i = slabs.first[k]; i < slabs.first[k + 1]; ++i) {
      const Interval iv = slabs.intervals[i];
      if (!(iv.x1 - iv.x0 >= w)) return false;
      double h = slabs.height(k);
      for (size_t j = k + 1; h < w && j + 1 < slabs.ys.size() && slabs.holds(j, iv.x0, iv.x1); ++j, ++steps)
        h += slabs.height(j);
      for (size_t j = k; h < w && j-- > 0 && slabs.holds(j, iv.x0, iv.x1); ++steps) h += slabs.height(j);
      if (!(h >= w) || steps > budget) return false;
    }
  }
  return true;
}

}  // namespace vemra
