#include "drc/checks/width/wide_rectilinear.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "drc/checks/width/width_necks.hpp"
#include "geo/box_tree.hpp"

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
  std::vector<double> ys;     // slab k spans ys[k] .. ys[k + 1]
  std::vector<size_t> first;  // slab k's intervals: first[k] .. first[k + 1]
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

// Whether the two meet by more than a corner across a box whose diagonal is
// shorter than w. Rectangles that share only a corner pinch to a point,
// which is no neck.
// Corners are finite: std::min and std::max pick what fmin and fmax would,
// but for the sign of a zero, which no test below sees.
inline bool narrow_junction(const RectangleF64& p, const RectangleF64& q, double w) {
  const double dx = std::min(p.x1, q.x1) - std::max(p.x0, q.x0), dy = std::min(p.y1, q.y1) - std::max(p.y0, q.y0);
  if (dx < 0.0 || dy < 0.0 || (dx == 0.0 && dy == 0.0)) return false;
  // The diagonal is never shorter than either side (hypot rounds faithfully,
  // and the longer side is a double): most junctions are settled without it.
  if (dx >= w || dy >= w) return false;
  return std::hypot(dx, dy) < w;
}

// The pairs whose boxes touch, found by a box tree: its cost follows the
// number of such pairs, however the rectangles lie.
bool narrow_junction_by_tree(const std::vector<RectangleF64>& rects, double w) {
  std::vector<AABB> boxes(rects.size());
  std::vector<uint32_t> members(rects.size());
  for (size_t k = 0; k < rects.size(); ++k) {
    const RectangleF64& r = rects[k];
    // Whole-DBU boxes hold the rectangles: every pair that touches is found.
    boxes[k] = covering_box(r.x0, r.y0, r.x1, r.y1);
    members[k] = static_cast<uint32_t>(k);
  }
  bool narrow = false;
  BoxTree(boxes, members).for_each_touching_pair([&](uint32_t a, uint32_t b) {
    narrow = narrow || narrow_junction(rects[a], rects[b], w);
  });
  return narrow;
}

}  // namespace

bool has_narrow_junction_by_pairs(const std::vector<RectangleF64>& rects, double w) {
  for (size_t a = 0; a < rects.size(); ++a)
    for (size_t b = a + 1; b < rects.size(); ++b)
      if (narrow_junction(rects[a], rects[b], w)) return true;
  return false;
}

bool has_narrow_junction(const std::vector<RectangleF64>& rects, double w) {
  const size_t n = rects.size();
  if (n < 2) return false;
  // Strips about twice as high as the rectangles on average; each rectangle
  // goes into every strip that its height reaches. Two rectangles that touch
  // share a height, whose strip holds both: the strip of a height never
  // decreases as the height grows.
  double y0 = rects[0].y0, y1 = rects[0].y1, heights = 0.0;
  for (const RectangleF64& r : rects) {
    y0 = std::min(y0, r.y0), y1 = std::max(y1, r.y1);
    heights += r.y1 - r.y0;
  }
  const double count = static_cast<double>(n);
  double height = std::fmax(2.0 * heights / count, 1.0);
  // No more strips than rectangles.
  if ((y1 - y0) / height > count) height = (y1 - y0) / count;
  if (!(height > 0.0) || !std::isfinite(height)) return narrow_junction_by_tree(rects, w);
  const double per_strip = 1.0 / height;
  const size_t strips = static_cast<size_t>((y1 - y0) * per_strip) + 1;
  auto strip_of = [&](double y) {
    return std::min(static_cast<size_t>(std::fmax((y - y0) * per_strip, 0.0)), strips - 1);
  };
  // Counting sort into strips; rectangles reaching through many strips make
  // the tree the cheaper way.
  std::vector<uint32_t> start(strips + 1, 0);
  size_t entries = 0;
  for (const RectangleF64& r : rects) {
    const size_t s0 = strip_of(r.y0), s1 = strip_of(r.y1);
    entries += s1 - s0 + 1;
    if (entries > 4 * n + 1024) return narrow_junction_by_tree(rects, w);
    for (size_t s = s0; s <= s1; ++s) ++start[s + 1];
  }
  for (size_t s = 0; s < strips; ++s) start[s + 1] += start[s];
  std::vector<RectangleF64> bucketed(entries);
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const RectangleF64& r : rects)
      for (size_t s = strip_of(r.y0), last = strip_of(r.y1); s <= last; ++s) bucketed[next[s]++] = r;
  }
  // Within a strip, along x: a rectangle meets only those that start before
  // it ends. A pair found in two strips is tested twice, which changes no
  // verdict.
  size_t tests = 0;
  const size_t budget = 16 * n + 4096;
  for (size_t s = 0; s < strips; ++s) {
    const auto first = bucketed.begin() + start[s], last = bucketed.begin() + start[s + 1];
    std::sort(first, last, [](const RectangleF64& a, const RectangleF64& b) { return a.x0 < b.x0; });
    for (auto a = first; a != last; ++a) {
      for (auto b = a + 1; b != last && b->x0 <= a->x1; ++b) {
        if (narrow_junction(*a, *b, w)) return true;
        if (++tests > budget) return narrow_junction_by_tree(rects, w);
      }
    }
  }
  return false;
}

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
