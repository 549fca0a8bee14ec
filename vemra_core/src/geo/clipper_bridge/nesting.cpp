// The nesting of loops that neither cross nor overlap, by a sweep over x.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

namespace {

// A non-vertical contour edge, stored left to right.
struct SweepEdge {
  ClipperLib::IntPoint a, b;
  uint32_t loop;
  bool rightward;  // the contour runs along it from a to b
};

// 1 when f lies above e where both span the sweep line, -1 below, 0 when they
// are collinear. Edges that neither cross nor overlap keep their order over
// their common span, so the comparison holds while both are in the sweep.
int above(const SweepEdge& e, const SweepEdge& f) {
  if (f.a.X >= e.a.X) {
    int s = turn(e.a, e.b, f.a);
    return s != 0 ? s : turn(e.a, e.b, f.b);
  }
  int s = turn(f.a, f.b, e.a);
  return -(s != 0 ? s : turn(f.a, f.b, e.b));
}

// An edge in the sweep, held by value: comparing two reads the tree's own
// nodes, not the edge list, which lies scattered in memory when it is large.
struct Placed {
  SweepEdge edge;
  uint32_t id;  // in the edge list
};

// Below by `above`, collinear edges in the order of the list.
struct EdgeBelow {
  bool operator()(const Placed& p, const Placed& q) const {
    if (p.id == q.id) return false;
    int s = above(p.edge, q.edge);
    return s != 0 ? s > 0 : p.id < q.id;
  }
};

// Whether some point of `loop` lies strictly outside `other` (neither inside
// it nor on its boundary), exactly.
bool point_outside(const ClipperLib::Path& loop, const ClipperLib::Path& other) {
  const size_t n = other.size();
  for (const ClipperLib::IntPoint& q : loop) {
    int winding = 0;
    bool on_boundary = false;
    for (size_t i = 0; i < n && !on_boundary; ++i) {
      const ClipperLib::IntPoint& a = other[i];
      const ClipperLib::IntPoint& b = other[(i + 1) % n];
      if (q == a || strictly_inside_edge(a, b, q)) {
        on_boundary = true;
      } else if (a.Y <= q.Y) {
        if (b.Y > q.Y && turn(a, b, q) > 0) ++winding;
      } else if (b.Y <= q.Y && turn(a, b, q) < 0) {
        --winding;
      }
    }
    if (!on_boundary && winding == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<int64_t> nest(const std::vector<ClipperLib::Path>& loops, std::vector<char>& ccw, bool uncrossed) {
  const size_t count = loops.size();
  // The large buffers are kept between runs: a large union's final nesting
  // would otherwise fault their pages in afresh each time.
  struct Edges;
  struct Starts;
  struct Ends;
  struct Where;
  Scratch<SweepEdge, Edges> edge_buffer;
  std::vector<SweepEdge>& edges = *edge_buffer;
  std::vector<size_t> lowest(count);   // vertex v of each loop
  std::vector<uint32_t> lower(count);  // the lower edge at v
  ccw.assign(count, 0);
  std::vector<__int128> size(count);  // |area|, to order loops that share v
  size_t total = 0;
  for (const ClipperLib::Path& p : loops) total += p.size();
  edges.reserve(total);
  for (uint32_t k = 0; k < count; ++k) {
    const ClipperLib::Path& p = loops[k];
    const size_t n = p.size();
    const size_t m = static_cast<size_t>(std::min_element(p.begin(), p.end(), point_before) - p.begin());
    lowest[k] = m;
    const ClipperLib::IntPoint& prev = p[m == 0 ? n - 1 : m - 1];
    const ClipperLib::IntPoint& next = p[(m + 1) % n];
    const __int128 area = doubled_area(p);
    ccw[k] = turns_ccw(p, m, area);
    size[k] = area < 0 ? -area : area;
    size_t from_prev = 0, to_next = 0;
    for (size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& a = p[i];
      const ClipperLib::IntPoint& b = p[(i + 1) % n];
      if (a.X == b.X) continue;
      if (i == (m == 0 ? n - 1 : m - 1)) from_prev = edges.size();
      if (i == m) to_next = edges.size();
      if (a.X < b.X) {
        edges.push_back({a, b, k, true});
      } else {
        edges.push_back({b, a, k, false});
      }
    }
    // The edges at v both leave it rightward (or straight up, which is never
    // the lower one); the lower one turns clockwise from the other.
    bool prev_vertical = prev.X == p[m].X, next_vertical = next.X == p[m].X;
    if (prev_vertical) {
      lower[k] = static_cast<uint32_t>(to_next);
    } else if (next_vertical) {
      lower[k] = static_cast<uint32_t>(from_prev);
    } else {
      lower[k] = static_cast<uint32_t>(turn(p[m], prev, next) > 0 ? from_prev : to_next);
    }
  }

  // Side by side: the sorts and the sweep read them often.
  std::vector<ClipperLib::IntPoint> at(count);
  for (uint32_t k = 0; k < count; ++k) at[k] = loops[k][lowest[k]];
  auto vertex = [&](uint32_t k) -> const ClipperLib::IntPoint& { return at[k]; };
  // Each edge with its end's x beside it: the sorts then read no edge. They
  // compare x alone, as sorting the edge numbers by it would, and so leave
  // edges of one x in the same order.
  struct AtX {
    ClipperLib::cInt x;
    uint32_t edge;
  };
  Scratch<AtX, Starts> start_buffer;
  Scratch<AtX, Ends> end_buffer;
  std::vector<AtX>& by_start = *start_buffer;
  std::vector<AtX>& by_end = *end_buffer;
  std::vector<uint32_t> queries(count);
  for (uint32_t k = 0; k < count; ++k) queries[k] = k;
  std::sort(queries.begin(), queries.end(), [&](uint32_t i, uint32_t j) {
    const ClipperLib::IntPoint &p = vertex(i), &q = vertex(j);
    if (p != q) return point_before(p, q);
    int s = above(edges[lower[i]], edges[lower[j]]);
    if (s != 0) return s > 0;
    return size[i] > size[j];
  });
  if (uncrossed) {
    // The sweep is read only at the loops' v: an edge that spans none of
    // their x (a.X <= x < b.X, as the sweep holds it there) is never read,
    // and a large result's loops are few beside its edges.
    std::vector<ClipperLib::cInt> xs;
    for (uint32_t k : queries)
      if (xs.empty() || xs.back() != vertex(k).X) xs.push_back(vertex(k).X);
    for (uint32_t i = 0; i < edges.size(); ++i) {
      const auto it = std::lower_bound(xs.begin(), xs.end(), edges[i].a.X);
      if (it == xs.end() || *it >= edges[i].b.X) continue;
      by_start.push_back({edges[i].a.X, i}), by_end.push_back({edges[i].b.X, i});
    }
  } else {
    by_start.resize(edges.size()), by_end.resize(edges.size());
    for (uint32_t i = 0; i < edges.size(); ++i) by_start[i] = {edges[i].a.X, i}, by_end[i] = {edges[i].b.X, i};
  }
  std::sort(by_start.begin(), by_start.end(), [](const AtX& i, const AtX& j) { return i.x < j.x; });
  std::sort(by_end.begin(), by_end.end(), [](const AtX& i, const AtX& j) { return i.x < j.x; });

  std::set<Placed, EdgeBelow> sweep;
  Scratch<std::set<Placed, EdgeBelow>::iterator, Where> where_buffer;
  std::vector<std::set<Placed, EdgeBelow>::iterator>& where = *where_buffer;
  where.assign(edges.size(), sweep.end());
  std::vector<int64_t> parent(count, -1);
  auto interior_above = [&](const SweepEdge& e) { return e.rightward == static_cast<bool>(ccw[e.loop]); };
  size_t s = 0, r = 0, q = 0;
  while (q < count) {
    ClipperLib::cInt x = vertex(queries[q]).X;
    if (s < by_start.size()) x = std::min(x, by_start[s].x);
    if (r < by_end.size()) x = std::min(x, by_end[r].x);
    // The edges come in order of x, scattered in the list: ask for each a
    // few steps ahead.
    constexpr size_t kAhead = 8;
    for (; r < by_end.size() && by_end[r].x <= x; ++r) {
      if (r + kAhead < by_end.size()) __builtin_prefetch(&where[by_end[r + kAhead].edge]);
      auto& it = where[by_end[r].edge];
      if (it != sweep.end()) sweep.erase(it), it = sweep.end();
    }
    for (; s < by_start.size() && by_start[s].x <= x; ++s) {
      if (s + kAhead < by_start.size()) __builtin_prefetch(&edges[by_start[s + kAhead].edge]);
      where[by_start[s].edge] = sweep.insert({edges[by_start[s].edge], by_start[s].edge}).first;
    }
    for (; q < count && vertex(queries[q]).X == x; ++q) {
      const uint32_t k = queries[q];
      const uint32_t lo_edge = lower[k];
      auto lo = where[lo_edge], hi = where[lo_edge];
      const SweepEdge& lower_edge = lo->edge;
      while (lo != sweep.begin() && above(std::prev(lo)->edge, lower_edge) == 0) --lo;
      while (std::next(hi) != sweep.end() && above(std::next(hi)->edge, lower_edge) == 0) ++hi;
      // Edges on one line, [from, to]: the innermost contour with its
      // interior above them holds the loop; failing that, the loop shares
      // the parent of the outermost one with its interior below.
      auto decide = [&](auto from, auto to, bool level) {
        int64_t holder = -1, neighbour = -1;
        for (auto it = from;; ++it) {
          const SweepEdge& e = it->edge;
          const uint32_t other = e.loop;
          // On the lower edge's own line, a contour with its interior on the
          // loop's side may also lie inside the loop.
          bool outside = !level || point_before(vertex(other), vertex(k)) || size[other] > size[k];
          if (other == k) {
          } else if (!interior_above(e)) {
            if (neighbour < 0 || size[other] > size[static_cast<size_t>(neighbour)]) neighbour = other;
          } else if (outside && (holder < 0 || size[other] < size[static_cast<size_t>(holder)])) {
            holder = other;
          }
          if (it == to) break;
        }
        if (holder >= 0) return std::make_pair(true, holder);
        if (neighbour >= 0) return std::make_pair(true, parent[static_cast<size_t>(neighbour)]);
        return std::make_pair(false, int64_t{-1});
      };
      auto [found, p] = decide(lo, hi, true);
      if (!found) {
        while (lo != sweep.begin() && std::prev(lo)->edge.loop == k) --lo;
        if (lo == sweep.begin()) continue;
        auto top = std::prev(lo), bottom = top;
        while (bottom != sweep.begin() && above(std::prev(bottom)->edge, top->edge) == 0) --bottom;
        p = decide(bottom, top, false).second;
      }
      // The overlay rounds its crossings to whole units, which can leave a
      // loop poking into a neighbour by less than a unit, v just inside it.
      // A loop really inside another turns the other way and has no point
      // outside it; a poke takes the neighbour's parent instead.
      while (p >= 0 && ccw[k] == ccw[static_cast<size_t>(p)] && point_outside(loops[k], loops[static_cast<size_t>(p)]))
        p = parent[static_cast<size_t>(p)];
      parent[k] = p;
    }
  }
  return parent;
}

}  // namespace vemra::clipper_bridge
